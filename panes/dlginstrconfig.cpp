#include "panes/dlginstrconfig.h"

#include "base/storedvalue.h"
#include "base/tracer.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/windowplace.h"
#include "instrument/visadevice.h"
#include "panes/devicerowtext.h"
#include "panes/panejob.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSettings>

#include <limits>

namespace {

const char* const kDefaultHost = "arb-generator";
const QPoint kFirstPlace(200, 200);
const char* const kOnlineIcon = ":/icons16/device_online.png";
const char* const kBusyIcon = ":/icons16/device_busy.png";
const char* const kOfflineIcon = ":/icons16/device_offline.png";
const int kGpib = 0;
const int kUsb = 1;
const int kDeviceWidth = 200;
const int kDetailWidth = 180;
// Room for the check box and the icon beside a row's text.
const int kDecorationWidth = 48;
const int kCellPadding = 16;

bool confirmDelete(QWidget* dialog, const QString& title, const QString& text)
{
  return UserPrompt::handler()->message(QMessageBox::Warning, dialog, title, text,
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

DlgInstrConfig::DlgInstrConfig(QWidget* parent)
    : QDialog(parent)
{
  setupUi(this);
  le_manualrsc->setText(kDefaultHost);
  tw_instruments->clear();
  tw_instruments->setColumnCount(3);
  tw_instruments->setHeaderLabels({"Device", " ", "Comment"});
  tw_instruments->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tw_instruments->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  tw_instruments->header()->setStretchLastSection(true);
  tw_instruments->setColumnWidth(0, kDeviceWidth);
  tw_instruments->setColumnWidth(1, kDetailWidth);
  connect(pb_refresh, &QPushButton::clicked, this, &DlgInstrConfig::instr_refresh);
  connect(pb_addmanual, &QPushButton::clicked, this, &DlgInstrConfig::instr_add_manual);
  connect(pb_scangpib, &QPushButton::clicked, this, &DlgInstrConfig::instr_scan_gpib);
  connect(pb_scanusb, &QPushButton::clicked, this, &DlgInstrConfig::instr_scan_usb);
  connect(pb_clear, &QPushButton::clicked, this, &DlgInstrConfig::instr_clearlist);
  connect(pb_rmdev, &QPushButton::clicked, this, &DlgInstrConfig::instr_removedevice);
  connect(tw_instruments, &QTreeWidget::itemChanged, this, &DlgInstrConfig::instr_itemChanged);
  connect(tw_instruments, &QTreeWidget::itemDoubleClicked, this,
          &DlgInstrConfig::widgetItemDoubleClicked);
}

DlgInstrConfig::~DlgInstrConfig() = default;

QString DlgInstrConfig::deviceFolder(VisaDevice* device) const
{
  if (!device)
    return QString();
  const QString model = device->model();
  const QString serial = device->serialNumber();
  for (const InstrRecord& r : m_instruments) {
    if (r.model == model && r.serial == serial)
      return r.folder;
  }
  return QString();
}

void DlgInstrConfig::setDeviceFolder(VisaDevice* device, const QString& folder)
{
  if (!device)
    return;
  const QString model = device->model();
  const QString serial = device->serialNumber();
  for (InstrRecord& r : m_instruments) {
    if (r.model == model && r.serial == serial)
      r.folder = folder;
  }
}

void DlgInstrConfig::saveSettings(QSettings& settings)
{
  settings.beginGroup("InstrConfig");
  settings.setValue("pos", pos());
  settings.setValue("size", size());
  settings.setValue("manualrsc", le_manualrsc->text());
  int i = 0;
  for (const InstrRecord& r : qAsConst(m_instruments)) {
    const QString n = QString::number(i++);
    settings.setValue("en" + n, r.en ? 1 : 0);
    settings.setValue("instr" + n, r.instr);
    settings.setValue("model" + n, r.model);
    settings.setValue("serial" + n, r.serial);
    settings.setValue("intf" + n, r.intf);
    settings.setValue("folder" + n, r.folder);
    settings.setValue("comment" + n, r.comment);
  }
  // The empty resource ends the list on reading; older keys beyond it stay.
  settings.setValue("instr" + QString::number(i), QString());
  settings.endGroup();
}

void DlgInstrConfig::loadSettings(QSettings& settings)
{
  loadRecords(settings);
  rebuildList();
}

void DlgInstrConfig::loadRecords(QSettings& settings)
{
  settings.beginGroup("InstrConfig");
  resize(settings.value("size", QSize(520, 580)).toSize());
  WindowPlace::restore(this, settings.value("pos", kFirstPlace).toPoint(), kFirstPlace);
  le_manualrsc->setText(settings.value("manualrsc", kDefaultHost).toString());
  m_instruments.clear();
  tw_instruments->clear();
  for (int i = 0;; ++i) {
    const QString n = QString::number(i);
    InstrRecord r;
    r.instr = settings.value("instr" + n).toString();
    if (r.instr.isEmpty())
      break;
    // Any whole number but 0 enables; anything else is told, not guessed.
    r.en = StoredValue::integer(settings, "en" + n, 0, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()) != 0;
    r.model = settings.value("model" + n).toString();
    r.serial = settings.value("serial" + n).toString();
    r.intf = settings.value("intf" + n).toString();
    r.folder = settings.value("folder" + n).toString();
    r.comment = settings.value("comment" + n).toString();
    m_instruments.append(r);
    tw_instruments->addTopLevelItem(offlineRow(r, false));
  }
  settings.endGroup();
  fitColumns();
}

// The device and detail columns show their texts whole, also those of rows
// not yet expanded (a resource string is longer than the column's default).
void DlgInstrConfig::fitColumns()
{
  const QFontMetrics metrics(tw_instruments->font());
  int device = kDeviceWidth;
  int detail = kDetailWidth;
  for (int i = 0; i < tw_instruments->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = tw_instruments->topLevelItem(i);
    device =
        qMax(device, metrics.horizontalAdvance(row->text(0)) + kDecorationWidth + kCellPadding);
    for (int c = 0; c < row->childCount(); ++c) {
      const QTreeWidgetItem* d = row->child(c);
      device = qMax(device, metrics.horizontalAdvance(d->text(0)) + tw_instruments->indentation() +
                                kCellPadding);
      detail = qMax(detail, metrics.horizontalAdvance(d->text(1)) + kCellPadding);
    }
  }
  tw_instruments->setColumnWidth(0, device);
  tw_instruments->setColumnWidth(1, detail);
}

// The entry of the instrument a session identified, over whichever link it
// was reached: the one that opens the session's resource, else the one over
// its interface, else the first; -1 when the instrument is not listed.
int DlgInstrConfig::entryOf(const VisaDevice& session) const
{
  int sameInterface = -1;
  int first = -1;
  for (int i = 0; i < m_instruments.size(); ++i) {
    const InstrRecord& r = m_instruments.at(i);
    if (r.model != session.model() || r.serial != session.serialNumber())
      continue;
    if (r.instr == session.resourceName())
      return i;
    if (sameInterface < 0 && r.intf == session.interfaceName())
      sameInterface = i;
    if (first < 0)
      first = i;
  }
  return sameInterface >= 0 ? sameInterface : first;
}

// One entry per instrument: one found again, typed in or by a scan, is not
// added a second time; reached over another link, its entry may take that
// link. True when the entry opens the session's resource already.
bool DlgInstrConfig::meetListed(int index, const VisaDevice& session)
{
  trace(TraceInfo, tr("The instrument '%1' was already added.").arg(session.model()));
  if (m_instruments.at(index).instr == session.resourceName())
    return true;
  offerResource(index, session);
  return false;
}

void DlgInstrConfig::offerResource(int index, const VisaDevice& session)
{
  InstrRecord& r = m_instruments[index];
  const QString resource = session.resourceName();
  const QString text =
      tr("The instrument '%1' was already added.").arg(r.model) + "\n" +
      tr("Its entry opens '%1'.\nDo you want it to open '%2' from now on?").arg(r.instr, resource);
  if (UserPrompt::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes)
    return;
  trace(TraceInfo, tr("The instrument '%1' now opens '%2'.").arg(r.model, resource));
  r.instr = resource;
  r.intf = session.interfaceName();
  QTreeWidgetItem* row = tw_instruments->topLevelItem(index);
  if (row)
    row->setText(1, r.intf);
  for (int c = 0; row && c < row->childCount(); ++c) {
    if (row->child(c)->text(0).contains("VISA"))
      row->child(c)->setText(1, resource);
  }
  fitColumns();
}

QTreeWidgetItem* DlgInstrConfig::addDeviceRow(const InstrRecord& record, const QString& icon)
{
  QTreeWidgetItem* row = new QTreeWidgetItem;
  row->setText(0, DeviceRowText::title(record.model, record.serial));
  row->setText(1, record.intf);
  row->setText(2, record.comment);
  row->setIcon(0, QIcon(icon));
  row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  row->setCheckState(0, record.en ? Qt::Checked : Qt::Unchecked);
  return row;
}

// A scan and a manual entry find a listed instrument before they come here;
// a refresh brings every stored entry, and keeps each one, also one that
// names the same instrument as another: it is the user's, with its own
// resource, folder and comment.
void DlgInstrConfig::addInstrumentItem(VisaDevice* session, InstrRecord record)
{
  if (!session)
    return;
  tw_instruments->addTopLevelItem(instrumentRow(*session, record));
  m_instruments.append(record);
}

// The record as the session identified it, and its row.
QTreeWidgetItem* DlgInstrConfig::instrumentRow(VisaDevice& session, InstrRecord& record)
{
  record.model = session.model();
  record.serial = session.serialNumber();
  record.intf = session.interfaceName();
  record.instr = session.resourceName();
  QTreeWidgetItem* row = addDeviceRow(record, kOnlineIcon);
  for (const DeviceRowText::Detail& d : DeviceRowText::details(session)) {
    QTreeWidgetItem* detail = new QTreeWidgetItem(row);
    detail->setText(0, d.first);
    detail->setText(1, d.second);
  }
  return row;
}

// A stored instrument that does not answer now, or answers as another,
// stays the user's as it was stored.
QTreeWidgetItem* DlgInstrConfig::offlineRow(const InstrRecord& record, bool busy)
{
  QTreeWidgetItem* row = addDeviceRow(record, busy ? kBusyIcon : kOfflineIcon);
  QTreeWidgetItem* detail = new QTreeWidgetItem(row);
  detail->setText(0, "VISA resource");
  detail->setText(1, record.instr);
  return row;
}

// The record of a device row is the one opened by the resource its
// "VISA resource" detail row names. Rows and records are added and removed
// together, so the record at the row's own position is taken first: two
// instruments seen at one resource over time must not be mistaken for each
// other when one of them is switched off or deleted.
int DlgInstrConfig::recordOfRow(QTreeWidgetItem* item) const
{
  const int own = tw_instruments->indexOfTopLevelItem(item);
  for (int c = 0; c < item->childCount(); ++c) {
    const QTreeWidgetItem* detail = item->child(c);
    if (!detail->text(0).contains("VISA"))
      continue;
    if (own >= 0 && own < m_instruments.size() && m_instruments[own].instr == detail->text(1))
      return own;
    for (int i = 0; i < m_instruments.size(); ++i) {
      if (m_instruments[i].instr == detail->text(1))
        return i;
    }
  }
  return -1;
}

QString DlgInstrConfig::contactingText()
{
  return tr("The instrument configuration is contacting its instruments: try again when that "
            "has ended.");
}

// Why the list may not change now; empty when it may. While the dialog
// contacts instruments, events run: a command then would change a list that
// the refresh is about to replace, or open a second session meanwhile. A
// pane whose instrument is at work (a transfer, a Run!, a tree removal)
// could neither follow a change of the list nor go to Local before its work
// has ended. So the list stays as it is until then.
QString DlgInstrConfig::busyReason() const
{
  if (m_contacting)
    return contactingText();
  for (const VisaDevice* session : m_paneSessions) {
    if (session && session->isBusy())
      return tr("The instrument list cannot be changed while a file pane's instrument is busy: "
                "try again when its work has ended.");
  }
  // A pane's job on local files lets events run too: an instrument
  // contacted now would hold the job, and its Cancel, until it answers.
  if (PaneJob::running())
    return PaneJob::busyText();
  return QString();
}

bool DlgInstrConfig::refusedWhileBusy()
{
  const QString reason = busyReason();
  if (reason.isEmpty())
    return false;
  StepNotice::refuseWith(this, reason);
  return true;
}

void DlgInstrConfig::instr_refresh()
{
  if (refusedWhileBusy())
    return;
  rebuildList();
}

// The stored list stays whole until every entry has been contacted: only
// then do the new records and rows take its place. The entries keep their
// number and order meanwhile (every command that would change them is
// refused), but a default folder set in a pane meanwhile is the user's and
// is kept. A slow instrument keeps the user only until Cancel: the entries
// not answered by then stay as they were stored, marked as not contacted.
void DlgInstrConfig::rebuildList()
{
  const QScopedValueRollback<bool> contacting(m_contacting, true);
  const QScopedValueRollback<bool> cancelled(m_contactCancelled, false);
  const QList<InstrRecord> records = m_instruments;
  QList<InstrRecord> fresh;
  QList<QTreeWidgetItem*> rows;
  QSet<QString> unanswered;
  QSet<QString> notContacted;
  VisaDevice session;
  // Over the window the user looks at: this one, or the program's at start-up.
  QtProgressDialog progress(isVisible() || !parentWidget() ? this : parentWidget());
  progress.setWindowTitle(windowTitle());
  connect(&progress, &QtProgressDialog::canceled, &session, [this, &session] {
    m_contactCancelled = true;
    session.cancel();
  });
  progress.start(tr("Contacting the instruments..."));
  for (int i = 0; i < records.size(); ++i) {
    InstrRecord r = records[i];
    progress.setText(tr("Contacting %1 (%2 of %3)...")
                         .arg(DeviceRowText::title(r.model, r.serial))
                         .arg(i + 1)
                         .arg(records.size()));
    progress.setValue(int(i * 100LL / records.size()));
    rows << contactedRow(session, r, unanswered, notContacted);
    fresh << r;
  }
  progress.finish();
  for (int i = 0; i < fresh.size() && i < m_instruments.size(); ++i)
    fresh[i].folder = m_instruments[i].folder;
  m_instruments = fresh;
  m_unanswered = unanswered;
  m_notContacted = notContacted;
  tw_instruments->clear();
  tw_instruments->addTopLevelItems(rows);
  // Open, so that what was not contacted shows without a click.
  for (int i = 0; i < fresh.size(); ++i)
    rows[i]->setExpanded(fresh[i].en && notContacted.contains(fresh[i].instr));
  fitColumns();
  if (!notContacted.isEmpty())
    trace(TraceWarning, tr("The contact of the instruments was cancelled: %1 of their entries "
                           "stay as stored, not contacted.")
                            .arg(notContacted.size()));
  emit updateInstruments();
}

// The row of a stored entry: an enabled one is contacted unless a pane has
// its instrument open or the user cancelled the contact; an answering one
// takes what the session identified.
QTreeWidgetItem* DlgInstrConfig::contactedRow(VisaDevice& session, InstrRecord& record,
                                              QSet<QString>& unanswered,
                                              QSet<QString>& notContacted)
{
  if (!record.en)
    return offlineRow(record, false);
  if (session.isSameInstrumentOpen(record.model, record.serial))
    return offlineRow(record, true);
  if (!m_contactCancelled && session.open(record.instr)) {
    session.close();
    if (!answersAsAnother(record, session))
      return instrumentRow(session, record);
  } else if (m_contactCancelled) {
    notContacted.insert(record.instr);
    return notContactedRow(record);
  }
  unanswered.insert(record.instr);
  return offlineRow(record, false);
}

QString DlgInstrConfig::notContactedText()
{
  return tr("Not contacted");
}

// An entry the cancelled contact did not reach, as stored, and says so.
QTreeWidgetItem* DlgInstrConfig::notContactedRow(const InstrRecord& record)
{
  const QString why = tr("the contact was cancelled");
  QTreeWidgetItem* row = offlineRow(record, false);
  QTreeWidgetItem* state = new QTreeWidgetItem(row);
  state->setText(0, notContactedText());
  state->setText(1, why);
  row->setToolTip(0, notContactedText() + ": " + why);
  return row;
}

// An entry that names an instrument (its model or serial number) which is
// not the one now at its resource: taking the one found would rewrite the
// entry, with its folder and comment, as another's and lose it.
bool DlgInstrConfig::answersAsAnother(const InstrRecord& r, const VisaDevice& session)
{
  if ((r.model.isEmpty() || r.model == session.model()) &&
      (r.serial.isEmpty() || r.serial == session.serialNumber()))
    return false;
  trace(TraceWarning,
        tr("The resource '%1' answers as '%2', not as its entry '%3': the entry is "
           "kept as it is.")
            .arg(r.instr, DeviceRowText::title(session.model(), session.serialNumber()),
                 DeviceRowText::title(r.model, r.serial)));
  return true;
}

void DlgInstrConfig::scan(int interfaceType, const QString& comment)
{
  if (refusedWhileBusy())
    return;
  const QScopedValueRollback<bool> contacting(m_contacting, true);
  InstrRecord templ;
  templ.en = true;
  templ.comment = comment;
  VisaDevice scanner;
  QList<VisaDevice*> found;
  if (!scanner.findResources(found, interfaceType))
    return;
  for (VisaDevice* session : qAsConst(found)) {
    const int listed = entryOf(*session);
    if (listed >= 0)
      meetListed(listed, *session);
    else
      addInstrumentItem(session, templ);
  }
  qDeleteAll(found);
  fitColumns();
  emit updateInstruments();
}

void DlgInstrConfig::instr_scan_gpib()
{
  scan(kGpib, "GPIB Scan");
}

void DlgInstrConfig::instr_scan_usb()
{
  scan(kUsb, "USB Scan");
}

void DlgInstrConfig::instr_add_manual()
{
  const QString text = le_manualrsc->text();
  if (text.isEmpty() || refusedWhileBusy())
    return;
  const QScopedValueRollback<bool> contacting(m_contacting, true);
  const QString resource = text.contains("::") ? text : "TCPIP::" + text + "::INSTR";
  trace(TraceInfo, tr("Trying to open device '%1'...").arg(resource));
  // Why the device could not be added is told over the dialog too.
  StepNotice notice(this, TraceWarning | TraceError | TraceErrorClass);
  VisaDevice session;
  if (!session.open(resource)) {
    trace(TraceError, tr("The device '%1' was not added.").arg(resource));
    notice.refuse();
    return;
  }
  session.close();
  const int listed = entryOf(session);
  if (listed >= 0) {
    if (meetListed(listed, session))
      StepNotice::tell(this, tr("The instrument '%1' was already added.").arg(session.model()));
    emit updateInstruments();
    return;
  }
  InstrRecord record;
  record.en = true;
  record.comment = "Manually Added";
  addInstrumentItem(&session, record);
  fitColumns();
  emit updateInstruments();
}

void DlgInstrConfig::instr_clearlist()
{
  if (refusedWhileBusy())
    return;
  if (!confirmDelete(this, tr("Delete All Devices"),
                     tr("Do you really want to delete all devices of the list?") + "\n" +
                         tr("A file pane that shows one of them changes to Local.")))
    return;
  m_instruments.clear();
  tw_instruments->clear();
  emit updateInstruments();
}

void DlgInstrConfig::instr_removedevice()
{
  QTreeWidgetItem* item = tw_instruments->currentItem();
  if (!item)
    return;
  if (item->parent())
    item = item->parent();
  const int index = recordOfRow(item);
  if (index < 0 || refusedWhileBusy())
    return;
  if (!confirmDelete(this, tr("Delete Device"),
                     tr("Do you really want to delete the device\n%1 ?").arg(item->text(0)) + "\n" +
                         tr("A file pane that shows it changes to Local.")))
    return;
  m_instruments.removeAt(index);
  rebuildList();
  emit updateInstruments();
}

void DlgInstrConfig::instr_itemChanged(QTreeWidgetItem* item, int column)
{
  if (column != 0 || !item || item->childCount() == 0)
    return;
  const int index = recordOfRow(item);
  if (index < 0)
    return;
  const bool en = item->checkState(0) == Qt::Checked;
  if (m_instruments[index].en == en)
    return;
  const QString busy = busyReason();
  if (!busy.isEmpty()) {
    // The row shows the record's state again before the reason is told.
    {
      const QSignalBlocker quiet(tw_instruments);
      item->setCheckState(0, en ? Qt::Unchecked : Qt::Checked);
    }
    StepNotice::refuseWith(this, busy);
    return;
  }
  m_instruments[index].en = en;
  emit updateInstruments();
}

void DlgInstrConfig::widgetItemDoubleClicked(QTreeWidgetItem* item, int /*column*/)
{
  if (!item || item->parent())
    return;
  // The refresh that waits would replace the record with one that lacks it.
  if (m_contacting) {
    StepNotice::refuseWith(this, contactingText());
    return;
  }
  QString comment = item->text(2);
  if (!UserPrompt::text(this, tr("Enter Comment"), tr("Enter optional comment"), comment))
    return;
  item->setText(2, comment);
  const int index = recordOfRow(item);
  if (index < 0)
    return;
  m_instruments[index].comment = comment;
  emit commentEdited();
}

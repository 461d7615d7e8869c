/*
 * Keeps a list of instrument records and shows each as a tree row with a child row holding its
 * VISA resource. The records are the data: instr_refresh rebuilds the tree from them after loading
 * or removing, and a row is traced back to its record through the resource in its child row.
 * loadSettings and saveSettings keep the records as numbered keys in the "InstrConfig" group.
 * Clearing, removing or ticking a row emits updateInstruments. deviceFolder and setDeviceFolder
 * match a device to records by model and serial number.
 */
#include "dlginstrconfig.h"

#include "visadevice.h"

#include <QHeaderView>
#include <QSettings>

namespace {

// The child row's label; recordOfRow finds that row by the word "VISA", so a new label must keep
// it.
const char* const kResourceLabel = "VISA resource";

} // namespace

DlgInstrConfig::DlgInstrConfig(QWidget* parent) : QDialog(parent)
{
  setupUi(this);
  le_manualrsc->setText("arb-generator");
  tw_instruments->clear();
  tw_instruments->setColumnCount(3);
  tw_instruments->setHeaderLabels({"Device", " ", "Comment"});
  tw_instruments->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tw_instruments->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  tw_instruments->header()->setStretchLastSection(true);
  tw_instruments->setColumnWidth(0, 200);
  tw_instruments->setColumnWidth(1, 180);
  connect(pb_refresh, &QPushButton::clicked, this, &DlgInstrConfig::instr_refresh);
  connect(pb_clear, &QPushButton::clicked, this, &DlgInstrConfig::instr_clearlist);
  connect(pb_rmdev, &QPushButton::clicked, this, &DlgInstrConfig::instr_removedevice);
  connect(tw_instruments, &QTreeWidget::itemChanged, this, &DlgInstrConfig::instr_itemChanged);
}

DlgInstrConfig::~DlgInstrConfig() = default;

QString DlgInstrConfig::deviceFolder(VisaDevice* device) const
{
  if (!device)
    return QString();
  const QString model = device->model();
  const QString serial = device->serialNumber();
  // The first record whose model and serial both match wins; a null device or no match gives an
  // empty string.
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
  // Every matching record gets the folder; a device without a record is ignored, and no record is
  // added.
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
  // Keys are numbered in list order: two records write instr0 and instr1 with their companions,
  // then an empty instr2.
  int i = 0;
  for (const InstrRecord& r : m_instruments) {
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
  settings.beginGroup("InstrConfig");
  resize(settings.value("size", QSize(520, 580)).toSize());
  move(settings.value("pos", QPoint(200, 200)).toPoint());
  le_manualrsc->setText(settings.value("manualrsc", le_manualrsc->text()).toString());
  m_instruments.clear();
  tw_instruments->clear();
  // Stops at the first empty or missing resource, so a record saved with an empty resource would
  // end the list and drop the records after it.
  for (int i = 0;; ++i) {
    const QString n = QString::number(i);
    InstrRecord r;
    r.instr = settings.value("instr" + n).toString();
    if (r.instr.isEmpty())
      break;
    r.en = settings.value("en" + n, 0).toInt() != 0;
    r.model = settings.value("model" + n).toString();
    r.serial = settings.value("serial" + n).toString();
    r.intf = settings.value("intf" + n).toString();
    r.folder = settings.value("folder" + n).toString();
    r.comment = settings.value("comment" + n).toString();
    m_instruments.append(r);
  }
  settings.endGroup();
  // Builds the rows and emits updateInstruments.
  instr_refresh();
}

void DlgInstrConfig::addRow(const InstrRecord& record)
{
  QTreeWidgetItem* row = new QTreeWidgetItem(tw_instruments);
  // A record without a model shows its resource instead.
  row->setText(0, record.model.isEmpty() ? record.instr : record.model);
  row->setText(1, record.serial);
  row->setText(2, record.comment);
  row->setCheckState(0, record.en ? Qt::Checked : Qt::Unchecked);
  QTreeWidgetItem* detail = new QTreeWidgetItem(row);
  detail->setText(0, kResourceLabel);
  detail->setText(1, record.instr);
}

int DlgInstrConfig::recordOfRow(QTreeWidgetItem* item) const
{
  if (!item)
    return -1;
  for (int c = 0; c < item->childCount(); ++c) {
    const QTreeWidgetItem* detail = item->child(c);
    if (!detail->text(0).contains("VISA"))
      continue;
    // Records sharing one resource all map to the first of them.
    for (int i = 0; i < m_instruments.size(); ++i) {
      if (m_instruments[i].instr == detail->text(1))
        return i;
    }
  }
  return -1;
}

// Rebuilds the rows from the records; contacting the instruments to renew
// their identity belongs to the full configuration dialog.
void DlgInstrConfig::instr_refresh()
{
  // The rebuild's text and check-state changes would otherwise reach instr_itemChanged while rows
  // are still half built.
  const QSignalBlocker block(tw_instruments);
  tw_instruments->clear();
  for (const InstrRecord& r : m_instruments)
    addRow(r);
  emit updateInstruments();
}

void DlgInstrConfig::instr_clearlist()
{
  m_instruments.clear();
  tw_instruments->clear();
  emit updateInstruments();
}

void DlgInstrConfig::instr_removedevice()
{
  QTreeWidgetItem* item = tw_instruments->currentItem();
  // A selected detail row stands for its parent's record.
  if (item && item->parent())
    item = item->parent();
  const int index = recordOfRow(item);
  if (index < 0)
    return;
  m_instruments.removeAt(index);
  instr_refresh();
}

void DlgInstrConfig::instr_itemChanged(QTreeWidgetItem* item, int column)
{
  // Only column 0 of top-level rows carries the enabled box; its text changes come here too.
  if (column != 0 || item->parent())
    return;
  const int index = recordOfRow(item);
  if (index < 0)
    return;
  const bool en = item->checkState(0) == Qt::Checked;
  // A text change leaves the check state as it was, so nothing is emitted.
  if (m_instruments[index].en == en)
    return;
  m_instruments[index].en = en;
  emit updateInstruments();
}

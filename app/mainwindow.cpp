#include "app/mainwindow.h"

#include "app/windowsettingsmerge.h"
#include "base/settingsstore.h"
#include "base/storedvalue.h"
#include "frame/dlgbase.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/windowplace.h"
#include "instrument/visadevice.h"
#include "panes/devicerowtext.h"
#include "panes/dlginstrconfig.h"
#include "panes/localfilemodel.h"
#include "panes/panejob.h"
#include "panes/qcustomtreeview.h"
#include "panes/remotedirmodel.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorset.h"
#include "widgets/dlgcolors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <new>
#include <utility>

namespace {

const char* const kTitle = "Varnholt Zintara";
const int kLogLines = 256;
const int kHistoryEntries = 11;
// Paths are told apart as this platform's file systems tell names apart:
// "Run" and "run" are two folders.
const Qt::MatchFlags kPathMatch = Qt::MatchFixedString | Qt::MatchCaseSensitive;

const char* iconForLevel(unsigned level)
{
  if (level & (TraceError | TraceErrorClass))
    return ":/icons16/redflag.png";
  if (level & TraceWarning)
    return ":/icons16/yellowled.png";
  if (level & TraceDebug)
    return ":/icons16/debug.png";
  return ":/icons16/bulb.png";
}

// The local models start at the top of the file system (all drives).
const char* const kLocalRootPath = "";

// The folders shown expanded in a local pane, each after its parent.
QStringList expandedFolders(const QTreeView* tree, const QFileSystemModel* model)
{
  QStringList folders;
  QList<QModelIndex> pending{QModelIndex()};
  while (!pending.isEmpty()) {
    const QModelIndex parent = pending.takeLast();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex child = model->index(row, 0, parent);
      if (tree->isExpanded(child)) {
        folders << model->filePath(child);
        pending << child;
      }
    }
  }
  return folders;
}

// A window, splitter or column dragged is written once it has rested this
// long, not at every step of the drag.
const int kSettleMs = 500;

// The first start shows both panes with all their columns and the log.
const QSize kFirstSize(1240, 760);
const QPoint kFirstPlace(50, 50);
const char* const kMaximizedKey = "maximized";

VisaDevice* makeDevice(bool noVisa)
{
  return new (std::nothrow) VisaDevice(noVisa);
}

} // namespace

MainWindow::DeviceMaker MainWindow::s_deviceMaker = makeDevice;

void MainWindow::setDeviceMaker(DeviceMaker maker)
{
  s_deviceMaker = maker ? maker : makeDevice;
}

MainWindow::MainWindow(QWidget* parent, const QStringList& arguments, QSettings* colorStore)
    : QMainWindow(parent)
    , m_colorStore(colorStore)
{
  setupUi(this);
  m_panes[0] = {cb_dev_1, cb_entry1, l_win1, tv_dev_1};
  m_panes[1] = {cb_dev_2, cb_entry2, l_win2, tv_dev_2};
  buildMenus();
  m_modules.stayAbove(this);
  tv_dev_1->setModuleActions(m_modules.createActions(tv_dev_1));
  tv_dev_2->setModuleActions(m_modules.createActions(tv_dev_2));

  m_instrConfig = new DlgInstrConfig(this);
  m_colors = new DlgColors(this);
  addColorEntries();
  connect(m_colors, &DlgColors::colorsChanged, this, &MainWindow::slot_colors_updated);

  const bool noVisa = arguments.contains("--no-visa");
  setTraceMask(arguments.contains("--debug") ? TraceDebugMask : TraceDefaultMask);
  connect(&m_tracer, &Tracer::TraceDataAvailable, this, &MainWindow::TraceDataAvailable);

  for (Pane& p : m_panes)
    p.device = s_deviceMaker(noVisa);
  if (!pane(1).device || !pane(2).device) {
    UserPrompt::critical(this, kTitle, "The VISA device classes failed to initialize.\n");
    return;
  }
  const QString failed1 = pane(1).device->takeMessages();
  const QString failed2 = pane(2).device->takeMessages();
  if (!failed1.isEmpty() || !failed2.isEmpty())
    UserPrompt::critical(this, kTitle,
                         tr("The VISA interfaces failed to initialize:") + "\n" +
                             tr("  Device 1 : ") + failed1 + "\n" + tr("  Device 2 : ") + failed2 +
                             "\n");

  for (QComboBox* filter : {cb_flt_1, cb_flt_2})
    filter->addItems({"*.*", "*.wv"});

  connect(actionExit, &QAction::triggered, this, &QWidget::close);
  connect(actionAbout, &QAction::triggered, this, &MainWindow::menu_about);
  connect(actionInstrConfigure, &QAction::triggered, this, &MainWindow::menu_showinstrconfig);
  connect(actionColors, &QAction::triggered, this, &MainWindow::menu_showcolorsettings);
  connect(tb_instruments_1, &QToolButton::clicked, this, &MainWindow::menu_showinstrconfig);
  connect(tb_instruments_2, &QToolButton::clicked, this, &MainWindow::menu_showinstrconfig);
  connect(tb_refresh_1, &QToolButton::clicked, this, &MainWindow::slot_refresh);
  connect(tb_refresh_2, &QToolButton::clicked, this, &MainWindow::slot_refresh);
  connect(m_instrConfig, &DlgInstrConfig::updateInstruments, this, &MainWindow::instrListUpdated);
  for (QCustomTreeView* tree : {tv_dev_1, tv_dev_2}) {
    connect(tree, &QCustomTreeView::errMsg, this, &MainWindow::errMsg);
    // The status bar says the latest outcome: a failure told before is
    // gone once another command starts, and a copy that worked says so.
    connect(tree, &QCustomTreeView::commandStarted, statusbar, &QStatusBar::clearMessage);
    connect(tree, &QCustomTreeView::done, this, &MainWindow::errMsg);
    connect(tree, &QCustomTreeView::infoTextAvailable, this, &MainWindow::slot_infoTextAvailable);
    connect(tree, &QCustomTreeView::localDefaultFolderSet, this,
            &MainWindow::slot_localDefaultFolderSet);
    connect(tree, &QCustomTreeView::remoteDefaultFolderSet, this,
            &MainWindow::slot_remoteDefaultFolderSet);
    connect(tree, &QCustomTreeView::itemSelected, this, &MainWindow::slot_itemSelected);
  }
  for (QComboBox* history : {cb_entry1, cb_entry2}) {
    // A path can be typed too; it counts once confirmed with Return.
    history->setEditable(true);
    history->setInsertPolicy(QComboBox::NoInsert);
    // The box matches a confirmed text to its entries as its completer does.
    history->completer()->setCaseSensitivity(Qt::CaseSensitive);
    connect(history, &QComboBox::textActivated, this, &MainWindow::slot_set_item);
    connect(history->lineEdit(), &QLineEdit::returnPressed, this, &MainWindow::slot_path_typed);
  }

  trace(TraceDebug, "System root path is " + QString(kLocalRootPath));
  for (Pane& p : m_panes) {
    p.local = newLocalModel();
    p.remote = new RemoteDirModel(this);
    p.remote->setDevice(p.device);
  }
  m_instrConfig->setPaneSessions({pane(1).device, pane(2).device});

  trace(TraceInfo, "Loading program settings...");
  readSettings();
  connect(cb_flt_1, &QComboBox::currentTextChanged, tv_dev_1, &QCustomTreeView::filterChanged);
  connect(cb_flt_2, &QComboBox::currentTextChanged, tv_dev_2, &QCustomTreeView::filterChanged);
  watchSettings();
  m_started = true;
}

// The instruments are contacted once the window is on screen: a slow one
// keeps the user in a window that answers and tells why it waits, not
// minutes without any window at all.
void MainWindow::setVisible(bool visible)
{
  QMainWindow::setVisible(visible);
  if (!visible || !m_started || m_contacted)
    return;
  m_contacted = true;
  // A pane put back is no choice of the user's: the stored places stay.
  // One on the local disk needs no instrument and shows at once.
  const auto restore = [this](bool onInstrument) {
    const QScopedValueRollback<bool> restoring(m_settingsRead, false);
    for (int which = 1; which <= 2; ++which) {
      if (m_places[which - 1].source.isEmpty() != onInstrument)
        restorePane(which);
    }
  };
  // Until the instruments have answered, a pane's one source is the local disk.
  fillSourceBox(cb_dev_1);
  fillSourceBox(cb_dev_2);
  restore(false);
  m_instrConfig->refreshList();
  restore(true);
  trace(TraceInfo, "Startup complete");
}

MainWindow::~MainWindow()
{
  for (Pane& p : m_panes) {
    p.tree->setModel(nullptr);
    delete p.local;
    delete p.remote;
    delete p.device;
  }
  delete m_instrConfig;
  delete m_colors;
}

void MainWindow::buildMenus()
{
  QMenu* file = menubar->addMenu("File");
  m_modules.buildMenus(menubar);
  file->addSeparator();
  file->addAction(actionExit);
  menubar->addMenu("Instrument")->addAction(actionInstrConfigure);
  menubar->addMenu("Program")->addAction(actionColors);
  menubar->addMenu("Help")->addAction(actionAbout);
}

void MainWindow::addColorEntries()
{
  for (const DlgColors::Entry& e : DlgColors::mainWindowEntries())
    m_colors->addColorEntry(e.tab, e.column, e.role, e.text);
}

bool MainWindow::showsLocal(const Pane& p) const
{
  return qobject_cast<QFileSystemModel*>(p.tree->model()) != nullptr;
}

void MainWindow::TraceDataAvailable()
{
  const QList<TraceLine> lines = m_tracer.takeLines();
  for (const TraceLine& line : lines) {
    while (lw_log->count() > kLogLines - 1)
      delete lw_log->takeItem(0);
    lw_log->addItem(new QListWidgetItem(QIcon(iconForLevel(line.second)), line.first));
  }
  // Scrolled once for every run of lines a turn of the event loop brings:
  // scrolled for each, a listing that logs thousands of lines took a minute.
  if (!m_logScrollPending) {
    m_logScrollPending = true;
    QTimer::singleShot(0, this, [this] {
      m_logScrollPending = false;
      lw_log->scrollToBottom();
    });
  }
}

void MainWindow::errMsg(QString sTxt)
{
  statusbar->showMessage(sTxt);
}

void MainWindow::menu_about()
{
  UserPrompt::information(this, kTitle,
                          QString("<b>Varnholt Zintara</b> %1, built %2"
                                  "<p>Creates, imports, edits, analyses and composes I/Q "
                                  "waveforms, and plays them on the ARB of vector signal "
                                  "generators.</p>")
                              .arg(ZINTARA_VERSION, __DATE__));
}

void MainWindow::menu_showinstrconfig()
{
  if (!m_instrConfig)
    return;
  m_instrConfig->show();
  m_instrConfig->raise();
}

void MainWindow::menu_showcolorsettings()
{
  if (!m_colors)
    return;
  m_colors->show();
  m_colors->raise();
}

void MainWindow::slot_colors_updated()
{
  ApplicationStyle::apply();
}

void MainWindow::slot_infoTextAvailable(QString sInfoText)
{
  UserPrompt::information(this, kTitle, sInfoText);
}

bool MainWindow::sameDevice(const InstrRecord* a, const InstrRecord* b)
{
  if (!a || !b)
    return false;
  if (a->instr.compare(b->instr, Qt::CaseInsensitive) == 0)
    return true;
  // One instrument over two links: its model and its whole serial number.
  // Two of one model are told apart by the whole number, however alike.
  const QString serial = a->serial.simplified();
  return !serial.isEmpty() && serial == b->serial.simplified() &&
         a->model.simplified() == b->model.simplified();
}

const InstrRecord* MainWindow::recordOf(int index) const
{
  // Entry k > 0 is the k-th enabled record, as fillSourceBox lists them.
  int entry = 0;
  for (const InstrRecord& r : m_instruments)
    if (r.en && ++entry == index)
      return &r;
  return nullptr;
}

bool MainWindow::panesOnSameDevice() const
{
  return sameDevice(recordOf(cb_dev_1->currentIndex()), recordOf(cb_dev_2->currentIndex()));
}

void MainWindow::setPaneSource(QComboBox* box, int index)
{
  if (!box)
    return;
  const int which = box == cb_dev_1 ? 1 : 2;
  if (pane(which).device->refusedWhileBusy(QString())) {
    // The pane stays on the instrument whose transfer runs.
    keepPaneSource(which);
    return;
  }
  if (panesOnSameDevice()) {
    // Fires newDeviceSelection(0), which puts the pane on the local disk.
    box->setCurrentIndex(0);
    return;
  }
  const Pane& p = pane(which);
  p.tree->clearSelection();
  const QString resource = box->itemData(index).toString();
  m_places[which - 1].source = resource;
  m_places[which - 1].shown = resource;
  settingsChanged();
  p.device->close();
  if (resource.isEmpty()) {
    p.tree->setModel(p.local);
    p.history->setEditText(m_localPath);
    p.tree->updateAndExpandTree(m_localPath);
    return;
  }
  openPaneDevice(*p.device, resource);
  p.tree->setModel(p.remote);
  p.remote->refresh();
  // The path box names where the pane now stands, not the local disk.
  p.history->setEditText(QString());
  if (m_instrConfig && p.device->isOpen()) {
    const QString folder = remoteFolder(which, resource);
    p.history->setEditText(folder.isEmpty() ? p.device->rootFolders().value(0) : folder);
    p.tree->updateAndExpandTree(folder);
  }
}

// A slow instrument keeps the pane only until Cancel: the session then
// stays closed, as after an instrument that did not answer.
void MainWindow::openPaneDevice(VisaDevice& device, const QString& resource)
{
  QtProgressDialog progress(this);
  progress.setWindowTitle(kTitle);
  connect(&progress, &QtProgressDialog::canceled, &device, &VisaDevice::cancel);
  progress.start(tr("Opening %1...").arg(resource));
  device.open(resource);
  progress.finish();
}

// Where a pane opens an instrument: the folder it last stood in there, else
// the instrument's default folder.
QString MainWindow::remoteFolder(int which, const QString& resource) const
{
  const PanePlace& place = m_places[which - 1];
  if (place.remoteOf == resource && !place.remote.isEmpty())
    return place.remote;
  return m_instrConfig->deviceFolder(pane(which).device);
}

// The source box names the source the pane shows again.
void MainWindow::keepPaneSource(int which)
{
  QComboBox* box = pane(which).source;
  const QSignalBlocker quiet(box);
  box->setCurrentIndex(qMax(0, box->findData(m_places[which - 1].shown)));
}

void MainWindow::newDeviceSelection(int iIndex)
{
  QComboBox* box = qobject_cast<QComboBox*>(sender());
  if (iIndex < 0 || (box != cb_dev_1 && box != cb_dev_2))
    return;
  // A pane job may be working in this pane's folder: the pane stays with it.
  if (PaneJob::running()) {
    keepPaneSource(box == cb_dev_1 ? 1 : 2);
    trace(TraceError, PaneJob::busyText());
    return;
  }
  if (panesOnSameDevice()) {
    // One session per instrument: the pane stays where it was.
    keepPaneSource(box == cb_dev_1 ? 1 : 2);
    const QString text = tr("The same device cannot be selected twice.");
    trace(TraceWarning, text);
    UserPrompt::warning(this, kTitle, text);
    return;
  }
  setPaneSource(box, iIndex);
}

void MainWindow::fillSourceBox(QComboBox* box)
{
  box->clear();
  box->addItem("Local", QString());
  QList<InstrRecord> enabled;
  for (const InstrRecord& r : qAsConst(m_instruments)) {
    if (r.en)
      enabled << r;
  }
  const QStringList texts = DeviceRowText::sourceTexts(enabled);
  for (int i = 0; i < enabled.size(); ++i)
    box->addItem(texts.at(i), enabled.at(i).instr);
}

void MainWindow::instrListUpdated()
{
  trace(TraceInfo, "Instruments updated");
  if (!m_instrConfig)
    return;
  m_instruments = m_instrConfig->instrumentList();
  for (int which = 1; which <= 2; ++which) {
    QComboBox* box = pane(which).source;
    const QString resource = box->currentData().toString();
    disconnect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &MainWindow::newDeviceSelection);
    fillSourceBox(box);
    int chosen = -1;
    for (int i = 0; i < box->count(); ++i) {
      if (box->itemData(i).toString().compare(resource, Qt::CaseInsensitive) == 0) {
        chosen = i;
        break;
      }
    }
    bool switchPane = false;
    if (chosen < 0) {
      // An instrument whose entry took a new link stays in its pane, at its
      // folder, reopened over that link.
      chosen = entryOfInstrument(box, pane(which).device);
      if (chosen > 0 && m_places[which - 1].remoteOf == resource)
        m_places[which - 1].remoteOf = box->itemData(chosen).toString();
      switchPane = true;
    }
    if (chosen < 0) {
      trace(TraceWarning, "The previously selected instrument is not available anymore.");
      chosen = 0;
    }
    const InstrRecord* record = recordOf(chosen);
    if (which == 2 && sameDevice(recordOf(cb_dev_1->currentIndex()), record)) {
      trace(TraceWarning, "Warning: The same device cannot be selected twice.");
      trace(TraceWarning, "Device is '" + record->model + "' , Serial is '" + record->serial + "'");
      chosen = 0;
      switchPane = true;
    }
    box->setCurrentIndex(chosen);
    connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::newDeviceSelection);
    if (switchPane)
      setPaneSource(box, chosen);
  }
  QList<InstrRecord*> list;
  for (InstrRecord& r : m_instruments)
    list.append(&r);
  m_modules.updateInstruments(list);
  settingsChanged();
}

// The source-box entry of the instrument a pane's session identified, -1
// when none is listed; entry k > 0 is the k-th enabled record.
int MainWindow::entryOfInstrument(const QComboBox* box, const VisaDevice* device) const
{
  if (device->model().isEmpty() || device->serialNumber().isEmpty())
    return -1;
  int entry = 0;
  for (const InstrRecord& r : m_instruments) {
    if (!r.en)
      continue;
    ++entry;
    if (r.model == device->model() && r.serial == device->serialNumber() && entry < box->count())
      return entry;
  }
  return -1;
}

void MainWindow::markActivePane(int which)
{
  pane(which).marker->setPixmap(QPixmap(":/icons22/attach.png"));
  pane(which == 1 ? 2 : 1).marker->clear();
}

void MainWindow::slot_itemSelected(QString sItem)
{
  const int which = sender() == tv_dev_1 ? 1 : sender() == tv_dev_2 ? 2 : 0;
  if (which == 0)
    return;
  const Pane& p = pane(which);
  {
    // The history keeps the folders the user worked in, not every file
    // clicked there; it follows the selection without echoing into the tree.
    const QString folder = QCustomTreeView::folderOf(sItem);
    const QSignalBlocker block(p.history);
    int entry = p.history->findText(folder, kPathMatch);
    if (entry < 0) {
      if (p.history->count() > kHistoryEntries - 1)
        p.history->removeItem(0);
      p.history->addItem(folder);
      entry = p.history->count() - 1;
    }
    p.history->setCurrentIndex(entry);
    recordPlace(which, folder);
  }
  m_modules.select(sItem, showsLocal(p));
  markActivePane(which);
}

void MainWindow::recordPlace(int which, const QString& folder)
{
  PanePlace& place = m_places[which - 1];
  const bool local = showsLocal(pane(which));
  if (!local)
    place.remoteOf = place.source;
  QString& last = local ? place.local : place.remote;
  if (last == folder)
    return;
  last = folder;
  settingsChanged();
}

// A pane comes back on the instrument it showed when that instrument
// answers, else on the local disk, and at the folder it stood in.
void MainWindow::restorePane(int which)
{
  const PanePlace stored = m_places[which - 1];
  const Pane& p = pane(which);
  const int listed = stored.source.isEmpty() ? -1 : p.source->findData(stored.source);
  // An instrument that did not answer when the list was read just now, or
  // whose contact the user cancelled, is not kept waiting for a second time.
  if (listed > 0 && !(m_instrConfig && (m_instrConfig->didNotAnswer(stored.source) ||
                                        m_instrConfig->wasNotContacted(stored.source)))) {
    const QSignalBlocker quiet(p.source);
    p.source->setCurrentIndex(listed);
  }
  setPaneSource(p.source, p.source->currentIndex());
  if (!showsLocal(p) && !p.device->isOpen())
    p.source->setCurrentIndex(0);
  // Not chosen by the user: the next start asks the instrument again.
  if (listed > 0)
    m_places[which - 1].source = stored.source;
  // An instrument pane stands where it stood already.
  if (!showsLocal(p) || stored.local.isEmpty() || !QFileInfo::exists(stored.local))
    return;
  p.history->setEditText(stored.local);
  p.tree->updateAndExpandTree(stored.local);
}

void MainWindow::slot_set_item(QString sItem)
{
  const int which = sender() == cb_entry2 ? 2 : 1;
  markActivePane(which);
  pane(which).tree->updateAndExpandTree(sItem);
}

void MainWindow::slot_path_typed()
{
  const int which = sender() == cb_entry2->lineEdit() ? 2 : 1;
  const Pane& p = pane(which);
  const QString path = p.history->lineEdit()->text().trimmed();
  // A listed path other than the box's current entry is activated by the
  // box itself (slot_set_item); the current one the box leaves alone.
  const int listed = p.history->findText(path, kPathMatch);
  const bool boxActivates = listed >= 0 && listed != p.history->currentIndex();
  if (path.isEmpty() || boxActivates)
    return;
  if (showsLocal(p) && !QFileInfo::exists(path)) {
    trace(TraceWarning, "The path '" + path + "' does not exist.");
    return;
  }
  markActivePane(which);
  p.tree->updateAndExpandTree(path);
}

void MainWindow::slot_refresh()
{
  const int which = sender() == tb_refresh_2 ? 2 : 1;
  const Pane& p = pane(which);
  if (showsLocal(p)) {
    // The user's place is kept; a pane with none goes to the default folder.
    const QCustomTreeView::Place place = p.tree->place();
    renewLocalModel(which);
    if (place.current.isEmpty())
      p.tree->updateAndExpandTree(m_localPath);
    else
      p.tree->restorePlace(place);
  } else if (m_instrConfig) {
    p.tree->updateAndExpandTree(m_instrConfig->deviceFolder(p.device));
  }
}

QFileSystemModel* MainWindow::newLocalModel()
{
  auto* model = new LocalFileModel(this);
  model->setRootPath(kLocalRootPath);
  model->setFilter(QDir::Files | QDir::AllDirs | QDir::Drives | QDir::NoSymLinks |
                   QDir::NoDotAndDotDot);
  return model;
}

// A local model hears of entries added and removed, not of a file whose
// content changed after it was listed: that one keeps the size it had then
// (a file another program fills shows "0 bytes"). So a refresh reads the
// pane's folders anew, keeping what is expanded and the name filter.
void MainWindow::renewLocalModel(int which)
{
  const Pane& p = pane(which);
  const QStringList expanded = expandedFolders(p.tree, p.local);
  QFileSystemModel* fresh = newLocalModel();
  fresh->setNameFilters(p.local->nameFilters());
  fresh->setNameFilterDisables(p.local->nameFilterDisables());
  // The view makes a selection model of its own for the new model; the old
  // one is left to its owner.
  QItemSelectionModel* oldSelection = p.tree->selectionModel();
  p.tree->setModel(fresh);
  delete oldSelection;
  delete std::exchange(pane(which).local, fresh);
  for (const QString& folder : expanded)
    p.tree->expand(fresh->index(folder));
}

void MainWindow::slot_localDefaultFolderSet(QString sDefaultFolder)
{
  trace(TraceInfo, "Set local default folder '" + sDefaultFolder + "'");
  m_localPath = sDefaultFolder;
  settingsChanged();
}

void MainWindow::slot_remoteDefaultFolderSet(VisaDevice* pcVisaDevice, QString sDefaultFolder)
{
  trace(TraceInfo, "Set default folder '" + sDefaultFolder + "'");
  trace(TraceInfo, "Instrument " + pcVisaDevice->model() + "," + pcVisaDevice->serialNumber());
  if (m_instrConfig)
    m_instrConfig->setDeviceFolder(pcVisaDevice, sDefaultFolder);
  settingsChanged();
}

void MainWindow::readSplitterSizes(QSettings& settings, QSplitter* splitter, const QString& prefix)
{
  QList<int> sizes;
  for (int i = 0;; ++i) {
    bool ok = false;
    const int size = settings.value(prefix + QString::number(i), -1).toInt(&ok);
    if (!ok || size < 1)
      break;
    sizes.append(size);
  }
  if (sizes.size() >= 2)
    splitter->setSizes(sizes);
}

void MainWindow::writeSplitterSizes(QSettings& settings, QSplitter* splitter, const QString& prefix)
{
  const QList<int> sizes = splitter->sizes();
  for (int i = 0; i < sizes.size(); ++i)
    settings.setValue(prefix + QString::number(i), sizes[i]);
}

void MainWindow::readSettings()
{
  m_settings = SettingsStore::program();
  if (!m_colorStore) {
    m_ownColorStore = SettingsStore::colors();
    m_colorStore = m_ownColorStore.get();
  }
  QSettings* settings = m_settings.get();
  resize(StoredValue::typed(*settings, "size", kFirstSize).toSize());
  WindowPlace::restore(this, StoredValue::typed(*settings, "pos", kFirstPlace).toPoint(),
                       kFirstPlace);
  WindowPlace::keepMaximized(this, settings->value(kMaximizedKey, false).toBool());
  readSplitterSizes(*settings, sp_dev, "v");
  readSplitterSizes(*settings, sp_h, "h");
  m_localPath = settings->value("locpath", QDir::homePath()).toString();
  readPanePlaces(*settings);
  tv_dev_1->restoreHeaderState(*settings, 1);
  tv_dev_2->restoreHeaderState(*settings, 2);
  if (m_instrConfig)
    m_instrConfig->loadRecords(*settings);
  m_modules.readSettings(*settings);
}

void MainWindow::readPanePlaces(QSettings& settings)
{
  for (int which = 1; which <= 2; ++which) {
    const QString key = QString("pane%1.").arg(which);
    const QString source = settings.value(key + "source").toString();
    m_places[which - 1] = {source, settings.value(key + "local").toString(),
                           settings.value(key + "remote").toString(), source, QString()};
  }
}

void MainWindow::writePanePlaces(QSettings& settings) const
{
  for (int which = 1; which <= 2; ++which) {
    const QString key = QString("pane%1.").arg(which);
    const PanePlace& place = m_places[which - 1];
    settings.setValue(key + "source", place.source);
    settings.setValue(key + "local", place.local);
    settings.setValue(key + "remote", place.remote);
  }
}

// The file is replaced only once the new one is complete, so a program
// killed while writing leaves the previous settings whole.
bool MainWindow::storeSettings(QString* failure)
{
  // A window that could not be built read nothing and changed nothing.
  if (!m_settings)
    return true;
  QSettings* settings = m_settings.get();
  const QRect normal = WindowPlace::normalShape(this);
  settings->setValue("pos", normal.topLeft());
  settings->setValue("size", normal.size());
  settings->setValue(kMaximizedKey, isMaximized());
  writeSplitterSizes(*settings, sp_dev, "v");
  writeSplitterSizes(*settings, sp_h, "h");
  settings->setValue("locpath", m_localPath);
  writePanePlaces(*settings);
  if (m_instrConfig)
    m_instrConfig->saveSettings(*settings);
  m_modules.writeSettings(*settings);
  tv_dev_1->saveHeaderState(*settings, 1);
  tv_dev_2->saveHeaderState(*settings, 2);
  ColorSet::save(*m_colorStore);
  QString colorsFailure;
  const bool settingsWritten =
      SettingsStore::commit(*settings, failure, WindowSettingsMerge::apply);
  const bool colorsWritten = SettingsStore::commit(*m_colorStore, &colorsFailure);
  if (settingsWritten && !colorsWritten && failure)
    *failure = colorsFailure;
  return settingsWritten && colorsWritten;
}

void MainWindow::writeSettings()
{
  QString failure;
  if (!storeSettings(&failure))
    UserPrompt::critical(this, kTitle, "The settings file cannot be written.\n" + failure);
}

// Written at once, so that a program that is killed or loses its display
// keeps what the user configured; a failure is told once until a write works.
void MainWindow::settingsChanged()
{
  if (!m_settingsRead)
    return;
  m_settingsTimer->stop();
  const bool stored = storeSettings();
  if (!stored && !m_settingsFailed)
    trace(TraceError, "The settings file cannot be written.");
  m_settingsFailed = !stored;
}

void MainWindow::settingsMoved()
{
  if (m_settingsRead && isVisible())
    m_settingsTimer->start();
}

void MainWindow::watchSettings()
{
  m_settingsTimer = new QTimer(this);
  m_settingsTimer->setObjectName("settingsTimer");
  m_settingsTimer->setSingleShot(true);
  m_settingsTimer->setInterval(kSettleMs);
  connect(m_settingsTimer, &QTimer::timeout, this, &MainWindow::settingsChanged);
  connect(sp_dev, &QSplitter::splitterMoved, this, &MainWindow::settingsMoved);
  connect(sp_h, &QSplitter::splitterMoved, this, &MainWindow::settingsMoved);
  for (QCustomTreeView* tree : {tv_dev_1, tv_dev_2})
    connect(tree->header(), &QHeaderView::sectionResized, this, &MainWindow::settingsMoved);
  connect(m_colors, &DlgColors::colorsChanged, this, &MainWindow::settingsMoved);
  // A comment may tell two entries apart in the source boxes.
  connect(m_instrConfig, &DlgInstrConfig::commentEdited, this, &MainWindow::instrListUpdated);
  // A dialog the user closes has its settings settled.
  m_instrConfig->installEventFilter(this);
  m_colors->installEventFilter(this);
  for (DlgBase* module : m_modules.modules())
    module->installEventFilter(this);
  m_settingsRead = true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
  // Closing the main window hides every dialog; it writes the settings itself.
  // Minimising it hides them only until it is restored.
  if (event->type() == QEvent::Hide && isVisible() && !isMinimized())
    settingsChanged();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
  QMainWindow::moveEvent(event);
  settingsMoved();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
  QMainWindow::resizeEvent(event);
  settingsMoved();
}

void MainWindow::hideEvent(QHideEvent* event)
{
  // A hide of the window system's (minimising) is no close: the window's
  // state change takes the dialogs along and brings them back.
  if (!event->spontaneous()) {
    if (m_instrConfig)
      m_instrConfig->hide();
    if (m_colors)
      m_colors->hide();
    m_modules.hideAll();
  }
  QMainWindow::hideEvent(event);
}

// Told over the window, not only in the log behind it: the user may take a
// close that does nothing for one that is stuck. While the instrument
// configuration contacts its instruments, its list is not the one to keep,
// and a window closed then would leave the process running unseen.
bool MainWindow::closeRefusedWhileBusy()
{
  const StepNotice busy(this);
  bool refused =
      pane(1).device->refusedWhileBusy(QString()) || pane(2).device->refusedWhileBusy(QString());
  // A pane job on local files ends only when its loop returns: closed under
  // it, the window would go without its close steps. One on an instrument
  // has said so in the instrument's words.
  if (!refused && PaneJob::running()) {
    trace(TraceError, PaneJob::busyText());
    refused = true;
  }
  if (m_instrConfig && m_instrConfig->isContacting()) {
    trace(TraceError, DlgInstrConfig::contactingText());
    refused = true;
  }
  if (!refused)
    return false;
  StepNotice::tell(this, busy.errors().join('\n') + '\n' + tr("The window stays open until then."));
  return true;
}

void MainWindow::changeEvent(QEvent* event)
{
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange)
    return;
  const bool wasMinimized =
      static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
  if (isMinimized() && !wasMinimized)
    hideDialogsWhileMinimized();
  else if (!isMinimized() && wasMinimized)
    showDialogsAgain();
}

QList<QWidget*> MainWindow::dialogs() const
{
  QList<QWidget*> all;
  if (m_instrConfig)
    all << m_instrConfig;
  if (m_colors)
    all << m_colors;
  for (DlgBase* module : m_modules.modules())
    all << module;
  return all;
}

// Without their close steps: restoring shows them again as they were, on
// their pages and at their work (a viewer has stopped playing). A dialog's
// own windows (the composer's status, a progress window) go with it and come
// back after it, so that they stand above it again. A dialog that waits for
// the answer to a question stays as it is, with the question: hiding that
// would answer it, and the window manager minimises them with this window.
void MainWindow::hideDialogsWhileMinimized()
{
  for (QWidget* dialog : dialogs()) {
    QList<QWidget*> windows;
    for (QWidget* window : dialog->findChildren<QWidget*>())
      if (window->isWindow() && window->isVisible())
        windows << window;
    if (std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isModal(); }))
      continue;
    if (dialog->isVisible())
      m_minimizedDialogs.append(dialog);
    for (QWidget* window : windows)
      m_minimizedDialogs.append(window);
  }
  for (QWidget* shown : std::as_const(m_minimizedDialogs))
    shown->hide();
}

void MainWindow::showDialogsAgain()
{
  const QList<QPointer<QWidget>> hidden = std::exchange(m_minimizedDialogs, {});
  for (const QPointer<QWidget>& dialog : hidden) {
    if (!dialog)
      continue;
    // The window manager may have minimised it with this window: shown so,
    // it would minimise this window again.
    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    dialog->show();
  }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
  // A pane whose instrument is at work (a transfer, a Run!) and a tool that
  // stays open (it is running, or the user keeps unsaved work) keep the
  // program open.
  if (closeRefusedWhileBusy() || !m_modules.closeAll()) {
    event->ignore();
    return;
  }
  hide();
  writeSettings();
  if (m_instrConfig)
    m_instrConfig->close();
  if (m_colors)
    m_colors->close();
  event->accept();
}

#include "composer/dlgcomposer.h"

#include "base/tracer.h"
#include "composer/cwidgettrackedit.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "frame/outputcheck.h"
#include "frame/qtnumericedit.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "frame/windowplace.h"
#include "ui_dlgcomposer.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QSignalBlocker>

namespace {

const QPoint DefaultPosition(100, 100);
const QSize DefaultSize(550, 500);
const double MaxCursorSample = 4e9;
const double MaxCursorTime = 3600.0;
const int CursorTimeDecimals = 6;
const char* const SettingsFilter = "Composer Settings (*.cms)";
const char* const SettingsSuffix = ".cms";
const char* const TitleSuffix = "[*] - Composer";

// The folder of a selection: the text before its last "/", so a selected
// folder (ending in "/") gives the folder itself.
QString folderOf(const QString& path)
{
  const int slash = path.lastIndexOf('/');
  return slash < 0 ? QString() : path.left(slash);
}

// Where Load starts: the settings file when it exists, else its folder, so
// the file dialog offers no name of a file that is not there.
QString loadStart(const QString& settingsFile)
{
  const QFileInfo info(settingsFile);
  return info.exists() ? settingsFile : info.absolutePath();
}

// A stored value as the log shows it.
QString shown(const QVariant& v)
{
  switch (v.typeId()) {
  case QMetaType::QPoint:
    return QString("%1,%2").arg(v.toPoint().x()).arg(v.toPoint().y());
  case QMetaType::QSize:
    return QString("%1x%2").arg(v.toSize().width()).arg(v.toSize().height());
  case QMetaType::QStringList:
    return v.toStringList().join(',');
  default:
    return v.toString();
  }
}

// A stored place or size that is none (text a hand edit left, a size
// without area) gives the default, and the log names it with what is used.
QVariant storedShape(const QSettings& settings, const QString& key, const QVariant& fallback)
{
  const QVariant v = settings.value(key, fallback);
  if (v.typeId() == fallback.typeId() && (v.typeId() != QMetaType::QSize || !v.toSize().isEmpty()))
    return v;
  trace(TraceWarning, QCoreApplication::translate(
                          "DlgComposer",
                          "The stored setting %1/%2=%3 is outside what its form takes: %4 is used.")
                          .arg(settings.group(), key, shown(v), shown(fallback)));
  return fallback;
}

} // namespace

DlgComposer::DlgComposer(QWidget* parent)
    : DlgBase(parent)
    , m_ui(std::make_unique<Ui_DlgComposer>())
    // The status window stays above the composer, as its child window.
    , m_engine(this)
{
  describe({tr("Composer"), tr("/Edit/Composer"), ToolDescriptor::FilesAndFolders, "CMS"});
  keepSettings(&DlgComposer::formSettings, &DlgComposer::showSettings);
  m_ui->setupUi(this);
  setUpCursorFields();

  pTrackEdit = new CWidgetTrackEdit(this);
  auto* grid = new QGridLayout(m_ui->w_iqtrace);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(pTrackEdit, 0, 0);

  connect(m_ui->pb_wvselect, &QPushButton::clicked, this, &DlgComposer::slot_wvselect);
  connect(m_ui->pb_insert, &QPushButton::clicked, this, &DlgComposer::slot_insert);
  connect(m_ui->pb_overwrite, &QPushButton::clicked, this, &DlgComposer::slot_overwrite);
  connect(m_ui->pb_extract, &QPushButton::clicked, this, &DlgComposer::slot_extract);
  connect(m_ui->pb_lift, &QPushButton::clicked, this, &DlgComposer::slot_lift);
  connect(m_ui->pb_undo, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::popUndo);
  connect(m_ui->pb_start, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::moveStart);
  connect(m_ui->pb_zoomin, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::zoomIn);
  connect(m_ui->pb_zoomout, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::zoomOut);
  connect(m_ui->pb_zoomfit, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::zoomFit);
  connect(m_ui->pb_end, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::moveEnd);
  connect(m_ui->le_mkrpos_1, &QtNumericEdit::valueUpdated, pTrackEdit,
          &CWidgetTrackEdit::setCsrSample);
  connect(m_ui->le_mkrpostime_1, &QtNumericEdit::valueUpdated, pTrackEdit,
          &CWidgetTrackEdit::setCsrTime);
  connect(m_ui->pb_mkr1_start, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::setCsrBegin);
  connect(m_ui->pb_mkr1_stop, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::setCsrEnd);
  connect(m_ui->pb_settings, &QPushButton::clicked, pTrackEdit, &CWidgetTrackEdit::targetSettings);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgComposer::slot_create);
  connect(m_ui->pb_save, &QPushButton::clicked, this, &DlgComposer::slot_save);
  connect(m_ui->pb_load, &QPushButton::clicked, this, &DlgComposer::slot_load);
  connect(m_ui->pb_addtrack, &QPushButton::clicked, this, &DlgComposer::slot_addtrack);
  connect(m_ui->pb_deltrack, &QPushButton::clicked, this, &DlgComposer::slot_deltrack);
  connect(m_ui->pb_clearall, &QPushButton::clicked, this, &DlgComposer::slot_clearall);

  connect(pTrackEdit, &CWidgetTrackEdit::mouse_xcsr, this, &DlgComposer::slot_set_xcsr);
  connect(pTrackEdit, &CWidgetTrackEdit::undoSize, this, &DlgComposer::slot_bufsize);
  connect(pTrackEdit, &CWidgetTrackEdit::targetChanged, this, &DlgComposer::slot_target_changed);
  connect(pTrackEdit, &CWidgetTrackEdit::compositionChanged, this,
          [this] { setWindowModified(true); });

  sSettingsFile = QDir::homePath();
  setWindowTitle(TitleSuffix);
  setWindowModified(false);
}

DlgComposer::~DlgComposer() = default;

void DlgComposer::setUpCursorFields()
{
  QtNumericEdit* sample = m_ui->le_mkrpos_1;
  sample->setWholeNumbers(true);
  sample->setUnit(QString());
  sample->setMin(0.0);
  sample->setMax(MaxCursorSample);
  sample->setPrefixEnabled(false);
  sample->setStep(1.0);
  sample->setVal(0.0);
  sample->setToolTip(tr("Cursor Sample"));

  QtNumericEdit* time = m_ui->le_mkrpostime_1;
  time->setUnit("s");
  time->setMin(0.0);
  time->setMax(MaxCursorTime);
  time->setPrefixEnabled(true);
  time->setStep(1.0);
  time->setVal(1.0);
  time->setDecimals(CursorTimeDecimals);
  time->setToolTip(tr("Cursor Time"));
}

bool DlgComposer::init(const QString& path)
{
  // Kept unsaved work stays as it is; the dialog is shown with it.
  if (!mayDiscard())
    return true;
  pTrackEdit->clearAll(true);
  if (!path.isEmpty()) {
    sSettingsFile = path;
    bool loaded = false;
    if (QFileInfo(path).isFile()) {
      loadRefusalTold(sSettingsFile);
      pTrackEdit->update();
      loaded = true;
    }
    const QString folder = folderOf(path);
    m_ui->le_waveform->setText(folder);
    if (!loaded) {
      pTrackEdit->setDefaultTargetFile(folder + "/composer.wv");
      sSettingsFile = folder + "/settings.cms";
    }
  }
  // Clearing moves the cursor to the start without telling: the fields would
  // still show the last session's cursor (or the first start's 1 s).
  const qint64 cursor = pTrackEdit->cursor();
  slot_set_xcsr(cursor, pTrackEdit->composition().sampleToTime(cursor));
  slot_target_changed();
  // What was just opened is where the user starts: nothing to undo, nothing unsaved.
  pTrackEdit->clearUndo();
  setWindowModified(false);
  return true;
}

void ComposerSettings::read(QSettings& settings)
{
  settings.beginGroup("Composer");
  pos = storedShape(settings, "pos", DefaultPosition).toPoint();
  size = storedShape(settings, "size", DefaultSize).toSize();
  maximized = settings.value("maximized", false).toBool();
  settingsFile = settings.value("settingsfile", QDir::homePath()).toString();
  settings.endGroup();
}

void ComposerSettings::write(QSettings& settings) const
{
  settings.beginGroup("Composer");
  settings.setValue("pos", pos);
  settings.setValue("size", size);
  settings.setValue("maximized", maximized);
  settings.setValue("settingsfile", settingsFile);
  settings.endGroup();
}

ComposerSettings DlgComposer::formSettings() const
{
  ComposerSettings form;
  const QRect normal = WindowPlace::normalShape(this);
  form.pos = normal.topLeft();
  form.size = normal.size();
  form.maximized = isMaximized();
  form.settingsFile = sSettingsFile;
  return form;
}

void DlgComposer::showSettings(const ComposerSettings& stored)
{
  resize(stored.size);
  WindowPlace::restore(this, stored.pos, DefaultPosition);
  WindowPlace::keepMaximized(this, stored.maximized);
  sSettingsFile = stored.settingsFile;
}

bool DlgComposer::leave()
{
  if (!mayDiscard())
    return false;
  setWindowModified(false);
  return true;
}

bool DlgComposer::mayDiscard()
{
  if (!isWindowModified())
    return true;
  const QMessageBox::StandardButton answer = UserPrompt::handler()->message(
      QMessageBox::Warning, this, tr("Composer"),
      tr("The waveform has been modified.\nDo you want to save your changes?"),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Cancel)
    return false;
  // Only a written file lets the composition go: a save that fails, or whose
  // file dialog or overwrite question the user declines, keeps it.
  return answer != QMessageBox::Save || save();
}

void DlgComposer::slot_set_xcsr(qlonglong sample, double time)
{
  // Showing the cursor must not move it back through the fields' own signals.
  const QSignalBlocker sampleBlocker(m_ui->le_mkrpos_1);
  const QSignalBlocker timeBlocker(m_ui->le_mkrpostime_1);
  // A cursor beyond the range a user may type (a long composition) is shown
  // where it stands, not at the fields' limits.
  m_ui->le_mkrpos_1->setFileValue(double(sample), 0.0, MaxCursorSample);
  m_ui->le_mkrpostime_1->setFileValue(time, 0.0, MaxCursorTime);
}

void DlgComposer::slot_bufsize(int iSize)
{
  m_ui->pb_undo->setText(iSize != 0 ? tr("Undo (%1)").arg(iSize) : tr("Undo"));
  m_ui->pb_undo->setEnabled(iSize != 0);
  setWindowModified(true);
}

void DlgComposer::slot_wvselect()
{
  const QString current = m_ui->le_waveform->text();
  const QString start = current.isEmpty() ? QDir::homePath() : current;
  const QString name =
      UserPrompt::openFileName(this, tr("Select Waveform"), start, "Waveform (*.wv)");
  if (!name.isEmpty())
    m_ui->le_waveform->setText(name);
}

void DlgComposer::slot_insert()
{
  const QString name = m_ui->le_waveform->text();
  // Why a file cannot go in shows over the composer, not only in the log behind it.
  const StepNotice notice(this);
  if (!name.isEmpty())
    pTrackEdit->insertSegment(name);
  notice.refuse();
}

void DlgComposer::slot_overwrite()
{
  const QString name = m_ui->le_waveform->text();
  const StepNotice notice(this);
  if (!name.isEmpty())
    pTrackEdit->overwriteSegment(name);
  notice.refuse();
}

void DlgComposer::slot_extract()
{
  pTrackEdit->extractSegment();
}

void DlgComposer::slot_lift()
{
  pTrackEdit->liftSegment();
}

void DlgComposer::slot_addtrack()
{
  const StepNotice notice(this);
  pTrackEdit->addTrack();
  notice.refuse();
}

void DlgComposer::slot_deltrack()
{
  pTrackEdit->deleteTrack();
}

void DlgComposer::slot_clearall()
{
  pTrackEdit->clearAll(false);
}

void DlgComposer::slot_save()
{
  save();
}

bool DlgComposer::save()
{
  // The chooser does not ask: the name it gives may still get its suffix,
  // and the question names the file that is written.
  QString name =
      UserPrompt::outputFileName(this, tr("Save Settings"), sSettingsFile, SettingsFilter);
  if (name.isEmpty())
    return false;
  if (!name.endsWith(SettingsSuffix, Qt::CaseInsensitive))
    name += SettingsSuffix;
  if (!OutputCheck(name, tr("Settings file")).accepts(this))
    return false;
  trace(TraceInfo, tr("Saving composer settings to file ") + name);
  // Why the file could not be written (a full disk) shows over the composer.
  const StepNotice notice(this);
  const bool written = pTrackEdit->saveAll(name);
  sSettingsFile = name;
  // Only a written file clears the mark: after a failed save the changes are still unsaved.
  if (written)
    setWindowModified(false);
  return written || notice.refuse();
}

void DlgComposer::slot_load()
{
  const QString name =
      UserPrompt::openFileName(this, tr("Load Settings"), loadStart(sSettingsFile), SettingsFilter);
  if (name.isEmpty() || !mayDiscard())
    return;
  trace(TraceInfo, tr("Reading composer settings from file ") + name);
  const bool loaded = loadRefusalTold(name);
  pTrackEdit->update();
  sSettingsFile = name;
  if (!loaded)
    return;
  // The composition is the file's: undo would bring back steps of another
  // one, which a save would then write over this file.
  pTrackEdit->clearUndo();
  setWindowModified(false);
}

bool DlgComposer::loadRefusalTold(const QString& name)
{
  // Why a file is refused (a value no waveform can hold, its line) shows
  // over the dialog, not only in the log behind it.
  const StepNotice notice(this);
  return pTrackEdit->loadAll(name) || notice.refuse();
}

void DlgComposer::slot_create()
{
  if (!targetAccepted())
    return;
  // The engine lives in this dialog and lets events run: nothing may edit,
  // run or close meanwhile.
  const Job job(this);
  m_engine.setSetup(pTrackEdit->composition());
  m_engine.run();
}

bool DlgComposer::targetAccepted()
{
  ComposerSetup setup = pTrackEdit->composition();
  // A name without a folder would land wherever the program was started.
  if (QDir::isRelativePath(setup.target().sName))
    return StepNotice::refuseWith(this, tr("Target file '%1' names no folder: choose where it "
                                           "goes with Settings...")
                                            .arg(setup.target().sName));
  OutputCheck check(setup.target().sName, tr("Target file"));
  for (int t = 0; t < setup.trackCount(); ++t)
    for (int j = 0; j < setup.segmentCount(t); ++j)
      check.keep(setup.segment(t, j)->sName,
                 tr("the source of track %1, segment %2").arg(t + 1).arg(j + 1));
  return check.accepts(this);
}

void DlgComposer::slot_target_changed()
{
  const ComposerSetup& setup = pTrackEdit->composition();
  const ComposerTarget& target = setup.target();
  setWindowTitle(target.sName + TitleSuffix);
  m_ui->l_total->setText(tr("Signal Duration: ") + formatWithSiPrefix(target.dTime, "s (") +
                         QString::number(target.lSamples) + tr(" samples)"));
  m_ui->l_rate->setText(tr("Sample Rate: ") +
                        formatWithSiPrefix(setup.targetClock(), "Hz", ClockResolutionHz));
  update();
}

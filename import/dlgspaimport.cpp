/*
 * Builds the analyzer import wizard's settings and capture pages and keeps its form in the
 * "SpaImport" settings group. The samples and time fields are tied through the sample rate:
 * slot_updatesettings derives one from the other, depending on which mode radio is checked. The
 * capture is held in a SampleStore that createTempBuffer makes and releaseTempBuffer drops. Before
 * init or leave drop a capture that is still unsaved, they ask whether to keep it. Stored values
 * are read through StoredValue against the same field limits the form uses.
 */
#include "import/dlgspaimport.h"

#include "base/outputname.h"
#include "base/statusline.h"
#include "base/storedvalue.h"
#include "base/tracer.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "instrument/instrrecord.h"
#include "instrument/visadevice.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int DialogWidth = 610;
const int DialogHeight = 500;
// The tab stop for the capture text, in pixels.
const int CaptureTabStop = 120;
// What the settings give when they hold no capture yet.
const double kStoredSampleRate = 1e6;
const int kStoredSamples = 32768;
const double kStoredRbw = 10e6;
const double kStoredTriggerLevel = -20.0;
// The capture's fields; their limits also bound what the settings give them.
const ImportWizard::FieldSetup SampleRateField = {"Hz", 10000, 326000000, true, 1000, 1000000, 6};
const ImportWizard::FieldSetup SamplesField = {"", 100, 209715200, false, 1, 1000000, 0};
const ImportWizard::FieldSetup TimeField = {"s", 0.000001, 100, true, 0.001, 0.001, 6};
const ImportWizard::FieldSetup RbwField = {"Hz", 300000, 50000000, true, 1000, 1000, 6};
const ImportWizard::FieldSetup PretriggerField = {"", -16776703, 65023, false, 1, 0, 0};
const ImportWizard::FieldSetup TriggerLevelField = {"dBm", -70, 30, false, 1, 0, 6};
// Each list is built and translated once, at first use. Their sizes bound the chooser rows that
// storedRow accepts from the settings.
const QStringList& inputNames()
{
  static const QStringList names = {DlgSpaImport::tr("RF"), DlgSpaImport::tr("Analog IQ"),
                                    DlgSpaImport::tr("Digital IQ")};
  return names;
}
const QStringList& triggerSourceNames()
{
  static const QStringList names = {DlgSpaImport::tr("Immediate"), DlgSpaImport::tr("External"),
                                    DlgSpaImport::tr("IF Power")};
  return names;
}
const QStringList& triggerSlopeNames()
{
  static const QStringList names = {DlgSpaImport::tr("Positive"), DlgSpaImport::tr("Negative")};
  return names;
}

// A stored row of a chooser with these entries.
int storedRow(const QSettings& settings, const QString& key, const QStringList& entries)
{
  // A row outside 0..size-1 is logged and replaced by row 0; for the three inputs, a stored 5
  // becomes 0.
  return StoredValue::integer(settings, key, 0, 0, int(entries.size()) - 1);
}

double storedNumber(const QSettings& settings, const QString& key, double fallback,
                    const ImportWizard::FieldSetup& field)
{
  return StoredValue::number(settings, key, fallback, field.min, field.max);
}

QComboBox* choice(const QString& name, const QStringList& items, QWidget* parent)
{
  auto* box = ImportWizard::named<QComboBox>(name, parent);
  box->addItems(items);
  return box;
}

} // namespace

DlgSpaImport::DlgSpaImport(QWidget* parent)
    : ImportWizard(false, parent)
{
  describe(
      {tr("Import From Analyzer"), tr("/Import/From Analyzer"), ToolDescriptor::FilesAndFolders});
  keepSettings(&DlgSpaImport::formSettings, &DlgSpaImport::showSettings);
  setObjectName("SpaImport");
  setFixedSize(DialogWidth, DialogHeight);
  buildSettingsContent();
  buildCaptureContent();

  // The busy animation goes into the 32x32 holder made on the capture page, so buildCaptureContent
  // must run before this.
  auto* holder = new QGridLayout(w_progress);
  holder->setContentsMargins(0, 0, 0, 0);
  m_busy = new QtProgressWidget(w_progress);
  holder->addWidget(m_busy);
  m_busy->hide();
  // The capture's own Abort and its animation stay usable while it runs.
  keepLive(pb_abort);
  keepLive(m_busy);

  l_status->setText(tr("File Creation Status"));
  setUpFields();
  connectSignals();
  showPage0();
  // Samples mode is the starting one. slot_samplemode is called directly because setChecked emits
  // toggled only on a change. slot_updatesettings then fills the time from the count and the rate.
  rb_samples->setChecked(true);
  slot_samplemode();
  slot_updatesettings(0.0);
  updateTitle();
}

DlgSpaImport::~DlgSpaImport()
{
  releaseTempBuffer();
}

void DlgSpaImport::buildSettingsContent()
{
  QWidget* area = pageContent(0);
  auto* layout = new QVBoxLayout(area);
  auto* grid = new QGridLayout;
  cb_device = named<QComboBox>("cb_device", area);
  cb_input = choice("cb_input", inputNames(), area);
  cb_triggersource = choice("cb_triggersource", triggerSourceNames(), area);
  cb_triggerslope = choice("cb_triggerslope", triggerSlopeNames(), area);
  le_samplerate = named<QtNumericEdit>("le_samplerate", area);
  le_samples = named<QtNumericEdit>("le_samples", area);
  le_time = named<QtNumericEdit>("le_time", area);
  le_rbw = named<QtNumericEdit>("le_rbw", area);
  le_pretrigger = named<QtNumericEdit>("le_pretrigger", area);
  le_triggerlevel = named<QtNumericEdit>("le_triggerlevel", area);
  rb_samples = named<QRadioButton>("rb_samples", area);
  rb_time = named<QRadioButton>("rb_time", area);

  int row = 0;
  // The caption goes in column 0, the optional mode radio in column 1 and the field in column 2.
  // The row advances only once the field is placed.
  auto addRow = [&](const QString& caption, QWidget* field, QWidget* mode = nullptr) {
    grid->addWidget(new QLabel(caption, area), row, 0);
    if (mode)
      grid->addWidget(mode, row, 1);
    grid->addWidget(field, row++, 2);
  };
  addRow(tr("Device"), cb_device);
  addRow(tr("Input"), cb_input);
  addRow(tr("Sample Rate"), le_samplerate);
  addRow(tr("Samples"), le_samples, rb_samples);
  addRow(tr("Time"), le_time, rb_time);
  addRow(tr("RBW"), le_rbw);
  addRow(tr("Pretrigger Samples"), le_pretrigger);
  addRow(tr("Trigger Source"), cb_triggersource);
  addRow(tr("Trigger Slope"), cb_triggerslope);
  addRow(tr("IF Power"), le_triggerlevel);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);

  auto* foot = new QHBoxLayout;
  l_warn = named<QLabel>("l_warn", area);
  l_warn->setPixmap(QPixmap(":/icons32/Resources/warning1.png"));
  foot->addWidget(l_warn);
  foot->addWidget(
      new QLabel(tr("Please see the instrument's operating\nmanual for valid settings."), area), 1);
  layout->addLayout(foot);
  layout->addStretch();
  // Next stays off until setInstrumentList finds at least one instrument to list.
  pb_next_1->setEnabled(false);
}

void DlgSpaImport::buildCaptureContent()
{
  QWidget* area = pageContent(1);
  auto* layout = new QVBoxLayout(area);
  te_capture = named<QTextEdit>("te_capture", area);
  te_capture->setReadOnly(true);
  QFont font("Arial", 8);
  te_capture->setFont(font);
  te_capture->setTabStopDistance(CaptureTabStop);
  layout->addWidget(te_capture, 1);
  auto* row = new QHBoxLayout;
  pb_capture = named<QPushButton>("pb_capture", area);
  pb_capture->setText(tr("Capture"));
  pb_capture->setIcon(QIcon(":/icons16/bulb.png"));
  pb_abort = named<QPushButton>("pb_abort", area);
  pb_abort->setText(tr("Abort"));
  pb_abort->setIcon(QIcon(":/icons16/Resources/cancel.png"));
  w_progress = named<QWidget>("w_progress", area);
  w_progress->setFixedSize(32, 32);
  row->addWidget(pb_capture);
  row->addWidget(pb_abort);
  row->addWidget(w_progress);
  row->addStretch();
  layout->addLayout(row);
}

void DlgSpaImport::setUpFields()
{
  // Sample counts are held exactly, as the capture asks for them.
  le_samples->setWholeNumbers(true);
  le_pretrigger->setWholeNumbers(true);
  setUpField(le_samplerate, SampleRateField, tr("Sample Rate"));
  setUpField(le_samples, SamplesField, tr("Samples"));
  setUpField(le_time, TimeField, tr("Recording Time"));
  setUpField(le_rbw, RbwField, tr("Resolution Bandwidth"));
  setUpField(le_pretrigger, PretriggerField, tr("Pretrigger Samples"));
  setUpField(le_triggerlevel, TriggerLevelField, tr("IF Trigger Level"));
  setUpField(le_clockrate, {"Hz", MinClockHz, MaxClockHz, true, 1000, 1000000, 6},
             tr("ARB Clockrate"));
}

void DlgSpaImport::connectSignals()
{
  connect(pb_capture, &QPushButton::clicked, this, &DlgSpaImport::captureData);
  connect(pb_abort, &QPushButton::clicked, this, &DlgSpaImport::abortCapture);
  connect(rb_samples, &QRadioButton::toggled, this, &DlgSpaImport::slot_samplemode);
  connect(rb_time, &QRadioButton::toggled, this, &DlgSpaImport::slot_samplemode);
  // These are the three fields that tie count, time and rate. slot_updatesettings unhooks them
  // while it writes to them.
  for (QtNumericEdit* field : {le_samples, le_time, le_samplerate})
    connect(field, &QtNumericEdit::valueUpdated, this, &DlgSpaImport::slot_updatesettings);
}

void DlgSpaImport::updateTitle()
{
  // Qt replaces "[*]" with its modified mark, so the title shows when a capture is unsaved.
  setWindowTitle(le_outfile->text() + "[*] - " + title());
}

// Save writes the capture; false when it is still held afterwards (the
// user cancelled, or the write failed), so the caller keeps it.
bool DlgSpaImport::askToSave()
{
  const QMessageBox::StandardButton answer = UserPrompt::handler()->message(
      QMessageBox::Warning, this, tr("Spectrum Analyzer Import"),
      tr("Data was captured from the Spectrum Analyzer.\nDo you want to save your changes?"),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  if (answer == QMessageBox::Cancel)
    return false;
  if (answer == QMessageBox::Save) {
    slot_create();
    return !isWindowModified();
  }
  // Discard, or any other answer a test handler returns, lets the capture go.
  return true;
}

bool DlgSpaImport::init(const QString& path)
{
  // An unsaved capture is only dropped when the user says so.
  if (isWindowModified() && !askToSave())
    return true;
  setWindowModified(false);
  releaseTempBuffer();
  te_capture->clear();
  showPage0();
  const QString dir = QFileInfo(path).path();
  trace(TraceDebug, tr("User selected path: '%1'").arg(dir));
  // A selected file only says where: the capture is no copy of it, and
  // proposing its name would have the first Run offer to replace it.
  const QString output = le_outfile->text();
  // Examples: output "/a/imported.wv" with path "/b/x.wv" lies in another folder and becomes
  // "/b/imported.wv". Output "/b/x.wv" with the same path is replaced as well. Output "/b/mine.wv"
  // is kept.
  if (QFileInfo(output).path() != dir || OutputName::sameFile(output, path))
    le_outfile->setText(dir + "/imported.wv");
  updateTitle();
  return true;
}

void DlgSpaImport::setInstrumentList(const QList<InstrRecord*>& list)
{
  cb_device->clear();
  for (const InstrRecord* record : list) {
    // Skipped here: null records, records whose en is false, and models that isAnalyzerModel
    // refuses. Each entry keeps record->instr as its item data.
    if (!record || !record->en || !VisaDevice::isAnalyzerModel(record->model))
      continue;
    cb_device->addItem(record->model + ", " + record->serial + ", " + record->intf, record->instr);
  }
  pb_next_1->setEnabled(cb_device->count() > 0);
  // The warning icon shows exactly when the list is empty, which is also when Next is off.
  l_warn->setVisible(cb_device->count() == 0);
}

void DlgSpaImport::slot_samplemode()
{
  // With neither radio checked, both fields keep their enabled state.
  if (rb_time->isChecked()) {
    le_time->setEnabled(true);
    le_samples->setEnabled(false);
  } else if (rb_samples->isChecked()) {
    le_time->setEnabled(false);
    le_samples->setEnabled(true);
  }
}

void DlgSpaImport::slot_updatesettings(double)
{
  const double time = le_time->value();
  const double rate = le_samplerate->value();
  // The fields are unhooked while this slot writes to them, so their valueUpdated cannot call back
  // into it partway through.
  for (QtNumericEdit* field : {le_samples, le_time, le_samplerate})
    disconnect(field, &QtNumericEdit::valueUpdated, this, &DlgSpaImport::slot_updatesettings);
  if (rb_time->isChecked()) {
    // Example: 0.01 s at 1 MHz asks for round(10000) = 10000 samples. If setVal holds the count at
    // the field's limit, value() then differs from wanted.
    const double wanted = std::round(rate * time);
    le_samples->setVal(wanted);
    // A count beyond what a capture takes is held at the limit; the time
    // then shows what is recorded.
    if (le_samples->value() != wanted) {
      showCaptureTime(le_samples->value() / rate);
      const QString text =
          tr("%1 s at %2 are %3 samples; a capture takes %4 to %5: %6 samples (%7) are captured.")
              .arg(time)
              .arg(formatWithSiPrefix(rate, "Hz"))
              .arg(wanted, 0, 'f', 0)
              .arg(SamplesField.min, 0, 'f', 0)
              .arg(SamplesField.max, 0, 'f', 0)
              .arg(le_samples->value(), 0, 'f', 0)
              .arg(le_time->text().trimmed());
      trace(TraceWarning, text);
      // The clamp is both logged and shown over the dialog, since the time the user typed will not
      // be met.
      StepNotice::tell(this, text);
    }
  } else {
    // In samples mode, the time follows from count over rate: 32768 samples at 1 MHz show 0.032768
    // s.
    showCaptureTime(le_samples->value() / rate);
  }
  for (QtNumericEdit* field : {le_samples, le_time, le_samplerate})
    connect(field, &QtNumericEdit::valueUpdated, this, &DlgSpaImport::slot_updatesettings);
}

void DlgSpaImport::showCaptureTime(double seconds)
{
  // The time a count gives, even beyond what may be typed into the field.
  le_time->setFileValue(seconds, TimeField.min, TimeField.max);
}

void DlgSpaImport::slot_next1()
{
  // On the capture page, Next is enabled only while hasCapture says a capture is held.
  pb_next_2->setEnabled(hasCapture());
  showPage1();
}

void DlgSpaImport::slot_next2()
{
  // Without a capture, the wizard does not move on to the preview.
  if (!hasCapture())
    return;
  createPreview();
  showPage2();
}

void DlgSpaImport::slot_next3()
{
  if (hasCapture())
    showPage3();
}

void DlgSpaImport::slot_outfile()
{
  ImportWizard::slot_outfile();
  // The output name may have changed, and the window title shows it.
  updateTitle();
}

bool DlgSpaImport::leave()
{
  // leave returns false when the user cancels, or when Save left the capture unsaved, and the
  // wizard stays as it is. Otherwise the capture is dropped.
  if (isWindowModified() && !askToSave())
    return false;
  setWindowModified(false);
  releaseTempBuffer();
  return true;
}

bool DlgSpaImport::createTempBuffer(qint64 samples)
{
  // Any earlier capture is dropped before the new store is made, so two never coexist.
  releaseTempBuffer();
  // Told its size, the store holds the capture in memory where it fits.
  const StepNotice notice(this);
  m_capture = std::make_unique<SampleStore>(SampleStore::Content::Floats, false);
  if (m_capture->open(QString(), samples))
    return true;
  // A store that failed to open is dropped at once rather than kept half-made.
  releaseTempBuffer();
  // Nothing is asked of the instrument for samples that would have nowhere
  // to go; the page says why.
  for (const QString& reason : notice.errors())
    appendCapture(StatusLine::failure(reason.toHtmlEscaped()));
  return false;
}

void DlgSpaImport::releaseTempBuffer()
{
  m_capture.reset();
}

void SpaImportSettings::read(QSettings& settings)
{
  // read and write must use the same group and key names, or a stored form is not found again.
  settings.beginGroup("SpaImport");
  inputRow = storedRow(settings, "input", inputNames());
  sampleRate = storedNumber(settings, "samplerate", kStoredSampleRate, SampleRateField);
  // The field limits are doubles and are cast to int for the integer read; a stored count outside
  // them falls back to kStoredSamples.
  samples = StoredValue::integer(settings, "samples", kStoredSamples, int(SamplesField.min),
                                 int(SamplesField.max));
  rbw = storedNumber(settings, "rbw", kStoredRbw, RbwField);
  pretrigger = StoredValue::integer(settings, "pretrigger", 0, int(PretriggerField.min),
                                    int(PretriggerField.max));
  triggerSourceRow = storedRow(settings, "trgsrc", triggerSourceNames());
  triggerSlopeRow = storedRow(settings, "trgslope", triggerSlopeNames());
  triggerLevel = storedNumber(settings, "trglevel", kStoredTriggerLevel, TriggerLevelField);
  // The output part is read inside the same "SpaImport" group.
  output.read(settings);
  settings.endGroup();
}

void SpaImportSettings::write(QSettings& settings) const
{
  settings.beginGroup("SpaImport");
  settings.setValue("input", inputRow);
  settings.setValue("samplerate", sampleRate);
  settings.setValue("samples", samples);
  settings.setValue("rbw", rbw);
  settings.setValue("pretrigger", pretrigger);
  settings.setValue("trgsrc", triggerSourceRow);
  settings.setValue("trgslope", triggerSlopeRow);
  settings.setValue("trglevel", triggerLevel);
  output.write(settings);
  settings.endGroup();
}

SpaImportSettings DlgSpaImport::formSettings() const
{
  SpaImportSettings form;
  form.inputRow = cb_input->currentIndex();
  form.sampleRate = le_samplerate->value();
  // The whole-number fields are read as ints, matching what write stores.
  form.samples = le_samples->intValue();
  form.rbw = le_rbw->value();
  form.pretrigger = le_pretrigger->intValue();
  form.triggerSourceRow = cb_triggersource->currentIndex();
  form.triggerSlopeRow = cb_triggerslope->currentIndex();
  form.triggerLevel = le_triggerlevel->value();
  form.output = outputSettings();
  return form;
}

void DlgSpaImport::showSettings(const SpaImportSettings& stored)
{
  cb_input->setCurrentIndex(stored.inputRow);
  le_samplerate->setVal(stored.sampleRate);
  le_samples->setVal(stored.samples);
  le_rbw->setVal(stored.rbw);
  le_pretrigger->setVal(stored.pretrigger);
  cb_triggersource->setCurrentIndex(stored.triggerSourceRow);
  cb_triggerslope->setCurrentIndex(stored.triggerSlopeRow);
  le_triggerlevel->setVal(stored.triggerLevel);
  showOutputSettings(stored.output);
  // No time is stored, so samples mode is always restored and the time is derived again from the
  // stored count and rate.
  rb_samples->setChecked(true);
  slot_samplemode();
  slot_updatesettings(0.0);
  updateTitle();
}

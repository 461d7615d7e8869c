#include "tools/dlgwraparound.h"
#include "base/statusline.h"
#include "core/leveltext.h"
#include "core/wraparoundjob.h"
#include "frame/outputcheck.h"
#include "tools/junctionsmoother.h"
#include "ui_wraparound.h"

#include "base/storedvalue.h"
#include "base/tracer.h"
#include "core/fftwindows.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "frame/qtprogressdialog.h"
#include "frame/stepnotice.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QSignalBlocker>

#include <vector>

namespace {

// Samples taken from each side of the seam for the preview.
const int SideLength = 2048;
const int BlockLength = 2 * SideLength;
// Samples shown in each time display.
const int DisplayLength = 64;
// The window that shapes the junction block for the spectrum.
const int SpectrumWindow = HannSquaredWindow;
const double DefaultCutoff = 1000.0;
const double MinCutoff = 1000.0;
const double MaxCutoff = 300e6;
const int DefaultRange = 10;
const int MinRange = 8;
const int MaxRange = 512;
const double DefaultClock = 1e8;
const double MinClockHz = 1000.0;

const char* const FailureText = "Processing failed. See Log for details.";

void placePlot(QWidget* holder, QWidget* plot)
{
  auto* layout = new QGridLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plot);
}

// Samples count from 0, as View, Level and Edit Markers count them.
void setUpSampleField(QtNumericEdit* field, const QString& toolTip)
{
  field->setUnit(QString());
  field->setLimitsEnabled(false);
  field->setPrefixEnabled(false);
  field->setWholeNumbers(true);
  field->setMin(0.0);
  field->setMax(1e9);
  field->setStep(1.0);
  field->setVal(0.0);
  field->setToolTip(toolTip);
}

// The source's load runs on the GUI thread: the window paints between its
// steps.
void processEvents()
{
  QCoreApplication::processEvents();
}

} // namespace

bool DlgWrapAround::JunctionKey::operator==(const JunctionKey& other) const
{
  return first == other.first && last == other.last && range == other.range &&
         cutoff == other.cutoff;
}

DlgWrapAround::DlgWrapAround(QWidget* parent)
    : SourceTool(parent)
    , m_ui(std::make_unique<Ui_WrapAround>())
{
  describe({tr("Analyze Wraparound"), tr("/Analyze/Wrap Around"), ToolDescriptor::Files, "WV"});
  keepSettings(&DlgWrapAround::formSettings, &DlgWrapAround::showSettings);
  m_ui->setupUi(this);
  setForm({m_ui->sw_assist, m_ui->le_infile, m_ui->le_outfile, m_ui->te_comment, m_ui->le_copyright,
           m_ui->te_result, m_ui->pb_prev_4, "_wrap"});
  m_spectrum = new CWidgetSpectrum(m_ui->w_spectrum);
  m_spectrum->setShowReadout(true);
  m_tail = new CWidgetIQTrace(m_ui->w_iq_tail);
  m_head = new CWidgetIQTrace(m_ui->w_iq_head);
  placePlot(m_ui->w_spectrum, m_spectrum);
  placePlot(m_ui->w_iq_tail, m_tail);
  placePlot(m_ui->w_iq_head, m_head);

  setUpSampleField(m_ui->le_sample_start, tr("First sample from waveform (zero based)"));
  setUpSampleField(m_ui->le_sample_end, tr("Last sample from waveform (zero based)"));
  QtNumericEdit* cutoff = m_ui->le_filterfreq;
  cutoff->setUnit("Hz");
  cutoff->setLimitsEnabled(true);
  cutoff->setPrefixEnabled(true);
  // Every digit typed reaches the smoothing, and the clock's the CLOCK tag.
  cutoff->setDecimals(QtNumericEdit::MaxDecimals);
  cutoff->setMin(MinCutoff);
  cutoff->setMax(MaxCutoff);
  cutoff->setStep(1e6);
  cutoff->setVal(50e6);
  cutoff->setToolTip(tr("One-sided filter bandwidth"));
  QtNumericEdit* range = m_ui->le_filterrange;
  range->setUnit(QString());
  range->setLimitsEnabled(false);
  range->setPrefixEnabled(false);
  range->setWholeNumbers(true);
  range->setMin(MinRange);
  range->setMax(MaxRange);
  range->setStep(1.0);
  range->setVal(DefaultRange);
  range->setToolTip(tr("Number of samples that are modified on each side."));
  QtNumericEdit* clock = m_ui->le_clockrate;
  clock->setUnit("Hz");
  clock->setLimitsEnabled(true);
  clock->setPrefixEnabled(true);
  clock->setDecimals(QtNumericEdit::MaxDecimals);
  clock->setMin(MinClockHz);
  clock->setMax(MaxClockHz);
  clock->setStep(1e6);
  clock->setVal(DefaultClock);
  clock->setToolTip(tr("ARB clock rate"));
  m_clock = clock->value();

  connect(m_ui->pb_next_1, &QPushButton::clicked, this, &DlgWrapAround::slot_next1);
  backTo(m_ui->pb_prev_2, 0);
  connect(m_ui->pb_next_2, &QPushButton::clicked, this, &DlgWrapAround::slot_next2);
  backTo(m_ui->pb_prev_3, 1);
  connect(m_ui->pb_in1, &QPushButton::clicked, this, &DlgWrapAround::slot_infile1);
  // A source typed in gets its own output name too, so no earlier result
  // of another file is offered for replacing.
  connect(m_ui->le_infile, &QLineEdit::textEdited, this,
          [this](const QString& typed) { proposeOutput(typed); });
  connect(m_ui->pb_out, &QPushButton::clicked, this, &DlgWrapAround::slot_outfile);
  linkPreview({m_ui->le_sample_start, m_ui->le_sample_end, cutoff, range}, true);
  connect(m_ui->rb_corrected, &QRadioButton::toggled, this, &DlgWrapAround::createPreview);
  connect(m_ui->rb_uncorrected, &QRadioButton::toggled, this, &DlgWrapAround::createPreview);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgWrapAround::slot_create);
  connect(clock, &QtNumericEdit::valueUpdated, this, [this](double entered) { m_clock = entered; });
  showPage(0);
}

DlgWrapAround::~DlgWrapAround() = default;

bool DlgWrapAround::init(const QString& selected)
{
  propose(selected);
  // The output page opens only after a preview has passed.
  m_ui->pb_next_2->setEnabled(false);
  return true;
}

// Each number within what its field takes, so that the form shows what a run
// uses; one outside gives the default and a warning.
void WrapAroundSettings::read(QSettings& settings)
{
  settings.beginGroup("WrapAround");
  infile = settings.value("infile", QString()).toString();
  range = StoredValue::integer(settings, "range", DefaultRange, MinRange, MaxRange);
  cutoff = StoredValue::number(settings, "filter", DefaultCutoff, MinCutoff, MaxCutoff);
  output.read(settings, DefaultClock);
  output.clock = StoredValue::number(settings, "clock", DefaultClock, MinClockHz, MaxClockHz);
  settings.endGroup();
}

void WrapAroundSettings::write(QSettings& settings) const
{
  settings.beginGroup("WrapAround");
  settings.setValue("infile", infile);
  settings.setValue("range", range);
  settings.setValue("filter", cutoff);
  output.write(settings);
  settings.endGroup();
}

WrapAroundSettings DlgWrapAround::formSettings() const
{
  WrapAroundSettings form;
  form.infile = m_ui->le_infile->text();
  form.range = m_ui->le_filterrange->intValue();
  form.cutoff = m_ui->le_filterfreq->value();
  form.output.outfile = m_ui->le_outfile->text();
  form.output.comment = m_ui->te_comment->toPlainText();
  form.output.copyright = m_ui->le_copyright->text();
  form.output.clock = m_ui->le_clockrate->value();
  return form;
}

void DlgWrapAround::showSettings(const WrapAroundSettings& stored)
{
  m_ui->le_infile->setText(stored.infile);
  const QList<QtNumericEdit*> filter = {m_ui->le_filterfreq, m_ui->le_filterrange};
  linkPreview(filter, false);
  m_ui->le_filterrange->setVal(stored.range);
  m_ui->le_filterfreq->setVal(stored.cutoff);
  linkPreview(filter, true);
  m_ui->le_outfile->setText(stored.output.outfile);
  m_ui->te_comment->setPlainText(stored.output.comment);
  m_ui->le_copyright->setText(stored.output.copyright);
  m_ui->le_clockrate->setVal(stored.output.clock);
}

void DlgWrapAround::linkPreview(const QList<QtNumericEdit*>& fields, bool linked)
{
  for (QtNumericEdit* field : fields) {
    if (linked)
      connect(field, &QtNumericEdit::valueUpdated, this, &DlgWrapAround::createPreview);
    else
      disconnect(field, &QtNumericEdit::valueUpdated, this, &DlgWrapAround::createPreview);
  }
}

void DlgWrapAround::cleanup_pointers()
{
  m_source.close();
  m_junction.clear();
}

bool DlgWrapAround::leave()
{
  cleanup_pointers();
  return true;
}

void DlgWrapAround::slot_next1()
{
  if (m_ui->le_infile->text().isEmpty())
    return;
  if (!load() || !m_source.isOpen())
    return;
  showPage(1);
  // A refused preview says why beside its empty plots.
  if (createPreview())
    m_ui->pb_next_2->setEnabled(true);
}

bool DlgWrapAround::loadFailed(const QString& message)
{
  cleanup_pointers();
  trace(TraceError, message);
  return false;
}

bool DlgWrapAround::load()
{
  const Job job(this);
  const StepNotice notice(this);
  cleanup_pointers();
  VhFileIO reader;
  QtProgressDialog progress(this);
  progress.start("Reading Waveform...");
  processEvents();
  const QString path = m_ui->le_infile->text();
  m_ui->te_result->append(tr("<b>Reading waveform</b>"));
  processEvents();
  const bool read =
      progress.drive(&reader, [&] { return reader.openMeasured(&m_source, path, true); });
  progress.finish();
  if (!read) {
    loadFailed(tr("Reading failed."));
    return progress.wasCanceled() ? false : notice.refuse();
  }

  setLoadedRanges();
  showTexts(m_source.facts().sComment, m_source.facts().sCopyright);
  m_clock = m_source.facts().dClock;
  // What the field shows is no input of the user's, and it is the clock
  // written: a slow file's clock shows as it is, not clamped.
  const QSignalBlocker quiet(m_ui->le_clockrate);
  m_ui->le_clockrate->setFileValue(m_clock, MinClockHz, MaxClockHz);
  return true;
}

void DlgWrapAround::setLoadedRanges()
{
  const double last = double(qMax<qint64>(m_source.facts().lSamples - 1, 0));
  const QList<QtNumericEdit*> range = {m_ui->le_sample_start, m_ui->le_sample_end};
  linkPreview(range, false);
  m_ui->le_sample_start->setMax(last);
  m_ui->le_sample_end->setMax(last);
  m_ui->le_sample_start->setVal(0.0);
  m_ui->le_sample_end->setVal(last);
  linkPreview(range, true);

  const double clock = m_source.facts().dClock;
  linkPreview({m_ui->le_filterfreq}, false);
  m_ui->le_filterfreq->setMax(clock * 0.5);
  m_ui->le_filterfreq->setMin(clock * 0.01);
  m_ui->le_filterfreq->setVal(clock * 0.25);
  linkPreview({m_ui->le_filterfreq}, true);
}

void DlgWrapAround::slot_next2()
{
  showPage(2);
}

void DlgWrapAround::slot_infile1()
{
  // A new source gets its own output name, so no earlier result is replaced.
  chooseSource(tr("Select waveform file"));
}

void DlgWrapAround::slot_outfile()
{
  chooseOutput(m_ui->le_outfile, tr("Select waveform file"));
}

DlgWrapAround::JunctionKey DlgWrapAround::currentKey() const
{
  JunctionKey key;
  key.first = m_ui->le_sample_start->int64Value();
  key.last = m_ui->le_sample_end->int64Value();
  key.range = m_ui->le_filterrange->intValue();
  key.cutoff = m_ui->le_filterfreq->value();
  return key;
}

bool DlgWrapAround::createPreview()
{
  trace(TraceInfo, tr("Creating preview..."));
  // Whatever happens below, no older block may pass for this one.
  m_junction.clear();
  m_ui->l_status->clear();
  if (!m_source.isOpen())
    return previewFailed(tr("Internal errors: Buffers not available."));
  m_spectrum->clear();
  m_tail->clear();
  m_head->clear();

  const JunctionKey key = currentKey();
  QList<IQData> raw;
  if (!readJunction(raw, key))
    return false;
  QList<IQData> corrected = raw;
  // The smoother has logged why.
  if (!JunctionSmoother::smooth(corrected, key.range, key.cutoff / m_source.facts().dClock))
    return showPreviewFailure(tr("Processing failed. See Log for details."));
  m_junction = corrected;
  m_junctionKey = key;
  showJunction(m_ui->rb_corrected->isChecked() ? corrected : raw, key);
  return true;
}

// The plots stay empty: the reason stands beside them, not only in the log.
bool DlgWrapAround::previewFailed(const QString& reason, const QString& detail)
{
  trace(TraceError, reason);
  if (detail.isEmpty())
    return showPreviewFailure(reason);
  trace(TraceError, detail);
  return showPreviewFailure(reason + "\n" + detail);
}

bool DlgWrapAround::showPreviewFailure(const QString& text)
{
  m_ui->l_status->setText("<font color=\"#C00000\"><b>" +
                          text.toHtmlEscaped().replace('\n', "<br>") + "</b></font>");
  return false;
}

// The settings name a loop that lies in the file and leaves room for the
// correction on both sides.
bool DlgWrapAround::junctionAccepted(const JunctionKey& key)
{
  const qint64 samples = m_source.facts().lSamples;
  if (samples < SideLength)
    return previewFailed(tr("Waveform is too short. Use at least %1 samples.").arg(SideLength));
  // The setting to check is named with its value and the room it needs.
  if (key.first + SideLength > samples)
    return previewFailed(tr("Check start sample setting."),
                         tr("The first sample %1 leaves %2 samples to the end of the file; the "
                            "preview takes %3.")
                             .arg(key.first)
                             .arg(samples - key.first)
                             .arg(SideLength));
  if (key.last + 1 - SideLength < 0)
    return previewFailed(tr("Check end sample setting."),
                         tr("The last sample %1 leaves %2 samples from the start of the file; "
                            "the preview takes %3.")
                             .arg(key.last)
                             .arg(key.last + 1)
                             .arg(SideLength));
  if (key.first >= key.last)
    return previewFailed(tr("The first sample must come before the last sample."));
  if (key.last - key.first + 1 < 2 * qint64(key.range))
    return previewFailed(tr("From first to last sample there must be at least %1 samples, "
                            "twice the correction range.")
                             .arg(2 * key.range));
  return true;
}

// The block the ARB plays around the seam: the last samples of the loop up
// to and with the last sample, then the first ones from the first sample.
bool DlgWrapAround::readJunction(QList<IQData>& block, const JunctionKey& key)
{
  if (!junctionAccepted(key))
    return false;
  const qint64 loop = key.last + 1 - key.first;
  block.resize(BlockLength);
  IQData* head = block.data() + SideLength;
  if (loop >= SideLength)
    return readSamples(key.first, SideLength, head, tr("Cannot read waveform head.")) &&
           readSamples(key.last + 1 - SideLength, SideLength, block.data(),
                       tr("Cannot read waveform tail."));
  // A loop shorter than a side repeats within the block, as the ARB plays it.
  const int length = int(loop);
  if (!readSamples(key.first, length, head, tr("Cannot read waveform head.")))
    return false;
  for (int k = length; k < SideLength; ++k)
    head[k] = head[k % length];
  const int shift = length - SideLength % length;
  for (int k = 0; k < SideLength; ++k)
    block[k] = head[(k + shift) % length];
  return true;
}

bool DlgWrapAround::readSamples(qint64 start, int count, IQData* out, const QString& failure)
{
  std::vector<float> pairs(2 * size_t(count));
  if (!m_source.readPairs(start, count, pairs.data()))
    return previewFailed(failure);
  for (int k = 0; k < count; ++k)
    out[k] = {pairs[2 * k], pairs[2 * k + 1]};
  return true;
}

void DlgWrapAround::showJunction(const QList<IQData>& shown, const JunctionKey& key)
{
  QList<IQData> windowed = shown;
  applyWindow(windowed.data(), int(windowed.size()), SpectrumWindow);
  m_spectrum->setClock(m_source.facts().dClock);
  m_spectrum->setSpan(key.cutoff);
  m_spectrum->setData(windowed);

  m_head->setFirstSample(key.first);
  m_head->setLastSample(key.first + DisplayLength - 1);
  m_head->setData(windowed.mid(SideLength, DisplayLength));
  m_tail->setFirstSample(key.last - DisplayLength + 1);
  m_tail->setLastSample(key.last);
  m_tail->setData(windowed.mid(SideLength - DisplayLength, DisplayLength));
}

void DlgWrapAround::slot_create()
{
  // The block the run writes must stay: nothing may preview meanwhile.
  const Job job(this);
  m_ui->te_result->clear();
  beginRun();
  trace(TraceInfo, tr("Creating corrected data..."));
  QString output;
  if (!readyToRun(&output)) {
    appendFailure();
    return;
  }
  if (!acceptsOutput(OutputCheck(output).keep(m_source.facts().sFileName), tr(FailureText)))
    return;
  writeCorrected(output);
}

bool DlgWrapAround::readyToRun(QString* output)
{
  // A run refused before any work says why here, not only in the log.
  const StepNotice notice(this);
  if (!m_source.isOpen()) {
    trace(TraceError, tr("Internal error: Buffers not available."));
    return notice.refuse();
  }
  // The junction block and the figures shown come from the file as it was loaded.
  if (!m_source.unchanged())
    return notice.refuse();
  *output = outputFile(m_ui->le_outfile);
  return junctionReady() || notice.refuse();
}

// The block must be the one of the file and settings shown now: settings
// restored without a preview, or a preview refused since, leave none.
bool DlgWrapAround::junctionReady()
{
  if (m_junction.isEmpty() || !(m_junctionKey == currentKey()))
    createPreview();
  if (m_junction.size() < BlockLength) {
    trace(TraceError, tr("Waveform buffer does not contain enough data."));
    return false;
  }
  return true;
}

void DlgWrapAround::appendFailure()
{
  appendStatus(StatusLine::failure(tr(FailureText)));
}

bool DlgWrapAround::writeCorrected(const QString& output)
{
  WrapAroundJob job(&m_source);
  // The job's thread reads no widget: every value is taken here.
  const WrapAroundJob::Settings settings{
      m_junctionKey.first,
      m_junctionKey.last,
      m_junctionKey.range,
      m_junction,
      {output, m_ui->te_comment->toPlainText(), m_ui->le_copyright->text(), m_clock}};
  int shownStep = -1;
  const bool done = runSourceJob(
      job, [&] { return job.run(settings); },
      [&](QtProgressDialog& progress, int step, int) {
        shownStep = step;
        showStep(progress, job, settings, step);
      });
  if (done)
    appendStatus(StatusLine::success(tr("Wrap around removal complete.")));
  else if (shownStep == WrapAroundJob::Saving)
    appendStatus(tr("Waveform creation FAILED."));
  else
    appendFailure();
  return done;
}

void DlgWrapAround::showStep(QtProgressDialog& progress, const WrapAroundJob& job,
                             const WrapAroundJob::Settings& settings, int step)
{
  switch (step) {
  case WrapAroundJob::CopyingBody:
    appendStatus(tr("Copying head section..."));
    appendStatus(tr("Copying body..."));
    progress.start(tr("Copying waveform body"));
    break;
  case WrapAroundJob::CopyingTail:
    progress.finish();
    appendStatus(tr("Copying tail section..."));
    break;
  case WrapAroundJob::Saving:
    showLevels(job);
    appendStatus(tr("\nCreating waveform..."));
    appendStatus(tr("\n<b>Saving</b>"));
    appendStatus(StatusLine::plain(tr(" File:       \t") + settings.output.outfile));
    progress.start(tr("Saving..."));
    break;
  }
}

void DlgWrapAround::showLevels(const WrapAroundJob& job)
{
  const WvReadContext& source = job.sourceFacts();
  appendStatus("Uncorrected Waveform");
  appendStatus(
      QString(" Peak/RMS:   \t%1 dB").arg(LevelText::decibels(source.dRmsOffs - source.dPeakOffs)));
  appendStatus(QString(" Peak Offset:\t%1 dB").arg(LevelText::decibels(source.dPeakOffs)));
  appendStatus("Corrected Waveform");
  appendStatus(
      QString(" Peak/RMS:   \t%1 dB").arg(LevelText::decibels(job.rmsOffset() - job.peakOffset())));
  appendStatus(QString(" Peak Offset:\t%1 dB").arg(LevelText::decibels(job.peakOffset())));
}

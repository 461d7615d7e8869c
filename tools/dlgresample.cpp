#include "tools/dlgresample.h"
#include "base/statusline.h"
#include "base/storedvalue.h"
#include "frame/outputcheck.h"
#include "ui_dlgresample.h"

#include "base/tracer.h"
#include "core/resample.h"
#include "core/resamplejob.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "core/waveformsource.h"
#include "frame/qtprogressdialog.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const char* const kFailed = "Resampling failed";
// Far beyond any count a waveform holds, and within the 64-bit range.
const double kCountCeiling = 1e18;

// A count worked out from typed clocks lies off its whole number by
// rounding alone within this share of it.
const double kWholeSlack = 1e-12;

// The count a target clock needs, as it is: one above the waveform's limit
// is refused at the run, never cut to fit. A fraction is truncated; a
// count whole but for rounding is that whole count.
qint64 neededCount(double count)
{
  const double nearest = std::round(count);
  const bool whole = std::fabs(count - nearest) <= kWholeSlack * std::max(1.0, nearest);
  return qint64(qBound(1.0, whole ? nearest : std::trunc(count), kCountCeiling));
}

void setUpClock(QtNumericEdit* field)
{
  field->setUnit("Hz");
  field->setMin(MinFieldClockHz);
  field->setMax(MaxClockHz);
  field->setPrefixEnabled(true);
  field->setStep(1000000.0);
  // Every digit a typed clock brings reaches the CLOCK tag.
  field->setDecimals(QtNumericEdit::MaxDecimals);
  field->setVal(100000000.0);
  field->setToolTip("Target File Clockrate");
}

// Shows a clock as it is, also outside the fields' range: one above the
// limit stands in the field beside the reason the run refuses it.
void showClock(QtNumericEdit* field, double clock)
{
  field->setFileValue(clock, MinFieldClockHz, MaxClockHz);
}

} // namespace

DlgResample::DlgResample(QWidget* parent)
    : SourceTool(parent)
    , m_ui(std::make_unique<Ui_DlgResample>())
{
  describe({tr("Resample"), tr("/Edit/Resample"), ToolDescriptor::Files, "WV"});
  keepSettings(&DlgResample::formSettings, &DlgResample::showSettings);
  m_ui->setupUi(this);
  setForm({m_ui->sw_assist, m_ui->le_infile, m_ui->le_outfile, m_ui->te_comment, m_ui->le_copyright,
           m_ui->te_result, m_ui->pb_prev_3, "_resample"});
  setUpClock(m_ui->le_target_clock);
  setUpClock(m_ui->le_clockrate);
  m_ui->le_target_samples->setMin(1.0);
  m_ui->le_target_samples->setMax(double(MaxWaveformSamples));
  m_ui->le_target_samples->setPrefixEnabled(false);
  m_ui->le_target_samples->setWholeNumbers(true);
  m_ui->le_target_samples->setStep(1.0);
  m_ui->le_target_samples->setDecimals(6);
  m_ui->le_target_samples->setVal(100.0);
  m_ui->le_target_samples->setToolTip("Target File Samples");
  // The rows' captions name the target fields, not the source's figures
  // that stand between them.
  m_ui->label_17->setBuddy(m_ui->le_target_clock);
  m_ui->label_20->setBuddy(m_ui->le_target_samples);
  m_targetClock = m_ui->le_target_clock->value();
  m_targetSamples = m_ui->le_target_samples->int64Value();
  m_outputClock = m_ui->le_clockrate->value();

  connect(m_ui->pb_next_1, &QAbstractButton::clicked, this, &DlgResample::slot_next1);
  backTo(m_ui->pb_prev_2, 0);
  connect(m_ui->pb_in1, &QAbstractButton::clicked, this, &DlgResample::slot_infile);
  connect(m_ui->pb_out, &QAbstractButton::clicked, this, &DlgResample::slot_outfile);
  connect(m_ui->pb_create, &QAbstractButton::clicked, this, &DlgResample::slot_create);
  connect(m_ui->rb_clock, &QAbstractButton::clicked, this, &DlgResample::slot_mode);
  connect(m_ui->rb_samples, &QAbstractButton::clicked, this, &DlgResample::slot_mode);
  connect(m_ui->le_target_clock, &QtNumericEdit::valueUpdated, this, &DlgResample::takeTargetClock);
  connect(m_ui->le_target_samples, &QtNumericEdit::valueUpdated, this,
          &DlgResample::takeTargetSamples);
  connect(m_ui->le_clockrate, &QtNumericEdit::valueUpdated, this,
          [this](double entered) { m_outputClock = entered; });
  connect(m_ui->le_infile, &QLineEdit::returnPressed, this, &DlgResample::takeEnteredSource);
  m_ui->rb_clock->setChecked(true);
  slot_mode();
}

DlgResample::~DlgResample() = default;

bool DlgResample::init(const QString& path)
{
  const QString source = propose(path);
  m_ui->pb_next_1->setEnabled(false);
  dSrcClock = 0.0;
  lSrcSamples = 0;
  if (!openSource(&m_source, source, m_ui->l_src_clock, m_ui->l_src_samples))
    return false;
  dSrcClock = m_source.facts().dClock;
  lSrcSamples = m_source.facts().lSamples;
  // The source's own figures: a count beyond the limit is shown as it is
  // and the run says why it refuses it.
  m_targetClock = dSrcClock;
  m_targetSamples = lSrcSamples;
  m_outputClock = dSrcClock;
  showTargets();
  m_ui->pb_next_1->setEnabled(true);
  return true;
}

bool DlgResample::leave()
{
  m_source.close();
  return true;
}

void DlgResample::takeEnteredSource()
{
  if (sourceChanged(m_source))
    enterSource();
}

void ResampleSettings::read(QSettings& settings)
{
  settings.beginGroup("Resample");
  infile = settings.value("infile", QString()).toString();
  // Any whole number is a mode (not 0: the clock); anything else is none.
  byClock = StoredValue::integer(settings, "clkmode", 1, INT_MIN, INT_MAX) != 0;
  settings.endGroup();
}

void ResampleSettings::write(QSettings& settings) const
{
  settings.beginGroup("Resample");
  settings.setValue("infile", infile);
  settings.setValue("clkmode", byClock ? 1 : 0);
  settings.endGroup();
}

ResampleSettings DlgResample::formSettings() const
{
  ResampleSettings form;
  form.infile = m_ui->le_infile->text();
  form.byClock = m_ui->rb_clock->isChecked();
  return form;
}

void DlgResample::showSettings(const ResampleSettings& stored)
{
  m_ui->le_infile->setText(stored.infile);
  if (stored.byClock)
    m_ui->rb_clock->setChecked(true);
  else
    m_ui->rb_samples->setChecked(true);
  slot_mode();
}

void DlgResample::slot_next1()
{
  // A source typed in shows its figures first, on this page.
  if (sourceChanged(m_source)) {
    enterSource();
    return;
  }
  showPage(1);
}

void DlgResample::slot_infile()
{
  chooseSource(tr("Select import file 1"));
}

void DlgResample::slot_outfile()
{
  chooseOutput(m_ui->le_outfile, tr("Select waveform file"));
}

void DlgResample::slot_mode()
{
  if (!m_ui->rb_clock->isChecked() && !m_ui->rb_samples->isChecked())
    return;
  m_ui->le_target_clock->setEnabled(m_ui->rb_clock->isChecked());
  m_ui->le_target_samples->setEnabled(!m_ui->rb_clock->isChecked());
}

void DlgResample::takeTargetClock(double entered)
{
  // Only the field of the chosen mode takes input; the other follows it.
  if (m_ui->rb_clock->isChecked())
    m_targetClock = entered;
  slot_updatesettings(entered);
}

void DlgResample::takeTargetSamples(double)
{
  if (!m_ui->rb_clock->isChecked())
    m_targetSamples = m_ui->le_target_samples->int64Value();
  slot_updatesettings(0.0);
}

void DlgResample::slot_updatesettings(double)
{
  // Without a source there is no ratio to keep.
  if (dSrcClock <= 0.0 || lSrcSamples <= 0)
    return;
  if (m_ui->rb_clock->isChecked()) {
    // Multiplying first keeps whole results exact before they are truncated.
    m_targetSamples = neededCount(m_targetClock * double(lSrcSamples) / dSrcClock);
  } else {
    // The clock the count needs, as it is: one above the limit is refused at
    // the run, never written lower, which would change every frequency.
    m_targetClock = countClock();
  }
  // A truncated count at the typed clock would raise every frequency: the
  // clock of the whole count is written, in both modes.
  m_outputClock = countClock();
  showTargets();
}

double DlgResample::countClock() const
{
  const double clock = double(m_targetSamples) * dSrcClock / double(lSrcSamples);
  // A typed clock whose count is whole is written as it was typed.
  if (std::fabs(clock - m_targetClock) <= kWholeSlack * clock)
    return m_targetClock;
  return clock;
}

QString DlgResample::clockNote() const
{
  if (!m_ui->rb_clock->isChecked() || countClock() == m_targetClock)
    return QString();
  return tr("A target clock rate of %1 needs %2 samples: the waveform holds whole samples, "
            "%3 at %4.")
      .arg(formatWithSiPrefix(m_targetClock, "Hz", ClockResolutionHz).trimmed())
      .arg(m_targetClock * double(lSrcSamples) / dSrcClock, 0, 'g', 12)
      .arg(m_targetSamples)
      .arg(formatWithSiPrefix(countClock(), "Hz", ClockResolutionHz).trimmed());
}

void DlgResample::showTargets()
{
  // What the fields show is no input of the user's.
  const QSignalBlocker quietClock(m_ui->le_target_clock);
  const QSignalBlocker quietSamples(m_ui->le_target_samples);
  const QSignalBlocker quietOutput(m_ui->le_clockrate);
  showClock(m_ui->le_target_clock, m_targetClock);
  m_ui->le_target_samples->setFileValue(double(m_targetSamples), 1.0, double(MaxWaveformSamples));
  showClock(m_ui->le_clockrate, m_outputClock);
  // A target beyond a limit is told here, where it is entered, not first at
  // the run, and so is a clock the whole count cannot keep.
  const QString refusal = targetsRefusal();
  const QString note = clockNote();
  if (!refusal.isEmpty())
    m_ui->l_limit->setText(StatusLine::failure(refusal.toHtmlEscaped()).trimmed());
  else if (!note.isEmpty())
    m_ui->l_limit->setText(StatusLine::warning(note.toHtmlEscaped()).trimmed());
  else
    m_ui->l_limit->clear();
}

void DlgResample::slot_create()
{
  const Job job(this);
  m_ui->te_result->clear();
  beginRun();
  const QString source = m_ui->le_infile->text();
  // An empty source ends the run without a word.
  if (source.isEmpty())
    return;
  if (sourceChanged(m_source)) {
    appendFailure(tr(kFailed));
    refuseChangedSource();
    return;
  }
  if (!sourceUnchanged(m_source)) {
    appendFailure(tr(kFailed));
    return;
  }
  const QString output = outputFile(m_ui->le_outfile);
  if (targetsFit() && acceptsOutput(OutputCheck(output).keep(source), tr(kFailed)))
    run(output);
}

QString DlgResample::targetsRefusal() const
{
  if (m_targetSamples > MaxWaveformSamples)
    return tr("The target clock rate needs %1 samples; a waveform holds at most %2 samples.")
        .arg(m_targetSamples)
        .arg(MaxWaveformSamples);
  if (m_outputClock > MaxClockHz)
    return tr("The target sample count needs a clock rate of %1; a waveform's clock rate is "
              "at most %2.")
        .arg(formatWithSiPrefix(m_outputClock, "Hz", 1.0).trimmed(),
             formatWithSiPrefix(MaxClockHz, "Hz", 1.0).trimmed());
  const KernelSettings kernel = KernelSettings::resampleTool();
  if (Resample::skipsSources(kernel, lSrcSamples, m_targetSamples))
    return tr("%1 samples cannot be resampled to %2: the filter of %3 taps would pass over "
              "source samples between two outputs. Take at least %4 samples.")
        .arg(lSrcSamples)
        .arg(m_targetSamples)
        .arg(kernel.length)
        .arg(Resample::safeTargets(kernel, lSrcSamples));
  return QString();
}

bool DlgResample::targetsFit()
{
  const QString refusal = targetsRefusal();
  if (refusal.isEmpty())
    return true;
  trace(TraceError, refusal);
  // Told where the run reports too, not only in the log behind the dialog.
  m_ui->te_result->append(StatusLine::plain(refusal));
  appendFailure(tr(kFailed));
  return false;
}

void DlgResample::appendFailure(const QString& text)
{
  m_ui->te_result->append(StatusLine::failure(text));
}

bool DlgResample::run(const QString& output)
{
  ResampleJob job(&m_source);
  // The job's thread reads no widget: every value is taken here.
  const ResampleJob::Settings settings{
      m_targetSamples,
      {output, m_ui->te_comment->toPlainText(), m_ui->le_copyright->text(), m_outputClock}};
  if (!runSourceJob(
          job, [&] { return job.run(settings); },
          [&](QtProgressDialog& progress, int step, int lastStep) {
            showStep(progress, job, settings, step, lastStep);
          })) {
    appendFailure(tr(kFailed));
    return false;
  }
  appendStatus(StatusLine::success(tr("Resampling completed")));
  return true;
}

void DlgResample::showStep(QtProgressDialog& progress, const ResampleJob& job,
                           const ResampleJob::Settings& settings, int step, int lastStep)
{
  switch (step) {
  case ResampleJob::Reading:
    progress.start(tr("Reading Waveform..."));
    appendStatus(tr("<b>Reading waveform</b>"));
    break;
  case ResampleJob::Computing:
    appendSourceFigures(job.sourceFacts());
    progress.start(tr("Resampling..."));
    appendStatus(tr("\n<b>Resampling</b>"));
    appendStatus(tr(" IN-samples:  \t%1").arg(job.sourceFacts().lSamples));
    appendStatus(tr(" OUT-samples: \t%1").arg(settings.targetSamples));
    break;
  case ResampleJob::Rescaling:
    appendStatus(tr("\n<b>Rescaling to same peak level</b>"));
    break;
  default:
    // The clock the file is given, also one the user typed on the output page.
    showCheckOrSave(progress, step, lastStep, [&] {
      appendStatus(tr(" Clock Rate: \t%1")
                       .arg(formatWithSiPrefix(settings.output.clock, "Hz", ClockResolutionHz)));
      appendStatus(tr(" Samples:    \t%1").arg(settings.targetSamples));
      appendLevels(job.peakOffset(), job.rmsOffset() - job.peakOffset());
    });
    break;
  }
}

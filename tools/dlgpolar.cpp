/*
 * Runs the To Polar tool's wizard, from choosing a source to writing a phase file and an amplitude
 * file. The constructor sets up the level and clock fields and wires the page buttons. init opens
 * the proposed source into m_source and takes its clock into m_clock, which the clock field's
 * edits then overwrite. slot_create checks that the typed source is still the loaded, unchanged
 * file, refuses bad levels or names through runRefusal, and checks both output names. convert then
 * freezes every setting and runs a PolarJob over m_source, with showStep reporting each step;
 * leave closes m_source.
 */
#include "tools/dlgpolar.h"
#include "base/outputname.h"
#include "base/statusline.h"
#include "core/polarjob.h"
#include "core/waveformsource.h"
#include "frame/outputcheck.h"
#include "frame/stepnotice.h"

#include "base/tracer.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "frame/qtprogressdialog.h"
#include "ui_dlgpolar.h"

#include <cmath>
#include <memory>

namespace {

// Why a run cannot start with these settings, in the log's words and, for
// the user, with the values that cause it; empty texts when it can.
struct Refusal
{
  // An empty reason means the run may start; callers test only this text, and detail may stay
  // empty even when reason is set.
  QString reason;
  QString detail;
};

// The level check comes before the name checks, so with bad levels and an empty name the user is
// told about the levels. Example: offset 0.5 and amplitude 0.6 give -0.1 to 1.1, refused because
// 1.1 > 1; amplitude -0.6 gives the same range through fabs.
Refusal runRefusal(const QString& phaseFile, const QString& amplitudeFile, double offset,
                   double amplitude)
{
  // The output o + a * (2m - 1) must stay within full scale for every
  // magnitude m from 0 to 1.
  const double lowest = offset - std::fabs(amplitude);
  const double highest = offset + std::fabs(amplitude);
  if (highest > 1.0 || lowest < -1.0)
    return {DlgPolar::tr("Invalid amplitude level settings."),
            DlgPolar::tr("An offset of %1 and an amplitude of %2 give amplitude values from %3 "
                         "to %4; they must lie within -1 and 1.")
                .arg(offset)
                .arg(amplitude)
                .arg(lowest)
                .arg(highest)};
  if (phaseFile.isEmpty())
    return {DlgPolar::tr("Output file name for phase is empty."), QString()};
  if (amplitudeFile.isEmpty())
    return {DlgPolar::tr("Output file name for amplitude is empty."), QString()};
  return {};
}

} // namespace

DlgPolar::DlgPolar(QWidget* parent)
    : SourceTool(parent)
    , m_ui(std::make_unique<Ui_DlgPolar>())
{
  describe({tr("To Polar"), tr("/Edit/To Polar"), ToolDescriptor::Files, "WV"});
  keepSettings(&DlgPolar::formSettings, &DlgPolar::showSettings);
  m_ui->setupUi(this);
  setForm({m_ui->sw_assist, m_ui->le_infile, m_ui->le_outfile, m_ui->te_comment, m_ui->le_copyright,
           m_ui->te_result, m_ui->pb_prev_3, "_phase"});
  setWindowTitle(tr("Convert to Polar Waveforms"));

  // Every digit typed reaches the files: the fields keep all of them.
  m_ui->le_am_offset->initPlain(-1.0, 1.0, 0.0);
  m_ui->le_am_offset->setDecimals(QtNumericEdit::MaxDecimals);
  m_ui->le_am_offset->setPrefixEnabled(true);
  m_ui->le_am_offset->setToolTip(tr("Offset"));
  m_ui->le_am_amplitude->initPlain(-1.0, 1.0, 1.0);
  m_ui->le_am_amplitude->setDecimals(QtNumericEdit::MaxDecimals);
  m_ui->le_am_amplitude->setPrefixEnabled(true);
  m_ui->le_am_amplitude->setToolTip(tr("Amplitude"));
  // The 100 MHz start value lasts only until init takes the source's clock.
  m_ui->le_clockrate->initHz(MinFieldClockHz, MaxClockHz, 100000000.0);
  m_ui->le_clockrate->setPrefixEnabled(true);
  m_ui->le_clockrate->setDecimals(QtNumericEdit::MaxDecimals);
  m_ui->le_clockrate->setToolTip(tr("Target File Clockrate"));
  // Until a source is opened, the clock written is the field's start value.
  m_clock = m_ui->le_clockrate->value();

  connect(m_ui->pb_next_1, &QPushButton::clicked, this, &DlgPolar::slot_next1);
  backTo(m_ui->pb_prev_1, 0);
  connect(m_ui->pb_next_2, &QPushButton::clicked, this, &DlgPolar::slot_next2);
  backTo(m_ui->pb_prev_2, 1);
  connect(m_ui->pb_in1, &QToolButton::clicked, this, &DlgPolar::slot_infile);
  connect(m_ui->pb_out, &QToolButton::clicked, this, &DlgPolar::slot_outfile);
  connect(m_ui->pb_out_2, &QToolButton::clicked, this, &DlgPolar::slot_outfile_2);
  connect(m_ui->pb_create, &QPushButton::clicked, this, &DlgPolar::slot_create);
  connect(m_ui->le_clockrate, &QtNumericEdit::valueUpdated, this,
          [this](double entered) { m_clock = entered; });
  connect(m_ui->le_infile, &QLineEdit::returnPressed, this, &DlgPolar::takeEnteredSource);
}

DlgPolar::~DlgPolar() = default;

bool DlgPolar::init(const QString& selected)
{
  const QString path = propose(selected);
  // The amplitude output is named from the same proposed path as the source, with the suffix
  // "_amplitude".
  m_ui->le_outfile_2->setText(OutputName::withSuffix(path, "_amplitude"));

  // Next stays disabled when the source fails to open, so page 1 cannot be left without one.
  m_ui->pb_next_1->setEnabled(false);
  if (!openSource(&m_source, path, m_ui->l_src_clock, m_ui->l_src_samples))
    return false;
  // m_clock is set before showClock, and showClock blocks the field's signals, so showing the
  // source's clock does not pass through the valueUpdated handler.
  m_clock = m_source.facts().dClock;
  showClock();
  m_ui->pb_next_1->setEnabled(true);
  return true;
}

bool DlgPolar::leave()
{
  m_source.close();
  return true;
}

void DlgPolar::takeEnteredSource()
{
  if (sourceChanged(m_source))
    enterSource();
}

void PolarSettings::read(QSettings& settings)
{
  settings.beginGroup("Polar");
  infile = settings.value("infile", QString()).toString();
  settings.endGroup();
}

void PolarSettings::write(QSettings& settings) const
{
  settings.beginGroup("Polar");
  settings.setValue("infile", infile);
  settings.endGroup();
}

PolarSettings DlgPolar::formSettings() const
{
  PolarSettings form;
  form.infile = m_ui->le_infile->text();
  return form;
}

void DlgPolar::showSettings(const PolarSettings& stored)
{
  m_ui->le_infile->setText(stored.infile);
}

void DlgPolar::slot_next1()
{
  // A source typed in shows its figures first, on this page.
  if (sourceChanged(m_source)) {
    enterSource();
    return;
  }
  showPage(1);
}

void DlgPolar::slot_next2()
{
  showPage(2);
}

void DlgPolar::slot_infile()
{
  chooseSource(tr("Select import file 1"));
}

void DlgPolar::slot_outfile()
{
  chooseOutput(m_ui->le_outfile, tr("Select phase waveform file"));
}

void DlgPolar::slot_outfile_2()
{
  chooseOutput(m_ui->le_outfile_2, tr("Select amplitude waveform file"));
}

void DlgPolar::slot_create()
{
  const Job job(this);
  m_ui->te_result->clear();
  beginRun();
  const QString source = m_ui->le_infile->text();
  if (source.isEmpty())
    return;
  // A path typed since the last load is refused rather than run, because the figures shown belong
  // to m_source.
  if (sourceChanged(m_source)) {
    appendResult(false, tr("Polar conversion failed"));
    refuseChangedSource();
    return;
  }
  // The loaded file must still check as unchanged before anything is written from it.
  if (!sourceUnchanged(m_source)) {
    appendResult(false, tr("Polar conversion failed"));
    return;
  }
  const QString phaseFile = outputFile(m_ui->le_outfile);
  const QString amplitudeFile = outputFile(m_ui->le_outfile_2);
  const double offset = m_ui->le_am_offset->value();
  const double amplitude = m_ui->le_am_amplitude->value();
  // Refused in the dialog, not only in the log behind it.
  const Refusal refusal = runRefusal(phaseFile, amplitudeFile, offset, amplitude);
  // Only reason is tested; detail is appended on a second line only when it is present.
  if (!refusal.reason.isEmpty()) {
    trace(TraceError, refusal.reason);
    StepNotice::tell(this, refusal.detail.isEmpty() ? refusal.reason
                                                    : refusal.reason + "\n" + refusal.detail);
    return;
  }
  // Two outputs of one name would leave only the second.
  const QString failed = tr("Polar conversion failed");
  // The phase file must differ from the source, and the amplitude file from both the source and
  // the phase file. The short-circuit skips the amplitude check once the phase file is refused.
  if (!acceptsOutput(OutputCheck(phaseFile, tr("Phase file")).keep(source), failed) ||
      !acceptsOutput(OutputCheck(amplitudeFile, tr("Amplitude file"))
                         .keep(source)
                         .keep(phaseFile, tr("the phase file")),
                     failed))
    return;
  convert(phaseFile, amplitudeFile, offset, amplitude);
}

void DlgPolar::convert(const QString& phaseFile, const QString& amplitudeFile, double offset,
                       double amplitude)
{
  // The job reads m_source, which stays open until leave closes it.
  PolarJob job(&m_source);
  // The job's thread reads no widget: every value is taken here.
  const PolarJob::Settings settings{
      offset,
      amplitude,
      {phaseFile, m_ui->te_comment->toPlainText(), m_ui->le_copyright->text(), m_clock},
      amplitudeFile};
  // runSourceJob drives the run and calls the step callback; the callback ignores the last-step
  // argument.
  const bool done = runSourceJob(
      job, [&] { return job.run(settings); },
      [&](QtProgressDialog& progress, int step, int) { showStep(progress, job, settings, step); });
  appendResult(done, done ? tr("Polar conversion completed") : tr("Polar conversion failed"));
}

void DlgPolar::showStep(QtProgressDialog& progress, const PolarJob& job,
                        const PolarJob::Settings& settings, int step)
{
  switch (step) {
  case PolarJob::Reading:
    progress.start(tr("Reading Waveform..."));
    appendStatus(tr("<b>Reading waveform</b>"));
    break;
  case PolarJob::Converting:
    // The source's figures are known only once reading has finished, so they are printed at the
    // start of the next step.
    appendSourceFigures(job.sourceFacts());
    progress.start(tr("Converting..."));
    appendStatus(tr("\n<b>Converting</b>"));
    appendStatus(tr(" IN-samples:  \t%1").arg(job.sourceFacts().lSamples));
    break;
  case PolarJob::SavingPhase:
    // The job's level figures move on to the amplitude file's meanwhile.
    progress.start(tr("Saving Phase File..."));
    appendStatus(tr("\n<b>Saving Phase</b>"));
    appendStatus(StatusLine::plain(tr(" File:       \t") + settings.output.outfile));
    appendLevels(PolarJob::PhasePeakOffset, PolarJob::PhaseRmsOffset - PolarJob::PhasePeakOffset);
    break;
  case PolarJob::SavingAmplitude:
    progress.start(tr("Saving Amplitude File..."));
    appendStatus(tr("\n<b>Saving Amplitude</b>"));
    appendStatus(StatusLine::plain(tr(" File:       \t") + settings.amplitudeFile));
    // By this step the job's peak and RMS offsets belong to the amplitude file, so they are read
    // live here.
    appendLevels(job.peakOffset(), job.rmsOffset() - job.peakOffset());
    break;
  }
}

void DlgPolar::showClock()
{
  // What the field shows is no input of the user's, and it shows the clock
  // that is written, also below the field's lowest value.
  const QSignalBlocker quiet(m_ui->le_clockrate);
  // The range passed lets a clock outside the field's limits still be shown as the exact value
  // that will be written.
  m_ui->le_clockrate->setFileValue(m_clock, MinFieldClockHz, MaxClockHz);
}

void DlgPolar::appendResult(bool ok, const QString& text)
{
  // Results go to te_result, which slot_create clears at the start of each run.
  m_ui->te_result->append(ok ? StatusLine::success(text) : StatusLine::failure(text));
}

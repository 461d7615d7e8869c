/*
 * Builds and shows a preview of the signal the engine makes, and writes the signal to a .wv file
 * when Create is pressed. createPreview runs a CreateSignalJob under a progress window, keeps the
 * signal it made in m_made, and feeds its first samples to the constellation, I/Q trace and
 * spectrum displays. slot_create checks the output name, then hands m_made to a new job when
 * holdsSignal says it still matches the current scaling, so the file gets the previewed samples
 * instead of new ones. showStep turns each step the job reports into progress text and status-pane
 * lines, ending with the signal's statistics before the save.
 */
#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

#include "base/outputname.h"
#include "base/statusline.h"
#include "core/createsignaljob.h"
#include "core/leveltext.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "core/wvsamples.h"
#include "frame/outputcheck.h"
#include "frame/qtprogressdialog.h"
#include "frame/wizardpages.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <cmath>
#include <vector>

namespace {

// The most samples the preview draws; a longer signal shows its head.
const int kPreviewLimit = 1000000;
const int kFewSamples = 512;
const int kSpectrumMinimum = 2048;

const char* const kFailed = "Creation failed";

} // namespace

// A change of scaling rebuilds the preview, so the displays and figures follow the new setting.
void DlgWvCreate::slot_scaling()
{
  createPreview();
}

// The crest-factor setting changes the Peak/RMS figure, so the preview is rebuilt to show it.
void DlgWvCreate::slot_crf(int)
{
  createPreview();
}

bool DlgWvCreate::createPreview()
{
  // Without all three displays there is nothing to draw into, so no job runs and the preview
  // reports failure.
  if (!m_constellation || !m_spectrum || !m_iqTrace)
    return false;
  const Job job(this);
  const bool zeroCrest = m_ui->cb_zerocrf->isChecked();
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();
  // No figures of an earlier signal stay beside a preview that fails.
  for (QtNumericEdit* figure : {m_ui->le_samples, m_ui->le_arbclock, m_ui->le_peak, m_ui->le_crf})
    figure->setVal(0.0);
  const double clock = m_engine.clockRate();
  const bool autoScale = autoScaling();

  // The older signal goes before a new one is made.
  m_made = CreateSignalJob::Signal();
  CreateSignalJob making(&m_engine);
  QtProgressDialog progress(this);
  const bool made =
      runJob(
          progress, making, [&] { return making.make(autoScale); },
          [&](int step, int) {
            progress.start(step == CreateSignalJob::Creating ? QString("Creating waveform data...")
                                                             : tr("Rescaling..."));
          })
          .done();
  progress.finish();
  // The signal is taken back even when the job failed, so m_made holds whatever the job left;
  // holdsSignal later decides whether a run may reuse it.
  m_made = making.takeSignal();
  if (!made)
    return false;
  const int count = m_made.count;
  const double rms = m_made.rms;
  const double peak = m_made.peak;
  // The warning label appears only for signals shorter than 512 samples.
  m_ui->l_warn->setVisible(count < kFewSamples);

  // The displays hold what they draw: a long signal shows its head.
  const int shown = qMin(count, kPreviewLimit);
  QList<IQData> list;
  list.reserve(shown);
  const int block = 8192;
  std::vector<float> samples(2 * block);
  for (int done = 0; done < shown;) {
    const int n = qMin(block, shown - done);
    // A failed read ends the loop early; the displays then show only the samples read up to that
    // point.
    if (!m_made.store->readPairs(done, n, samples.data()))
      break;
    for (int k = 0; k < n; ++k)
      list.append({WvSamples::asWritten(samples[2 * k]), WvSamples::asWritten(samples[2 * k + 1])});
    done += n;
  }
  m_constellation->setData(list);
  m_iqTrace->setData(list);
  // The spectrum needs at least 2048 samples, so a short signal is repeated whole: 600 samples
  // become 1200, 1800, then 2400. The emptiness check keeps an empty list from looping forever.
  QList<IQData> spectrum = list;
  while (!list.isEmpty() && spectrum.size() < kSpectrumMinimum)
    spectrum += list;
  m_spectrum->setClock(clock);
  m_spectrum->setData(spectrum);

  m_ui->le_samples->setVal(count);
  m_ui->le_arbclock->setVal(clock);
  m_ui->le_peak->setVal(peak);
  // Crest factor in dB from peak over RMS: a peak of 1.0 and an RMS of 0.5 give about 6.02 dB. A
  // zero RMS, or the zero-crest option, shows 0 instead.
  m_ui->le_crf->setVal(rms == 0.0 || zeroCrest ? 0.0 : 20.0 * std::log10(peak / rms));
  m_ui->le_clockrate->setVal(clock);
  return true;
}

bool DlgWvCreate::autoScaling() const
{
  // Auto scaling counts only when its button is checked and the no-scaling button is not.
  return m_ui->rb_sc_auto->isChecked() && !m_ui->rb_sc_no->isChecked();
}

bool DlgWvCreate::holdsSignal(bool autoScale) const
{
  // The engine answers only while no setup has come since it made the signal.
  int count = 0;
  double rms = 0.0;
  double peak = 0.0;
  // All three must hold: a stored signal, the same auto-scaling choice it was made with, and an
  // engine that still reports a result. The figures getResult fills in are not used.
  return m_made.store && m_made.autoScaled == autoScale && m_engine.getResult(count, rms, peak);
}

void DlgWvCreate::slot_create()
{
  const Job job(this);
  const bool zeroCrest = m_ui->cb_zerocrf->isChecked();
  m_ui->te_result->clear();
  m_pages->beginRun();

  // A new signal has no source whose folder a name without one could go
  // into: such a name is refused.
  const QString fileName = OutputName::waveformFile(m_ui->le_outfile->text(), QString());
  m_ui->le_outfile->setText(fileName);
  const OutputCheck check(fileName);
  if (!check.accepts(this, m_ui->te_result, tr("Creation aborted"))) {
    // A "No" ran nothing: the output page shows again, as it was.
    if (check.declined())
      m_pages->returnFromRun();
    return;
  }
  const bool autoScale = autoScaling();
  // A run at the preview's settings writes the preview's samples.
  CreateSignalJob::Signal held;
  // After the move the dialog holds no signal while the job runs; the job's signal is taken back
  // once the run ends.
  if (holdsSignal(autoScale))
    held = std::move(m_made);
  m_made = CreateSignalJob::Signal();
  CreateSignalJob creating(&m_engine, std::move(held));
  const CreateSignalJob::Settings settings{
      autoScale, zeroCrest, fileName, m_ui->te_comment->toPlainText(), m_ui->le_copyright->text()};
  QtProgressDialog progress(this);
  // Warnings reach the status pane as the job emits them, before the final success or failure
  // line.
  connect(&creating, &ToolJob::warned, this,
          [this](const QString& text) { m_ui->te_result->append(StatusLine::warning(text)); });
  const bool done = runJob(
                        progress, creating, [&] { return creating.run(settings); },
                        [&](int step, int) { showStep(progress, creating, step); })
                        .done();
  progress.finish();
  m_made = creating.takeSignal();
  if (!done) {
    m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
    return;
  }
  m_ui->te_result->append(StatusLine::success(tr("Signal creation completed")));
}

void DlgWvCreate::showStep(QtProgressDialog& progress, const CreateSignalJob& job, int step)
{
  switch (step) {
  case CreateSignalJob::Creating:
    m_ui->te_result->append(tr("\n<b>Creating signal</b>"));
    // A job that holds the preview's signal does not create it again, so no creating progress is
    // shown.
    if (!job.held())
      progress.start("Creating waveform data...");
    return;
  case CreateSignalJob::Scaling:
    m_ui->te_result->append(tr("\n<b>Level scaling</b>"));
    if (!job.held())
      progress.start(tr("Scaling..."));
    return;
  case CreateSignalJob::Clipping:
    // Clipping adds no heading; only the progress text changes.
    progress.start(tr("Clipping..."));
    return;
  default:
    break;
  }
  // Any step other than creating, scaling or clipping is the save, so the statistics and the file
  // name are written before it starts.
  m_ui->te_result->append(tr("\n<b>Signal statistics</b>"));
  m_ui->te_result->append(tr(" Samples:    \t%1").arg(job.signal().count));
  m_ui->te_result->append(
      tr(" Clock:      \t%1").arg(formatWithSiPrefix(job.clock(), "Hz", ClockResolutionHz)));
  m_ui->te_result->append(tr(" Peak Offset:\t%1 dB").arg(LevelText::decibels(job.peakOffset())));
  // Peak/RMS is the RMS offset minus the peak offset: a peak offset of 0 dB and an RMS offset of 3
  // dB show 3 dB.
  m_ui->te_result->append(
      tr(" Peak/RMS:   \t%1 dB").arg(LevelText::decibels(job.rmsOffset() - job.peakOffset())));
  m_ui->te_result->append(tr("\n<b>Saving file</b>"));
  m_ui->te_result->append(StatusLine::plain(tr(" File:       \t") + m_ui->le_outfile->text()));
  progress.start(tr("Saving file..."));
}

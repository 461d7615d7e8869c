#include "tools/dlgwvcreate.h"
#include "ui_createwaveform.h"

#include "base/outputname.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "core/leveltext.h"
#include "core/markersoff.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/streamops.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"
#include "core/writtenlevels.h"
#include "core/wvsamples.h"
#include "frame/outputcheck.h"
#include "frame/qtprogressdialog.h"
#include "frame/wizardpages.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// The most samples the preview draws; a longer signal shows its head.
const int kPreviewLimit = 1000000;
const int kFewSamples = 512;
const int kSpectrumMinimum = 2048;

const char* const kFailed = "Creation failed";

// Runs one worker's long operation under the progress dialog: the dialog
// drives exactly this worker while the operation runs, and is closed again
// whatever the result.
template <class Worker, class Operation>
bool runWithProgress(QtProgressDialog& progress, Worker* worker, const QString& text, Operation op)
{
  progress.start(text);
  const bool ok = progress.drive(worker, op);
  progress.finish();
  return ok;
}

// Brings the peak to full scale; rms and peak follow the samples.
bool scaleToFullScale(QtProgressDialog& progress, const QString& text, int count, double& rms,
                      double& peak, SampleStore* stream)
{
  StreamOps scaler;
  scaler.setThreads(WorkerTeam::allCores());
  const double factor = 1.0 / peak;
  if (!runWithProgress(progress, &scaler, text,
                       [&] { return scaler.scale(count, factor, stream); }))
    return false;
  rms *= factor;
  peak = 1.0;
  return true;
}

// Clips the values beyond full scale, as the writer would, so that rms and
// peak describe the samples the file holds.
bool clipToFullScale(QtProgressDialog& progress, int count, double& rms, double& peak,
                     qint64& clipped, SampleStore* stream)
{
  StreamOps clipper;
  return runWithProgress(progress, &clipper, DlgWvCreate::tr("Clipping..."),
                         [&] { return clipper.clip(count, stream, &peak, &rms, &clipped); });
}

double levelOffset(double x)
{
  const double dB = 20.0 * std::log10(1.0 / (x + 1e-12));
  // Full scale is 0 dB, not the hair below it that the guard term leaves.
  return std::fabs(dB) < 1e-9 ? 0.0 : dB;
}

} // namespace

void DlgWvCreate::slot_scaling()
{
  createPreview();
}

void DlgWvCreate::slot_crf(int)
{
  createPreview();
}

bool DlgWvCreate::createPreview()
{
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

  QtProgressDialog progress(this);
  if (!makeSignal(progress, false))
    return false;
  const int count = m_made.count;
  const double rms = m_made.rms;
  const double peak = m_made.peak;
  m_ui->l_warn->setVisible(count < kFewSamples);

  // The displays hold what they draw: a long signal shows its head.
  const int shown = qMin(count, kPreviewLimit);
  QList<IQData> list;
  list.reserve(shown);
  const int block = 8192;
  std::vector<float> samples(2 * block);
  for (int done = 0; done < shown;) {
    const int n = qMin(block, shown - done);
    if (!m_made.store->readPairs(done, n, samples.data()))
      break;
    for (int k = 0; k < n; ++k)
      list.append({WvSamples::asWritten(samples[2 * k]), WvSamples::asWritten(samples[2 * k + 1])});
    done += n;
  }
  m_constellation->setData(list);
  m_iqTrace->setData(list);
  QList<IQData> spectrum = list;
  while (!list.isEmpty() && spectrum.size() < kSpectrumMinimum)
    spectrum += list;
  m_spectrum->setClock(clock);
  m_spectrum->setData(spectrum);

  m_ui->le_samples->setVal(count);
  m_ui->le_arbclock->setVal(clock);
  m_ui->le_peak->setVal(peak);
  m_ui->le_crf->setVal(rms == 0.0 || zeroCrest ? 0.0 : 20.0 * std::log10(peak / rms));
  m_ui->le_clockrate->setVal(clock);
  return true;
}

bool DlgWvCreate::autoScaling() const
{
  return m_ui->rb_sc_auto->isChecked() && !m_ui->rb_sc_no->isChecked();
}

bool DlgWvCreate::holdsSignal(bool autoScale) const
{
  // The engine answers only while no setup has come since it made the signal.
  int count = 0;
  double rms = 0.0;
  double peak = 0.0;
  return m_made.store && m_made.autoScaled == autoScale && m_engine.getResult(count, rms, peak);
}

bool DlgWvCreate::makeSignal(QtProgressDialog& progress, bool run)
{
  const bool autoScale = autoScaling();
  if (run)
    m_ui->te_result->append(tr("\n<b>Creating signal</b>"));
  const bool held = run && holdsSignal(autoScale);
  if (!held) {
    // The older signal goes before a new one is made.
    m_made = Made();
    auto store = std::make_unique<SampleStore>(SampleStore::Content::Floats, false);
    if (!store->open())
      return false;
    m_engine.setOutput(store.get());
    if (!runWithProgress(progress, &m_engine, "Creating waveform data...",
                         [this] { return m_engine.create(); })) {
      if (run)
        m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
      trace(TraceError, tr("Cannot create waveform."));
      return false;
    }
    m_made.store = std::move(store);
    m_made.autoScaled = autoScale;
    m_engine.getResult(m_made.count, m_made.rms, m_made.peak);
  }
  if (!autoScale || !(m_made.peak > 0.0))
    return true;
  if (run)
    m_ui->te_result->append(tr("\n<b>Level scaling</b>"));
  if (held)
    return true;
  if (!scaleToFullScale(progress, run ? tr("Scaling...") : tr("Rescaling..."), m_made.count,
                        m_made.rms, m_made.peak, m_made.store.get())) {
    // Samples scaled in part are no signal to write.
    m_made = Made();
    if (run)
      m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
    trace(TraceError, tr("Cannot rescale waveform data."));
    return false;
  }
  return true;
}

bool DlgWvCreate::clipSignal(QtProgressDialog& progress)
{
  if (m_made.peak > 1.0 && !m_made.clipDone) {
    if (!clipToFullScale(progress, m_made.count, m_made.rms, m_made.peak, m_made.clipped,
                         m_made.store.get())) {
      m_made = Made();
      m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
      trace(TraceError, tr("Cannot clip waveform data."));
      return false;
    }
    m_made.clipDone = true;
  }
  const QString clipped = WrittenLevels::tellClipped(m_made.clipped);
  if (!clipped.isEmpty())
    m_ui->te_result->append(StatusLine::warning(clipped));
  return true;
}

void DlgWvCreate::slot_create()
{
  const Job job(this);
  const bool zeroCrest = m_ui->cb_zerocrf->isChecked();
  m_ui->te_result->clear();
  m_pages->beginRun();
  QCoreApplication::processEvents();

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
  QtProgressDialog progress(this);
  if (!makeSignal(progress, true) || !clipSignal(progress))
    return;
  const int count = m_made.count;
  const double rms = m_made.rms;
  const double peak = m_made.peak;

  VhFileIO writer;
  WaveformParams params;
  // The field only shows the engine's clock, rounded to its decimals.
  params.dClock = m_engine.clockRate();
  params.dPeakOffset = levelOffset(peak);
  params.dRmsOffset = zeroCrest ? params.dPeakOffset : levelOffset(rms);

  m_ui->te_result->append(tr("\n<b>Signal statistics</b>"));
  m_ui->te_result->append(tr(" Samples:    \t%1").arg(count));
  m_ui->te_result->append(
      tr(" Clock:      \t%1").arg(formatWithSiPrefix(params.dClock, "Hz", ClockResolutionHz)));
  m_ui->te_result->append(tr(" Peak Offset:\t%1 dB").arg(LevelText::decibels(params.dPeakOffset)));
  m_ui->te_result->append(
      tr(" Peak/RMS:   \t%1 dB").arg(LevelText::decibels(params.dRmsOffset - params.dPeakOffset)));
  QCoreApplication::processEvents();
  m_ui->te_result->append(tr("\n<b>Saving file</b>"));
  m_ui->te_result->append(StatusLine::plain(tr(" File:       \t") + fileName));
  QCoreApplication::processEvents();

  params.iType = WaveformFormat::Kvr;
  params.dMarkerClock = params.dClock;
  params.lSamples = count;
  params.sComment = m_ui->te_comment->toPlainText();
  params.sCopyright = m_ui->le_copyright->text();
  params.bLevelOffsetsGiven = true;
  const MarkersOff markers(count);
  if (!runWithProgress(progress, &writer, tr("Saving file..."), [&] {
        return writer.createWaveform(&params, fileName, m_made.store.get(), &markers);
      })) {
    trace(TraceError, tr("Waveform generation failed."));
    m_ui->te_result->append(StatusLine::failure(tr(kFailed)));
    return;
  }
  m_ui->te_result->append(StatusLine::success(tr("Signal creation completed")));
}

// The work on a held capture: the preview with its level scaling, and Run,
// which writes the capture as a waveform file. The capture stays held until
// a file was written, so a failed or declined Run can be repeated.

#include "import/dlgspaimport.h"

#include "base/progressloop.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "core/leveltext.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/streamops.h"
#include "core/waveformparams.h"
#include "core/wvsamples.h"
#include "frame/outputcheck.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>
#include <vector>

namespace {

const int PreviewSamples = 10240;
const int BlockSamples = 8192;
const double LevelFloor = 1e-12;
// The Run codes of the scaling buttons.
const int RunNoScaling = 1;
const int RunScaleDown = 2;
const int RunFullAuto = 4;

// As the file will hold it: 16 bits, saturating beyond full scale.
double quantised(double value)
{
  return WvSamples::asWritten(float(value));
}

} // namespace

bool DlgSpaImport::createPreview()
{
  if (!hasCapture()) {
    trace(TraceError, tr("No data available for preview."));
    return false;
  }
  const qint64 shown = qMin<qint64>(PreviewSamples, m_capture->sampleCount());
  std::vector<float> pairs(2 * size_t(shown));
  if (!m_capture->readPairs(0, shown, pairs.data())) {
    trace(TraceError, tr("Cannot read from temporary data buffer."));
    return false;
  }
  QList<IQData> samples;
  samples.reserve(int(shown));
  for (qint64 k = 0; k < shown; ++k)
    samples.append({double(pairs[2 * k]), double(pairs[2 * k + 1])});
  const int n = int(samples.size());
  trace(TraceDebug, tr("%1 samples read from buffer.").arg(n));
  samples = scaleData(scalingMode(), samples);
  l_info->setText(QString());
  if (!m_constellation || !m_spectrum || !m_iqTrace || n == 0)
    return false;
  for (IQData& s : samples)
    s = {quantised(s.i), quantised(s.q)};
  m_constellation->clear();
  m_spectrum->clear();
  m_iqTrace->clear();
  m_constellation->setData(samples);
  m_spectrum->setData(samples);
  m_iqTrace->setData(samples);
  l_info->setText(tr("Showing %1 of %2 Samples").arg(n).arg(m_samples));
  return true;
}

QList<IQData> DlgSpaImport::scaleData(int iScalingMode, QList<IQData> indata)
{
  double divisor = 1.0;
  if (iScalingMode == 1 && m_peak > 1.0)
    divisor = m_peak;
  else if (iScalingMode == 2 && m_peak != 0.0)
    divisor = m_peak;
  for (IQData& s : indata) {
    if (iScalingMode == 0) {
      s.i = qBound(-1.0, s.i, 1.0);
      s.q = qBound(-1.0, s.q, 1.0);
    } else if (divisor != 1.0) {
      s.i /= divisor;
      s.q /= divisor;
    }
  }
  return indata;
}

// The scaled or clipped samples go into a store of their own: the capture
// itself stays as it was recorded until a file holds it.
bool DlgSpaImport::copyCapture(SampleStore& copy, double factor, QtProgressDialog& progress)
{
  if (!copy.open())
    return false;
  bool cancelled = false;
  const auto cancel =
      connect(&progress, &QtProgressDialog::canceled, this, [&cancelled] { cancelled = true; });
  ProgressLoop loop(
      cancelled, [&progress](int percent) { progress.setValue(percent); },
      tr("Action aborted by user."));
  const float f = float(factor);
  std::vector<float> pairs(2 * BlockSamples);
  bool ok = true;
  for (qint64 done = 0; ok && done < m_samples; done += BlockSamples) {
    const int n = int(qMin<qint64>(BlockSamples, m_samples - done));
    ok = loop.poll(done, m_samples) && m_capture->readPairs(done, n, pairs.data());
    if (!ok)
      break;
    for (int k = 0; k < 2 * n; ++k)
      pairs[k] *= f;
    ok = copy.appendPairs(pairs.data(), n);
  }
  disconnect(cancel);
  return ok;
}

// Scaled to a peak of 1.0; the levels follow arithmetically.
bool DlgSpaImport::scaleCapture(SampleStore& scaled, QtProgressDialog& progress, double* peak,
                                double* rms)
{
  progress.start(tr("Scaling..."));
  const double factor = 1.0 / *peak;
  if (!copyCapture(scaled, factor, progress))
    return false;
  *rms *= factor;
  *peak = 1.0;
  return true;
}

// Every value clipped to full scale, as the writer would, and the levels
// measured on what stays.
bool DlgSpaImport::clipCapture(SampleStore& clipped, QtProgressDialog& progress, double* peak,
                               double* rms)
{
  progress.start(tr("Clipping..."));
  StreamOps clipper;
  qint64 count = 0;
  if (!copyCapture(clipped, 1.0, progress) || !progress.drive(&clipper, [&] {
        return clipper.clip(m_samples, &clipped, peak, rms, &count);
      }))
    return false;
  appendClipWarning(count);
  return true;
}

bool DlgSpaImport::writeCapture(const SampleStore& data, double peak, double rms,
                                QtProgressDialog& progress)
{
  WaveformParams params;
  params.dRmsOffset = 20.0 * std::log10(1.0 / (rms + LevelFloor));
  params.dPeakOffset = 20.0 * std::log10(1.0 / (peak + LevelFloor));
  fillParams(params);
  params.lSamples = m_samples;
  params.bLevelOffsetsGiven = true;
  params.iType = WaveformFormat::Kvr;
  appendStatus("\n<b>" + tr("Signal statistics") + "</b>");
  appendStatus(tr("\n Samples:    \t%1").arg(params.lSamples));
  appendStatus(tr("\n Clock:      \t%1").arg(formatWithSiPrefix(params.dClock, "Hz")));
  appendStatus(tr("\n Peak Offset:\t%1 dB").arg(LevelText::decibels(params.dPeakOffset)));
  appendStatus(tr("\n Peak/RMS:   \t%1 dB")
                   .arg(LevelText::decibels(params.dRmsOffset - params.dPeakOffset)));
  QCoreApplication::processEvents();
  appendStatus("\n<b>" + tr("Saving file") + "</b>");
  QCoreApplication::processEvents();
  return writeWaveform(params, data, progress, tr("Saving file..."));
}

void DlgSpaImport::slot_create()
{
  if (!hasCapture()) {
    trace(TraceError, tr("No data available for preview."));
    return;
  }
  beginStatus();
  if (!OutputCheck(outputFile()).accepts(this, te_result, tr("Creation aborted")))
    return;
  QtProgressDialog progress(this);
  double peak = m_peak;
  double rms = m_rms;
  const int code = scalingMode() == 2   ? RunFullAuto
                   : scalingMode() == 1 ? RunScaleDown
                                        : RunNoScaling;
  const bool scale = ((code == RunScaleDown && peak > 1.0) || code == RunFullAuto) && peak != 0.0;
  // Unscaled samples beyond full scale are clipped before the levels are
  // taken, so the file's level tag describes the samples it holds.
  const bool clip = code == RunNoScaling && peak > 1.0;
  SampleStore prepared(SampleStore::Content::Floats, false);
  const SampleStore* data = m_capture.get();
  if (scale || clip) {
    appendStatus("\n<b>" + (scale ? tr("Level scaling") : tr("Clipping")) + "</b>");
    const bool ok = scale ? scaleCapture(prepared, progress, &peak, &rms)
                          : clipCapture(prepared, progress, &peak, &rms);
    progress.finish();
    if (!ok) {
      appendStatus(StatusLine::failure(tr("Creation failed")));
      trace(TraceError,
            scale ? tr("Cannot rescale waveform data.") : tr("Cannot clip waveform data."));
      return;
    }
    data = &prepared;
  }
  if (!writeCapture(*data, peak, rms, progress)) {
    appendStatus(StatusLine::failure(tr("Creation failed")));
    return;
  }
  releaseTempBuffer();
  setWindowModified(false);
  appendStatus(StatusLine::success(tr("Waveform File Created")));
}

// The work on a held capture: the preview with its level scaling, and Run,
// which writes the capture as a waveform file. The capture stays held until
// a file was written, so a failed or declined Run can be repeated.

#include "import/dlgspaimport.h"

#include "base/statusline.h"
#include "base/tracer.h"
#include "core/importjob.h"
#include "core/leveltext.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/wvsamples.h"
#include "frame/outputcheck.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <vector>

namespace {

const int PreviewSamples = 10240;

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

void DlgSpaImport::slot_create()
{
  if (!hasCapture()) {
    trace(TraceError, tr("No data available for preview."));
    return;
  }
  beginStatus();
  // The check writes its own refusal on the page; after a "No" the output
  // page shows again, the capture held.
  const OutputCheck check(outputFile());
  if (!check.accepts(this, te_result, tr("Creation aborted"))) {
    endRunNotice(false);
    if (check.declined())
      returnFromRun();
    return;
  }
  QtProgressDialog progress(this);
  // The scaled or clipped samples go into a store of their own.
  SampleStore prepared(SampleStore::Content::Floats, false);
  ImportJob job;
  // The job reads no widget and no member the window may change: its
  // values are taken first. The hold keeps the capture as it is meanwhile.
  const SampleStore& capture = *m_capture;
  const qint64 samples = m_samples;
  const double peak = m_peak;
  const double rms = m_rms;
  const int mode = scalingMode();
  const OutputSettings output = outputPage();
  const bool done = runImport(
      progress, job,
      [&] { return job.writeCapture(capture, samples, peak, rms, mode, prepared, output); },
      [&](int step) { showStep(progress, job, step); }, tr("Saving file..."));
  endRunNotice(!done);
  if (!done) {
    appendStatus(StatusLine::failure(tr("Creation failed")));
    return;
  }
  releaseTempBuffer();
  setWindowModified(false);
  // The capture is written and gone: Run has nothing to write again.
  pb_prev_5->setEnabled(false);
  appendStatus(StatusLine::success(tr("Waveform File Created")));
}

void DlgSpaImport::showStep(QtProgressDialog& progress, const ImportJob& job, int step)
{
  switch (step) {
  case ImportJob::ScalingCapture:
    appendStatus("\n<b>" + tr("Level scaling") + "</b>");
    progress.start(tr("Scaling..."));
    break;
  case ImportJob::ClippingCapture:
    appendStatus("\n<b>" + tr("Clipping") + "</b>");
    progress.start(tr("Clipping..."));
    break;
  case ImportJob::Levelled:
    progress.finish();
    appendClipWarning(job.clipped());
    appendStatus("\n<b>" + tr("Signal statistics") + "</b>");
    appendStatus(tr("\n Samples:    \t%1").arg(job.samples()));
    appendStatus(tr("\n Clock:      \t%1").arg(formatWithSiPrefix(le_clockrate->value(), "Hz")));
    appendStatus(tr("\n Peak Offset:\t%1 dB").arg(LevelText::decibels(job.peakOffset())));
    appendStatus(
        tr("\n Peak/RMS:   \t%1 dB").arg(LevelText::decibels(job.rmsOffset() - job.peakOffset())));
    appendStatus("\n<b>" + tr("Saving file") + "</b>");
    break;
  }
}

#include "import/importscaling.h"

#include "base/tracer.h"
#include "core/samplestore.h"
#include "core/streamops.h"
#include "frame/qtprogressdialog.h"
#include "import/offsetreader.h"

#include <QAbstractButton>
#include <QCoreApplication>

#include <climits>
#include <cmath>

namespace {

QString tr(const char* text)
{
  return QCoreApplication::translate("ImportScaling", text);
}

// A pass under the dialog when there is one, so a Cancel given before or
// between the passes still stops it.
template <class Operation> bool runPass(StreamOps& ops, QtProgressDialog* progress, Operation op)
{
  return progress ? progress->drive(&ops, op) : op();
}

} // namespace

int ImportScaling::mode(const QAbstractButton* none, const QAbstractButton* down,
                        const QAbstractButton* full)
{
  int result = NoScaling;
  if (none && none->isChecked())
    result = NoScaling;
  if (down && down->isChecked())
    result = ScaleDownOnly;
  if (full && full->isChecked())
    result = FullAuto;
  return result;
}

bool ImportScaling::wantsScaling(int mode, double peak)
{
  if (mode == ScaleDownOnly)
    return peak > 1.0;
  if (mode == FullAuto)
    return peak != 1.0;
  return false;
}

bool ImportScaling::scaleData(quint32 uiDataLength, int iScaling, SampleStore& WvBuffer)
{
  if (iScaling == NoScaling)
    return true;
  StreamOps ops;
  double peak = 0.0;
  double rms = 0.0;
  if (!ops.peakRms(uiDataLength, &WvBuffer, &peak, &rms)) {
    trace(TraceError, tr("Cannot calculate peak and RMS value."));
    return false;
  }
  // A zero peak has nothing to scale, and an infinite one would turn every
  // sample into zero or NaN: the samples are shown as they are.
  if (!wantsScaling(iScaling, peak) || peak == 0.0 || !std::isfinite(peak))
    return true;
  if (!ops.scale(uiDataLength, 1.0 / peak, &WvBuffer)) {
    trace(TraceError, tr("Cannot rescale imported data."));
    return false;
  }
  return true;
}

bool ImportScaling::levelStep(quint32 samples, int iScaling, SampleStore& data, double landing,
                              Levels* levels, QtProgressDialog* progress)
{
  StreamOps ops;
  double peak = 0.0;
  double rms = 0.0;
  if (progress)
    progress->start(tr("Analyzing Levels..."));
  if (!runPass(ops, progress, [&] { return ops.peakRms(samples, &data, &peak, &rms); })) {
    trace(TraceError, tr("Cannot calculate peak and RMS value."));
    return false;
  }
  const bool scale = wantsScaling(iScaling, peak) && peak != 0.0 && std::isfinite(peak);
  if (scale) {
    const double factor = 1.0 / peak;
    if (progress)
      progress->start(tr("Rescaling..."));
    if (!runPass(ops, progress, [&] { return ops.scale(samples, factor, &data); })) {
      trace(TraceError, tr("Cannot rescale imported data."));
      return false;
    }
    peak = 1.0;
    rms *= factor;
  } else if (iScaling == NoScaling && peak > 1.0 && std::isfinite(peak)) {
    // The writer would clip what lies beyond full scale; clipping it here
    // lets the offsets describe the samples the file will hold.
    if (progress)
      progress->start(tr("Clipping..."));
    if (!runPass(ops, progress,
                 [&] { return ops.clip(samples, &data, &peak, &rms, &levels->clipped); })) {
      trace(TraceError, tr("Cannot clip imported data."));
      return false;
    }
    if (levels->clipped > 0)
      trace(TraceWarning, tr("%1 samples exceed full scale and are clipped.").arg(levels->clipped));
  }
  // Non-finite levels (a NaN or infinite sample) would put NaN offsets into
  // the header just as a zero level would.
  if (!(peak > 0.0) || !(rms > 0.0) || !std::isfinite(peak) || !std::isfinite(rms)) {
    trace(TraceError, tr("Invalid peak and RMS values."));
    return false;
  }
  levels->shift = scale ? 0.0 : -landing;
  // The levels of what the file holds: unscaled codes on their words.
  if (levels->shift != 0.0) {
    if (progress)
      progress->start(tr("Analyzing Levels..."));
    const OffsetReader landed(&data, levels->shift);
    if (!runPass(ops, progress, [&] { return ops.peakRms(samples, &landed, &peak, &rms); })) {
      trace(TraceError, tr("Cannot calculate peak and RMS value."));
      return false;
    }
  }
  levels->peakOffset = 20.0 * std::log10(1.0 / peak);
  levels->rmsOffset = 20.0 * std::log10(1.0 / rms);
  return true;
}

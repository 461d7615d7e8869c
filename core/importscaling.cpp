#include "core/importscaling.h"

#include "base/tracer.h"
#include "core/samplestore.h"
#include "core/streamops.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString tr(const char* text)
{
  return QCoreApplication::translate("ImportScaling", text);
}

} // namespace

bool ImportScaling::wantsScaling(int mode, double peak)
{
  // A zero peak has nothing to scale, and an infinite one would turn every
  // sample into zero or NaN: the samples stay as they are.
  if (peak == 0.0 || !std::isfinite(peak))
    return false;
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
  if (!wantsScaling(iScaling, peak))
    return true;
  if (!ops.scale(uiDataLength, 1.0 / peak, &WvBuffer)) {
    trace(TraceError, tr("Cannot rescale imported data."));
    return false;
  }
  return true;
}

/*
 * Gives the RF frequency range and the baseband limits of one signal path from the identified
 * model and the stored option reply, refusing with a logged reason when no option reply is stored.
 */
#include "instrument/visadevice.h"

#include "base/tracer.h"
#include "instrument/optioncapabilities.h"

bool VisaDevice::rfRange(double& fMin, double& fMax, int iPath)
{
  if (sOptions.isEmpty()) {
    trace(TraceError, tr("Cannot determine instrument RF options."));
    trace(TraceError, tr("No option information available."));
    return false;
  }
  return OptionCapabilities::rfRange(iModel, sOptions, fMin, fMax, iPath);
}

bool VisaDevice::basebandCapabilities(uint& samples, uint& bandwidth, uint& maxClock, int iPath)
{
  if (sOptions.isEmpty()) {
    trace(TraceError, tr("Cannot determine instrument baseband options."));
    trace(TraceError, tr("No option information available."));
    return false;
  }
  return OptionCapabilities::basebandCapabilities(iModel, sOptions, samples, bandwidth, maxClock,
                                                  iPath);
}

/*
 * Builds the named kernel presets from the default settings and checks a kernel's settings in a
 * fixed order. The check returns the first problem found as text, or an empty string when the
 * resampler can build the kernel.
 */
#include "core/kernelsettings.h"

#include <cmath>

namespace {

const int ResampleToolLength = 50;
const int NoiseFilterLength = 101;

} // namespace

KernelSettings KernelSettings::resampleTool()
{
  KernelSettings kernel;
  kernel.length = ResampleToolLength;
  return kernel;
}

KernelSettings KernelSettings::composer()
{
  return KernelSettings();
}

KernelSettings KernelSettings::noiseFilter(double clock, double bandwidth)
{
  KernelSettings kernel;
  kernel.reference = clock;
  // Half the band lies on each side of 0: with clock 1e6 and bandwidth 2e5, the relative cutoff is
  // 1e5 / 1e6 = 0.1 cycles per sample.
  kernel.cutoff = bandwidth / 2;
  kernel.length = NoiseFilterLength;
  return kernel;
}

QString KernelSettings::problem() const
{
  if (type == UserFilter)
    return QString("A kernel of measured taps needs its taps.");
  // The cast to unsigned turns a negative code into a large one, so one compare rejects both ends.
  if (unsigned(type) > unsigned(UserFilter))
    return QString("The kernel type %1 is unknown.").arg(type);
  if (unsigned(window) > unsigned(FlatTopWindow))
    return QString("The window %1 is unknown.").arg(window);
  if (length < 1 || length > MaxLength)
    return QString("The filter length must be 1 to %1 samples.").arg(MaxLength);
  // A cutoff of no band, or of no reference, leaves no kernel to build.
  if (!(reference > 0.0) || !(cutoff > 0.0) || !std::isfinite(reference) || !std::isfinite(cutoff))
    return QString("The cutoff must be a positive share of a positive reference.");
  if (!std::isfinite(parameter))
    return QString("The filter parameter must be a number.");
  const bool cosine = type == RootCosineFilter || type == RaisedCosineFilter;
  if (cosine && (parameter < 0.0 || parameter > 1.0))
    return QString("The roll-off must lie from 0 to 1.");
  if (type == GaussianFilter && !(parameter > 0.0))
    return QString("The B*T product must be above 0.");
  return QString();
}

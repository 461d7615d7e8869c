#include "tools/junctionsmoother.h"

#include "base/tracer.h"
#include "core/fftwindows.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// The fade-out weight: 1 at the start of the correction region, 0 at the seam.
const int FadeWindow = HalfPlusHalfCosWindow;

QString text(const char* source)
{
  return QCoreApplication::translate("DlgWrapAround", source);
}

// The low-pass kernel scaled to unity gain at DC, or empty when the cutoff
// gives no usable kernel.
QList<double> unityGainKernel(double relativeCutoff)
{
  if (!(relativeCutoff > 0.0) || !std::isfinite(relativeCutoff))
    return {};
  QList<double> kernel = windowedSincKernel(JunctionSmoother::Taps, relativeCutoff);
  double sum = 0.0;
  for (double tap : kernel)
    sum += tap;
  if (!(sum > 0.0))
    return {};
  for (double& tap : kernel)
    tap /= sum;
  return kernel;
}

} // namespace

bool JunctionSmoother::smooth(QList<IQData>& block, int range, double relativeCutoff)
{
  const int seam = int(block.size() / 2);
  const int half = Taps / 2;
  // The filter reads half the taps beyond the region on either side.
  if (range < 1 || range + half > seam) {
    trace(TraceError, text("Incorrect range set for waveform correction."));
    return false;
  }
  const QList<double> kernel = unityGainKernel(relativeCutoff);
  if (kernel.isEmpty()) {
    trace(TraceError, text("The cutoff frequency does not suit the clock rate."));
    return false;
  }
  const int first = seam - range;
  const int length = 2 * range;
  std::vector<IQData> filtered(length);
  for (int k = 0; k < length; ++k) {
    const IQData* in = block.constData() + first + k - half;
    double i = 0.0, q = 0.0;
    for (int j = 0; j < Taps; ++j) {
      i += kernel[j] * in[j].i;
      q += kernel[j] * in[j].q;
    }
    filtered[k] = {i, q};
  }
  const QList<double> fade = makeWindow(length, FadeWindow);
  IQData* out = block.data() + first;
  for (int k = 0; k < length; ++k) {
    const double w = fade[k];
    out[k].i = out[k].i * w + filtered[k].i * (1.0 - w);
    out[k].q = out[k].q * w + filtered[k].q * (1.0 - w);
  }
  return true;
}

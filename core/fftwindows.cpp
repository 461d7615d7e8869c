#include "core/fftwindows.h"

#include "core/fftplan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

bool isPowerOfTwo(unsigned n)
{
  return n != 0 && (n & (n - 1)) == 0;
}

// The window of each size and type, built once and shared by every thread.
// Only the last few sizes are kept: a display uses one or two.
std::shared_ptr<const std::vector<double>> cachedWindow(int n, int type)
{
  static const size_t Kept = 16;
  static std::mutex mutex;
  static std::map<std::pair<int, int>, std::shared_ptr<const std::vector<double>>> windows;
  const std::lock_guard<std::mutex> lock(mutex);
  auto& window = windows[{n, type}];
  if (!window) {
    auto fresh = std::make_shared<std::vector<double>>(n);
    fillWindow(fresh->data(), n, type);
    window = fresh;
    if (windows.size() > Kept) {
      const auto keep = window;
      windows.clear();
      windows[{n, type}] = keep;
      return keep;
    }
  }
  return window;
}

} // namespace

bool fillWindow(double* out, int n, int type)
{
  if (type < 0 || type >= CosineWindowCount)
    type = RectangularWindow;
  const double* a = CosineWindowCoefficients[type];
  // The higher harmonics follow from cos x by the Chebyshev recurrence, so
  // each value costs one cosine instead of four.
  for (int k = 0; k < n; ++k) {
    const double c1 = std::cos(2.0 * M_PI * k / n);
    const double c2 = 2.0 * c1 * c1 - 1.0;
    const double c3 = 2.0 * c1 * c2 - c1;
    const double c4 = 2.0 * c1 * c3 - c2;
    out[k] = a[0] + a[1] * c1 + a[2] * c2 + a[3] * c3 + a[4] * c4;
  }
  return true;
}

QList<double> makeWindow(int n, int type)
{
  QList<double> window;
  if (n < 1)
    return window;
  window.resize(n);
  fillWindow(window.data(), n, type);
  return window;
}

bool applyWindow(IQData* data, int n, int type)
{
  if (!data || n <= 0)
    return false;
  const auto table = cachedWindow(n, type);
  const std::vector<double>& window = *table;
  for (int k = 0; k < n; ++k) {
    data[k].i *= window[k];
    data[k].q *= window[k];
  }
  return true;
}

bool fft(const IQData* in, IQData* out, unsigned n)
{
  if (!in || !out || !isPowerOfTwo(n))
    return false;
  const FftPlan& plan = FftPlan::forSize(n);
  return plan.transform(reinterpret_cast<const double*>(in), reinterpret_cast<double*>(out),
                        plan.fastestPath());
}

bool fftShifted(const IQData* in, IQData* out, unsigned n)
{
  if (!fft(in, out, n))
    return false;
  const unsigned half = n / 2;
  for (unsigned m = 0; m < half; ++m)
    std::swap(out[m], out[m + half]);
  return true;
}

QList<double> windowedSincKernel(int n, double cutoff)
{
  QList<double> taps;
  if (n < 1)
    return taps;
  // One tap has no spread to space; it is the identity filter.
  if (n == 1)
    return {1.0};
  const int c = (n - 1) / 2;
  const double spacing = 2.0 * c / (n - 1);
  const QList<double> window = makeWindow(n, HannSquaredWindow);
  taps.resize(n);
  for (int k = 0; k < n; ++k) {
    const double x = (k * spacing - c) * 2.0 * M_PI * cutoff;
    taps[k] = (x == 0.0 ? 1.0 : std::sin(x) / x) * window[k];
  }
  return taps;
}

#include "fftwindows.h"

#include <cmath>
#include <vector>

namespace {

const int kWindowTypes = 9;

const double kWindowCoefficients[kWindowTypes][5] = {
    {1.0, 0.0, 0.0, 0.0, 0.0},
    {0.375, -0.5, 0.125, 0.0, 0.0},
    {0.5, -0.5, 0.0, 0.0, 0.0},
    {0.53836, -0.46164, 0.0, 0.0, 0.0},
    {0.42, -0.5, 0.08, 0.0, 0.0},
    {0.35875, -0.48829, 0.14128, -0.01168, 0.0},
    {0.215508, -0.41593, 0.278, -0.083617, 0.0069394},
    {1.0, -1.0, 0.0, 0.0, 0.0},
    {0.5, 0.5, 0.0, 0.0, 0.0},
};

bool isPowerOfTwo(unsigned n)
{
  return n != 0 && (n & (n - 1)) == 0;
}

// out[r(k)] = in[k], r reversing the bits of k; the reversed index is
// carried along as a counter instead of being computed for every k.
void bitReverseCopy(const CWidgetBase::IQData* in, CWidgetBase::IQData* out, unsigned n)
{
  unsigned reversed = 0;
  for (unsigned k = 0; k < n; ++k) {
    out[reversed] = in[k];
    unsigned bit = n >> 1;
    while (bit && (reversed & bit)) {
      reversed &= ~bit;
      bit >>= 1;
    }
    reversed |= bit;
  }
}

// In-place radix-2 butterflies on bit-reversed data. Each stage's twiddles
// come from the rotation recurrence (two sines per stage) and are laid out
// once, so the butterflies then walk the data in order.
void fftStages(CWidgetBase::IQData* data, unsigned n, bool inverse)
{
  if (n < 2)
    return;
  std::vector<CWidgetBase::IQData> twiddles(n / 2);
  for (unsigned h = 1; h < n; h <<= 1) {
    const double theta = (inverse ? M_PI : -M_PI) / h;
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    for (unsigned m = 0; m < h; ++m) {
      twiddles[m] = {wr, wi};
      const double t = wr;
      wr += wr * wpr - wi * wpi;
      wi += wi * wpr + t * wpi;
    }
    for (unsigned start = 0; start < n; start += 2 * h) {
      CWidgetBase::IQData* upper = data + start;
      CWidgetBase::IQData* lower = upper + h;
      for (unsigned m = 0; m < h; ++m) {
        const CWidgetBase::IQData w = twiddles[m];
        const double tr = w.i * lower[m].i - w.q * lower[m].q;
        const double ti = w.i * lower[m].q + w.q * lower[m].i;
        lower[m].i = upper[m].i - tr;
        lower[m].q = upper[m].q - ti;
        upper[m].i += tr;
        upper[m].q += ti;
      }
    }
  }
}

} // namespace

bool fillWindow(double* out, int n, int type)
{
  if (type < 0 || type >= kWindowTypes)
    type = 0;
  const double* a = kWindowCoefficients[type];
  for (int k = 0; k < n; ++k) {
    const double x = 2.0 * M_PI * k / n;
    out[k] = a[0] + a[1] * std::cos(x) + a[2] * std::cos(2.0 * x) + a[3] * std::cos(3.0 * x)
             + a[4] * std::cos(4.0 * x);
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

bool applyWindow(CWidgetBase::IQData* data, int n, int type)
{
  if (!data || n <= 0)
    return false;
  std::vector<double> window(n);
  fillWindow(window.data(), n, type);
  for (int k = 0; k < n; ++k) {
    data[k].i *= window[k];
    data[k].q *= window[k];
  }
  return true;
}

bool fft(const CWidgetBase::IQData* in, CWidgetBase::IQData* out, unsigned n)
{
  if (!in || !out || !isPowerOfTwo(n))
    return false;
  bitReverseCopy(in, out, n);
  fftStages(out, n, false);
  return true;
}

bool fftShifted(const CWidgetBase::IQData* in, CWidgetBase::IQData* out, unsigned n)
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
  const QList<double> window = makeWindow(n, 1);
  taps.resize(n);
  for (int k = 0; k < n; ++k) {
    const double x = (k * spacing - c) * 2.0 * M_PI * cutoff;
    taps[k] = (x == 0.0 ? 1.0 : std::sin(x) / x) * window[k];
  }
  return taps;
}

#include "fftwindows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool isPowerOfTwo(unsigned n)
{
  return n != 0 && (n & (n - 1)) == 0;
}

// The bit-reversed copy out[m] = in[r(m)] together with the first stage,
// whose twiddle is 1: out[m] and out[m + 1] (m even) come from in[r(m)] and
// in[r(m) + n/2]. Writing out in order and carrying r(m) as a reversed
// counter keeps the pass cheap on large transforms. Needs n >= 2.
void bitReverseFirstStage(const CWidgetBase::IQData* in, CWidgetBase::IQData* out, unsigned n)
{
  const unsigned half = n / 2;
  unsigned reversed = 0;
  for (unsigned m = 0; m < n; m += 2) {
    const CWidgetBase::IQData a = in[reversed];
    const CWidgetBase::IQData b = in[reversed + half];
    out[m] = {a.i + b.i, a.q + b.q};
    out[m + 1] = {a.i - b.i, a.q - b.q};
    // Adding 2 to m adds the bit n/4 to r(m), with the carry running downwards.
    unsigned bit = n >> 2;
    while (bit && (reversed & bit)) {
      reversed &= ~bit;
      bit >>= 1;
    }
    reversed |= bit;
  }
}

// One radix-2 stage of half-size h over data[0 .. length), length a multiple of 2h.
void butterflies(CWidgetBase::IQData* data, unsigned length, unsigned h,
                 const CWidgetBase::IQData* twiddles)
{
  for (unsigned start = 0; start < length; start += 2 * h) {
    CWidgetBase::IQData* upper = data + start;
    CWidgetBase::IQData* lower = upper + h;
    for (unsigned m = 0; m < h; ++m) {
      // Everything is read before anything is written, so the stores cannot
      // force reloads of the other operands.
      const CWidgetBase::IQData w = twiddles[m];
      const CWidgetBase::IQData a = upper[m];
      const CWidgetBase::IQData b = lower[m];
      const double tr = w.i * b.i - w.q * b.q;
      const double ti = w.i * b.q + w.q * b.i;
      upper[m] = {a.i + tr, a.q + ti};
      lower[m] = {a.i - tr, a.q - ti};
    }
  }
}

// In-place radix-2 stages from half-size 2 on, after the first. The twiddles of stage h come
// from the rotation recurrence (two sines per stage) and are laid out once at
// [h, 2h). Stages that only mix within a cache-sized block run block by block,
// so a large transform does not stream the whole array once per stage.
void fftStages(CWidgetBase::IQData* data, unsigned n, bool inverse)
{
  if (n < 4)
    return;
  std::vector<CWidgetBase::IQData> twiddles(n);
  for (unsigned h = 2; h < n; h <<= 1) {
    const double theta = (inverse ? M_PI : -M_PI) / h;
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s;
    const double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    for (unsigned m = 0; m < h; ++m) {
      twiddles[h + m] = {wr, wi};
      const double t = wr;
      wr += wr * wpr - wi * wpi;
      wi += wi * wpr + t * wpi;
    }
  }
  const unsigned block = std::min(n, 1u << 13);
  for (unsigned start = 0; start < n; start += block)
    for (unsigned h = 2; h < block; h <<= 1)
      butterflies(data + start, block, h, twiddles.data() + h);
  for (unsigned h = std::max(block, 2u); h < n; h <<= 1)
    butterflies(data, n, h, twiddles.data() + h);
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
  if (n == 1) {
    out[0] = in[0];
    return true;
  }
  bitReverseFirstStage(in, out, n);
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
  const QList<double> window = makeWindow(n, HannSquaredWindow);
  taps.resize(n);
  for (int k = 0; k < n; ++k) {
    const double x = (k * spacing - c) * 2.0 * M_PI * cutoff;
    taps[k] = (x == 0.0 ? 1.0 : std::sin(x) / x) * window[k];
  }
  return taps;
}

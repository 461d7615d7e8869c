#include "fftwindows.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// From this size on the data no longer fits the caches.
const unsigned LargeTransform = 1u << 16;

bool isPowerOfTwo(unsigned n)
{
  return n != 0 && (n & (n - 1)) == 0;
}

unsigned reverseBits(unsigned value, int bits)
{
  unsigned result = 0;
  for (int b = 0; b < bits; ++b, value >>= 1)
    result = (result << 1) | (value & 1);
  return result;
}

// The bit-reversed copy out[m] = in[r(m)] together with the first stage,
// whose twiddle is 1: out[m] and out[m + 1] (m even) come from in[r(m)] and
// in[r(m) + n/2]. Writing out in order and carrying r(m) as a reversed
// counter keeps the pass cheap. Needs n >= 2.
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

// The bit-reversed copy with the first two stages: out[m .. m + 3] (m a
// multiple of 4) come from in[r(m)], in[r(m) + n/2], in[r(m) + n/4] and
// in[r(m) + 3n/4]; the second stage's twiddles are 1 and -i. One complex
// value per SSE2 register. Needs n >= 4.
// reversed[j] is r(4j).
void bitReverseFirstTwoStages(const CWidgetBase::IQData* in, CWidgetBase::IQData* out,
                              unsigned n, const unsigned* reversed)
{
  const double* source = reinterpret_cast<const double*>(in);
  double* target = reinterpret_cast<double*>(out);
  const unsigned half = n;       // n/2 values, in doubles
  const unsigned quarter = n / 2; // n/4 values, in doubles
  // Swapping the halves and negating the second gives (a.q, -a.i) = -i a.
  const __m128d negateSecond = _mm_set_pd(-0.0, 0.0);
  for (unsigned m = 0; m < 2 * n; m += 8) {
    const double* x = source + 2 * reversed[m / 8];
    const __m128d x0 = _mm_loadu_pd(x);
    const __m128d x1 = _mm_loadu_pd(x + half);
    const __m128d x2 = _mm_loadu_pd(x + quarter);
    const __m128d x3 = _mm_loadu_pd(x + half + quarter);
    const __m128d a0 = _mm_add_pd(x0, x1);
    const __m128d a1 = _mm_sub_pd(x0, x1);
    const __m128d a2 = _mm_add_pd(x2, x3);
    const __m128d d3 = _mm_sub_pd(x2, x3);
    const __m128d a3 = _mm_xor_pd(_mm_shuffle_pd(d3, d3, 1), negateSecond);
    _mm_storeu_pd(target + m, _mm_add_pd(a0, a2));
    _mm_storeu_pd(target + m + 2, _mm_add_pd(a1, a3));
    _mm_storeu_pd(target + m + 4, _mm_sub_pd(a0, a2));
    _mm_storeu_pd(target + m + 6, _mm_sub_pd(a1, a3));
  }
}

// The same pass in tiles for transforms beyond the caches. With m split into
// (x, y, z), x and z of TileBits bits each, r(m) is (r(z), r(y), r(x)): for
// one y, the 2^TileBits rows of in and of out it touches are read and
// written whole while they are in the cache, instead of one value per line
// fetched from memory.
void bitReverseFirstStageTiled(const CWidgetBase::IQData* in, CWidgetBase::IQData* out,
                               unsigned n)
{
  static const int TileBits = 4;
  static const unsigned Tile = 1u << TileBits;
  int log = 0;
  while ((1u << log) < n)
    ++log;
  const int middleBits = log - 2 * TileBits;
  const int high = log - TileBits;
  const unsigned half = n / 2;
  unsigned reversedTile[Tile];
  for (unsigned t = 0; t < Tile; ++t)
    reversedTile[t] = reverseBits(t, TileBits);
  for (unsigned y = 0; y < (1u << middleBits); ++y) {
    const unsigned ry = reverseBits(y, middleBits) << TileBits;
    for (unsigned x = 0; x < Tile; ++x) {
      const CWidgetBase::IQData* column = in + ry + reversedTile[x];
      CWidgetBase::IQData* row = out + (x << high) + (y << TileBits);
      for (unsigned z = 0; z < Tile; z += 2) {
        // z + 1 reverses to r(z) + Tile / 2, which is in + n / 2.
        const CWidgetBase::IQData a = column[reversedTile[z] << high];
        const CWidgetBase::IQData b = column[(reversedTile[z] << high) + half];
        row[z] = {a.i + b.i, a.q + b.q};
        row[z + 1] = {a.i - b.i, a.q - b.q};
      }
    }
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

// Twiddles of every stage for one size, stage h at [h, 2h): `single` holds
// exp(-i pi m / h) and `triple` exp(-i 3 pi m / 2h) for m < h, the product
// of stage h's and stage 2h's twiddle, so two stages done at once need three
// multiplications instead of four. Each value is its own sine and cosine, so
// no rounding builds up along a stage. Built once per size and kept: the
// display transforms the same size over and over, from any thread.
struct Twiddles
{
  std::vector<CWidgetBase::IQData> single;
  std::vector<CWidgetBase::IQData> triple;
  // r(4j) for the first pass of the sizes below LargeTransform.
  std::vector<unsigned> reversedQuads;
};

const Twiddles& twiddlesFor(unsigned n)
{
  static const int MaxLog = 32;
  static std::once_flag built[MaxLog];
  static Twiddles tables[MaxLog];
  int log = 0;
  while ((1u << log) < n)
    ++log;
  std::call_once(built[log], [n, log] {
    Twiddles& table = tables[log];
    table.single.resize(n);
    table.triple.resize(n);
    for (unsigned h = 2; h < n; h <<= 1)
      for (unsigned m = 0; m < h; ++m) {
        const double phase = -M_PI * m / h;
        table.single[h + m] = {std::cos(phase), std::sin(phase)};
        table.triple[h + m] = {std::cos(1.5 * phase), std::sin(1.5 * phase)};
      }
    if (n < LargeTransform)
      for (unsigned j = 0; j < n / 4; ++j)
        table.reversedQuads.push_back(reverseBits(4 * j, log));
  });
  return tables[log];
}

#if defined(__x86_64__) && defined(__GNUC__)
#define FFT_HAS_AVX_PATH 1

// Two complex values per register: (b.i, b.q, b'.i, b'.q) times the twiddles.
__attribute__((target("avx2,fma"))) inline __m256d complexMultiply(__m256d b, __m256d w)
{
  const __m256d wr = _mm256_movedup_pd(w);
  const __m256d wi = _mm256_permute_pd(w, 0xF);
  const __m256d swapped = _mm256_permute_pd(b, 0x5);
  return _mm256_fmaddsub_pd(b, wr, _mm256_mul_pd(swapped, wi));
}

// One radix-2 stage as butterflies() does it, two butterflies per pass. h >= 2.
__attribute__((target("avx2,fma"))) void stageAvx(CWidgetBase::IQData* data, unsigned length,
                                                  unsigned h, const CWidgetBase::IQData* twiddles)
{
  const double* w = reinterpret_cast<const double*>(twiddles + h);
  for (unsigned start = 0; start < length; start += 2 * h) {
    double* upper = reinterpret_cast<double*>(data + start);
    double* lower = upper + 2 * h;
    for (unsigned m = 0; m < 2 * h; m += 4) {
      const __m256d a = _mm256_loadu_pd(upper + m);
      const __m256d t = complexMultiply(_mm256_loadu_pd(lower + m), _mm256_loadu_pd(w + m));
      _mm256_storeu_pd(upper + m, _mm256_add_pd(a, t));
      _mm256_storeu_pd(lower + m, _mm256_sub_pd(a, t));
    }
  }
}

// Stages h and 2h in one pass over the data, with half the memory traffic
// of two single stages. h >= 2.
__attribute__((target("avx2,fma"))) void stagePairAvx(CWidgetBase::IQData* data, unsigned length,
                                                      unsigned h, const Twiddles& twiddles)
{
  const double* w1 = reinterpret_cast<const double*>(twiddles.single.data() + h);
  const double* w2 = reinterpret_cast<const double*>(twiddles.single.data() + 2 * h);
  const double* w3 = reinterpret_cast<const double*>(twiddles.triple.data() + h);
  // Swapping within each value and negating its second half gives -i z.
  const __m256d negateSecond = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
  for (unsigned start = 0; start < length; start += 4 * h) {
    double* x0 = reinterpret_cast<double*>(data + start);
    double* x1 = x0 + 2 * h;
    double* x2 = x1 + 2 * h;
    double* x3 = x2 + 2 * h;
    for (unsigned m = 0; m < 2 * h; m += 4) {
      const __m256d v0 = _mm256_loadu_pd(x0 + m);
      const __m256d t1 = complexMultiply(_mm256_loadu_pd(x1 + m), _mm256_loadu_pd(w1 + m));
      const __m256d p2 = complexMultiply(_mm256_loadu_pd(x2 + m), _mm256_loadu_pd(w2 + m));
      const __m256d p3 = complexMultiply(_mm256_loadu_pd(x3 + m), _mm256_loadu_pd(w3 + m));
      const __m256d y0 = _mm256_add_pd(v0, t1);
      const __m256d y1 = _mm256_sub_pd(v0, t1);
      const __m256d u2 = _mm256_add_pd(p2, p3);
      const __m256d d3 = _mm256_sub_pd(p2, p3);
      const __m256d u3 = _mm256_xor_pd(_mm256_permute_pd(d3, 0x5), negateSecond);
      _mm256_storeu_pd(x0 + m, _mm256_add_pd(y0, u2));
      _mm256_storeu_pd(x2 + m, _mm256_sub_pd(y0, u2));
      _mm256_storeu_pd(x1 + m, _mm256_add_pd(y1, u3));
      _mm256_storeu_pd(x3 + m, _mm256_sub_pd(y1, u3));
    }
  }
}

// The stages from half-size `from` below `to`, two at a time where two remain.
void stagesAvx(CWidgetBase::IQData* data, unsigned length, unsigned from, unsigned to,
               const Twiddles& twiddles)
{
  unsigned h = from;
  for (; 2 * h < to; h <<= 2)
    stagePairAvx(data, length, h, twiddles);
  if (h < to)
    stageAvx(data, length, h, twiddles.single.data());
}

bool haveAvx2()
{
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
}
#endif

// In-place radix-2 stages from half-size `from` on. Stages that only mix
// within a cache-sized block run block by block, so a large transform does
// not stream the whole array once per stage.
void fftStages(CWidgetBase::IQData* data, unsigned n, unsigned from)
{
  if (n <= from)
    return;
  const Twiddles& twiddles = twiddlesFor(n);
  const unsigned block = std::min(n, 1u << 13);
#ifdef FFT_HAS_AVX_PATH
  if (haveAvx2()) {
    for (unsigned start = 0; start < n; start += block)
      stagesAvx(data + start, block, from, block, twiddles);
    stagesAvx(data, n, std::max(block, from), n, twiddles);
    return;
  }
#endif
  for (unsigned start = 0; start < n; start += block)
    for (unsigned h = from; h < block; h <<= 1)
      butterflies(data + start, block, h, twiddles.single.data() + h);
  for (unsigned h = std::max(block, from); h < n; h <<= 1)
    butterflies(data, n, h, twiddles.single.data() + h);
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

bool applyWindow(CWidgetBase::IQData* data, int n, int type)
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

bool fft(const CWidgetBase::IQData* in, CWidgetBase::IQData* out, unsigned n)
{
  if (!in || !out || !isPowerOfTwo(n))
    return false;
  if (n == 1) {
    out[0] = in[0];
    return true;
  }
  if (n >= LargeTransform) {
    bitReverseFirstStageTiled(in, out, n);
    fftStages(out, n, 2);
  } else if (n >= 4) {
    bitReverseFirstTwoStages(in, out, n, twiddlesFor(n).reversedQuads.data());
    fftStages(out, n, 4);
  } else {
    bitReverseFirstStage(in, out, n);
  }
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

#include "core/resamplekernels.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace ResampleKernels {

namespace {

// An (I, Q) pair in one register, so that one multiply-add serves both.
typedef double Pair __attribute__((vector_size(16)));

// The kernel at table position p by linear interpolation; the table ends with
// a zero entry that stands for every position outside it.
inline double tableWeight(const double* table, double p)
{
  const int u = int(p);
  const unsigned entry = std::min(unsigned(u), unsigned(KernelSettings::TablePoints));
  return table[2 * entry] + table[2 * entry + 1] * (p - u);
}

// out[o] = sum over t of w[2t] * seq[o + t] for o < count, as (I, Q) pairs,
// each sum in tap order: the outputs of a same-rate run share their taps, and
// their samples follow each other. The samples come already widened, so the
// inner loop only multiplies and adds. Several outputs at a time keep enough
// independent sums in flight to hide the adds' latency: sixteen, two to an
// AVX register, or eight, one to an SSE2 register; both add the same products
// in the same order.
const int SameRateGroupSse2 = 8;
const int SameRateGroupAvx = 16;

void convolveOne(const double* w, int taps, const double* seq, double* out)
{
  __m128d sum = _mm_setzero_pd();
  for (int t = 0; t < taps; ++t)
    sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(w[2 * t]), _mm_loadu_pd(seq + 2 * t)));
  _mm_storeu_pd(out, sum);
}

void convolveSse2(const double* w, int taps, const double* seq, int count, double* out)
{
  int o = 0;
  for (; o + SameRateGroupSse2 <= count; o += SameRateGroupSse2) {
    __m128d a[SameRateGroupSse2];
    for (int k = 0; k < SameRateGroupSse2; ++k)
      a[k] = _mm_setzero_pd();
    const double* x = seq + 2 * o;
    for (int t = 0; t < taps; ++t, x += 2) {
      const __m128d weight = _mm_set1_pd(w[2 * t]);
      for (int k = 0; k < SameRateGroupSse2; ++k)
        a[k] = _mm_add_pd(a[k], _mm_mul_pd(weight, _mm_loadu_pd(x + 2 * k)));
    }
    for (int k = 0; k < SameRateGroupSse2; ++k)
      _mm_storeu_pd(out + 2 * (o + k), a[k]);
  }
  for (; o < count; ++o)
    convolveOne(w, taps, seq + 2 * o, out + 2 * o);
}

__attribute__((target("avx2"))) void convolveAvx(const double* w, int taps, const double* seq,
                                                 int count, double* out)
{
  int o = 0;
  for (; o + SameRateGroupAvx <= count; o += SameRateGroupAvx) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    const double* x = seq + 2 * o;
    for (int t = 0; t < taps; ++t, x += 2) {
      const __m256d weight = _mm256_broadcast_sd(w + 2 * t);
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(weight, _mm256_loadu_pd(x)));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 4)));
      a2 = _mm256_add_pd(a2, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 8)));
      a3 = _mm256_add_pd(a3, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 12)));
      a4 = _mm256_add_pd(a4, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 16)));
      a5 = _mm256_add_pd(a5, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 20)));
      a6 = _mm256_add_pd(a6, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 24)));
      a7 = _mm256_add_pd(a7, _mm256_mul_pd(weight, _mm256_loadu_pd(x + 28)));
    }
    double* y = out + 2 * o;
    _mm256_storeu_pd(y, a0);
    _mm256_storeu_pd(y + 4, a1);
    _mm256_storeu_pd(y + 8, a2);
    _mm256_storeu_pd(y + 12, a3);
    _mm256_storeu_pd(y + 16, a4);
    _mm256_storeu_pd(y + 20, a5);
    _mm256_storeu_pd(y + 24, a6);
    _mm256_storeu_pd(y + 28, a7);
  }
  for (; o < count; ++o)
    convolveOne(w, taps, seq + 2 * o, out + 2 * o);
}

typedef void (*Convolve)(const double*, int, const double*, int, double*);

Convolve convolveBlock()
{
  static const Convolve chosen = __builtin_cpu_supports("avx2") ? convolveAvx : convolveSse2;
  return chosen;
}

// Rounds one output's sums to floats; its power comes from the unrounded sums.
inline void finishOutput(Pair sum, float* out, Levels& levels)
{
  const double p = sum[0] * sum[0] + sum[1] * sum[1];
  levels.peak = std::max(levels.peak, p);
  levels.power += p;
  out[0] = float(sum[0]);
  out[1] = float(sum[1]);
}

// Four outputs with taps and samples of their own; the first `count` of
// them are kept. Each sums its even and its odd taps apart, in tap order, and
// adds the two at the end: one AVX register holds two taps of an output, two
// SSE2 registers hold them on processors without AVX. Both add the same
// products in the same order (and neither fuses a multiply with an add), so
// the output does not depend on the processor.
void weighGroupSse2(const double* const* w, const float* const* x, int taps, int count, float* out,
                    Levels& levels)
{
  __m128d even[GroupOutputs], odd[GroupOutputs];
  for (int k = 0; k < GroupOutputs; ++k)
    even[k] = odd[k] = _mm_setzero_pd();
  for (int t = 0; t < taps; t += 2) {
    for (int k = 0; k < GroupOutputs; ++k) {
      const __m128 f = _mm_loadu_ps(x[k] + 2 * t);
      even[k] = _mm_add_pd(even[k], _mm_mul_pd(_mm_loadu_pd(w[k] + 2 * t), _mm_cvtps_pd(f)));
      odd[k] = _mm_add_pd(
          odd[k], _mm_mul_pd(_mm_loadu_pd(w[k] + 2 * t + 2), _mm_cvtps_pd(_mm_movehl_ps(f, f))));
    }
  }
  for (int k = 0; k < count; ++k)
    finishOutput(Pair(_mm_add_pd(even[k], odd[k])), out + 2 * k, levels);
}

__attribute__((target("avx2"))) void weighGroupAvx(const double* const* w, const float* const* x,
                                                   int taps, int count, float* out, Levels& levels)
{
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  const double* w0 = w[0];
  const double* w1 = w[1];
  const double* w2 = w[2];
  const double* w3 = w[3];
  const float* x0 = x[0];
  const float* x1 = x[1];
  const float* x2 = x[2];
  const float* x3 = x[3];
  for (int t = 0; t < 2 * taps; t += 4) {
    a0 = _mm256_add_pd(
        a0, _mm256_mul_pd(_mm256_loadu_pd(w0 + t), _mm256_cvtps_pd(_mm_loadu_ps(x0 + t))));
    a1 = _mm256_add_pd(
        a1, _mm256_mul_pd(_mm256_loadu_pd(w1 + t), _mm256_cvtps_pd(_mm_loadu_ps(x1 + t))));
    a2 = _mm256_add_pd(
        a2, _mm256_mul_pd(_mm256_loadu_pd(w2 + t), _mm256_cvtps_pd(_mm_loadu_ps(x2 + t))));
    a3 = _mm256_add_pd(
        a3, _mm256_mul_pd(_mm256_loadu_pd(w3 + t), _mm256_cvtps_pd(_mm_loadu_ps(x3 + t))));
  }
  const __m256d a[GroupOutputs] = {a0, a1, a2, a3};
  for (int k = 0; k < count; ++k) {
    const __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(a[k]), _mm256_extractf128_pd(a[k], 1));
    finishOutput(Pair(sum), out + 2 * k, levels);
  }
}

// Eight outputs as two groups of four: the same sums, with twice the
// independent additions in flight, which is what bounds a group of four.
__attribute__((target("avx2"))) void weighEightAvx(const double* const* w, const float* const* x,
                                                   int taps, int count, float* out, Levels& levels)
{
  // Named accumulators stay in registers; an array of them did not.
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
  for (int t = 0; t < 2 * taps; t += 4) {
    a0 = _mm256_add_pd(
        a0, _mm256_mul_pd(_mm256_loadu_pd(w[0] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[0] + t))));
    a1 = _mm256_add_pd(
        a1, _mm256_mul_pd(_mm256_loadu_pd(w[1] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[1] + t))));
    a2 = _mm256_add_pd(
        a2, _mm256_mul_pd(_mm256_loadu_pd(w[2] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[2] + t))));
    a3 = _mm256_add_pd(
        a3, _mm256_mul_pd(_mm256_loadu_pd(w[3] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[3] + t))));
    a4 = _mm256_add_pd(
        a4, _mm256_mul_pd(_mm256_loadu_pd(w[4] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[4] + t))));
    a5 = _mm256_add_pd(
        a5, _mm256_mul_pd(_mm256_loadu_pd(w[5] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[5] + t))));
    a6 = _mm256_add_pd(
        a6, _mm256_mul_pd(_mm256_loadu_pd(w[6] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[6] + t))));
    a7 = _mm256_add_pd(
        a7, _mm256_mul_pd(_mm256_loadu_pd(w[7] + t), _mm256_cvtps_pd(_mm_loadu_ps(x[7] + t))));
  }
  const __m256d a[WideOutputs] = {a0, a1, a2, a3, a4, a5, a6, a7};
  for (int k = 0; k < count; ++k) {
    const __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(a[k]), _mm256_extractf128_pd(a[k], 1));
    finishOutput(Pair(sum), out + 2 * k, levels);
  }
}

void weighEightSse2(const double* const* w, const float* const* x, int taps, int count, float* out,
                    Levels& levels)
{
  weighGroupSse2(w, x, taps, std::min(count, GroupOutputs), out, levels);
  if (count > GroupOutputs)
    weighGroupSse2(w + GroupOutputs, x + GroupOutputs, taps, count - GroupOutputs,
                   out + 2 * GroupOutputs, levels);
}

typedef void (*WeighGroup)(const double* const*, const float* const*, int, int, float*, Levels&);

WeighGroup weighGroup()
{
  static const WeighGroup chosen = __builtin_cpu_supports("avx2") ? weighGroupAvx : weighGroupSse2;
  return chosen;
}

WeighGroup weighEight()
{
  static const WeighGroup chosen = __builtin_cpu_supports("avx2") ? weighEightAvx : weighEightSse2;
  return chosen;
}

// Where the taps of `n` outputs from (q, phase) on begin in the chunk's
// samples (the first is source sample lowest), and their weights
// in the table of phases (null without one); q and phase move on to the
// output after, or stay on the last one (a short last group repeats it).
void placeOutputs(const Geometry& g, const std::vector<double>& phaseTable, const float* samples,
                  qint64 lowest, int n, bool more, qint64& q, qint64& phase, const float** x,
                  const double** w, qint64* rem)
{
  const qint64 wholeStep = g.sources / g.targets;
  const qint64 phaseStep = g.sources % g.targets / g.unit;
  for (int k = 0; k < n; ++k) {
    x[k] = samples + 2 * (q - lowest);
    rem[k] = phase * g.unit;
    w[k] = phaseTable.empty() ? nullptr : phaseTable.data() + phase * 2 * g.taps;
    if (k + 1 < n || more) {
      q += wholeStep;
      phase += phaseStep;
      if (phase >= g.phases) {
        phase -= g.phases;
        ++q;
      }
    }
  }
}

} // namespace

void phaseWeights(const Geometry& g, const qint64* rem, double* w)
{
  if (g.taps == 0)
    return;
  const int stride = 2 * g.taps;
  double p[GroupOutputs];
  for (int k = 0; k < GroupOutputs; ++k) {
    double* wk = w + k * stride;
    if (rem[k] == 0) {
      p[k] = g.span * g.step;
      wk[0] = wk[1] = tableWeight(g.table, p[k]);
      p[k] -= g.step;
    } else {
      wk[0] = wk[1] = 0.0;
      p[k] = (double(rem[k]) / double(g.targets) - 1.0 + g.span) * g.step;
    }
  }
  double p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
  double* w0 = w;
  double* w1 = w + stride;
  double* w2 = w + 2 * stride;
  double* w3 = w + 3 * stride;
  for (int t = 2; t < stride; t += 2) {
    w0[t] = w0[t + 1] = tableWeight(g.table, p0);
    w1[t] = w1[t + 1] = tableWeight(g.table, p1);
    w2[t] = w2[t + 1] = tableWeight(g.table, p2);
    w3[t] = w3[t + 1] = tableWeight(g.table, p3);
    p0 -= g.step;
    p1 -= g.step;
    p2 -= g.step;
    p3 -= g.step;
  }
}

void pickMarkers(const Geometry& g, Chunk& b)
{
  const qint64 wholeStep = g.sources / g.targets;
  const qint64 phaseStep = g.sources % g.targets / g.unit;
  qint64 at = b.first * g.sources / g.targets;
  qint64 ph = b.first * g.sources % g.targets / g.unit;
  char* marker = b.markers;
  for (int o = 0; o < b.count; ++o) {
    marker[o] = b.sourceMarkers[size_t(at - b.firstMarker)];
    at += wholeStep;
    ph += phaseStep;
    if (ph >= g.phases) {
      ph -= g.phases;
      ++at;
    }
  }
}

Levels sumChunk(const Geometry& g, const std::vector<double>& phaseTable, Chunk& b)
{
  const int count = b.count;
  // The first output's position, then the steps from one output to the next.
  const qint64 j = b.first;
  qint64 q = j * g.sources / g.targets;
  qint64 phase = j * g.sources % g.targets / g.unit;
  Levels levels;
  float* out = b.out;
  if (b.markers)
    pickMarkers(g, b);
  // Each output's first tap is on source sample q - M.
  const float* samples = b.samples.data();
  const qint64 lowest = b.lowest + g.halfSpan;
  if (g.sources == g.targets) {
    const Convolve convolve = convolveBlock();
    const int run = 256;
    double sums[2 * run];
    // Each run's samples widened once, not once per tap.
    double wide[2 * (run + MaxTaps)];
    for (int o = 0; o < count; o += run) {
      const int n = std::min(run, count - o);
      if (g.taps > 0) {
        const float* x = samples + 2 * (q - lowest + o);
        std::copy(x, x + 2 * (n + g.taps - 1), wide);
      }
      convolve(phaseTable.data(), g.taps, wide, n, sums);
      for (int k = 0; k < n; ++k) {
        Pair sum;
        memcpy(&sum, sums + 2 * k, sizeof sum);
        finishOutput(sum, out + 2 * (o + k), levels);
      }
    }
  } else {
    // With a table of phases eight outputs are weighed at once; with taps
    // of their own, four, as their weights are made.
    const int group = phaseTable.empty() ? GroupOutputs : WideOutputs;
    const WeighGroup weigh = phaseTable.empty() ? weighGroup() : weighEight();
    double own[GroupOutputs * 2 * MaxTaps];
    for (int o = 0; o < count; o += group) {
      const double* w[WideOutputs];
      const float* x[WideOutputs];
      qint64 rem[WideOutputs];
      // A short last group repeats its last output.
      const int n = std::min(group, count - o);
      placeOutputs(g, phaseTable, samples, lowest, n, o + n < count, q, phase, x, w, rem);
      for (int k = n; k < group; ++k) {
        x[k] = x[n - 1];
        w[k] = w[n - 1];
        rem[k] = rem[n - 1];
      }
      if (phaseTable.empty()) {
        phaseWeights(g, rem, own);
        for (int k = 0; k < GroupOutputs; ++k)
          w[k] = own + k * 2 * g.taps;
      }
      weigh(w, x, g.taps, n, out + 2 * o, levels);
    }
  }
  return levels;
}

} // namespace ResampleKernels

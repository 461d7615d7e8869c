#include "resample.h"

#include "bufferedio.h"
#include "progressloop.h"
#include "tracer.h"
#include "workerteam.h"

#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <numeric>
#include <vector>

namespace {

// The resampler's kernels take the first seven windows.
const int MaxWindow = FlatTopWindow;
const int LastPoint = Resample::TableSize - 1;
// The kernels are built with these short constants; results depend on them.
const double TwoPiShort = 6.2831853;
const double PiShort = 3.14159265;
const double Pi = 3.141592653589793;
const double TwoPi = 6.283185307179586;

// Samples moved per stream call: large enough that the call is noise, small
// enough to stay in the first-level cache.
const int BlockSamples = 8192;
// Samples of the waveform's head and tail kept for the cyclic taps.
const int EdgeSamples = 201;

double windowValue(const QList<double>& coefficients, int n, int points)
{
  double w = 0.0;
  for (int k = 0; k < coefficients.size(); ++k)
    w += coefficients[k] * std::cos(2.0 * k * PiShort * n / points);
  return w;
}

double kernelValue(int type, double x, double t, double alpha, double fc)
{
  switch (type) {
  case Resample::SincFilter:
    return std::sin(x) / x;
  case Resample::RootCosineFilter: {
    // Without roll-off the root cosine is a brick wall scaled by sqrt(2 fc);
    // the general formula would divide 0 by 0.
    if (alpha == 0.0)
      return std::sqrt(2.0 * fc) * std::sin(x) / x;
    const double q = 4.0 * alpha * x / PiShort;
    return (4.0 * alpha / (PiShort * std::sqrt(1.0 / (2.0 * fc))))
           * (std::cos((1.0 + alpha) * x) + std::sin((1.0 - alpha) * x) / q) / (1.0 - q * q);
  }
  case Resample::RaisedCosineFilter: {
    const double r = alpha * x / PiShort;
    return std::sin(x) / x * std::cos(alpha * x / 2.0) / (1.0 - r * r);
  }
  default: { // Resample::GaussianFilter
    const double ln2 = std::log(2.0);
    return alpha * alpha * std::sqrt(TwoPiShort) / std::sqrt(ln2)
           * std::exp(-2.0 * t * t * alpha * alpha * PiShort * PiShort / ln2);
  }
  }
}

bool spreadUserTaps(const QList<double>& coefficients, int length, const Resample::UserTaps* taps,
                    double* kernelI, double* kernelQ)
{
  std::fill(kernelI, kernelI + Resample::TableSize, 0.0);
  std::fill(kernelQ, kernelQ + Resample::TableSize, 0.0);
  if (!taps || !taps->i || !taps->q || taps->count < 1 || taps->oversampling < 1
      || length < taps->count)
    return false;
  const double s = double(Resample::TableSize) / length / taps->oversampling;
  const int points = int(taps->count * s);
  const int start = int((length - taps->count) * s / 2.0);
  if (start < 0 || start + points > Resample::TableSize)
    return false;
  Resample::interpolateQuadratic(taps->i, s, taps->count, kernelI + start, 1.0, points);
  Resample::interpolateQuadratic(taps->q, s, taps->count, kernelQ + start, 1.0, points);
  for (int j = 0; j < points; ++j) {
    const double w = windowValue(coefficients, j, points);
    kernelI[start + j] *= w;
    kernelQ[start + j] *= w;
  }
  return true;
}

void fillSlopes(const double* table, double* slope)
{
  for (int i = 0; i < LastPoint; ++i)
    slope[i] = table[i + 1] - table[i];
  slope[LastPoint] = slope[LastPoint - 1];
}

// The paced progress of every loop here, with the resampler's abort message.
ProgressLoop progressOf(Resample* owner, const bool& abort)
{
  return ProgressLoop(abort, [owner](int percent) { emit owner->ProgressUpdate(percent); },
                      "*** Action aborted by user.");
}

bool readSamples(BufferedIO* stream, int first, int count, float* pairs)
{
  if (stream->readBytes(count * 8, reinterpret_cast<char*>(pairs)))
    return true;
  trace(TraceError, QString("*** Reading failed for sample %1.").arg(first));
  return false;
}

bool writeSamples(BufferedIO* stream, int first, int count, const float* pairs,
                  const char* message)
{
  if (stream->writeBytes(count * 8, reinterpret_cast<const char*>(pairs)))
    return true;
  trace(TraceError, QString(message).arg(first));
  return false;
}

// The checks every stream operation starts with; leaves the reader on the
// first sample.
bool checkStream(int count, bool argumentsValid, const char* invalidMessage, BufferedIO* stream)
{
  if (count < 1) {
    trace(TraceError, "*** Invalid input data length.");
    return false;
  }
  if (!argumentsValid) {
    trace(TraceError, invalidMessage);
    return false;
  }
  if (!stream->checkTag("IQF")) {
    trace(TraceError, "*** Cannot validate data stream header.");
    return false;
  }
  return true;
}

// Hands every sample of a checked stream to visit(first, n, pairs) block by
// block, with progress and cancel; visit returns false after logging.
template <typename Visit>
bool forEachBlock(Resample* owner, const bool& abort, int count, BufferedIO* stream, Visit visit)
{
  std::vector<float> pairs(2 * BlockSamples);
  ProgressLoop progress = progressOf(owner, abort);
  for (int first = 0; first < count; first += BlockSamples) {
    if (!progress.poll(first, count))
      return false;
    const int n = std::min(BlockSamples, count - first);
    if (!readSamples(stream, first, n, pairs.data()) || !visit(first, n, pairs.data()))
      return false;
  }
  return true;
}

// Rewrites every sample of an I/Q stream in place, block by block.
template <typename Transform>
bool transformInPlace(Resample* owner, const bool& abort, int count, BufferedIO* stream,
                      Transform transform)
{
  if (!checkStream(count, stream != nullptr, "*** Invalid data buffer.", stream))
    return false;
  if (!stream->writeBytes(3, "IQF")) {
    trace(TraceError, "*** Cannot write to data buffer.");
    return false;
  }
  return forEachBlock(owner, abort, count, stream, [&](int first, int n, float* pairs) {
    transform(n, pairs);
    return writeSamples(stream, first, n, pairs, "*** Writing failed for sample %1.");
  });
}

// An (I, Q) pair in one register, so that one multiply-add serves both.
typedef double Pair __attribute__((vector_size(16)));

// Outputs one task sums. Their power is summed per chunk and the chunks' sums
// are added in order, so neither the samples nor the levels depend on how
// many threads share the work.
const int ChunkOutputs = 4096;
const int ChunksPerBlock = 256;
// Source samples one block may span when it downsamples.
const qint64 BlockInputs = qint64(ChunkOutputs) * ChunksPerBlock;
// The largest table of per-phase taps kept; with more phases every output
// weighs its own taps.
const qint64 MaxPhaseWeights = qint64(1) << 21;
// Groups of four phases one task of the table's build weighs.
const int GroupsPerTask = 128;
// Outputs with taps of their own summed side by side.
const int GroupOutputs = 4;
const int MaxTaps = 2 * ((Resample::MaxFilterLength - 1) / 2);

// The kernel at table position p by linear interpolation; the table ends with
// a zero entry that stands for every position outside it.
inline double tableWeight(const double* table, double p)
{
  const int u = int(p);
  const unsigned entry = std::min(unsigned(u), unsigned(Resample::TableSize));
  return table[2 * entry] + table[2 * entry + 1] * (p - u);
}

// What the taps of every output depend on. Output j sits at the source
// position j N / K = q + rem / K, kept exact in integers; outputs with the
// same remainder (a multiple of gcd(N, K)) share their taps.
struct Geometry
{
  qint64 sources;
  qint64 targets;
  int halfSpan;
  int taps;        // 2M per output, the first on source sample q - M
  double span;     // 2M, where the table is read from
  double step;     // table points per source sample
  const double* table;
  qint64 unit;     // gcd(N, K): the step of the remainders
  qint64 phases;   // K / unit
};

// The taps of four outputs at the remainders rem[k] into w + 2 k taps, each
// tap twice (for I and for Q). Between source samples an output's first tap
// lies beyond the kernel and weighs nothing; the others read the table from
// p down in steps of s. The four run side by side: each tap's position hangs
// on the one before.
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

// A block of outputs with what their sums need: the source samples
// [lowest, end) of the cyclic waveform and the source markers
// [firstMarker, ...), with room for the results.
struct Block
{
  qint64 first = 0;
  int count = 0;
  qint64 lowest = 0;
  qint64 end = 0;
  bool missed = false; // the output after the block skips source samples
  std::vector<float> samples;
  qint64 firstMarker = 0;
  std::vector<char> sourceMarkers;
  std::vector<float> out;
  std::vector<char> markers;
  std::vector<double> chunkPeak;
  std::vector<double> chunkPower;

  int chunks() const { return (count + ChunkOutputs - 1) / ChunkOutputs; }
};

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

__attribute__((target("avx2")))
void convolveAvx(const double* w, int taps, const double* seq, int count, double* out)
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

// The levels of a run of outputs: the largest power and the power sum,
// added output by output.
struct Levels
{
  double peak = 0.0;
  double power = 0.0;
};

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
      odd[k] = _mm_add_pd(odd[k], _mm_mul_pd(_mm_loadu_pd(w[k] + 2 * t + 2), _mm_cvtps_pd(_mm_movehl_ps(f, f))));
    }
  }
  for (int k = 0; k < count; ++k)
    finishOutput(Pair(_mm_add_pd(even[k], odd[k])), out + 2 * k, levels);
}

__attribute__((target("avx2")))
void weighGroupAvx(const double* const* w, const float* const* x, int taps, int count, float* out,
                   Levels& levels)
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
    a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(w0 + t), _mm256_cvtps_pd(_mm_loadu_ps(x0 + t))));
    a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(w1 + t), _mm256_cvtps_pd(_mm_loadu_ps(x1 + t))));
    a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_loadu_pd(w2 + t), _mm256_cvtps_pd(_mm_loadu_ps(x2 + t))));
    a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_loadu_pd(w3 + t), _mm256_cvtps_pd(_mm_loadu_ps(x3 + t))));
  }
  const __m256d a[GroupOutputs] = {a0, a1, a2, a3};
  for (int k = 0; k < count; ++k) {
    const __m128d sum = _mm_add_pd(_mm256_castpd256_pd128(a[k]), _mm256_extractf128_pd(a[k], 1));
    finishOutput(Pair(sum), out + 2 * k, levels);
  }
}

typedef void (*WeighGroup)(const double* const*, const float* const*, int, int, float*, Levels&);

WeighGroup weighGroup()
{
  static const WeighGroup chosen = __builtin_cpu_supports("avx2") ? weighGroupAvx : weighGroupSse2;
  return chosen;
}

// The outputs of one chunk of a block, with the chunk's peak and power.
void sumChunk(const Geometry& g, const std::vector<double>& phaseTable, Block& b, int chunk)
{
  const int first = chunk * ChunkOutputs;
  const int count = std::min(ChunkOutputs, b.count - first);
  // The first output's position, then the steps from one output to the next.
  const qint64 j = b.first + first;
  qint64 q = j * g.sources / g.targets;
  qint64 phase = j * g.sources % g.targets / g.unit;
  const qint64 wholeStep = g.sources / g.targets;
  const qint64 phaseStep = g.sources % g.targets / g.unit;
  Levels levels;
  float* out = b.out.data() + 2 * first;
  if (!b.markers.empty()) {
    char* marker = b.markers.data() + first;
    qint64 at = q;
    qint64 ph = phase;
    for (int o = 0; o < count; ++o) {
      marker[o] = b.sourceMarkers[size_t(at - b.firstMarker)];
      at += wholeStep;
      ph += phaseStep;
      if (ph >= g.phases) {
        ph -= g.phases;
        ++at;
      }
    }
  }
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
    const WeighGroup weigh = weighGroup();
    double own[GroupOutputs * 2 * MaxTaps];
    for (int o = 0; o < count; o += GroupOutputs) {
      const double* w[GroupOutputs];
      const float* x[GroupOutputs];
      qint64 rem[GroupOutputs];
      for (int k = 0; k < GroupOutputs; ++k) {
        x[k] = samples + 2 * (q - lowest);
        rem[k] = phase * g.unit;
        w[k] = phaseTable.empty() ? own + k * 2 * g.taps : phaseTable.data() + phase * 2 * g.taps;
        // A short last group repeats its last output.
        if (o + k + 1 < count) {
          q += wholeStep;
          phase += phaseStep;
          if (phase >= g.phases) {
            phase -= g.phases;
            ++q;
          }
        }
      }
      if (phaseTable.empty())
        phaseWeights(g, rem, own);
      weigh(w, x, g.taps, std::min(GroupOutputs, count - o), out + 2 * o, levels);
    }
  }
  b.chunkPeak[chunk] = levels.peak;
  b.chunkPower[chunk] = levels.power;
}

// The caller's side of a run: it finds each block's outputs, reads the source
// samples and markers they need and writes the results, while the team sums
// the block before.
struct Feed
{
  const Geometry& g;
  BufferedIO* source;
  BufferedIO* target;
  BufferedIO* markerIn; // null without markers
  BufferedIO* markerOut;
  const float* head;
  const float* tail;
  int blockOutputs;
  qint64 next = 0;       // the next output
  qint64 read = 0;       // source samples read from the stream
  qint64 markerRead = 0; // source markers read from their stream

  bool done() const { return next == g.targets; }

  qint64 whole(qint64 j) const { return j * g.sources / g.targets; }

  // Whether output j's taps begin after the last source sample that output
  // j - 1 asked for.
  bool skips(qint64 j) const
  {
    const qint64 start = whole(j) + (j * g.sources % g.targets != 0 ? 1 : 0) - g.halfSpan;
    return std::max<qint64>(start, 0) > std::min<qint64>(whole(j - 1) + g.halfSpan, g.sources);
  }

  // The next outputs; a block ends before an output that skips samples.
  void plan(Block& b)
  {
    b.first = next;
    b.count = int(std::min<qint64>(blockOutputs, g.targets - next));
    b.missed = false;
    const int m = g.halfSpan;
    // Only steps of nearly 2M source samples can skip any.
    if (m > 0 && g.sources / g.targets + 2 > 2 * m) {
      for (int i = 0; i < b.count; ++i) {
        if (b.first + i > 0 && skips(b.first + i)) {
          b.count = i;
          b.missed = true;
          break;
        }
      }
    }
    if (b.out.size() < 2 * size_t(blockOutputs)) {
      b.out.resize(2 * size_t(blockOutputs));
      b.chunkPeak.resize(blockOutputs / ChunkOutputs + 1);
      b.chunkPower.resize(blockOutputs / ChunkOutputs + 1);
      if (markerIn)
        b.markers.resize(blockOutputs);
    }
    next += b.count;
    b.lowest = whole(b.first) - m;
    b.end = b.count > 0 ? whole(b.first + b.count - 1) + m : b.lowest;
  }

  // The block's samples: what the block before holds already, then the tail
  // before the first sample, the stream, and the head after the last.
  bool loadSamples(Block& b, const Block& before)
  {
    const size_t values = 2 * size_t(b.end - b.lowest);
    if (b.samples.size() < values)
      b.samples.resize(values);
    qint64 k = b.lowest;
    if (before.count > 0 && before.end > k) {
      const qint64 to = std::min(before.end, b.end);
      std::copy(before.samples.begin() + 2 * (k - before.lowest),
                before.samples.begin() + 2 * (to - before.lowest), b.samples.begin() + 2 * (k - b.lowest));
      k = to;
    }
    while (k < b.end) {
      float* dst = b.samples.data() + 2 * (k - b.lowest);
      if (k < 0) {
        const qint64 to = std::min<qint64>(b.end, 0);
        std::copy(tail + 2 * (EdgeSamples + k), tail + 2 * (EdgeSamples + to), dst);
        k = to;
      } else if (k < g.sources) {
        if (k != read) {
          trace(TraceError, "*** Missed input sample.");
          return false;
        }
        const int count = int(std::min(b.end, g.sources) - k);
        if (!source->readBytes(8 * count, reinterpret_cast<char*>(dst))) {
          trace(TraceError, QString::asprintf("*** Reading data failed for sample %ld (block %ld-%ld)",
                                              long(k), long(b.lowest), long(read)));
          return false;
        }
        read += count;
        k += count;
      } else {
        std::copy(head + 2 * (k - g.sources), head + 2 * (b.end - g.sources), dst);
        k = b.end;
      }
    }
    return true;
  }

  // The markers of the source samples the block's outputs sit at or after:
  // the one the block before ended on, then the stream's.
  bool loadMarkers(Block& b, const Block& before)
  {
    if (!markerIn || b.count == 0)
      return true;
    b.firstMarker = whole(b.first);
    const qint64 last = whole(b.first + b.count - 1);
    b.sourceMarkers.resize(size_t(last + 1 - b.firstMarker));
    qint64 k = b.firstMarker;
    if (k < markerRead) {
      b.sourceMarkers[0] = before.sourceMarkers[size_t(k - before.firstMarker)];
      ++k;
    }
    if (k <= last) {
      if (!markerIn->readBytes(int(last + 1 - k), b.sourceMarkers.data() + (k - b.firstMarker))) {
        trace(TraceError, "*** Cannot read marker data.");
        return false;
      }
      markerRead = last + 1;
    }
    return true;
  }

  bool prepare(Block& b, const Block& before)
  {
    plan(b);
    return loadSamples(b, before) && loadMarkers(b, before);
  }

  // Only the writer thread uses the target streams while the run lasts.
  bool write(const float* out, const char* markers, int count)
  {
    if (count == 0)
      return true;
    if (!target->writeBytes(8 * count, reinterpret_cast<const char*>(out))) {
      trace(TraceError, "*** Cannot write output data.");
      return false;
    }
    if (markerOut && !markerOut->writeBytes(count, markers)) {
      trace(TraceError, "*** Cannot write marker output.");
      return false;
    }
    return true;
  }
};

// Waits for the team's job on every way out, before the blocks it reads go.
struct Settle
{
  WorkerTeam& team;
  ~Settle() { team.finish(); }
};

// Every output of the run, block by block: while the team sums one block, the
// writer writes the one before and the caller reads the samples of the next,
// then polls progress and cancel.
bool interpolate(Feed& feed, WorkerTeam& team, WorkerTeam& writer, const std::vector<double>& phaseTable,
                 ProgressLoop& progress, double* peakPower, double* powerSum)
{
  const Geometry& g = feed.g;
  Block blocks[2];
  Block* current = &blocks[0];
  Block* coming = &blocks[1];
  bool written = true;
  Settle sums{team};
  Settle writes{writer};
  auto startSums = [&](Block* b) {
    team.start(b->chunks(), [&g, &phaseTable, b](int chunk) { sumChunk(g, phaseTable, *b, chunk); });
  };
  if (!feed.prepare(*current, *coming))
    return false;
  startSums(current);
  for (;;) {
    const bool more = !current->missed && !feed.done();
    // The writer may still be writing the results of the block before
    // `coming`, which the reading leaves alone.
    const bool prepared = !more || feed.prepare(*coming, *current);
    team.finish();
    for (int c = 0; c < current->chunks(); ++c) {
      *peakPower = std::max(*peakPower, current->chunkPeak[c]);
      *powerSum += current->chunkPower[c];
    }
    writer.finish();
    if (!written)
      return false;
    if (more && prepared)
      startSums(coming);
    writer.start(1, [&feed, &written, out = current->out.data(), markers = current->markers.data(),
                     count = current->count](int) { written = feed.write(out, markers, count); });
    if (!prepared)
      return false;
    if (current->missed || !more) {
      writer.finish();
      if (!written)
        return false;
    }
    if (current->missed) {
      trace(TraceError, "*** Missed input sample.");
      return false;
    }
    // A run long enough to poll shows its last figure too, and a Cancel
    // given meanwhile still ends it.
    if (!more)
      return current->first == 0 || progress.report(100);
    if (!progress.poll(current->first + current->count, g.targets))
      return false;
    std::swap(current, coming);
  }
}
} // namespace

Resample::Resample(QObject* parent) : QObject(parent)
{
  m_kernelI = new (std::nothrow) double[TableSize];
  m_kernelQ = new (std::nothrow) double[TableSize];
  m_slopeI = new (std::nothrow) double[TableSize];
  m_slopeQ = new (std::nothrow) double[TableSize];
  if (!m_kernelI || !m_kernelQ || !m_slopeI || !m_slopeQ) {
    delete[] m_kernelI;
    delete[] m_kernelQ;
    delete[] m_slopeI;
    delete[] m_slopeQ;
    m_kernelI = m_kernelQ = m_slopeI = m_slopeQ = nullptr;
  }
}

Resample::~Resample()
{
  delete[] m_kernelI;
  delete[] m_kernelQ;
  delete[] m_slopeI;
  delete[] m_slopeQ;
}

void Resample::cancel()
{
  m_abort = true;
}

void Resample::setCutoff(double reference, double cutoff)
{
  m_cutoffReference = reference;
  m_cutoff = cutoff;
}

void Resample::setFilterLength(int taps)
{
  m_filterLength = std::min(taps, MaxFilterLength);
}

bool Resample::setFilterType(int type, double param)
{
  if (unsigned(type) > unsigned(UserFilter))
    return false;
  m_filterType = type;
  m_alpha = param;
  return true;
}

bool Resample::setWindow(int window)
{
  if (unsigned(window) > unsigned(MaxWindow))
    return false;
  m_window = window;
  return true;
}

void Resample::setSource(BufferedIO* in, qint64 samples)
{
  m_source = in;
  m_sourceSamples = samples;
}

void Resample::setTarget(BufferedIO* out, qint64 samples)
{
  m_target = out;
  m_targetSamples = samples;
}

void Resample::setThreads(int count)
{
  m_threads = std::clamp(count, 1, MaxThreads);
}

int Resample::allCores()
{
  return WorkerTeam::allCores();
}

void Resample::setMarkerStreams(BufferedIO* in, BufferedIO* out)
{
  m_markerIn = in;
  m_markerOut = out;
}

QList<double> Resample::windowCoefficients(int window)
{
  QList<double> coefficients;
  if (unsigned(window) > unsigned(MaxWindow))
    return coefficients;
  for (double c : CosineWindowCoefficients[window])
    if (std::fabs(c) > 1e-12)
      coefficients << c;
  return coefficients;
}

bool Resample::createFilter(int window, int type, double alpha, int length, const UserTaps* taps,
                            double* kernelI, double* kernelQ, double* slopeI, double* slopeQ,
                            double cutoff, double reference)
{
  if (!kernelI || !kernelQ || !slopeI || !slopeQ)
    return false;
  const QList<double> coefficients = windowCoefficients(window);
  if (type == UserFilter) {
    if (!spreadUserTaps(coefficients, length, taps, kernelI, kernelQ))
      return false;
  } else if (unsigned(type) < unsigned(UserFilter)) {
    const int m = (length - 1) / 2;
    const double fc = cutoff / reference;
    for (int i = 0; i < TableSize; ++i) {
      const double t = i * (2.0 * m / LastPoint) - m;
      const double x = TwoPiShort * fc * t + 1e-12;
      const double h = kernelValue(type, x, t, alpha, fc) * windowValue(coefficients, i, LastPoint);
      kernelI[i] = h;
      kernelQ[i] = h;
    }
  } else {
    return false;
  }
  fillSlopes(kernelI, slopeI);
  fillSlopes(kernelQ, slopeQ);
  return true;
}

void Resample::interpolateQuadratic(const double* src, double ratio, int n, double* dst,
                                    double step, int count)
{
  for (int i = 0; i < count; ++i) {
    if (n < 1) {
      dst[i] = 0.0;
      continue;
    }
    const double x = i * step;
    const double position = x / ratio;
    // The index is unsigned: anything beyond the input holds the last value.
    if (!(position > -1.0 && position < 4294967296.0)) {
      dst[i] = src[n - 1];
      continue;
    }
    const uint32_t k = position > 0.0 ? uint32_t(position) : 0u;
    const double f = (x - k * ratio) / ratio;
    const double c = (f - 1.0) * f;
    if (k >= uint32_t(n - 1))
      dst[i] = src[n - 1];
    else if (n < 3) // two points: a straight line is all they define
      dst[i] = src[0] + f * (src[1] - src[0]);
    else if (k == 0)
      dst[i] = src[0] + f * (src[1] - src[0]) + (src[2] - 2.0 * src[1] + src[0]) * c * 0.5;
    else if (k == uint32_t(n - 2))
      dst[i] = src[k] + f * (src[k + 1] - src[k]) + (src[k + 1] - 2.0 * src[k] + src[k - 1]) * c * 0.5;
    else
      dst[i] = src[k] + f * (src[k + 1] - src[k])
               + (src[k + 2] - src[k + 1] - src[k] + src[k - 1]) * c * 0.25;
  }
}

void Resample::rectToPolar(const double* i, const double* q, int n, double* amplitude,
                           double* phase)
{
  for (int k = 0; k < n; ++k) {
    amplitude[k] = std::sqrt(i[k] * i[k] + q[k] * q[k]);
    if (i[k] == 0.0)
      phase[k] = q[k] > 0.0 ? Pi / 2.0 : -Pi / 2.0;
    else if (q[k] == 0.0)
      phase[k] = i[k] > 0.0 ? 0.0 : Pi;
    else
      phase[k] = std::atan2(q[k], i[k]);
  }
}

void Resample::polarToRect(const double* amplitude, const double* phase, int n, double* i,
                           double* q)
{
  for (int k = 0; k < n; ++k) {
    i[k] = amplitude[k] * std::cos(phase[k]);
    q[k] = amplitude[k] * std::sin(phase[k]);
  }
}

bool Resample::readHeadAndTail(int n, float* head, float* tail)
{
  trace(TraceInfo, "Buffering waveform head...");
  for (int k = 0; k < std::min(n, EdgeSamples); ++k)
    if (!readSamples(m_source, k, 1, head + 2 * k))
      return false;
  const int start = std::max(n - EdgeSamples, 0);
  trace(TraceInfo, "Buffering waveform tail...");
  if (!m_source->restartAtPosition(8 * qint64(start) + 3)) {
    trace(TraceError, "*** Cannot set read buffer position.");
    return false;
  }
  for (int k = start; k < n; ++k)
    if (!readSamples(m_source, k, 1, tail + 2 * (EdgeSamples - (n - k))))
      return false;
  return true;
}

bool Resample::resample()
{
  if (!m_kernelI)
    return false;
  m_abort = false;
  // The sums index samples with int: a larger count would wrap into a
  // wrong, plausible length.
  const bool fits = m_sourceSamples <= INT_MAX && m_targetSamples <= INT_MAX;
  const int n = fits ? int(m_sourceSamples) : 0;
  const int k = fits ? int(m_targetSamples) : 0;
  if (n < 1 || k < 1) {
    trace(TraceError, "*** Invalid input or output data length.");
    return false;
  }
  if (!m_source || !m_target) {
    trace(TraceError, "*** Invalid data buffer.");
    return false;
  }
  if (!createFilter(m_window, m_filterType, m_alpha, m_filterLength, nullptr, m_kernelI, m_kernelQ,
                    m_slopeI, m_slopeQ, m_cutoff, m_cutoffReference)) {
    trace(TraceError, "*** Cannot create filter function.");
    return false;
  }
  if (!m_source->checkTag("IQF")) {
    trace(TraceError, "*** Cannot reset read buffer.");
    return false;
  }
  std::vector<float> headRead(2 * EdgeSamples, 0.0f);
  std::vector<float> tailRead(2 * EdgeSamples, 0.0f);
  if (!readHeadAndTail(n, headRead.data(), tailRead.data()))
    return false;
  if (!m_source->checkTag("IQF")) {
    trace(TraceError, "*** Cannot validate data stream header.");
    return false;
  }
  const int m = (m_filterLength - 1) / 2;
  // The kernel spans 2M samples; reading it from 2M (not L - 1) keeps an
  // even length from shifting the output one sample against its markers.
  const double span = 2.0 * m;
  const double s = m > 0 ? LastPoint / span : 0.0;
  if (!m_target->writeString("IQF")) {
    trace(TraceError, "*** Cannot write header.");
    return false;
  }
  trace(TraceInfo, "Resampling...");

  // Kernel and slope side by side: one cache line serves both reads of a tap.
  // Only the I table is needed: every kernel a run can build is real.
  std::vector<double> table(2 * (TableSize + 1), 0.0);
  for (int i = 0; i < TableSize; ++i) {
    table[2 * i] = m_kernelI[i];
    table[2 * i + 1] = m_slopeI[i];
  }
  const qint64 unit = std::gcd(qint64(n), qint64(k));
  const Geometry g = {n, k, m, 2 * m, span, s, table.data(), unit, k / unit};
  // Blocks downsample as far as their source samples allow.
  const int chunksPerBlock = int(std::clamp<qint64>(BlockInputs / ChunkOutputs * k / n, 1, ChunksPerBlock));
  const int blockOutputs = chunksPerBlock * ChunkOutputs;
  // With helpers at work, one more writes the results while the caller
  // reads; it takes one of the threads, so the run uses no more than it was
  // given (a thread too many would leave a block waiting for the one
  // descheduled).
  const int threads = std::min(m_threads, (k + ChunkOutputs - 1) / ChunkOutputs);
  WorkerTeam team(threads > 2 ? threads - 1 : threads);
  WorkerTeam writer(threads > 1 ? 2 : 1);

  // Each phase's taps are weighed once when their table stays small; it
  // holds whole groups of four phases, the last padded.
  std::vector<double> phaseTable;
  if (g.phases * 2 * g.taps <= MaxPhaseWeights) {
    const qint64 groups = (g.phases + GroupOutputs - 1) / GroupOutputs;
    phaseTable.resize(size_t(groups * GroupOutputs * 2 * g.taps));
    const int tasks = int((groups + GroupsPerTask - 1) / GroupsPerTask);
    team.start(tasks, [&g, &phaseTable, groups](int task) {
      const qint64 last = std::min<qint64>(groups, qint64(task + 1) * GroupsPerTask);
      for (qint64 group = qint64(task) * GroupsPerTask; group < last; ++group) {
        qint64 rem[GroupOutputs];
        for (int k = 0; k < GroupOutputs; ++k)
          rem[k] = std::min(group * GroupOutputs + k, g.phases - 1) * g.unit;
        phaseWeights(g, rem, phaseTable.data() + group * GroupOutputs * 2 * g.taps);
      }
    });
    team.finish();
  }

  const bool markers = m_markerIn && m_markerOut;
  Feed feed{g, m_source, m_target, markers ? m_markerIn : nullptr, markers ? m_markerOut : nullptr,
            headRead.data(), tailRead.data(), blockOutputs};
  ProgressLoop progress = progressOf(this, m_abort);
  double peakPower = 0.0;
  double powerSum = 0.0;
  if (!interpolate(feed, team, writer, phaseTable, progress, &peakPower, &powerSum))
    return false;
  setLevelOffsets(peakPower, powerSum, k);
  return true;
}

void Resample::setLevelOffsets(double peakPower, double powerSum, qint64 samples)
{
  m_peakOffset = 20.0 * std::log10(1.0 / (std::sqrt(peakPower) + 1e-12));
  m_rmsOffset = 20.0 * std::log10(1.0 / (std::sqrt(powerSum / samples) + 1e-12));
}

bool Resample::scale(int count, double factor, BufferedIO* stream)
{
  m_abort = false;
  const float f = float(factor);
  return transformInPlace(this, m_abort, count, stream, [f](int n, float* pairs) {
    for (int i = 0; i < 2 * n; ++i)
      pairs[i] *= f;
  });
}

bool Resample::clip(int count, BufferedIO* stream, double* peak, double* rms, int* clipped)
{
  m_abort = false;
  if (!peak || !rms || !clipped) {
    trace(TraceError, "*** Invalid input arguments.");
    return false;
  }
  double largest = 0.0;
  double sum = 0.0;
  int changed = 0;
  const bool ok = transformInPlace(this, m_abort, count, stream, [&](int n, float* pairs) {
    for (int s = 0; s < 2 * n; s += 2) {
      const float i = std::clamp(pairs[s], -1.0f, 1.0f);
      const float q = std::clamp(pairs[s + 1], -1.0f, 1.0f);
      changed += i != pairs[s] || q != pairs[s + 1];
      pairs[s] = i;
      pairs[s + 1] = q;
      const double p = double(i) * i + double(q) * q;
      largest = std::max(largest, p);
      sum += p;
    }
  });
  if (!ok)
    return false;
  *peak = std::sqrt(largest);
  *rms = std::sqrt(sum / count);
  *clipped = changed;
  return true;
}

bool Resample::shiftFrequency(int count, double offsetHz, double clockHz, BufferedIO* stream)
{
  const double step = TwoPi * offsetHz / clockHz;
  m_abort = false;
  double phi = 0.0;
  // Rotating by (cos phi, sin phi) is the polar round trip A, theta + phi
  // without its two trigonometric calls per sample.
  const bool ok = transformInPlace(this, m_abort, count, stream, [&phi, step](int n, float* pairs) {
    for (int i = 0; i < n; ++i, phi += step) {
      const double c = std::cos(phi);
      const double sn = std::sin(phi);
      const double re = pairs[2 * i];
      const double im = pairs[2 * i + 1];
      pairs[2 * i] = float(re * c - im * sn);
      pairs[2 * i + 1] = float(re * sn + im * c);
    }
  });
  if (ok)
    stream->restartAtBeginning();
  return ok;
}

bool Resample::toPolar(int count, BufferedIO* source, BufferedIO* phaseOut, BufferedIO* amplitudeOut,
                       double offset, double gain)
{
  m_abort = false;
  if (!checkStream(count, source && phaseOut && amplitudeOut, "*** Invalid data buffer.", source))
    return false;
  if (!phaseOut->restartAtBeginning()) {
    trace(TraceError, "*** Cannot setup phase output buffer.");
    return false;
  }
  if (!amplitudeOut->restartAtBeginning()) {
    trace(TraceError, "*** Cannot setup amplitude output buffer.");
    return false;
  }
  if (!phaseOut->writeBytes(3, "IQF")) {
    trace(TraceError, "*** Cannot write to phase data buffer.");
    return false;
  }
  if (!amplitudeOut->writeBytes(3, "IQF")) {
    trace(TraceError, "*** Cannot write to amplitude data buffer.");
    return false;
  }
  std::vector<double> i(BlockSamples), q(BlockSamples), amplitude(BlockSamples), phase(BlockSamples);
  return forEachBlock(this, m_abort, count, source, [&](int first, int n, float* pairs) {
    for (int s = 0; s < n; ++s) {
      i[s] = pairs[2 * s];
      q[s] = pairs[2 * s + 1];
    }
    rectToPolar(i.data(), q.data(), n, amplitude.data(), phase.data());
    for (int s = 0; s < n; ++s) {
      pairs[2 * s] = float(std::cos(phase[s]));
      pairs[2 * s + 1] = float(-std::sin(phase[s]));
    }
    if (!writeSamples(phaseOut, first, n, pairs, "*** Writing phase data failed for sample %1."))
      return false;
    for (int s = 0; s < n; ++s) {
      pairs[2 * s] = float((2.0 * amplitude[s] - 1.0) * gain + offset);
      pairs[2 * s + 1] = 0.0f;
    }
    return writeSamples(amplitudeOut, first, n, pairs, "*** Writing amplitude data failed for sample %1.");
  });
}

bool Resample::peakRms(int count, BufferedIO* stream, double* peak, double* rms)
{
  m_abort = false;
  if (!checkStream(count, stream && peak && rms, "*** Invalid input arguments.", stream))
    return false;
  double largest = 0.0;
  double sum = 0.0;
  const bool ok = forEachBlock(this, m_abort, count, stream, [&](int, int n, const float* pairs) {
    for (int s = 0; s < n; ++s) {
      const double p = double(pairs[2 * s]) * pairs[2 * s] + double(pairs[2 * s + 1]) * pairs[2 * s + 1];
      largest = std::max(largest, p);
      sum += p;
    }
    return true;
  });
  if (!ok)
    return false;
  *peak = std::sqrt(largest);
  *rms = std::sqrt(sum / count);
  return true;
}

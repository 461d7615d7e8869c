#include "resample.h"

#include "bufferedio.h"
#include "progressloop.h"
#include "tracer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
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

// The state of one output sample's sum: the table position of the next tap
// and the (I, Q) sums so far.
struct TapRun
{
  double p;
  Pair sum;
};

// Weights one contiguous run of taps with the kernel read at p, p - s, ...
// (linear interpolation in the table), summing in tap order. The table ends
// with a zero entry that stands for every position outside it.
// Kept out of line: inside the large caller the sums were spilled to memory.
inline double tableWeight(const double* table, double p)
{
  const int u = int(p);
  const unsigned entry = std::min(unsigned(u), unsigned(Resample::TableSize));
  return table[2 * entry] + table[2 * entry + 1] * (p - u);
}

Q_NEVER_INLINE TapRun weigh(const double* table, double s, const double* pairs, int count, TapRun run)
{
  double p = run.p;
  Pair sum = run.sum;
  for (int t = 0; t < count; ++t, p -= s) {
    const double w = tableWeight(table, p);
    Pair x;
    memcpy(&x, pairs + 2 * t, sizeof x);
    sum += w * x;
  }
  return {p, sum};
}


// Four outputs' (I, Q) sums side by side.
typedef double Quad __attribute__((vector_size(32)));
const int GroupOutputs = 8;

// out[o] = sum over t of w[t] * seq[o + t] for o < count, all as (I, Q)
// pairs, each sum in tap order as the general path adds them. Eight outputs
// at a time keep eight independent sums in flight; the AVX clone serves
// processors that have it.
__attribute__((target_clones("avx2", "default")))
void convolveBlock(const double* w, int taps, const double* seq, int count, double* out, double* power, double* peak)
{
  int o = 0;
  for (; o + GroupOutputs <= count; o += GroupOutputs) {
    Quad a0 = {0.0, 0.0, 0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
    const double* x = seq + 2 * o;
    for (int t = 0; t < taps; ++t, x += 2) {
      Quad x0, x1, x2, x3;
      memcpy(&x0, x, sizeof x0);
      memcpy(&x1, x + 4, sizeof x1);
      memcpy(&x2, x + 8, sizeof x2);
      memcpy(&x3, x + 12, sizeof x3);
      a0 += w[t] * x0;
      a1 += w[t] * x1;
      a2 += w[t] * x2;
      a3 += w[t] * x3;
    }
    memcpy(out + 2 * o, &a0, sizeof a0);
    memcpy(out + 2 * o + 4, &a1, sizeof a1);
    memcpy(out + 2 * o + 8, &a2, sizeof a2);
    memcpy(out + 2 * o + 12, &a3, sizeof a3);
  }
  for (; o < count; ++o) {
    Pair sum = {0.0, 0.0};
    for (int t = 0; t < taps; ++t) {
      Pair x;
      memcpy(&x, seq + 2 * (o + t), sizeof x);
      sum += w[t] * x;
    }
    memcpy(out + 2 * o, &sum, sizeof sum);
  }
  for (o = 0; o < count; ++o) {
    const double p = out[2 * o] * out[2 * o] + out[2 * o + 1] * out[2 * o + 1];
    *peak = std::max(*peak, p);
    *power += p;
  }
}

// What the same-rate run needs of the general one: the streams, the kernel
// table read with the step s from the position `first`, and the waveform's
// head and tail for the cyclic taps.
struct SameRateJob
{
  BufferedIO* source;
  BufferedIO* target;
  BufferedIO* markerIn;
  BufferedIO* markerOut;
  int samples;
  int halfSpan;
  const double* table;
  double first;
  double step;
  const double* head;
  const double* tail;
};

// With as many outputs as inputs every output sits on an input sample, so
// all outputs read the kernel at the same points: the taps are weighed once
// and the run is a plain convolution of the waveform extended as the general
// path extends it (its tail before the start, its head after the end). The
// outputs and their peak and power are the general path's, bit for bit.
bool filterSameRate(const SameRateJob& job, ProgressLoop& progress, double* peakPower, double* powerSum)
{
  const int n = job.samples;
  const int m = job.halfSpan;
  const int taps = 2 * m;
  std::vector<double> w(taps);
  double p = job.first;
  for (int t = 0; t < taps; ++t, p -= job.step)
    w[t] = tableWeight(job.table, p);

  // seq[q] is the source sample q - m of the extended waveform; the buffer
  // holds seq[base, loaded).
  std::vector<double> seq(2 * (BlockSamples + taps));
  std::vector<float> block(2 * BlockSamples);
  qint64 base = 0;
  qint64 loaded = 0;
  auto load = [&](qint64 end) {
    while (loaded < end) {
      double* dst = seq.data() + 2 * (loaded - base);
      if (loaded < m) {
        const int count = int(std::min<qint64>(m, end) - loaded);
        std::copy(job.tail + 2 * (EdgeSamples - m + loaded), job.tail + 2 * (EdgeSamples - m + loaded + count), dst);
        loaded += count;
      } else if (loaded < qint64(m) + n) {
        const int first = int(loaded - m);
        const int count = int(std::min<qint64>(std::min<qint64>(qint64(m) + n, end) - loaded, BlockSamples));
        if (!job.source->readBytes(8 * count, reinterpret_cast<char*>(block.data()))) {
          trace(TraceError, QString::asprintf("*** Reading data failed for sample %ld (block %ld-%ld)",
                                              long(first), long(first), long(first + count)));
          return false;
        }
        std::copy(block.begin(), block.begin() + 2 * count, dst);
        loaded += count;
      } else {
        const int from = int(loaded - m - n);
        const int count = int(end - loaded);
        std::copy(job.head + 2 * from, job.head + 2 * (from + count), dst);
        loaded += count;
      }
    }
    return true;
  };

  std::vector<double> sums(2 * BlockSamples);
  std::vector<float> output(2 * BlockSamples);
  std::vector<char> markers(BlockSamples);
  const bool withMarkers = job.markerIn && job.markerOut;
  for (int first = 0; first < n; first += BlockSamples) {
    if (first > 0 && !progress.poll(first, n))
      return false;
    const int count = std::min(BlockSamples, n - first);
    const qint64 keep = loaded - first;
    std::copy(seq.begin() + 2 * (first - base), seq.begin() + 2 * (first - base + keep), seq.begin());
    base = first;
    if (!load(qint64(first) + count + std::max(taps - 1, 0)))
      return false;
    convolveBlock(w.data(), taps, seq.data(), count, sums.data(), powerSum, peakPower);
    std::copy(sums.begin(), sums.begin() + 2 * count, output.begin());
    if (!job.target->writeBytes(8 * count, reinterpret_cast<const char*>(output.data()))) {
      trace(TraceError, "*** Cannot write output data.");
      return false;
    }
    if (withMarkers) {
      if (!job.markerIn->readBytes(count, markers.data())) {
        trace(TraceError, "*** Cannot read marker data.");
        return false;
      }
      if (!job.markerOut->writeBytes(count, markers.data())) {
        trace(TraceError, "*** Cannot write marker output.");
        return false;
      }
    }
  }
  return true;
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
  const int n = int(m_sourceSamples);
  const int k = int(m_targetSamples);
  if (n < 1 || k < 1) {
    trace(TraceError, "*** Invalid input or output data length.");
    return false;
  }
  if (!m_source || !m_target) {
    trace(TraceError, "*** Invalid data buffer.");
    return false;
  }
  const double r = double(k) / n;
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
  const std::vector<double> head(headRead.begin(), headRead.end());
  const std::vector<double> tail(tailRead.begin(), tailRead.end());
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
  if (k == n) {
    const SameRateJob job = {m_source, m_target, m_markerIn, m_markerOut, n, m,
                             table.data(), span * s, s, head.data(), tail.data()};
    ProgressLoop progress = progressOf(this, m_abort);
    double peakPower = 0.0;
    double powerSum = 0.0;
    if (!filterSameRate(job, progress, &peakPower, &powerSum))
      return false;
    setLevelOffsets(peakPower, powerSum, k);
    return true;
  }

  // Source samples [windowBase, windowBase + windowFill) as float pairs.
  std::vector<double> window(2 * (BlockSamples + MaxFilterLength));
  std::vector<float> block(2 * (BlockSamples + MaxFilterLength));
  int windowBase = 0;
  int windowFill = 0;
  int nextSample = 0; // first source sample no output has asked for yet
  std::vector<float> output(2 * BlockSamples);
  int outputFill = 0;
  int outputFirst = 0;
  std::vector<char> markersIn(BlockSamples);
  std::vector<char> markersOut(BlockSamples);
  const bool markers = m_markerIn && m_markerOut;
  int markerInFill = 0;
  int markerInIndex = 0;
  qint64 markerInRead = 0;
  qint64 lastMarker = -1;
  char marker = 0;
  double peakPower = 0.0;
  double powerSum = 0.0;

  auto flushOutput = [&]() {
    if (outputFill > 0 && !m_target->writeBytes(8 * outputFill, reinterpret_cast<char*>(output.data()))) {
      trace(TraceError, "*** Cannot write output data.");
      return false;
    }
    if (markers && outputFill > 0 && !m_markerOut->writeBytes(outputFill, markersOut.data())) {
      trace(TraceError, "*** Cannot write marker output.");
      return false;
    }
    outputFirst += outputFill;
    outputFill = 0;
    return true;
  };
  // Makes source samples up to `end` available, dropping those before `first`.
  auto fillWindow = [&](int first, int end) {
    if (end <= windowBase + windowFill)
      return true;
    const int keep = windowBase + windowFill - first;
    if (keep > 0)
      std::copy(window.begin() + 2 * (first - windowBase), window.begin() + 2 * windowFill, window.begin());
    windowBase = first;
    windowFill = std::max(keep, 0);
    const int from = windowBase + windowFill;
    const int count = std::min(BlockSamples + MaxFilterLength - windowFill, n - from);
    if (!m_source->readBytes(8 * count, reinterpret_cast<char*>(block.data()))) {
      trace(TraceError, QString::asprintf("*** Reading data failed for sample %ld (block %ld-%ld)",
                                 long(from), long(windowBase), long(from)));
      return false;
    }
    std::copy(block.begin(), block.begin() + 2 * count, window.begin() + 2 * windowFill);
    windowFill += count;
    return true;
  };
  auto nextMarker = [&](qint64 wanted) {
    for (; lastMarker < wanted; ++lastMarker) {
      if (markerInIndex == markerInFill) {
        const int count = int(std::max<qint64>(std::min<qint64>(BlockSamples, n - markerInRead), 1));
        if (!m_markerIn->readBytes(count, markersIn.data())) {
          trace(TraceError, "*** Cannot read marker data.");
          return false;
        }
        markerInRead += count;
        markerInFill = count;
        markerInIndex = 0;
      }
      marker = markersIn[markerInIndex++];
    }
    return true;
  };

  ProgressLoop progress = progressOf(this, m_abort);
  for (int j = 0; j < k; ++j) {
    if (outputFill == BlockSamples) {
      if (!flushOutput() || !progress.poll(j, k))
        return false;
    }
    const double pos = j / r;
    const int kStart = int(std::ceil(pos - m));
    const int kEnd = int(std::floor(pos + m));
    TapRun run = {(pos - std::ceil(pos) + span) * s, Pair{0.0, 0.0}};
    if (kEnd > kStart) {
      // The cyclic taps come from three places: the tail before the first
      // sample, the sliding window, and the head after the last.
      int a = std::max(kStart, -(EdgeSamples - 1));
      int b = std::min(kEnd, 0);
      for (int skipped = kStart; skipped < a; ++skipped)
        run.p -= s;
      if (a < b)
        run = weigh(table.data(), s, tail.data() + 2 * (EdgeSamples + a), b - a, run);
      a = std::max(kStart, 0);
      b = std::min(kEnd, n);
      if (a < b) {
        if (a > nextSample) {
          flushOutput();
          trace(TraceError, "*** Missed input sample.");
          return false;
        }
        if (!fillWindow(a, b)) {
          flushOutput();
          return false;
        }
        nextSample = std::max(nextSample, b);
        run = weigh(table.data(), s, window.data() + 2 * (a - windowBase), b - a, run);
      }
      a = std::max(kStart, n);
      b = std::min(kEnd, n + EdgeSamples);
      if (a < b)
        run = weigh(table.data(), s, head.data() + 2 * (a - n), b - a, run);
    }
    const double power = run.sum[0] * run.sum[0] + run.sum[1] * run.sum[1];
    peakPower = std::max(peakPower, power);
    powerSum += power;
    output[2 * outputFill] = float(run.sum[0]);
    output[2 * outputFill + 1] = float(run.sum[1]);
    if (markers) {
      const qint64 wanted = qint64(pos);
      if (wanted != lastMarker && !nextMarker(wanted)) {
        flushOutput();
        return false;
      }
      markersOut[outputFill] = marker;
    }
    ++outputFill;
  }
  if (!flushOutput())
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

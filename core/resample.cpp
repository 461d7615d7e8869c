#include "core/resample.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/resamplekernels.h"
#include "core/samplestore.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"
#include "core/wvsamples.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

using namespace ResampleKernels;

namespace {

// The resampler's kernels take the first seven windows.
const int MaxWindow = FlatTopWindow;
const int LastPoint = Resample::TableSize - 1;
// The kernels are built with these short constants; results depend on them.
const double TwoPiShort = 6.2831853;
const double PiShort = 3.14159265;
// Samples of the waveform's head and tail kept for the cyclic taps.
const int EdgeSamples = 201;
// Chunks handed out per thread between two looks at progress and Cancel.
const int ChunksPerThread = 16;
const qint64 NoFailure = std::numeric_limits<qint64>::max();

double windowValue(const QList<double>& coefficients, int n, int points)
{
  double w = 0.0;
  for (int k = 0; k < coefficients.size(); ++k)
    w += coefficients[k] * std::cos(2.0 * k * PiShort * n / points);
  return w;
}

double kernelValue(FilterType type, double x, double t, double alpha, double fc)
{
  switch (type) {
  case SincFilter:
    return std::sin(x) / x;
  case RootCosineFilter: {
    // Without roll-off the root cosine is a brick wall scaled by sqrt(2 fc);
    // the general formula would divide 0 by 0.
    if (alpha == 0.0)
      return std::sqrt(2.0 * fc) * std::sin(x) / x;
    const double q = 4.0 * alpha * x / PiShort;
    return (4.0 * alpha / (PiShort * std::sqrt(1.0 / (2.0 * fc)))) *
           (std::cos((1.0 + alpha) * x) + std::sin((1.0 - alpha) * x) / q) / (1.0 - q * q);
  }
  case RaisedCosineFilter: {
    const double r = alpha * x / PiShort;
    return std::sin(x) / x * std::cos(alpha * x / 2.0) / (1.0 - r * r);
  }
  default: { // GaussianFilter
    const double ln2 = std::log(2.0);
    return alpha * alpha * std::sqrt(TwoPiShort) / std::sqrt(ln2) *
           std::exp(-2.0 * t * t * alpha * alpha * PiShort * PiShort / ln2);
  }
  }
}

bool spreadUserTaps(const QList<double>& coefficients, int length, const Resample::UserTaps* taps,
                    double* kernelI, double* kernelQ)
{
  std::fill(kernelI, kernelI + Resample::TableSize, 0.0);
  std::fill(kernelQ, kernelQ + Resample::TableSize, 0.0);
  if (!taps || !taps->i || !taps->q || taps->count < 1 || taps->oversampling < 1 ||
      length < taps->count)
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

// Averaged over every phase, the taps of one output sample sum to the
// kernel's integral over its span.
double kernelDcGain(const double* table, int length)
{
  const int span = 2 * ((length - 1) / 2);
  if (span < 1)
    return 1.0;
  double sum = 0.0;
  for (int i = 0; i < Resample::TableSize; ++i)
    sum += table[i];
  const double gain = sum * span / LastPoint;
  return gain > 0.0 ? gain : 1.0;
}

// The kernel with one of its settings changed.
template <class Change> KernelSettings changed(KernelSettings kernel, Change change)
{
  change(kernel);
  return kernel;
}

void fillSlopes(const double* table, double* slope)
{
  for (int i = 0; i < LastPoint; ++i)
    slope[i] = table[i + 1] - table[i];
  slope[LastPoint] = slope[LastPoint - 1];
}

// The first output of the run whose chunk failed, with its message, so that
// a failure reads as the one a run chunk after chunk would have met first.
class ChunkFailure
{
public:
  void at(qint64 output, const QString& message)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (output < m_output) {
      m_output = output;
      m_message = message;
    }
  }
  bool report()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_output == NoFailure)
      return true;
    trace(TraceError, m_message);
    return false;
  }

private:
  std::mutex m_mutex;
  qint64 m_output = NoFailure;
  QString m_message;
};

qint64 whole(const Geometry& g, qint64 j)
{
  return j * g.sources / g.targets;
}

// Whether a run can take these counts: one sample at least on either side,
// none past the longest waveform; told where it cannot.
bool countsFit(qint64 sources, qint64 targets)
{
  if (sources < 1 || targets < 1 || sources > MaxWaveformSamples || targets > MaxWaveformSamples) {
    trace(TraceError, "*** Invalid input or output data length.");
    return false;
  }
  return true;
}

// Whether some output's taps begin after the last source sample that the
// output before it asks for. Output j's taps begin at ceil(j N / K) - M and
// those of j - 1 end at floor((j - 1) N / K) + M; only outputs whose taps
// lie within the waveform's ends can leave a gap. With N = q K + r their
// steps from one to the next are q, q + 1 or q + 2 source samples, so the
// question is answered by counting, not output by output.
bool skipsAnywhere(const Geometry& g)
{
  const qint64 n = g.sources;
  const qint64 k = g.targets;
  const qint64 m = g.halfSpan;
  const qint64 q = n / k;
  const qint64 r = n % k;
  if (m == 0 || n <= m || q + 2 <= 2 * m)
    return false;
  const qint64 first = m * k / n + 1;
  const qint64 last = std::min(((n - m) * k + n - 1) / n, k - 1);
  if (first > last)
    return false;
  if (q != 2 * m - 1)
    return q > 2 * m || r > 0;
  // Every step is q + 1 or q + 2 where r > 0: a gap needs a step of q + 2,
  // which the steps' sum shows. j N / K is whole at the multiples of u.
  if (r == 0)
    return false;
  const qint64 outputs = last - first + 1;
  const qint64 u = k / std::gcd(n, k);
  const qint64 wholes = last / u - (first - 1) / u;
  const qint64 steps = last * n / k - (first - 1) * n / k + outputs - wholes;
  return steps > outputs * (q + 1);
}

// The outputs of a batch of chunks, side by side as the target holds them.
struct Batch
{
  qint64 first = 0;
  qint64 count = 0;
  float* pairs = nullptr; // in the target's memory where it is held, else in own
  std::vector<float> ownPairs;
  std::vector<qint16> words;
  std::vector<quint8> markers;
};

} // namespace

// What every chunk of a run reads: the cyclic source (the head and tail kept
// aside for the taps past its ends), its markers, the kernel's geometry and
// the taps of its phases. It is also the reader of the outputs: a read sums
// the chunks it spans, each output the same as a run gives it.
class ResamplePlan : public SampleReader
{
public:
  const SampleReader* source = nullptr;
  const SampleReader* markerIn = nullptr; // null without markers
  std::vector<float> head = std::vector<float>(2 * EdgeSamples, 0.0f);
  std::vector<float> tail = std::vector<float>(2 * EdgeSamples, 0.0f);
  std::vector<double> table;
  Geometry g{};
  std::vector<double> phaseTable;

  qint64 sampleCount() const override { return g.targets; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override;

  // Chunk `index`'s outputs and the source samples their taps span.
  void place(Chunk& c, qint64 index) const
  {
    c.first = index * ChunkOutputs;
    c.count = int(std::min<qint64>(ChunkOutputs, g.targets - c.first));
    c.lowest = whole(g, c.first) - g.halfSpan;
    c.end = whole(g, c.first + c.count - 1) + g.halfSpan;
  }

  // A failure is told to `failure` when there is one to tell.
  bool loadSamples(Chunk& c, ChunkFailure* failure) const
  {
    c.samples.resize(2 * size_t(c.end - c.lowest));
    qint64 k = c.lowest;
    while (k < c.end) {
      float* dst = c.samples.data() + 2 * (k - c.lowest);
      if (k < 0) {
        const qint64 to = std::min<qint64>(c.end, 0);
        std::copy(tail.data() + 2 * (EdgeSamples + k), tail.data() + 2 * (EdgeSamples + to), dst);
        k = to;
      } else if (k < g.sources) {
        const qint64 to = std::min(c.end, g.sources);
        if (!source->readPairs(k, to - k, dst)) {
          if (failure)
            failure->at(c.first, QString::asprintf(
                                     "*** Reading data failed for sample %lld (block %lld-%lld)",
                                     qlonglong(k), qlonglong(c.lowest), qlonglong(to)));
          return false;
        }
        k = to;
      } else {
        std::copy(head.data() + 2 * (k - g.sources), head.data() + 2 * (c.end - g.sources), dst);
        k = c.end;
      }
    }
    return true;
  }

  // The markers of the source samples the chunk's outputs sit at.
  bool loadMarkers(Chunk& c, ChunkFailure* failure) const
  {
    c.firstMarker = whole(g, c.first);
    const qint64 last = whole(g, c.first + c.count - 1);
    c.sourceMarkers.resize(size_t(last + 1 - c.firstMarker));
    if (markerIn && markerIn->readMarkers(c.firstMarker, last + 1 - c.firstMarker,
                                          reinterpret_cast<quint8*>(c.sourceMarkers.data())))
      return true;
    if (failure)
      failure->at(c.first, "*** Cannot read marker data.");
    return false;
  }
};

bool ResamplePlan::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (first < 0 || count < 0 || count > g.targets - first)
    return false;
  thread_local Chunk c;
  thread_local std::vector<float> part(2 * ChunkOutputs);
  for (qint64 j = first; j < first + count;) {
    place(c, j / ChunkOutputs);
    const qint64 skip = j - c.first;
    const qint64 n = std::min<qint64>(c.count - skip, first + count - j);
    // A whole chunk is summed in place, a part of one beside and copied.
    const bool inPlace = skip == 0 && n == c.count;
    c.out = inPlace ? pairs + 2 * (j - first) : part.data();
    c.markers = nullptr;
    if (!loadSamples(c, nullptr))
      return false;
    sumChunk(g, phaseTable, c);
    if (!inPlace)
      std::copy(part.data() + 2 * skip, part.data() + 2 * (skip + n), pairs + 2 * (j - first));
    j += n;
  }
  return true;
}

bool ResamplePlan::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  if (first < 0 || count < 0 || count > g.targets - first)
    return false;
  thread_local Chunk c;
  for (qint64 j = first; j < first + count; j += c.count) {
    c.first = j;
    c.count = int(std::min<qint64>(ChunkOutputs, first + count - j));
    c.markers = reinterpret_cast<char*>(bytes + (j - first));
    if (!loadMarkers(c, nullptr))
      return false;
    // Where the source's markers do not change, every output takes the same.
    const std::vector<char>& in = c.sourceMarkers;
    if (memcmp(in.data(), in.data() + 1, in.size() - 1) == 0)
      memset(c.markers, in.front(), size_t(c.count));
    else
      pickMarkers(g, c);
  }
  return true;
}

namespace {

// One run of the plan's chunks on a team: into a target store, or only for
// the levels when there is none.
struct Run
{
  const ResamplePlan& plan;
  SampleStore* target;    // null: the outputs are summed for their levels only
  SampleStore* markerOut; // null without markers

  // A batch's outputs go to the target in one write from one thread:
  // writes into one file take turns in the kernel, and threads that wait
  // for that turn spin away the time they would compute in. A failed write
  // goes into the run's failure record, which tells it at its sample.
  void write(const Batch& b, ChunkFailure& failure) const
  {
    if (b.count == 0 || !target)
      return;
    const bool written = target->hasWrittenWords()
                             ? target->writeWords(b.first, b.count, b.words.data())
                             : target->writePairs(b.first, b.count, b.pairs);
    if (!written)
      failure.at(b.first, "*** Cannot write output data.");
    else if (markerOut && !markerOut->writeMarkers(b.first, b.count, b.markers.data()))
      failure.at(b.first, "*** Cannot write marker output.");
  }

  // The chunk sums straight into its place of the batch; for a target of
  // words, or none, it sums into floats of its own, encoded into the batch
  // after.
  void aim(Chunk& c, Batch& b, std::vector<float>& floats) const
  {
    const size_t at = size_t(c.first - b.first);
    if (!target || target->hasWrittenWords()) {
      floats.resize(2 * size_t(c.count));
      c.out = floats.data();
    } else {
      c.out = b.pairs + 2 * at;
    }
    c.markers = markerOut ? reinterpret_cast<char*>(b.markers.data()) + at : nullptr;
  }

  // Room for the outputs of chunks [firstChunk, firstChunk + chunks).
  void prepare(Batch& b, qint64 firstChunk, qint64 chunks) const
  {
    b.first = firstChunk * ChunkOutputs;
    b.count = std::min(chunks * ChunkOutputs, plan.g.targets - b.first);
    if (!target)
      return;
    if (target->hasWrittenWords()) {
      b.words.resize(2 * size_t(b.count));
    } else {
      // Summed straight into a held target: no copy of the batch after.
      b.pairs = target->heldPairs(b.first, b.count);
      if (!b.pairs) {
        b.ownPairs.resize(2 * size_t(b.count));
        b.pairs = b.ownPairs.data();
      }
    }
    if (markerOut)
      b.markers.resize(size_t(b.count));
  }

  Levels chunk(qint64 index, ChunkFailure& failure, Batch& batch) const
  {
    thread_local Chunk c;
    plan.place(c, index);
    thread_local std::vector<float> floats;
    aim(c, batch, floats);
    if (!plan.loadSamples(c, &failure) || (markerOut && !plan.loadMarkers(c, &failure)))
      return Levels();
    const Levels levels = sumChunk(plan.g, plan.phaseTable, c);
    if (target && target->hasWrittenWords())
      WvSamples::encodeBlock(c.out, 2 * c.count, batch.words.data() + 2 * (c.first - batch.first));
    return levels;
  }
};

// Each phase's taps, weighed once in whole groups of four phases (the last
// padded), when their table stays small; empty otherwise.
std::vector<double> phaseTableOf(const Geometry& g, WorkerTeam& team)
{
  std::vector<double> phaseTable;
  if (g.phases * 2 * g.taps > MaxPhaseWeights)
    return phaseTable;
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
  return phaseTable;
}

} // namespace

Resample::Resample(QObject* parent)
    : QObject(parent)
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

bool Resample::setKernel(const KernelSettings& kernel)
{
  const QString problem = kernel.problem();
  if (!problem.isEmpty()) {
    trace(TraceError, "*** " + problem);
    return false;
  }
  m_kernel = kernel;
  return true;
}

bool Resample::setUp(const KernelSettings& kernel, const Streams& streams, int threads)
{
  // The counts first: a refused set-up sets nothing.
  if (!countsFit(streams.sourceSamples, streams.targetSamples) || !setKernel(kernel))
    return false;
  setSource(streams.source, streams.sourceSamples);
  setTarget(streams.target, streams.targetSamples);
  setMarkerStreams(streams.markers, nullptr);
  setThreads(threads);
  return true;
}

bool Resample::skipsSources(const KernelSettings& kernel, qint64 sources, qint64 targets)
{
  if (sources < 1 || targets < 1)
    return false;
  Geometry g{};
  g.sources = sources;
  g.targets = targets;
  g.halfSpan = (kernel.length - 1) / 2;
  return skipsAnywhere(g);
}

qint64 Resample::safeTargets(const KernelSettings& kernel, qint64 sources)
{
  // No output steps over a sample while a step holds at most 2M - 2 whole
  // samples: then the taps of neighbours meet.
  const qint64 widest = 2 * ((kernel.length - 1) / 2) - 1;
  if (widest < 1 || sources < 1)
    return 1;
  return sources / widest + 1;
}

bool Resample::setCutoff(double reference, double cutoff)
{
  return setKernel(changed(m_kernel, [&](KernelSettings& k) {
    k.reference = reference;
    k.cutoff = cutoff;
  }));
}

bool Resample::setFilterLength(int taps)
{
  return setKernel(changed(m_kernel, [&](KernelSettings& k) { k.length = taps; }));
}

bool Resample::setFilterType(int type, double param)
{
  return setKernel(changed(m_kernel, [&](KernelSettings& k) {
    k.type = FilterType(type);
    k.parameter = param;
  }));
}

bool Resample::setWindow(int window)
{
  return setKernel(changed(m_kernel, [&](KernelSettings& k) { k.window = window; }));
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
  return createFilter(KernelSettings{FilterType(type), alpha, window, length, reference, cutoff},
                      taps, kernelI, kernelQ, slopeI, slopeQ);
}

bool Resample::createFilter(const KernelSettings& kernel, const UserTaps* taps, double* kernelI,
                            double* kernelQ, double* slopeI, double* slopeQ)
{
  if (!kernelI || !kernelQ || !slopeI || !slopeQ)
    return false;
  const QList<double> coefficients = windowCoefficients(kernel.window);
  if (kernel.type == UserFilter) {
    if (!spreadUserTaps(coefficients, kernel.length, taps, kernelI, kernelQ))
      return false;
  } else if (unsigned(kernel.type) < unsigned(UserFilter)) {
    const int m = (kernel.length - 1) / 2;
    const double fc = kernel.cutoff / kernel.reference;
    for (int i = 0; i < TableSize; ++i) {
      const double t = i * (2.0 * m / LastPoint) - m;
      const double x = TwoPiShort * fc * t + 1e-12;
      const double h = kernelValue(kernel.type, x, t, kernel.parameter, fc) *
                       windowValue(coefficients, i, LastPoint);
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
      dst[i] =
          src[k] + f * (src[k + 1] - src[k]) + (src[k + 1] - 2.0 * src[k] + src[k - 1]) * c * 0.5;
    else
      dst[i] = src[k] + f * (src[k + 1] - src[k]) +
               (src[k + 2] - src[k + 1] - src[k] + src[k - 1]) * c * 0.25;
  }
}

void Resample::setSource(const SampleReader* in, qint64 samples)
{
  m_source = in;
  m_sourceSamples = samples;
}

void Resample::setTarget(SampleStore* out, qint64 samples)
{
  m_target = out;
  m_targetSamples = samples;
}

void Resample::setThreads(int count)
{
  m_threads = std::clamp(count, 1, MaxThreads);
}

void Resample::setMarkerStreams(const SampleReader* in, SampleStore* out)
{
  m_markerIn = in;
  m_markerOut = out;
}

bool Resample::readHeadAndTail(qint64 n, float* head, float* tail)
{
  // One sample at a time, so that a short source names the sample it lacks.
  auto read = [this](qint64 k, float* pair) {
    if (m_source->readPairs(k, 1, pair))
      return true;
    trace(TraceError, QString("*** Reading failed for sample %1.").arg(k));
    return false;
  };
  trace(TraceInfo, "Buffering waveform head...");
  for (qint64 k = 0; k < std::min<qint64>(n, EdgeSamples); ++k)
    if (!read(k, head + 2 * k))
      return false;
  const qint64 start = std::max<qint64>(n - EdgeSamples, 0);
  trace(TraceInfo, "Buffering waveform tail...");
  for (qint64 k = start; k < n; ++k)
    if (!read(k, tail + 2 * (EdgeSamples - (n - k))))
      return false;
  // The instrument plays the waveform in a loop: a source shorter than the
  // kernel's reach repeats in the edges, so that the taps past its ends
  // find it again there, as they do for a long source.
  for (qint64 k = n; k < EdgeSamples; ++k) {
    std::copy(head + 2 * (k - n), head + 2 * (k - n + 1), head + 2 * k);
    const qint64 t = EdgeSamples - 1 - k;
    std::copy(tail + 2 * (t + n), tail + 2 * (t + n + 1), tail + 2 * t);
  }
  return true;
}

bool Resample::resample()
{
  return run(m_target, m_markerIn ? m_markerOut : nullptr, true);
}

bool Resample::measure()
{
  // Outputs that fit in memory are summed once, on every thread, into the
  // store that outputs() then reads. Beyond the budget they are computed
  // again as they are read: a temporary file of floats would put twice the
  // output's bytes through the disk that already bounds the job.
  auto held = std::make_unique<SampleStore>(SampleStore::Content::Floats, m_markerIn != nullptr);
  if (m_targetSamples < 1 || m_targetSamples > MaxWaveformSamples ||
      !held->openInMemory(m_targetSamples))
    return run(nullptr, nullptr, false);
  if (!run(held.get(), m_markerIn ? held.get() : nullptr, false))
    return false;
  m_held = std::move(held);
  return true;
}

const SampleReader* Resample::outputs() const
{
  return m_held ? static_cast<const SampleReader*>(m_held.get()) : m_plan.get();
}

bool Resample::prepare()
{
  return prepare(nullptr, nullptr, false);
}

bool Resample::prepare(SampleStore* target, SampleStore* markerOut, bool targetNeeded)
{
  m_plan.reset();
  m_held.reset();
  if (!m_kernelI)
    return false;
  const qint64 n = m_sourceSamples;
  const qint64 k = m_targetSamples;
  if (!countsFit(n, k))
    return false;
  if (!m_source || (targetNeeded && !target)) {
    trace(TraceError, "*** Invalid data buffer.");
    return false;
  }
  m_dcGain = 1.0;
  if (!createFilter(m_kernel, nullptr, m_kernelI, m_kernelQ, m_slopeI, m_slopeQ)) {
    trace(TraceError, "*** Cannot create filter function.");
    return false;
  }
  m_dcGain = kernelDcGain(m_kernelI, m_kernel.length);
  auto plan = std::make_unique<ResamplePlan>();
  plan->source = m_source;
  plan->markerIn = m_markerIn;
  if (!readHeadAndTail(n, plan->head.data(), plan->tail.data()))
    return false;
  if (target && (!target->clear() || (markerOut && markerOut != target && !markerOut->clear()))) {
    trace(TraceError, "*** Cannot write header.");
    return false;
  }
  const int m = (m_kernel.length - 1) / 2;
  // The kernel spans 2M samples; reading it from 2M (not L - 1) keeps an
  // even length from shifting the output one sample against its markers.
  const double span = 2.0 * m;
  const double s = m > 0 ? LastPoint / span : 0.0;
  // Kernel and slope side by side: one cache line serves both reads of a tap.
  // Only the I table is needed: every kernel a run can build is real.
  plan->table.assign(2 * (TableSize + 1), 0.0);
  for (int i = 0; i < TableSize; ++i) {
    plan->table[2 * i] = m_kernelI[i];
    plan->table[2 * i + 1] = m_slopeI[i];
  }
  const qint64 unit = std::gcd(n, k);
  plan->g = {n, k, m, 2 * m, span, s, plan->table.data(), unit, k / unit};
  if (skipsAnywhere(plan->g)) {
    trace(TraceError, "*** Missed input sample.");
    return false;
  }
  WorkerTeam team(int(std::min<qint64>(m_threads, (k + ChunkOutputs - 1) / ChunkOutputs)));
  plan->phaseTable = phaseTableOf(plan->g, team);
  m_plan = std::move(plan);
  return true;
}

bool Resample::run(SampleStore* target, SampleStore* markerOut, bool targetNeeded)
{
  m_abort = false;
  if (!prepare(target, markerOut, targetNeeded))
    return false;
  // The plan is the reader of the outputs only once they are all summed.
  std::unique_ptr<ResamplePlan> plan = std::move(m_plan);
  const qint64 k = m_targetSamples;
  trace(TraceInfo, "Resampling...");
  const qint64 chunks = (k + ChunkOutputs - 1) / ChunkOutputs;
  WorkerTeam team(int(std::min<qint64>(m_threads, chunks)));
  const Run run{*plan, target, target ? markerOut : nullptr};
  std::vector<Levels> levels(static_cast<size_t>(chunks));
  ChunkFailure failure;
  ProgressLoop progress(
      m_abort, [this](int percent) { emit ProgressUpdate(percent); },
      "*** Action aborted by user.");
  const qint64 batch = qint64(ChunksPerThread) * team.threads();
  // While the team fills one batch, this thread writes the one before.
  Batch batches[2];
  auto batchOf = [&](qint64 chunk) -> Batch& { return batches[(chunk / batch) % 2]; };
  const bool done = team.runBatches(
      chunks, batch,
      [&](qint64 next, qint64 count) {
        if (!progress.poll(next * ChunkOutputs, k))
          return false;
        run.prepare(batchOf(next), next, count);
        return true;
      },
      [&](qint64 index) { levels[size_t(index)] = run.chunk(index, failure, batchOf(index)); },
      [&](qint64 first, qint64) {
        run.write(batchOf(first), failure);
        return failure.report();
      });
  if (!done)
    return false;
  // A run long enough to poll shows its last figure too, and a Cancel given
  // meanwhile still ends it.
  if (chunks > batch && !progress.report(100))
    return false;
  // The chunks' levels in their order: the same whatever the threads.
  double peakPower = 0.0;
  double powerSum = 0.0;
  for (const Levels& l : levels) {
    peakPower = std::max(peakPower, l.peak);
    powerSum += l.power;
  }
  setLevelOffsets(peakPower, powerSum, k);
  m_plan = std::move(plan);
  return true;
}

void Resample::setLevelOffsets(double peakPower, double powerSum, qint64 samples)
{
  m_peakOffset = 20.0 * std::log10(1.0 / (std::sqrt(peakPower) + 1e-12));
  m_rmsOffset = 20.0 * std::log10(1.0 / (std::sqrt(powerSum / samples) + 1e-12));
}

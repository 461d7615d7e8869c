#include "core/streamops.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/fullscale.h"
#include "core/samplestore.h"
#include "core/shiftedreader.h"
#include "core/workerteam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

const double Pi = 3.141592653589793;
// Samples moved per read and write: the call is noise, the block stays in cache.
const qint64 BlockSamples = 8192;
// Blocks handed out per thread between two looks at progress and Cancel.
const int BlocksPerThread = 8;
const int MaxThreads = 64;
const qint64 NoFailure = std::numeric_limits<qint64>::max();
// A value beyond this magnitude is clipped; one up to it is a code at full scale.
const float LowestCode = float(FullScale::LowestCode);

bool invalid(const char* message)
{
  trace(TraceError, message);
  return false;
}

// The first of the blocks that failed, whichever thread found it, so that a
// failure is told as the one block after another would have told it. The
// position and its message are one record under one lock, so a message is
// never told at another block's sample.
class FirstFailure
{
public:
  void at(qint64 first, const char* text)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (first < m_sample) {
      m_sample = first;
      m_message = text;
    }
  }
  bool report() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sample == NoFailure)
      return true;
    trace(TraceError, QString(m_message).arg(m_sample));
    return false;
  }

private:
  mutable std::mutex m_mutex;
  qint64 m_sample = NoFailure;
  const char* m_message = nullptr;
};

std::vector<float>& scratch(size_t values)
{
  thread_local std::vector<float> pairs;
  if (pairs.size() < values)
    pairs.resize(values);
  return pairs;
}

ProgressLoop progressOf(StreamOps* owner, const bool& abort)
{
  return ProgressLoop(
      abort, [owner](int percent) { emit owner->ProgressUpdate(percent); },
      "*** Action aborted by user.");
}

// Hands every block of count samples to work(first, n) on the threads, a
// batch at a time with progress and Cancel between. prepare(end) runs on
// the caller and readies the blocks before end before a batch starts.
template <typename Work, typename Prepare>
bool forBlocks(StreamOps* owner, int threads, const bool& abort, qint64 count,
               const FirstFailure& failure, Work work, Prepare prepare)
{
  WorkerTeam team(threads);
  const qint64 blocks = (count + BlockSamples - 1) / BlockSamples;
  ProgressLoop progress = progressOf(owner, abort);
  return team.runBatches(
      blocks, qint64(BlocksPerThread) * team.threads(),
      [&](qint64 next, qint64 n) {
        if (!progress.poll(next * BlockSamples, count))
          return false;
        prepare(next + n);
        return true;
      },
      [&](qint64 block) {
        const qint64 first = block * BlockSamples;
        work(first, std::min(BlockSamples, count - first));
      },
      [&](qint64, qint64) { return failure.report(); });
}

void readyAlready(qint64) {}

} // namespace

StreamOps::StreamOps(QObject* parent)
    : QObject(parent)
{
}

void StreamOps::cancel()
{
  m_abort = true;
}

void StreamOps::setThreads(int count)
{
  m_threads = std::clamp(count, 1, MaxThreads);
}

// Every block read from source, transformed, and written to out where it
// belongs (out may be the source itself).
template <typename Transform, typename Prepare>
bool StreamOps::transform(qint64 count, const SampleReader* source, SampleStore* out,
                          Transform transform, Prepare prepare)
{
  if (count < 1)
    return invalid("*** Invalid input data length.");
  if (!source || !out)
    return invalid("*** Invalid data buffer.");
  FirstFailure failure;
  return forBlocks(
      this, m_threads, m_abort, count, failure,
      [&](qint64 first, qint64 n) {
        std::vector<float>& pairs = scratch(size_t(2 * n));
        if (!source->readPairs(first, n, pairs.data()))
          return failure.at(first, "*** Reading failed for sample %1.");
        transform(first, n, pairs.data());
        if (!out->writePairs(first, n, pairs.data()))
          failure.at(first, "*** Writing failed for sample %1.");
      },
      prepare);
}

template <typename Visit>
bool StreamOps::inOrder(qint64 count, const SampleReader* stream, Visit visit)
{
  std::vector<float> pairs(2 * BlockSamples);
  ProgressLoop progress = progressOf(this, m_abort);
  for (qint64 first = 0; first < count; first += BlockSamples) {
    if (!progress.poll(first, count))
      return false;
    const qint64 n = std::min(BlockSamples, count - first);
    if (!stream->readPairs(first, n, pairs.data())) {
      trace(TraceError, QString("*** Reading failed for sample %1.").arg(first));
      return false;
    }
    if (!visit(first, n, pairs.data()))
      return false;
  }
  return true;
}

bool StreamOps::scale(qint64 count, double factor, SampleStore* stream)
{
  m_abort = false;
  const float f = float(factor);
  return transform(
      count, stream, stream,
      [f](qint64, qint64 n, float* pairs) {
        for (qint64 i = 0; i < 2 * n; ++i)
          pairs[i] *= f;
      },
      readyAlready);
}

bool StreamOps::clip(qint64 count, SampleStore* stream, double* peak, double* rms, qint64* clipped)
{
  m_abort = false;
  if (!peak || !rms || !clipped)
    return invalid("*** Invalid input arguments.");
  if (count < 1)
    return invalid("*** Invalid input data length.");
  if (!stream)
    return invalid("*** Invalid data buffer.");
  double largest = 0.0;
  double sum = 0.0;
  qint64 changed = 0;
  const bool ok = inOrder(count, stream, [&](qint64 first, qint64 n, float* pairs) {
    for (qint64 s = 0; s < 2 * n; s += 2) {
      const float i = std::clamp(pairs[s], -1.0f, 1.0f);
      const float q = std::clamp(pairs[s + 1], -1.0f, 1.0f);
      // A two's complement's lowest code (-32768) is at full scale, not beyond.
      changed += std::fabs(pairs[s]) > LowestCode || std::fabs(pairs[s + 1]) > LowestCode;
      pairs[s] = i;
      pairs[s + 1] = q;
      const double p = double(i) * i + double(q) * q;
      largest = std::max(largest, p);
      sum += p;
    }
    if (stream->writePairs(first, n, pairs))
      return true;
    trace(TraceError, QString("*** Writing failed for sample %1.").arg(first));
    return false;
  });
  if (!ok)
    return false;
  *peak = std::sqrt(largest);
  *rms = std::sqrt(sum / double(count));
  *clipped = changed;
  return true;
}

bool StreamOps::shiftFrequency(qint64 count, double offsetHz, double clockHz, SampleStore* stream)
{
  return shiftFrequency(count, offsetHz, clockHz, stream, stream);
}

bool StreamOps::shiftFrequency(qint64 count, double offsetHz, double clockHz,
                               const SampleReader* source, SampleStore* out)
{
  m_abort = false;
  if (!source)
    return invalid("*** Invalid data buffer.");
  const ShiftedReader shifted(source, count, offsetHz, clockHz);
  return transform(
      count, &shifted, out, [](qint64, qint64, float*) {}, readyAlready);
}

bool StreamOps::peakRms(qint64 count, const SampleReader* stream, double* peak, double* rms)
{
  m_abort = false;
  if (count < 1)
    return invalid("*** Invalid input data length.");
  if (!stream || !peak || !rms)
    return invalid("*** Invalid input arguments.");
  double largest = 0.0;
  double sum = 0.0;
  const bool ok = inOrder(count, stream, [&](qint64, qint64 n, const float* pairs) {
    for (qint64 s = 0; s < n; ++s) {
      const double p =
          double(pairs[2 * s]) * pairs[2 * s] + double(pairs[2 * s + 1]) * pairs[2 * s + 1];
      largest = std::max(largest, p);
      sum += p;
    }
    return true;
  });
  if (!ok)
    return false;
  *peak = std::sqrt(largest);
  *rms = std::sqrt(sum / double(count));
  return true;
}

void StreamOps::rectToPolar(const double* i, const double* q, qint64 n, double* amplitude,
                            double* phase)
{
  for (qint64 k = 0; k < n; ++k) {
    amplitude[k] = std::sqrt(i[k] * i[k] + q[k] * q[k]);
    if (i[k] == 0.0)
      phase[k] = q[k] > 0.0 ? Pi / 2.0 : -Pi / 2.0;
    else if (q[k] == 0.0)
      phase[k] = i[k] > 0.0 ? 0.0 : Pi;
    else
      phase[k] = std::atan2(q[k], i[k]);
  }
}

void StreamOps::polarToRect(const double* amplitude, const double* phase, qint64 n, double* i,
                            double* q)
{
  for (qint64 k = 0; k < n; ++k) {
    i[k] = amplitude[k] * std::cos(phase[k]);
    q[k] = amplitude[k] * std::sin(phase[k]);
  }
}

#include "core/writtenlevels.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/samplereader.h"
#include "core/workerteam.h"
#include "core/wvsamples.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Samples per read: large enough that a read costs nothing per sample.
const qint64 Block = 1 << 16;
// A value farther than this from what its word gives back was clipped:
// rounding moves one by half a step at most.
const double ClipDistance = 1.0 / 32767.0;
const double Floor = 1e-32;

// Blocks a thread sums between two looks at progress and Cancel.
const int BatchPerThread = 8;

struct BlockSums
{
  double sum = 0.0;
  double peak = 0.0;
  qint64 clipped = 0;
  bool read = false;
};

BlockSums sumBlock(const SampleReader* data, qint64 first, qint64 n)
{
  BlockSums block;
  std::vector<float> pairs(2 * size_t(n));
  if (!data->readPairs(first, n, pairs.data()))
    return block;
  for (qint64 k = 0; k < n; ++k) {
    bool clipped = false;
    const double i = WrittenLevels::written(pairs[2 * k], &clipped);
    const double q = WrittenLevels::written(pairs[2 * k + 1], &clipped);
    const double p = i * i + q * q;
    block.peak = std::max(block.peak, p);
    block.sum += p;
    block.clipped += clipped ? 1 : 0;
  }
  block.read = true;
  return block;
}

} // namespace

float WrittenLevels::written(double v, bool* clipped)
{
  const float back = WvSamples::asWritten(float(v));
  *clipped = *clipped || std::fabs(v - double(back)) > ClipDistance;
  return back;
}

double WrittenLevels::offsetOf(double magnitude)
{
  return 20.0 * std::log10(1.0 / (magnitude + Floor));
}

QString WrittenLevels::tellClipped(qint64 clipped)
{
  if (clipped < 1)
    return QString();
  const QString warning = tr("%1 samples exceed full scale and are clipped.").arg(clipped);
  trace(TraceWarning, warning);
  return warning;
}

bool WrittenLevels::measure(const SampleReader* data)
{
  m_abort = false;
  m_count = data->sampleCount();
  m_clipped = 0;
  m_peakPower = 0.0;
  m_powerSum = 0.0;
  // Each block is summed on its own and the sums are added in block order:
  // the levels are the same whatever the threads.
  const qint64 blocks = (m_count + Block - 1) / Block;
  WorkerTeam team(WorkerTeam::allCores());
  const int batch = BatchPerThread * team.threads();
  std::vector<BlockSums> sums(static_cast<size_t>(batch));
  ProgressLoop loop(
      m_abort, [this](int percent) { emit ProgressUpdate(percent); },
      "*** Action aborted by user.");
  for (qint64 next = 0; next < blocks; next += batch) {
    if (!loop.poll(next, blocks))
      return false;
    const int n = int(std::min<qint64>(batch, blocks - next));
    team.start(n, [&, next](int task) {
      const qint64 first = (next + task) * Block;
      sums[size_t(task)] = sumBlock(data, first, std::min(Block, m_count - first));
    });
    team.finish();
    for (int task = 0; task < n; ++task) {
      const BlockSums& block = sums[size_t(task)];
      if (!block.read) {
        trace(TraceError, "*** Cannot read the samples to write.");
        return false;
      }
      m_powerSum += block.sum;
      m_peakPower = std::max(m_peakPower, block.peak);
      m_clipped += block.clipped;
    }
  }
  return true;
}

double WrittenLevels::peakOffset() const
{
  return offsetOf(std::sqrt(m_peakPower));
}

double WrittenLevels::rmsOffset() const
{
  return offsetOf(m_count > 0 ? std::sqrt(m_powerSum / double(m_count)) : 0.0);
}

void WrittenLevels::cancel()
{
  m_abort = true;
}

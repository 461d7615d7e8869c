/*
 * Measures the RMS level of an inclusive sample range. It reads the range in blocks of
 * MeasureBlock pairs and polls for progress and Cancel before each block.
 */
#include "core/rangeleveljob.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/samplereader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Samples summed per read: large enough that a read costs nothing per sample.
const qint64 MeasureBlock = 1 << 16;

} // namespace

RangeLevelJob::RangeLevelJob(const SampleReader* source)
    : m_source(source)
{
}

bool RangeLevelJob::measure(qint64 lo, qint64 hi)
{
  ProgressLoop loop(
      cancelFlag(), [this](int percent) { report(percent); }, tr("Action aborted by user."));
  std::vector<float> block;
  // Both ends count: lo 10 and hi 19 give 10 samples.
  const qint64 total = hi - lo + 1;
  double sum = 0.0;
  for (qint64 done = 0; done < total;) {
    if (!loop.poll(done, total))
      return false;
    const qint64 count = std::min(MeasureBlock, total - done);
    block.resize(size_t(2 * count));
    if (!m_source->readPairs(lo + done, count, block.data())) {
      trace(TraceError, tr("Cannot read I/Q data."));
      return false;
    }
    for (float v : block)
      sum += double(v) * double(v);
    done += count;
  }
  // Dividing by samples rather than values gives the mean power per sample.
  const double rms = std::sqrt(sum / double(total));
  // An RMS of 0.5 gives about 6.02 dB. A range of zeros gives infinity.
  m_rmsOffset = 20.0 * std::log10(1.0 / rms);
  return true;
}

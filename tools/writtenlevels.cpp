/*
 * Measures the levels a set of samples will have once written to a .wv file. measure() reads the
 * samples in blocks under a ProgressLoop, sends each component through the file's encoding and
 * back, and builds the peak power, the power sum and a count of clipped samples from the decoded
 * values. peakOffset and rmsOffset turn these into dB below full scale, tellClipped reports the
 * clip count, and cancel sets the abort flag the loop reads.
 */
#include "tools/writtenlevels.h"

#include "core/samplereader.h"
#include "core/wvsamples.h"
#include "frame/progressloop.h"
#include "frame/statusline.h"
#include "frame/tracer.h"

#include <QTextEdit>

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

double offsetOf(double magnitude)
{
  return 20.0 * std::log10(1.0 / (magnitude + Floor));
}

} // namespace

float WrittenLevels::written(double v, bool* clipped)
{
  // Each value is encoded and decoded; a difference of more than one step of 1/32767 means it was
  // clipped. The flag is only ever set here, never cleared, so one clipped component marks the
  // whole sample.
  const float back = WvSamples::decodeKvr(WvSamples::encode(float(v)));
  *clipped = *clipped || std::fabs(v - double(back)) > ClipDistance;
  return back;
}

void WrittenLevels::tellClipped(qint64 clipped, QTextEdit* status)
{
  // A count of zero adds no warning to the log or the status pane.
  if (clipped < 1)
    return;
  const QString warning = tr("%1 samples exceed full scale and are clipped.").arg(clipped);
  trace(TraceWarning, warning);
  status->append(StatusLine::warning(warning));
}

bool WrittenLevels::measure(const SampleReader* data)
{
  // All figures are reset, so a second measure, or one after a cancel, starts from zero.
  m_abort = false;
  m_count = data->sampleCount();
  m_clipped = 0;
  m_peakPower = 0.0;
  m_powerSum = 0.0;
  ProgressLoop loop(
      m_abort, [this](int percent) { emit ProgressUpdate(percent); },
      "*** Action aborted by user.");
  std::vector<float> pairs(2 * size_t(Block));
  for (qint64 done = 0; done < m_count;) {
    if (!loop.poll(done, m_count))
      return false;
    const qint64 n = std::min(Block, m_count - done);
    if (!data->readPairs(done, n, pairs.data())) {
      trace(TraceError, "*** Cannot read the samples to write.");
      return false;
    }
    for (qint64 k = 0; k < n; ++k) {
      // Each sample is counted once, however many of its components were clipped.
      bool clipped = false;
      const double i = written(pairs[2 * k], &clipped);
      const double q = written(pairs[2 * k + 1], &clipped);
      const double p = i * i + q * q;
      m_peakPower = std::max(m_peakPower, p);
      m_powerSum += p;
      m_clipped += clipped ? 1 : 0;
    }
    done += n;
  }
  return true;
}

double WrittenLevels::peakOffset() const
{
  return offsetOf(std::sqrt(m_peakPower));
}

double WrittenLevels::rmsOffset() const
{
  // With no samples the magnitude is 0, and the floor gives 640 dB.
  return offsetOf(m_count > 0 ? std::sqrt(m_powerSum / double(m_count)) : 0.0);
}

void WrittenLevels::cancel()
{
  m_abort = true;
}

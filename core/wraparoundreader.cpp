/*
 * Presents output sample k as head[k] below range, as source sample first + k in the body, and as
 * the tail after it, with the junction records converted once to what their written words give
 * back. measure() walks the same three sections in order, summing power for the offsets.
 */
#include "core/wraparoundreader.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/writtenlevels.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Samples per step of the measure: large enough that the per-call cost
// vanishes, small enough to stay in cache. The levels are summed per step.
const int CopyBlock = 1 << 16;

// Logs the message in the wrap-around dialog's translation context and returns false, so a failing
// read ends measure() in one statement.
bool fail(const char* message)
{
  trace(TraceError, QCoreApplication::translate("DlgWrapAround", message));
  return false;
}

} // namespace

WrapAroundReader::WrapAroundReader(const SampleReader* source, qint64 first, qint64 body,
                                   const IQData* head, const IQData* tail, int range)
    : m_source(source)
    , m_first(first)
    , m_body(body)
    , m_range(range)
{
  // In the body: the count of clipped samples is set up by now.
  m_head = asWritten(head, range);
  m_tail = asWritten(tail, range);
}

std::vector<float> WrapAroundReader::asWritten(const IQData* records, int count)
{
  std::vector<float> pairs(2 * size_t(count));
  for (int k = 0; k < count; ++k) {
    bool clipped = false;
    pairs[2 * size_t(k)] = WrittenLevels::written(records[k].i, &clipped);
    pairs[2 * size_t(k) + 1] = WrittenLevels::written(records[k].q, &clipped);
    m_clipped += clipped ? 1 : 0;
  }
  return pairs;
}

bool WrapAroundReader::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (first < 0 || count < 0 || count > sampleCount() - first)
    return false;
  // Example: range 10, body 980: k 0-9 from head, 10-989 from source sample first + k, 990-999
  // from tail index k - 990.
  const qint64 bodyEnd = m_range + m_body;
  for (qint64 k = first; k < first + count;) {
    float* to = pairs + 2 * (k - first);
    qint64 n = 0;
    if (k < m_range) {
      n = std::min(m_range, first + count) - k;
      std::copy(m_head.data() + 2 * k, m_head.data() + 2 * (k + n), to);
    } else if (k < bodyEnd) {
      n = std::min(bodyEnd, first + count) - k;
      if (!m_source->readPairs(m_first + k, n, to))
        return false;
    } else {
      // The range check above already keeps first + count within sampleCount().
      n = first + count - k;
      std::copy(m_tail.data() + 2 * (k - bodyEnd), m_tail.data() + 2 * (k - bodyEnd + n), to);
    }
    k += n;
  }
  return true;
}

bool WrapAroundReader::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  // Markers pass straight through at the same offset, corrected sections included.
  return first >= 0 && count >= 0 && count <= sampleCount() - first &&
         m_source->readMarkers(m_first + first, count, bytes);
}

bool WrapAroundReader::measure(ProgressLoop& loop)
{
  // Reset so a second measure() does not add to the first.
  m_peakPower = 0.0;
  m_powerSum = 0.0;
  account(m_head.data(), m_range);
  std::vector<float> pairs(2 * size_t(CopyBlock));
  // The first report lets a Cancel that is already pending end the measure.
  if (!loop.report(0))
    return false;
  for (qint64 done = 0; done < m_body;) {
    if (!loop.poll(done, m_body))
      return false;
    const qint64 step = std::min<qint64>(CopyBlock, m_body - done);
    if (!m_source->readPairs(m_first + m_range + done, step, pairs.data()))
      return fail("Cannot read from data buffer.");
    account(pairs.data(), step);
    done += step;
  }
  account(m_tail.data(), m_range);
  return true;
}

void WrapAroundReader::account(const float* pairs, qint64 count)
{
  double peak = m_peakPower;
  double sum = 0.0;
  for (qint64 k = 0; k < count; ++k) {
    const double i = pairs[2 * k];
    const double q = pairs[2 * k + 1];
    const double p = i * i + q * q;
    sum += p;
    peak = p > peak ? p : peak;
  }
  m_peakPower = peak;
  m_powerSum += sum;
}

double WrapAroundReader::peakOffset() const
{
  return WrittenLevels::offsetOf(std::sqrt(m_peakPower));
}

double WrapAroundReader::rmsOffset() const
{
  const qint64 count = sampleCount();
  // An empty loop gives magnitude 0, which offsetOf turns into about 640 dB through its floor
  // instead of a division by zero.
  return WrittenLevels::offsetOf(count > 0 ? std::sqrt(m_powerSum / double(count)) : 0.0);
}

#include "core/binaryblocks.h"

#include "core/samplestore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A value beyond this magnitude means settings that do not fit the file.
const double LargestValue = 1000.0;

// The first of count pairs that is not finite or too large, else count.
qint64 firstBad(const double* values, qint64 count)
{
  for (qint64 k = 0; k < count; ++k)
    if (!(std::fabs(values[2 * k]) <= LargestValue && std::fabs(values[2 * k + 1]) <= LargestValue))
      return k;
  return count;
}

} // namespace

BinaryBlocks::BinaryBlocks(const BinaryFormat& format, double landing, SampleStore* out)
    : m_format(format)
    , m_landing(landing)
    , m_out(out)
{
}

BinaryBlocks::Result BinaryBlocks::store(qint64 first, const char* rawI, const char* rawQ,
                                         qint64 count, double* squares) const
{
  thread_local std::vector<double> values;
  thread_local std::vector<float> pairs;
  values.resize(size_t(2 * Pairs));
  pairs.resize(size_t(2 * Pairs));
  if (rawQ) {
    m_format.decode(rawI, count, values.data(), 2);
    m_format.decode(rawQ, count, values.data() + 1, 2);
  } else {
    m_format.decode(rawI, 2 * count, values.data(), 1);
  }
  float* held = m_out->heldPairs(first, count);
  float* stored = held ? held : pairs.data();
  Result r;
  // Integers are always finite and within full scale.
  r.bad = m_format.floating() ? firstBad(values.data(), count) : count;
  if (r.bad < count) {
    r.badI = values[size_t(2 * r.bad)];
    r.badQ = values[size_t(2 * r.bad + 1)];
  }
  // In registers through the loop, written as std::max would.
  double most = 0.0;
  double sourceMost = 0.0;
  for (qint64 k = 0; k < r.bad; ++k) {
    const double i = values[size_t(2 * k)];
    const double q = values[size_t(2 * k + 1)];
    const double storedI = i - m_landing;
    const double storedQ = q - m_landing;
    stored[2 * k] = float(storedI);
    stored[2 * k + 1] = float(storedQ);
    const double p = storedI * storedI + storedQ * storedQ;
    const double sourceP = i * i + q * q;
    squares[k] = p;
    most = most < p ? p : most;
    sourceMost = sourceMost < sourceP ? sourceP : sourceMost;
  }
  r.largest = most;
  r.sourceLargest = sourceMost;
  r.written = r.bad == count && m_out->writePairs(first, count, stored);
  return r;
}

#include "core/binaryblocks.h"

#include "core/samplestore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A value beyond this magnitude means settings that do not fit the file.
const double LargestValue = 1000.0;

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
  // Integers are always finite and within full scale.
  const bool check = m_format.floating();
  // In registers through the loop, written as std::max would.
  double most = 0.0;
  double sourceMost = 0.0;
  Result r;
  for (; r.bad < count; ++r.bad) {
    const double i = values[size_t(2 * r.bad)];
    const double q = values[size_t(2 * r.bad + 1)];
    if (check && !(std::fabs(i) <= LargestValue && std::fabs(q) <= LargestValue)) {
      r.badI = i;
      r.badQ = q;
      break;
    }
    const double storedI = i - m_landing;
    const double storedQ = q - m_landing;
    stored[2 * r.bad] = float(storedI);
    stored[2 * r.bad + 1] = float(storedQ);
    const double p = storedI * storedI + storedQ * storedQ;
    const double sourceP = i * i + q * q;
    squares[r.bad] = p;
    most = most < p ? p : most;
    sourceMost = sourceMost < sourceP ? sourceP : sourceMost;
  }
  r.largest = most;
  r.sourceLargest = sourceMost;
  r.written = r.bad == count && m_out->writePairs(first, count, stored);
  return r;
}

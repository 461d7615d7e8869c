#include "core/shiftedreader.h"

#include <algorithm>
#include <cmath>

namespace {

const double TwoPi = 6.283185307179586;
// Samples between two kept phases: a read replays at most this many additions.
const qint64 PhaseBlock = 8192;

} // namespace

ShiftedReader::ShiftedReader(const SampleReader* input, qint64 count, double offsetHz,
                             double clockHz)
    : m_input(input)
    , m_count(std::max<qint64>(count, 0))
    , m_step(TwoPi * offsetHz / clockHz)
{
  m_starts.resize(size_t((m_count + PhaseBlock - 1) / PhaseBlock));
  double phi = 0.0;
  for (qint64 b = 0; b < qint64(m_starts.size()); ++b) {
    m_starts[size_t(b)] = phi;
    const qint64 n = std::min(PhaseBlock, m_count - b * PhaseBlock);
    for (qint64 i = 0; i < n; ++i)
      phi += m_step;
  }
}

bool ShiftedReader::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (first < 0 || count < 0 || count > m_count - first || !m_input->readPairs(first, count, pairs))
    return false;
  if (count == 0)
    return true;
  double angle = m_starts[size_t(first / PhaseBlock)];
  for (qint64 i = first % PhaseBlock; i > 0; --i)
    angle += m_step;
  // Rotating by (cos phi, sin phi) is the polar round trip A, theta + phi
  // without its two trigonometric calls per sample.
  for (qint64 i = 0; i < count; ++i, angle += m_step) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double re = pairs[2 * i];
    const double im = pairs[2 * i + 1];
    pairs[2 * i] = float(re * c - im * s);
    pairs[2 * i + 1] = float(re * s + im * c);
  }
  return true;
}

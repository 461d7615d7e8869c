/*
 * Turns the source's I/Q pairs in place into either the amplitude part or the phase part.
 */
#include "core/polarreader.h"

#include "core/streamops.h"

#include <cmath>
#include <vector>

bool PolarReader::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (count < 0 || !m_source->readPairs(first, count, pairs))
    return false;
  if (m_part == Part::Amplitude) {
    // The magnitude alone, as the polar split gives it: no phase is needed.
    for (qint64 s = 0; s < count; ++s) {
      const double i = pairs[2 * s];
      const double q = pairs[2 * s + 1];
      // The magnitude is scaled as 2A - 1: with i 0.6 and q 0.8, A is 1 and the value is gain +
      // offset; A of 0.5 gives just the offset.
      pairs[2 * s] = float((2.0 * std::sqrt(i * i + q * q) - 1.0) * m_gain + m_offset);
      pairs[2 * s + 1] = 0.0f;
    }
    return true;
  }
  // Per-thread buffers let concurrent const reads share one reader without locking. They are
  // resized to each block.
  thread_local std::vector<double> i, q, amplitude, phase;
  for (std::vector<double>* v : {&i, &q, &amplitude, &phase})
    v->resize(size_t(count));
  for (qint64 s = 0; s < count; ++s) {
    i[size_t(s)] = pairs[2 * s];
    q[size_t(s)] = pairs[2 * s + 1];
  }
  StreamOps::rectToPolar(i.data(), q.data(), count, amplitude.data(), phase.data());
  for (qint64 s = 0; s < count; ++s) {
    // The phase comes back as a unit vector, so every phase sample has magnitude 1.
    pairs[2 * s] = float(std::cos(phase[size_t(s)]));
    pairs[2 * s + 1] = float(-std::sin(phase[size_t(s)]));
  }
  return true;
}

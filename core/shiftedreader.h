#ifndef SHIFTEDREADER_H
#define SHIFTEDREADER_H

#include "core/samplereader.h"

#include <vector>

// Another reader's first `count` samples shifted in frequency as they are
// read: sample j turned by the phase that j additions of 2 pi offset / clock
// give, one after another as a single pass makes them, so that any range
// read on any thread has the bytes that pass gives. Markers are the input's.
class ShiftedReader : public SampleReader
{
public:
  // Replays the additions once, keeping the phase at the start of each block.
  ShiftedReader(const SampleReader* input, qint64 count, double offsetHz, double clockHz);

  qint64 sampleCount() const override { return m_count; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override
  {
    return count <= m_count - first && m_input->readMarkers(first, count, bytes);
  }

private:
  const SampleReader* m_input;
  qint64 m_count;
  double m_step;
  std::vector<double> m_starts;
};

#endif

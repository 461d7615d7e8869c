#ifndef OFFSETREADER_H
#define OFFSETREADER_H

#include "core/samplereader.h"

// Another reader's samples with a constant added to every I and Q value,
// rounded once to single precision: imported integer codes brought onto the words of a
// waveform file while they are written, without a pass over the store.
class OffsetReader : public SampleReader
{
public:
  OffsetReader(const SampleReader* samples, double offset)
      : m_samples(samples)
      , m_offset(offset)
  {
  }

  qint64 sampleCount() const override { return m_samples->sampleCount(); }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override
  {
    if (!m_samples->readPairs(first, count, pairs))
      return false;
    for (qint64 k = 0; k < 2 * count; ++k)
      pairs[k] = float(pairs[k] + m_offset);
    return true;
  }
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override
  {
    return m_samples->readMarkers(first, count, bytes);
  }

private:
  const SampleReader* m_samples;
  double m_offset;
};

#endif

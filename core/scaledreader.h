#ifndef SCALEDREADER_H
#define SCALEDREADER_H

#include "core/samplereader.h"

// Another reader's samples times a factor, each value multiplied in single
// precision as a scaling in place would: a result brought to its level while
// it is written, without a pass of its own over the store.
class ScaledReader : public SampleReader
{
public:
  ScaledReader(const SampleReader* samples, double factor)
      : m_samples(samples)
      , m_factor(float(factor))
  {
  }

  qint64 sampleCount() const override { return m_samples->sampleCount(); }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override
  {
    if (!m_samples->readPairs(first, count, pairs))
      return false;
    for (qint64 k = 0; k < 2 * count; ++k)
      pairs[k] *= m_factor;
    return true;
  }
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override
  {
    return m_samples->readMarkers(first, count, bytes);
  }

private:
  const SampleReader* m_samples;
  float m_factor;
};

#endif

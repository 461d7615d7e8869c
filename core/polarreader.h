#ifndef POLARREADER_H
#define POLARREADER_H

#include "core/samplereader.h"

// One polar part of a source's samples, made as they are read, so that a
// conversion writes its files straight from the source: the phase as
// (cos, -sin) pairs, or the amplitude mapped to (2 A - 1) gain + offset as
// the I of pairs whose Q is 0. Markers are the source's.
class PolarReader : public SampleReader
{
public:
  enum class Part { Phase, Amplitude };

  PolarReader(const SampleReader* source, Part part, double offset = 0.0, double gain = 1.0)
      : m_source(source)
      , m_part(part)
      , m_offset(offset)
      , m_gain(gain)
  {
  }

  qint64 sampleCount() const override { return m_source->sampleCount(); }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override
  {
    return m_source->readMarkers(first, count, bytes);
  }

private:
  const SampleReader* m_source;
  Part m_part;
  double m_offset;
  double m_gain;
};

#endif

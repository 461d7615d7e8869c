#ifndef MARKERSOFF_H
#define MARKERSOFF_H

#include "core/samplereader.h"

#include <cstring>

// The markers of a signal that has none of its own: every marker off on
// each of its samples. Written with them, the file carries the marker tags
// (CONTROL LENGTH above all) that every reader looks for.
class MarkersOff : public SampleReader
{
public:
  explicit MarkersOff(qint64 count)
      : m_count(count)
  {
  }

  qint64 sampleCount() const override { return m_count; }
  bool readPairs(qint64, qint64, float*) const override { return false; }
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override
  {
    if (first < 0 || count < 0 || count > m_count - first)
      return false;
    std::memset(bytes, 0, size_t(count));
    return true;
  }

private:
  qint64 m_count;
};

#endif

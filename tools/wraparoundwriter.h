#ifndef WRAPAROUNDWRITER_H
#define WRAPAROUNDWRITER_H

#include "cwidgetbase.h"

#include <QtGlobal>

#include <vector>

class ProgressLoop;
class SampleReader;
class SampleStore;

// Writes one loop of a waveform into a new store: corrected samples taken
// from a junction block, the source's samples copied in blocks, and every
// sample's marker byte copied from the source. Keeps the level statistics
// of what it writes.
class WrapAroundWriter
{
public:
  WrapAroundWriter(const SampleReader* source, SampleStore* out);

  // Starts a new content of the store and puts the source readers on the
  // zero-based sample `first`, the data reader `skip` samples further
  // (those come from the junction block).
  bool start(qint64 first, int skip);
  // Writes count records converted to float, with the next count markers.
  bool writeCorrected(const CWidgetBase::IQData* records, int count);
  // Copies count samples and markers from the source unchanged.
  bool copyBody(qint64 count, ProgressLoop& loop);

  qint64 samples() const { return m_count; }
  // dB below full scale of what has been written.
  double peakOffset() const;
  double rmsOffset() const;

private:
  bool copyMarkers(int count);
  void account(const float* pairs, int count);

  const SampleReader* m_source;
  SampleStore* m_out;
  qint64 m_dataAt = 0;   // the source sample read next
  qint64 m_markerAt = 0; // the source marker read next
  std::vector<quint8> m_markers;
  double m_peakPower = 0.0;
  double m_powerSum = 0.0;
  qint64 m_count = 0;
};

#endif

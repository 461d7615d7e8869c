#ifndef WRAPAROUNDWRITER_H
#define WRAPAROUNDWRITER_H

#include "cwidgetbase.h"

#include <QtGlobal>

#include <vector>

class BufferedIO;
class ProgressLoop;

// Writes one loop of a waveform into new data and marker stores: corrected
// samples taken from a junction block, the source's samples copied in
// blocks, and every sample's marker byte copied from the source. Keeps the
// level statistics of what it writes.
class WrapAroundWriter
{
public:
  WrapAroundWriter(BufferedIO* sourceData, BufferedIO* sourceMarkers, BufferedIO* outData,
                   BufferedIO* outMarkers);

  // Writes the stream header and puts both source readers on the zero-based
  // sample `first`, the data reader `skip` samples further (those come from
  // the junction block).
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

  BufferedIO* m_sourceData;
  BufferedIO* m_sourceMarkers;
  BufferedIO* m_outData;
  BufferedIO* m_outMarkers;
  std::vector<char> m_markers;
  double m_peakPower = 0.0;
  double m_powerSum = 0.0;
  qint64 m_count = 0;
};

#endif

#ifndef WRAPAROUNDREADER_H
#define WRAPAROUNDREADER_H

#include "core/iqdata.h"
#include "core/samplereader.h"

#include <QtGlobal>

#include <vector>

class ProgressLoop;

// One loop of a waveform with its seam corrected, read as it is written:
// the corrected head section taken from a junction block, the source's
// samples in between unchanged, the corrected tail section, and every
// sample's marker the source's. The corrected sections hold the values
// their 16-bit words give back, so a smoothing that overshoots full scale
// is clipped here, counted, and measured as the file holds it. measure()
// takes the levels of what it gives before it is written, with no copy of
// it held.
class WrapAroundReader : public SampleReader
{
public:
  // Output sample k stands for source sample first + k; the first and last
  // `range` come from head and tail (range records each).
  WrapAroundReader(const SampleReader* source, qint64 first, qint64 body, const IQData* head,
                   const IQData* tail, int range);

  qint64 sampleCount() const override { return m_body + 2 * m_range; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override;
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override;

  // Reads every sample once, the body with progress and Cancel, for the levels.
  bool measure(ProgressLoop& loop);
  // dB below full scale of what it gives; measured first.
  double peakOffset() const;
  double rmsOffset() const;
  // Corrected samples whose I or Q lay beyond full scale.
  qint64 clipped() const { return m_clipped; }

private:
  void account(const float* pairs, qint64 count);
  std::vector<float> asWritten(const IQData* records, int count);

  const SampleReader* m_source;
  qint64 m_first;
  qint64 m_body;
  qint64 m_range;
  std::vector<float> m_head;
  std::vector<float> m_tail;
  double m_peakPower = 0.0;
  double m_powerSum = 0.0;
  qint64 m_clipped = 0;
};

#endif

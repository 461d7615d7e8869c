#ifndef RANGELEVELJOB_H
#define RANGELEVELJOB_H

#include "base/tooljob.h"

class SampleReader;

// The Level tool's measure: the RMS level of the samples between its two
// cursors, read in blocks with progress and Cancel.
class RangeLevelJob : public ToolJob
{
  Q_OBJECT
public:
  explicit RangeLevelJob(const SampleReader* source);

  // Samples lo to hi, both included; false, logged, when cancelled or unread.
  bool measure(qint64 lo, qint64 hi);
  // dB below full scale; not finite for a range of zeros.
  double rmsOffset() const { return m_rmsOffset; }

private:
  const SampleReader* m_source;
  double m_rmsOffset = 0.0;
};

#endif

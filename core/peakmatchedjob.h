#ifndef PEAKMATCHEDJOB_H
#define PEAKMATCHEDJOB_H

#include "core/sourcejob.h"

class Resample;

// The job of a tool whose result the resampler computes from the open
// source (Resample, Filter) and brings to the source's peak level: the
// steps such jobs share once the outputs are measured.
class PeakMatchedJob : public SourceJob
{
  Q_OBJECT
public:
  // Reading comes first where the job measures its source itself.
  enum Step { Reading, Computing, Rescaling, CheckingFullScale, Saving };

protected:
  using SourceJob::SourceJob;

  // The measured outputs of `engine` brought to the source's peak, the
  // rescale made as they are written (and their clipping counted first
  // where that peak lies beyond full scale), then written as `samples`
  // with `markers` and the source's tags carried by `map`; false, logged,
  // when a pass fails.
  bool writeAtSourcePeak(const Resample& engine, const OutputSettings& output, qint64 samples,
                         const SampleReader* markers, const SegmentMap& map,
                         SegmentTable::Others others);
};

#endif

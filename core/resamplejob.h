#ifndef RESAMPLEJOB_H
#define RESAMPLEJOB_H

#include "core/peakmatchedjob.h"

// The Resample tool's job: the open source measured where it lies on every
// core, resampled to the target count with the tool's kernel (its markers
// carried along), brought to the source's peak level and written with the
// output page's clock and texts. The outputs are measured first, held in
// memory where they fit and computed again while they are written
// otherwise: no temporary file.
class ResampleJob : public PeakMatchedJob
{
  Q_OBJECT
public:
  struct Settings
  {
    qint64 targetSamples = 0;
    OutputSettings output;
  };

  explicit ResampleJob(WaveformSource* source);

  // False, logged, when a pass fails or is cancelled: nothing is written.
  bool run(const Settings& settings);
};

#endif

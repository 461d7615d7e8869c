#ifndef PASS2_H
#define PASS2_H

#include "composer/segmenttask.h"

// Readies a segment's whole source resampled from its own clock to the
// target clock, markers included: a reader that makes the outputs as the
// combiner reads them.
class Pass2 : public SegmentTask
{
  Q_OBJECT
public:
  using SegmentTask::SegmentTask;

private:
  bool work() override;
};

#endif

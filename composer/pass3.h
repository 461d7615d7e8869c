#ifndef PASS3_H
#define PASS3_H

#include "composer/segmenttask.h"

// Readies a segment's samples at the target clock shifted by its frequency
// offset (adjusted to whole cycles where the segment allows it): a reader
// that shifts them as the combiner reads them. The markers stay as they are.
class Pass3 : public SegmentTask
{
  Q_OBJECT
public:
  using SegmentTask::SegmentTask;

private:
  bool work() override;
};

#endif

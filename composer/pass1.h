#ifndef PASS1_H
#define PASS1_H

#include "composer/segmenttask.h"

// Opens a segment's source file and checks that it still has the clock and
// length the segment was placed with.
class Pass1 : public SegmentTask
{
  Q_OBJECT
public:
  using SegmentTask::SegmentTask;

private:
  bool work() override;
};

#endif

#ifndef PASS1_H
#define PASS1_H

#include "pass23.h"

// Opens a segment's source file and checks that it still has the clock and
// length the segment was placed with.
class Pass1 : public Pass23
{
  Q_OBJECT
public:
  using Pass23::Pass23;

private:
  bool work() override;
};

#endif

#ifndef PASS1_H
#define PASS1_H

#include "pass23.h"

// Reads a segment's source file into its temporary stores and checks that
// the file still has the clock and length the segment was placed with.
class Pass1 : public Pass23
{
  Q_OBJECT
public:
  using Pass23::Pass23;

private:
  bool work() override;
};

#endif

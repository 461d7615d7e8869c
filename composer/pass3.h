#ifndef PASS3_H
#define PASS3_H

#include "pass23.h"

// Shifts a segment's samples by its frequency offset (adjusted to whole
// cycles where the segment allows it), in its store, which it makes for a
// segment that plays its source. The markers stay as they are.
class Pass3 : public Pass23
{
  Q_OBJECT
public:
  using Pass23::Pass23;

private:
  bool work() override;
};

#endif

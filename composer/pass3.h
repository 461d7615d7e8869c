#ifndef PASS3_H
#define PASS3_H

#include "pass23.h"

// Readies a segment's samples at the target clock shifted by its frequency
// offset (adjusted to whole cycles where the segment allows it): a reader
// that shifts them as the combiner reads them. The markers stay as they are.
class Pass3 : public Pass23
{
  Q_OBJECT
public:
  using Pass23::Pass23;

private:
  bool work() override;
};

#endif

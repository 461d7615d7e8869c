#ifndef PASS2_H
#define PASS2_H

#include "pass23.h"

// Readies a segment's whole source resampled from its own clock to the
// target clock, markers included: a reader that makes the outputs as the
// combiner reads them.
class Pass2 : public Pass23
{
  Q_OBJECT
public:
  using Pass23::Pass23;

private:
  bool work() override;
};

#endif

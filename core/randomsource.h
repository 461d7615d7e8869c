#ifndef RANDOMSOURCE_H
#define RANDOMSOURCE_H

#include <QtGlobal>

// Source of the random phases and noise of the synthesis engine; tests
// install a seeded one so that their signals are reproducible.
class RandomSource
{
public:
  virtual ~RandomSource();
  // Fills values[0..count) with uniformly distributed values in 0 .. 2^31 - 1;
  // one call per block keeps virtual calls out of the sample loops.
  virtual void fill(quint32* values, int count) = 0;

  // The process-wide source, seeded from the clock on first use.
  static RandomSource* system();
};

#endif

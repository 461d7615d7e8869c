#ifndef FIXEDRANDOMSOURCE_H
#define FIXEDRANDOMSOURCE_H

#include "core/randomsource.h"

#include <random>

// A random source with a fixed seed: two sources of one seed give the same
// sequence, so tests can replay what the engine drew.
class FixedRandomSource : public RandomSource
{
public:
  explicit FixedRandomSource(quint32 seed = 20261209)
      : m_engine(seed)
  {
  }
  void fill(quint32* values, int count) override
  {
    for (int k = 0; k < count; ++k)
      values[k] = next();
  }
  quint32 next() { return quint32(m_engine() >> 1); }

private:
  std::mt19937 m_engine;
};

#endif

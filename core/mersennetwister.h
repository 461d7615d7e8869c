#ifndef MERSENNETWISTER_H
#define MERSENNETWISTER_H

#include <QtGlobal>

// The 32-bit Mersenne Twister (the sequence of std::mt19937 for the same
// seed), regenerating its state four words at a time. The standard engine
// hands out one value per call and costs more than the noise it feeds.
class MersenneTwister
{
public:
  explicit MersenneTwister(quint32 seed);
  // The next count outputs, as std::mt19937 would return them, shifted
  // right by dropBits.
  void fill(quint32* values, int count, int dropBits = 0);

private:
  static const int StateSize = 624;
  void regenerate();

  quint32 m_state[StateSize];
  int m_next = StateSize;
};

#endif

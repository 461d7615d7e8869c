/*
 * Supplies the random values through one clock-seeded Mersenne Twister, shared by the whole
 * process.
 */
#include "core/randomsource.h"

#include "core/mersennetwister.h"

#include <chrono>

RandomSource::~RandomSource() = default;

namespace {

class ClockSeededSource : public RandomSource
{
public:
  ClockSeededSource()
      : m_engine(quint32(std::chrono::high_resolution_clock::now().time_since_epoch().count()))
  {
  }
  // Dropping one bit gives values from 0 to 2^31 - 1.
  void fill(quint32* values, int count) override { m_engine.fill(values, count, 1); }

private:
  MersenneTwister m_engine;
};

} // namespace

RandomSource* RandomSource::system()
{
  // The function-local static is built on the first call only.
  static ClockSeededSource source;
  return &source;
}

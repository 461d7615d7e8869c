#include "randomsource.h"

#include <chrono>
#include <random>

RandomSource::~RandomSource() = default;

namespace {

class ClockSeededSource : public RandomSource
{
public:
  ClockSeededSource()
    : m_engine(quint32(std::chrono::high_resolution_clock::now().time_since_epoch().count()))
  {
  }
  void fill(quint32* values, int count) override
  {
    for (int k = 0; k < count; ++k)
      values[k] = quint32(m_engine() >> 1);
  }

private:
  std::mt19937 m_engine;
};

} // namespace

RandomSource* RandomSource::system()
{
  static ClockSeededSource source;
  return &source;
}

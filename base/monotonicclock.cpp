#include "base/monotonicclock.h"

#include <chrono>

MonotonicClock::~MonotonicClock() = default;

namespace {

class SteadyClock : public MonotonicClock
{
public:
  int64_t frequency() const override
  {
    using period = std::chrono::steady_clock::period;
    return period::den / period::num;
  }
  int64_t count() const override
  {
    return std::chrono::steady_clock::now().time_since_epoch().count();
  }
};

} // namespace

const MonotonicClock* MonotonicClock::system()
{
  static SteadyClock clock;
  return &clock;
}

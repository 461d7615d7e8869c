/*
 * Supplies the process-wide tick counter: the steady clock by default, or a clock a caller
 * installs through an atomic pointer.
 */
#include "base/monotonicclock.h"

#include <atomic>
#include <chrono>

MonotonicClock::~MonotonicClock() = default;

namespace {

class SteadyClock : public MonotonicClock
{
public:
  int64_t frequency() const override
  {
    using period = std::chrono::steady_clock::period;
    // The period is seconds per tick as a ratio, so a nanosecond period of 1/1000000000 gives
    // 1000000000 ticks per second.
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

namespace {

// Atomic, so a job's thread reading current() while another thread installs a clock sees one
// pointer or the other.
std::atomic<const MonotonicClock*> installed{nullptr};

} // namespace

const MonotonicClock* MonotonicClock::current()
{
  const MonotonicClock* clock = installed.load();
  return clock ? clock : system();
}

void MonotonicClock::setCurrent(const MonotonicClock* clock)
{
  installed.store(clock);
}

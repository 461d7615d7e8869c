#ifndef MONOTONICCLOCK_H
#define MONOTONICCLOCK_H

#include <cstdint>

// The high-resolution counter behind PerfTimer; tests install a fake.
class MonotonicClock
{
public:
  virtual ~MonotonicClock();
  // Ticks per second; 0 when there is no high-resolution counter.
  virtual int64_t frequency() const = 0;
  virtual int64_t count() const = 0;

  static const MonotonicClock* system();
  // The clock the program's own stopwatches read (its rates, the pace of
  // its progress): the system's, or one a test installs (null: the
  // system's again), so that a test moves time on by its own steps.
  static const MonotonicClock* current();
  static void setCurrent(const MonotonicClock* clock);
};

#endif

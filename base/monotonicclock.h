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
};

#endif

#ifndef PERFTIMER_H
#define PERFTIMER_H

#include <cstdint>

class MonotonicClock;

// High-resolution stopwatch: seconds since construction.
class PerfTimer
{
public:
  explicit PerfTimer(const MonotonicClock* clock = nullptr);
  double elapsed() const;

private:
  const MonotonicClock* m_clock;
  int64_t m_frequency;
  int64_t m_start;
};

#endif

#ifndef PERFTIMER_H
#define PERFTIMER_H

#include <QtGlobal>

#include <cstdint>

class MonotonicClock;

// High-resolution stopwatch: seconds since construction or the last
// restart, on the given clock or the current one.
class PerfTimer
{
public:
  explicit PerfTimer(const MonotonicClock* clock = nullptr);
  double elapsed() const;
  qint64 elapsedMs() const { return qint64(elapsed() * 1000.0); }
  void restart();

private:
  const MonotonicClock* m_clock;
  int64_t m_frequency;
  int64_t m_start;
};

#endif

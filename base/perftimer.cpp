/*
 * Seconds on a monotonic clock: ticks since the start, divided by the frequency read at
 * construction.
 */
#include "base/perftimer.h"

#include "base/monotonicclock.h"

PerfTimer::PerfTimer(const MonotonicClock* clock)
    : m_clock(clock ? clock : MonotonicClock::current())
    , m_frequency(m_clock->frequency())
    , m_start(m_clock->count())
{
}

double PerfTimer::elapsed() const
{
  // A zero frequency gives zero, not a division.
  if (m_frequency == 0)
    return 0.0;
  return (double(m_clock->count()) - double(m_start)) / double(m_frequency);
}

void PerfTimer::restart()
{
  m_start = m_clock->count();
}

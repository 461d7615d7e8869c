#include "instrument/callwatch.h"

#include <chrono>

namespace {
const int EndRepeatMs = 10;
}

CallWatch::~CallWatch()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_wake.notify_one();
  }
  if (m_thread.joinable())
    m_thread.join();
}

void CallWatch::arm(const QDeadlineTimer& deadline, End end)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_thread.joinable())
    m_thread = std::thread(&CallWatch::run, this);
  m_deadline = deadline;
  m_end = std::move(end);
  m_armed = true;
  m_fired = false;
  m_endAsked = false;
  // A thread that sleeps toward an earlier deadline wakes by itself and
  // then sleeps toward this one.
  if (deadline < m_sleepingUntil)
    m_wake.notify_one();
}

void CallWatch::endNow()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_armed || m_fired || m_endAsked)
    return;
  m_endAsked = true;
  m_nextEnd = QDeadlineTimer(0);
  m_wake.notify_one();
}

bool CallWatch::disarm()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_armed = false;
  m_end = nullptr;
  return m_fired;
}

// The call is ended under the lock, so that a disarm returns only once it
// is over, and it can never reach the next call.
void CallWatch::run()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    const bool ending = m_fired || m_endAsked;
    if (m_armed && (ending ? m_nextEnd : m_deadline).hasExpired()) {
      m_fired = !m_endAsked;
      if (m_end)
        m_end();
      // A request that finds no call in progress (between two calls of one
      // exchange) is dropped by the library: it is made again until the
      // caller disarms.
      m_nextEnd = QDeadlineTimer(EndRepeatMs);
      continue;
    }
    m_sleepingUntil = !m_armed ? QDeadlineTimer(QDeadlineTimer::Forever)
                      : ending ? m_nextEnd
                               : m_deadline;
    if (m_sleepingUntil.isForever())
      m_wake.wait(lock);
    else
      m_wake.wait_for(lock, std::chrono::nanoseconds(m_sleepingUntil.remainingTimeNSecs()));
  }
}

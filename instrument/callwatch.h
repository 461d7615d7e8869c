#ifndef CALLWATCH_H
#define CALLWATCH_H

#include <QDeadlineTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends a blocking call that outlives its deadline: the thread that makes
// the call arms the watch before it and disarms it after, and a thread of
// the watch's own ends the call when the deadline comes first, and again
// every few milliseconds until it is disarmed. The arming thread may also
// have the call ended at once (the user's Cancel): the watch's thread then
// makes that request, so that the arming thread calls nothing that the
// call in progress could hold up. Arming costs a lock: the watch's thread
// wakes only when it has nothing to wait for, or at a deadline.
class CallWatch
{
public:
  using End = std::function<void()>;

  CallWatch() = default;
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  void arm(const QDeadlineTimer& deadline, End end);
  // Ends the armed call now, and again until it is disarmed, as its
  // deadline would; nothing when none is armed.
  void endNow();
  // True when the deadline came while the call ran, and end was called.
  bool disarm();

private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  QDeadlineTimer m_deadline;
  End m_end;
  bool m_armed = false;
  bool m_fired = false;     // the deadline came
  bool m_endAsked = false;  // endNow() came first
  QDeadlineTimer m_nextEnd; // the next request, once ending
  // What the thread sleeps toward; Forever while it waits for an arm.
  QDeadlineTimer m_sleepingUntil{QDeadlineTimer::Forever};
  bool m_stop = false;
  std::thread m_thread;
};

#endif

#ifndef LINKCALL_H
#define LINKCALL_H

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs a session's blocking library calls, one at a time, on a thread of
// its own, so that the thread that asked can wait with a deadline, let
// events run and have the library end the call meanwhile. What a call works
// on stays the call's until wait() has seen it end.
//
// Both threads spin a little before they sleep: a query's read follows its
// write, and a short call ends, within microseconds, so that the hand-over
// costs no wake-up of a sleeping thread.
class LinkCall
{
public:
  using Call = std::function<int()>;

  LinkCall() = default;
  ~LinkCall();
  LinkCall(const LinkCall&) = delete;
  LinkCall& operator=(const LinkCall&) = delete;

  // False while an earlier call has not ended.
  bool start(Call call);
  // Waits at most ms (below 0: until it ends), spinning first for a call
  // that is likely to end at once; true once the call has ended, its
  // result in status.
  enum Expect { Short, Long };
  bool wait(qint64 ms, int& status, Expect expect = Short);

private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_ended;
  Call m_call;
  std::atomic<bool> m_pending{false}; // a call waits for the thread
  std::atomic<bool> m_running{false}; // from start() until the call ended
  bool m_stop = false;
  int m_status = 0;
  std::thread m_thread;
};

#endif

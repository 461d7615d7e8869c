#ifndef CALLINTERRUPT_H
#define CALLINTERRUPT_H

#include <mutex>

// Ends a session's call in progress from another thread (viTerminate): the
// call's next wait sees it through fd() and take(), and ends as at its
// deadline, so that the link's own handling of a time-out follows. A request
// that comes when no call is in progress is dropped: it must not end the
// next one.
class CallInterrupt
{
public:
  CallInterrupt();
  ~CallInterrupt();
  CallInterrupt(const CallInterrupt&) = delete;
  CallInterrupt& operator=(const CallInterrupt&) = delete;

  // The calling thread's call begins and ends; end() tells whether one of
  // its waits was ended by a request.
  void begin();
  bool end();
  // From any thread: false when no call is in progress.
  bool request();
  // Inside the call: true once for a request, which it consumes.
  bool take();
  // Inside the call: whether a request has ended one of its waits. A call
  // so ended waits for nothing more than what its ending needs.
  bool ended();
  // Readable while a request waits; -1 when none can be made.
  int fd() const { return m_fd; }

private:
  void drain();

  std::mutex m_mutex;
  int m_fd = -1;
  int m_calls = 0;
  bool m_requested = false;
  bool m_signalled = false; // fd() is readable
  bool m_taken = false;
};

#endif

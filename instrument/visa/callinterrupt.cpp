/*
 * Counts the calls in progress under a mutex and bumps an eventfd counter when another thread asks
 * to end one. The call's wait polls the descriptor, and take turns the request into an ended call.
 * The last end resets every flag and drains the counter, so no request outlives the calls it was
 * made for.
 */
#include "instrument/visa/callinterrupt.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CallInterrupt::CallInterrupt()
    : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

CallInterrupt::~CallInterrupt()
{
  if (m_fd >= 0)
    ::close(m_fd);
}

void CallInterrupt::drain()
{
  uint64_t count = 0;
  // Reads only after a successful write; the nonblocking read zeroes the eventfd counter, so the
  // descriptor stops being readable.
  if (m_signalled && ::read(m_fd, &count, sizeof count) == sizeof count)
    m_signalled = false;
}

void CallInterrupt::begin()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_calls;
}

bool CallInterrupt::end()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool taken = m_taken;
  // Only the last of overlapping calls resets; earlier ends keep the request and taken flags for
  // the calls still running.
  if (--m_calls == 0) {
    m_requested = false;
    m_taken = false;
    drain();
  }
  return taken;
}

bool CallInterrupt::request()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_calls == 0 || m_fd < 0)
    return false;
  // A call already ended is ending: its abort exchange must not be cut in
  // turn by the requests that are repeated until it returns.
  if (m_taken)
    return true;
  m_requested = true;
  const uint64_t one = 1;
  m_signalled = ::write(m_fd, &one, sizeof one) == sizeof one;
  return m_signalled;
}

bool CallInterrupt::take()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  drain();
  if (!m_requested)
    return false;
  m_requested = false;
  m_taken = true;
  return true;
}

bool CallInterrupt::ended()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_taken;
}

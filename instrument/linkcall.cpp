#include "instrument/linkcall.h"

#include <chrono>

namespace {

// Longer than a loopback round trip and the handling of a listing between
// two calls, far shorter than anything a user could see; the spinning
// thread yields the processor at every turn.
const std::chrono::microseconds SpinTime(1000);
const int ClockEvery = 16; // spins between two looks at the clock

// True once ready() holds, false when the spin time has passed first.
template <typename Ready> bool spin(Ready ready)
{
  const auto until = std::chrono::steady_clock::now() + SpinTime;
  for (int k = 1;; ++k) {
    if (ready())
      return true;
    if (k % ClockEvery == 0 && std::chrono::steady_clock::now() >= until)
      return false;
    // A busy machine gets the processor back at once.
    std::this_thread::yield();
  }
}

} // namespace

LinkCall::~LinkCall()
{
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return !m_running; });
    m_stop = true;
    m_wake.notify_one();
  }
  if (m_thread.joinable())
    m_thread.join();
}

bool LinkCall::start(Call call)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_running)
    return false;
  if (!m_thread.joinable())
    m_thread = std::thread(&LinkCall::run, this);
  m_call = std::move(call);
  m_running = true;
  m_pending = true;
  m_wake.notify_one();
  return true;
}

bool LinkCall::wait(qint64 ms, int& status, Expect expect)
{
  if (expect == Short)
    spin([this] { return !m_running; });
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto ended = [this] { return !m_running; };
  if (ms < 0)
    m_ended.wait(lock, ended);
  else if (!m_ended.wait_for(lock, std::chrono::milliseconds(ms), ended))
    return false;
  status = m_status;
  return true;
}

void LinkCall::run()
{
  for (;;) {
    spin([this] { return m_pending.load(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_pending || m_stop; });
    if (m_stop)
      return;
    const Call call = std::move(m_call);
    m_call = nullptr;
    m_pending = false;
    lock.unlock();
    const int status = call();
    lock.lock();
    m_status = status;
    m_running = false;
    m_ended.notify_all();
  }
}

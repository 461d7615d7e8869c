#include "instrument/linkcall.h"

#include <chrono>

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
  m_wake.notify_one();
  return true;
}

bool LinkCall::wait(qint64 ms, int& status)
{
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
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return (m_running && m_call) || m_stop; });
    if (m_stop)
      return;
    const Call call = std::move(m_call);
    m_call = nullptr;
    lock.unlock();
    const int status = call();
    lock.lock();
    m_status = status;
    m_running = false;
    m_ended.notify_all();
  }
}

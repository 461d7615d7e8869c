/*
 * Spreads numbered tasks over the caller and its helper threads under one mutex: start() publishes
 * a task and its count, helpers and finish() claim indices through m_next, and m_finished reaching
 * m_tasks wakes finish(). runBatches() overlaps batches on these two calls.
 */
#include "core/workerteam.h"

#include "base/cpucount.h"
#include "core/avxstate.h"

#include <QThread>

#include <algorithm>

WorkerTeam::WorkerTeam(int threads)
{
  // Starting at one because the caller is the last thread: threads of 1 or less starts no helper.
  for (int i = 1; i < threads; ++i) {
    std::unique_ptr<QThread> helper(QThread::create([this] { help(); }));
    helper->start();
    m_helpers.push_back(std::move(helper));
  }
}

int WorkerTeam::allCores()
{
  return int(usableCores());
}

WorkerTeam::~WorkerTeam()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock so a helper between its predicate check and its wait cannot miss the
    // wakeup.
    m_stop = true;
  }
  m_wake.notify_all();
  for (const std::unique_ptr<QThread>& helper : m_helpers)
    helper->wait();
}

void WorkerTeam::start(int tasks, std::function<void(int)> task)
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_task = std::move(task);
    m_tasks = tasks;
    m_next = 0;
    m_finished = 0;
  }
  if (!m_helpers.empty())
    m_wake.notify_all();
}

void WorkerTeam::finish()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  work(lock);
  m_done.wait(lock, [this] { return m_finished == m_tasks; });
  m_tasks = 0;
  m_next = 0;
  m_finished = 0;
}

void WorkerTeam::help()
{
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_next < m_tasks; });
    if (m_stop)
      return;
    work(lock);
  }
}

void WorkerTeam::work(std::unique_lock<std::mutex>& lock)
{
  while (m_next < m_tasks) {
    // The index is claimed under the lock and the task runs unlocked, so each index runs once
    // while tasks overlap.
    const int task = m_next++;
    lock.unlock();
    AvxState::clearUpperHalves();
    m_task(task);
    lock.lock();
    if (++m_finished == m_tasks)
      m_done.notify_all();
  }
}

bool WorkerTeam::runBatches(qint64 count, qint64 batch, const Range& begin,
                            const std::function<void(qint64)>& task, const Range& consume)
{
  qint64 held = 0; // tasks of the batch before, done and not yet consumed
  // Example: count 10, batch 4 runs 0-3, then 4-7 while consuming 0-3, then 8-9 while consuming
  // 4-7; a last pass with n of -2 consumes 8-9 and returns true.
  for (qint64 next = 0;; next += batch) {
    const qint64 n = std::min(batch, count - next);
    if (n > 0) {
      if (!begin(next, n))
        return false;
      start(int(n), [&task, next](int t) { task(next + t); });
    }
    const bool ok = held == 0 || consume(next - batch, held);
    if (n > 0)
      finish();
    if (!ok)
      return false;
    if (n <= 0)
      return true;
    held = n;
  }
}

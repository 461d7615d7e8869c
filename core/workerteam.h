#ifndef WORKERTEAM_H
#define WORKERTEAM_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

// A caller and its helper threads that share the numbered tasks of one job.
// start() hands the job to the helpers and returns at once, so the caller can
// do its own work (streams, progress, events) meanwhile; finish() lets the
// caller take the tasks that are left and returns when every task is done.
// With one thread the caller runs them all in finish(). The result of a task
// must not depend on which thread ran it.
class WorkerTeam
{
public:
  explicit WorkerTeam(int threads);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  int threads() const { return int(m_helpers.size()) + 1; }
  // The threads a whole-file job may use on this machine.
  static int allCores();

  void start(int tasks, std::function<void(int)> task);
  void finish();

private:
  void help();
  // Runs tasks until none is left; called and returns with the lock held.
  void work(std::unique_lock<std::mutex>& lock);

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::function<void(int)> m_task;
  int m_tasks = 0;
  int m_next = 0;
  int m_finished = 0;
  bool m_stop = false;
  std::vector<std::unique_ptr<QThread>> m_helpers;
};

#endif

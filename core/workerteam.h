#ifndef WORKERTEAM_H
#define WORKERTEAM_H

#include <QtGlobal>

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

  // The block loop of a whole-file job: tasks [0, count) a batch of `batch`
  // at a time on the team, while the caller consumes the batch before.
  // begin(first, n) runs on the caller before a batch's tasks start (progress,
  // buffers); consume(first, n) runs on it for every batch in order once its
  // tasks are done, overlapping the next batch. A false from either ends the
  // loop, once the running batch is done, with false. Two batches are in
  // hand at once: one filled, one consumed.
  using Range = std::function<bool(qint64 first, qint64 n)>;
  bool runBatches(qint64 count, qint64 batch, const Range& begin,
                  const std::function<void(qint64)>& task, const Range& consume);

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

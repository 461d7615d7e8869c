/*
 * Runs a job's work on a new thread while the caller waits in a local event loop, then sorts the
 * result into done, cancelled or failed. A JobThread lives only for that wait; its observe keeps
 * the error lines logged from the job's thread as the outcome's reasons.
 */
#include "base/jobthread.h"

#include "base/progressloop.h"
#include "base/tooljob.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

JobThread::JobThread(QThread* thread)
    : m_thread(thread)
{
}

JobOutcome JobThread::run(ToolJob& job, const std::function<bool()>& work)
{
  bool ok = false;
  const std::unique_ptr<QThread> thread(QThread::create([&] {
    const ProgressLoop::JobScope scope(job.cancelFlag());
    ok = work();
  }));
  JobOutcome outcome;
  {
    JobThread gathered(thread.get());
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // An application that quits leaves the loop early; the job still ends.
    thread->wait();
    outcome.reasons = gathered.m_reasons;
  }
  // A work that returns false with the cancel flag set counts as cancelled even if it also logged
  // errors; those lines stay in reasons.
  outcome.state = ok                 ? JobOutcome::Done
                  : job.cancelFlag() ? JobOutcome::Cancelled
                                     : JobOutcome::Failed;
  return outcome;
}

void JobThread::observe(unsigned level, const QString& text)
{
  // Warnings and lines from any other thread, the GUI's included, are dropped; the mutex guards
  // the list against the job's thread and the caller both touching it.
  if ((level & (TraceError | TraceErrorClass)) == 0 || QThread::currentThread() != m_thread)
    return;
  const QMutexLocker lock(&m_mutex);
  m_reasons << text.trimmed();
}

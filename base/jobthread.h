#ifndef JOBTHREAD_H
#define JOBTHREAD_H

#include "base/joboutcome.h"
#include "base/tracer.h"

#include <QMutex>
#include <QStringList>

#include <functional>

class QThread;
class ToolJob;

// Runs a tool's job on a thread of its own while the calling (GUI) thread
// waits in an event loop, where the job's steps, warnings and progress
// arrive queued and the user's Cancel sets the job's flag. The errors logged
// on the job's thread are its reasons; lines logged meanwhile by anything
// else are not.
class JobThread : public TraceObserver
{
public:
  static JobOutcome run(ToolJob& job, const std::function<bool()>& work);

  void observe(unsigned level, const QString& text) override;

private:
  explicit JobThread(QThread* thread);

  QThread* m_thread;
  QMutex m_mutex;
  QStringList m_reasons;
};

#endif

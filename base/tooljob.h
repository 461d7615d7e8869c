#ifndef TOOLJOB_H
#define TOOLJOB_H

#include "base/progressloop.h"
#include "base/workerpass.h"

#include <QObject>
#include <QString>

#include <atomic>

// A tool's job apart from its window: what the window, the tests and the
// benchmarks run alike. It is itself a worker under the progress loop's
// contract (ProgressUpdate(int), cancel()), so a progress dialog drives it as
// one, and its passes are other such workers: a pass's progress is the
// job's, a Cancel reaches the pass that runs, and one given between passes
// the next pass at its first look, which ends with its own message.
// The job tells each step as it begins (numbered by the job) and each
// warning the user must read beside the result, in the order they come; a
// window shows them as it likes and reads a step's figures from the job.
// A job never touches a widget. A window runs it on a thread of its own,
// where its loops process no events and Cancel reaches them through the
// job's flag (ProgressLoop::JobScope); run on the GUI thread (a test, a
// benchmark), its passes' loops let events run as any loop there does.
// One job object serves one run.
class ToolJob : public QObject
{
  Q_OBJECT
signals:
  void ProgressUpdate(int percent);
  void stepStarted(int step);
  void warned(const QString& text);
  // Hands a Cancel on to the pass that runs.
  void cancelRequested();

public:
  // Set by cancel(): what the job's own loops check, and the loops of a job
  // run on a thread of its own.
  const std::atomic<bool>& cancelFlag() const { return m_cancelled; }

public slots:
  void cancel();

protected:
  void beginStep(int step) { emit stepStarted(step); }
  // Nothing for an empty text.
  void warn(const QString& text);
  template <class Worker, class Operation> bool pass(Worker* worker, Operation op)
  {
    if (!ProgressLoop::underJob())
      return driveWorker(this, &ToolJob::cancelRequested, &ToolJob::ProgressUpdate,
                         m_cancelled.load(), worker, op);
    // On the job's thread the job's flag reaches the pass's loops itself;
    // the GUI thread never writes the pass's own.
    const QMetaObject::Connection update =
        connect(worker, &Worker::ProgressUpdate, this, &ToolJob::ProgressUpdate);
    const bool ok = op();
    disconnect(update);
    return ok;
  }
  void report(int percent) { emit ProgressUpdate(percent); }

private:
  std::atomic<bool> m_cancelled{false};
};

#endif

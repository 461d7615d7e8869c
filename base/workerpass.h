#ifndef WORKERPASS_H
#define WORKERPASS_H

#include <QMetaObject>
#include <QObject>

// One operation of a worker (an object with a cancel() slot and a
// ProgressUpdate(int) signal, whose loop keeps ProgressLoop's contract)
// driven by another object for the operation's length only: the driver's
// cancel signal reaches the worker's cancel(), the worker's progress the
// driver's progress function. A Cancel the driver was given before is handed
// on queued, so that it reaches the worker at its loop's first look, after
// the worker has cleared its flag for the new run.
template <class Driver, class Worker, class Operation>
bool driveWorker(Driver* driver, void (Driver::*cancelSignal)(), void (Driver::*progress)(int),
                 bool cancelledBefore, Worker* worker, Operation op)
{
  const QMetaObject::Connection cancel =
      QObject::connect(driver, cancelSignal, worker, &Worker::cancel);
  const QMetaObject::Connection update =
      QObject::connect(worker, &Worker::ProgressUpdate, driver, progress);
  if (cancelledBefore)
    QMetaObject::invokeMethod(worker, &Worker::cancel, Qt::QueuedConnection);
  const bool ok = op();
  QObject::disconnect(cancel);
  QObject::disconnect(update);
  return ok;
}

#endif

/*
 * Keeps the process-wide log. trace() drops a line whose levels the mask excludes, stamps it with
 * the local time and queues it. It then hands the unstamped text to each observer and signals
 * every registered Tracer, so that one of them takes the queue. The queue, the observers and the
 * Tracers each have a lock of their own.
 */
#include "base/tracer.h"

#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QRecursiveMutex>

namespace {

unsigned g_mask = TraceDefaultMask;

QMutex& queueMutex()
{
  static QMutex m;
  return m;
}

QList<TraceLine>& queue()
{
  static QList<TraceLine> q;
  return q;
}

// Recursive: a directly connected receiver may log (or make a Tracer) while
// the notification runs under this lock.
QRecursiveMutex& registryMutex()
{
  static QRecursiveMutex m;
  return m;
}

QList<Tracer*>& registry()
{
  static QList<Tracer*> r;
  return r;
}

QMutex& observerMutex()
{
  static QMutex m;
  return m;
}

QList<TraceObserver*>& observers()
{
  static QList<TraceObserver*> o;
  return o;
}

} // namespace

void setTraceMask(unsigned mask)
{
  g_mask = mask;
}

unsigned traceMask()
{
  return g_mask;
}

void trace(unsigned level, QString text)
{
  // A line passes when any of its bits is in the mask: TraceDebug alone is dropped by the default
  // mask.
  if ((level & g_mask) == 0)
    return;
  const QTime now = QDateTime::currentDateTime().time();
  const QString line = QLocale::system().toString(now, QLocale::ShortFormat) + "  " + text;
  {
    QMutexLocker lock(&queueMutex());
    // The queue's lock is released before anyone is told, so a receiver that takes the lines at
    // once does not wait on it.
    queue().append(TraceLine(line, level));
  }
  {
    QMutexLocker lock(&observerMutex());
    for (TraceObserver* observer : observers())
      observer->observe(level, text);
  }
  Tracer::notifyAll();
}

bool traceFailure(const QString& text)
{
  trace(TraceError, text);
  return false;
}

TraceObserver::TraceObserver()
{
  QMutexLocker lock(&observerMutex());
  observers().append(this);
}

TraceObserver::~TraceObserver()
{
  QMutexLocker lock(&observerMutex());
  observers().removeOne(this);
}

void Tracer::notifyAll()
{
  QMutexLocker lock(&registryMutex());
  // A copy is walked, so a Tracer made or destroyed by a receiver on this thread does not change
  // the list being walked.
  const QList<Tracer*> receivers = registry();
  for (Tracer* t : receivers)
    emit t->TraceDataAvailable();
}

Tracer::Tracer()
{
  QMutexLocker lock(&registryMutex());
  registry().append(this);
}

Tracer::~Tracer()
{
  QMutexLocker lock(&registryMutex());
  registry().removeOne(this);
}

QList<TraceLine> Tracer::takeLines()
{
  QMutexLocker lock(&queueMutex());
  QList<TraceLine> lines;
  lines.swap(queue());
  return lines;
}

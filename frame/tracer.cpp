/*
 * Stamps each log line with the time of day and appends it to one process-wide queue, then wakes
 * every live Tracer. Levels outside the global mask are dropped before anything is queued.
 * takeLines empties the whole queue, so each line goes to whichever Tracer takes it first.
 */
#include "tracer.h"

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
  if ((level & g_mask) == 0)
    return;
  const QTime now = QDateTime::currentDateTime().time();
  const QString line = QLocale::system().toString(now, QLocale::ShortFormat) + "  " + text;
  {
    QMutexLocker lock(&queueMutex());
    // The queue lock is released before notifying, so a directly connected receiver that calls
    // takeLines does not block on this non-recursive lock.
    queue().append(TraceLine(line, level));
  }
  Tracer::notifyAll();
}

bool traceFailure(const QString& text)
{
  trace(TraceError, text);
  return false;
}

void Tracer::notifyAll()
{
  QMutexLocker lock(&registryMutex());
  // The loop walks a copy of the registry, so a receiver that makes a Tracer does not change the
  // list being walked.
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
  // Swapping hands over every queued line and leaves the queue empty in one step under the lock.
  lines.swap(queue());
  return lines;
}

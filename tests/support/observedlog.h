#ifndef OBSERVEDLOG_H
#define OBSERVEDLOG_H

#include "base/tracer.h"

#include <QList>
#include <QMutex>

// Every line logged while it lives, on any thread, as it is logged: also
// the lines a main window's own log takes from the queue a Tracer reads.
class ObservedLog : public TraceObserver
{
public:
  void observe(unsigned level, const QString& text) override
  {
    QMutexLocker lock(&m_mutex);
    m_lines.append({text, level});
  }
  QList<TraceLine> lines()
  {
    QMutexLocker lock(&m_mutex);
    return m_lines;
  }

private:
  QMutex m_mutex;
  QList<TraceLine> m_lines;
};

#endif

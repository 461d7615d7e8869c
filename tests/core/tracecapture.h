#ifndef TRACECAPTURE_H
#define TRACECAPTURE_H

#include "base/tracer.h"

#include <QStringList>

// Collects the log lines of one test step, without their time stamps. Each
// call takes the lines logged since the one before.
class TraceCapture
{
public:
  TraceCapture() { m_tracer.takeLines(); }

  QList<TraceLine> lines()
  {
    QList<TraceLine> out;
    for (TraceLine line : m_tracer.takeLines()) {
      line.first = line.first.mid(line.first.indexOf("  ") + 2);
      out << line;
    }
    return out;
  }

  // The new texts, of every level or of one.
  QStringList texts(unsigned level = 0)
  {
    QStringList out;
    for (const TraceLine& line : lines())
      if (level == 0 || line.second == level)
        out << line.first;
    return out;
  }

private:
  Tracer m_tracer;
};

#endif

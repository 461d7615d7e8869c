#ifndef TRACECAPTURE_H
#define TRACECAPTURE_H

#include "tracer.h"

#include <QStringList>

// Collects the log lines of one test step, without their time stamps.
class TraceCapture
{
public:
  TraceCapture() { m_tracer.takeLines(); }

  QList<TraceLine> lines()
  {
    for (TraceLine line : m_tracer.takeLines()) {
      line.first = line.first.mid(line.first.indexOf("  ") + 2);
      m_lines << line;
    }
    return m_lines;
  }

  // The texts logged so far, of every level or of one.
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
  QList<TraceLine> m_lines;
};

#endif

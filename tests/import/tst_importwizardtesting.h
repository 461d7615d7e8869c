#ifndef TST_IMPORTWIZARDTESTING_H
#define TST_IMPORTWIZARDTESTING_H

#include "base/tracer.h"
#include "tests/support/filefixture.h"

#include <QStringList>

// The error lines logged since the last call, without their time stamps.
inline QStringList loggedErrors(Tracer& tracer)
{
  QStringList out;
  for (const TraceLine& line : tracer.takeLines())
    if (line.second == TraceError)
      out << line.first.section("  ", 1);
  return out;
}

#endif

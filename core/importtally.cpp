/*
 * Logs why an import's sample count is refused; each refusal returns false, so a caller can return
 * its result directly.
 */
#include "core/importtally.h"

#include "base/tracer.h"
#include "core/vhfileio.h"
#include "core/waveformformat.h"

bool ImportTally::refuseTooMany()
{
  trace(TraceError, VhFileIO::tr("The number of samples exceeds %1.").arg(MaxWaveformSamples));
  return false;
}

bool ImportTally::refuseUnequal(qint64 iValues, qint64 qValues, int limit)
{
  // A count that reached a positive limit prints as a lower bound.
  auto count = [limit](qint64 n) {
    return limit > 0 && n >= limit ? VhFileIO::tr("%1 or more").arg(n) : QString::number(n);
  };
  trace(TraceError, VhFileIO::tr("Number of I and Q values disagree."));
  trace(TraceError,
        VhFileIO::tr("    (I values: %1, Q values: %2)").arg(count(iValues), count(qValues)));
  return false;
}

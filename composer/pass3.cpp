#include "pass3.h"

#include "composersetup.h"
#include "resample.h"
#include "segmentfiles.h"
#include "tracer.h"

#include <limits>

bool Pass3::work()
{
  bool limited = false;
  const double offset = m_setup->adjustedFreqOffset(&m_segment, &limited);
  if (!ComposerSetup::hasFreqOffset(&m_segment)) {
    setDone();
    return true;
  }
  const double clock = m_setup->targetClock();
  // The store's length as pass 2 left it.
  const qint64 n = ComposerSetup::truncSample(clock / m_segment.dSrcClk * double(m_segment.lSamples) + 0.5);
  Resample shifter;
  const bool ok = n <= std::numeric_limits<int>::max() && m_files->data->reinit()
                  && runOperation(shifter, [&] {
                       return shifter.shiftFrequency(int(n), offset, clock, m_files->data.get());
                     });
  if (!ok) {
    trace(TraceError, tr("Frequency shifting failed for track %1, segment %2.")
                          .arg(m_track + 1)
                          .arg(m_segmentIndex + 1));
    return false;
  }
  m_files->data->releaseBuf();
  return true;
}

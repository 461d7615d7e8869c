#include "composer/pass3.h"

#include "base/tracer.h"
#include "composer/composersetup.h"
#include "composer/segmentfiles.h"

#include <memory>

bool Pass3::work()
{
  bool limited = false;
  const double offset = m_setup->adjustedFreqOffset(&m_segment, &limited);
  if (!ComposerSetup::hasFreqOffset(&m_segment)) {
    setDone();
    return true;
  }
  const double clock = m_setup->targetClock();
  // The length of the segment at the target clock; its samples are shifted
  // as the combiner reads them, on its threads.
  const qint64 n =
      ComposerSetup::truncSample(clock / m_segment.dSrcClk * double(m_segment.lSamples) + 0.5);
  const SampleReader* from = m_files->atTargetClock();
  if (!from || n > from->sampleCount()) {
    trace(TraceError, tr("Frequency shifting failed for track %1, segment %2.")
                          .arg(m_track + 1)
                          .arg(m_segmentIndex + 1));
    return false;
  }
  m_files->shifted = std::make_unique<ShiftedReader>(from, n, offset, clock);
  setDone();
  return true;
}

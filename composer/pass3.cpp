#include "pass3.h"

#include "composersetup.h"
#include "streamops.h"
#include "segmentfiles.h"
#include "tracer.h"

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
  // The store's length as pass 2 left it; a segment at the target clock
  // plays its source, and its shifted samples get a store of their own.
  const qint64 n = ComposerSetup::truncSample(clock / m_segment.dSrcClk * double(m_segment.lSamples) + 0.5);
  const SampleReader* from = m_files->samples();
  if (!m_files->store) {
    auto store = std::make_unique<SampleStore>(SampleStore::Content::Floats, false);
    if (!store->open(tr("for track %1, segment %2").arg(m_track + 1).arg(m_segmentIndex + 1), n))
      return false;
    m_files->store = std::move(store);
  }
  StreamOps shifter;
  shifter.setThreads(m_threads);
  const bool ok = runOperation(shifter, [&] {
    return shifter.shiftFrequency(n, offset, clock, from, m_files->store.get());
  });
  if (!ok) {
    trace(TraceError, tr("Frequency shifting failed for track %1, segment %2.")
                          .arg(m_track + 1)
                          .arg(m_segmentIndex + 1));
    return false;
  }
  return true;
}

#include "pass23.h"

#include "segmentfiles.h"
#include "tracer.h"

Pass23::Pass23(QObject* parent, const ComposerSetup* setup, SegmentFiles* files,
               const ComposerSegment& segment, int track, int segmentIndex, bool* ok)
  : QThread(parent)
  , m_setup(setup)
  , m_files(files)
  , m_segment(segment)
  , m_track(track)
  , m_segmentIndex(segmentIndex)
  , m_ok(ok)
{
}

void Pass23::cancel()
{
  m_cancelled = true;
  emit cancelTask();
}

void Pass23::progressValueChanged(int value)
{
  m_progress = value;
}

bool Pass23::cancelledBeforeStart() const
{
  if (!m_cancelled)
    return false;
  trace(TraceError, "*** Action aborted by user.");
  return true;
}

void Pass23::run()
{
  m_progress = 0;
  if (!m_ok)
    return;
  *m_ok = m_setup && m_files && work();
}

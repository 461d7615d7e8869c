/*
 * Runs a composer pass on its worker thread: run calls the pass's work and stores the outcome
 * through the caller's flag, while cancel and progress reach it across threads.
 */
#include "composer/segmenttask.h"

#include "base/tracer.h"
#include "composer/segmentfiles.h"

SegmentTask::SegmentTask(QObject* parent, const ComposerSetup* setup, SegmentFiles* files,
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

void SegmentTask::cancel()
{
  // Set before emitting, so that a cancel arriving before runOperation connects is still seen.
  m_cancelled = true;
  emit cancelTask();
}

void SegmentTask::progressValueChanged(int value)
{
  m_progress = value;
}

bool SegmentTask::cancelledBeforeStart() const
{
  if (!m_cancelled)
    return false;
  trace(TraceError, "*** Action aborted by user.");
  return true;
}

void SegmentTask::run()
{
  m_progress = 0;
  // Without a flag nothing runs; a missing setup or missing stores count as failure.
  if (!m_ok)
    return;
  *m_ok = m_setup && m_files && work();
}

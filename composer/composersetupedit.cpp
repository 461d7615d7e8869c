/*
 * Carries out edits on the selected tracks: inserting or overwriting a whole source segment at a
 * target sample, removing the segment under a sample with or without closing the gap, and finding,
 * selecting and snapping to segments. Each edit walks a track's segments in index order and
 * measures borders at the current target clock. When it splits a segment, it converts target
 * counts back to source samples with sourceSamples. A split piece that gives no sample is removed
 * by dropIfEmpty, whose 1 tells callers to shift their indices.
 */
#include "composer/composersetup.h"

#include "base/tracer.h"

qint64 ComposerSetup::sourceSamples(const ComposerSegment& seg, double targetCount) const
{
  return boundedSample((seg.dSrcClk / targetClock()) * targetCount);
}

bool ComposerSetup::checkNewSegment(const ComposerSegment& seg, const char* action) const
{
  QString reason;
  if (!(targetClock() > 0))
    reason = "Target clock rate is invalid.";
  else if (!(seg.dSrcClk > 0))
    reason = "Clock rate is invalid.";
  else if (seg.lSamples != seg.lUsed || seg.lUsed <= 0)
    reason = "Invalid sample count.";
  if (reason.isEmpty())
    return true;
  trace(TraceError, QString("Cannot %1. %2").arg(action, reason));
  return false;
}

void ComposerSetup::clearWrap(ComposerTrack& track)
{
  for (int i = 0; i < track.segmentCount(); ++i)
    track.segment(i)->bWrap = false;
}

// A cut at a segment's first sample, or one that leaves less than a target
// sample of it, makes a piece the run could not play and no later edit could
// reach: the edit's own leftover, not a segment the user placed.
int ComposerSetup::dropIfEmpty(int track, int index)
{
  ComposerTrack& t = m_tracks[track];
  if (!playsNoSample(t.segmentAt(index)))
    return 0;
  trace(TraceDebug, QString("Segment %1 in track %2 plays no sample and is removed.")
                        .arg(index + 1)
                        .arg(track + 1));
  t.removeSegment(index);
  return 1;
}

bool ComposerSetup::insertSegment(const ComposerSegment& seg)
{
  if (!checkNewSegment(seg, "insert segment"))
    return false;
  const qint64 pos = seg.lTarget;
  const qint64 n = targetSamples(&seg);
  for (int ti = 0; ti < m_tracks.size(); ++ti) {
    ComposerTrack& track = m_tracks[ti];
    if (!track.bSelect)
      continue;
    // moveFrom stays -1 until the insertion point is found, and setting it also ends the search.
    int moveFrom = -1;
    for (int j = 0; j < track.segmentCount() && moveFrom < 0; ++j) {
      ComposerSegment* cur = track.segment(j);
      qint64 first, last;
      if (!segmentBorders(cur, &first, &last))
        return false;
      // With one clock throughout, an insert of 50 samples at 40 into a segment spanning 0 to 99
      // leaves a 40-sample head, the new segment at 40 to 89 and a 60-sample tail at 90. Later
      // segments then move by 50.
      if (pos <= first) {
        track.insertSegment(j, seg);
        moveFrom = j + 1;
      } else if (pos <= last) {
        const qint64 h = sourceSamples(*cur, double(pos - first));
        ComposerSegment tail = *cur;
        tail.lStart += h;
        tail.lUsed -= h;
        tail.lTarget = pos + n;
        cur->lUsed = h;
        track.insertSegment(j + 1, seg);
        track.insertSegment(j + 2, tail);
        // If the head plays nothing and is removed, the new segment and the tail sit one index
        // lower, so shifting starts one index earlier.
        moveFrom = j + 3 - dropIfEmpty(ti, j);
      }
    }
    // When no segment lies at or after pos, the new segment is appended at its own position and
    // nothing is shifted.
    if (moveFrom < 0)
      track.appendSegment(seg);
    else
      for (int k = moveFrom; k < track.segmentCount(); ++k)
        track.segment(k)->lTarget += n;
    clearWrap(track);
  }
  return true;
}

bool ComposerSetup::overwriteSegment(const ComposerSegment& seg)
{
  if (!checkNewSegment(seg, "overwrite with segment"))
    return false;
  const qint64 pos = seg.lTarget;
  // The covered range is the new segment's own length on the target, so that
  // what plays on after it starts right behind its last sample.
  const qint64 n = targetSamples(&seg);
  const qint64 end = pos + n;
  for (int ti = 0; ti < m_tracks.size(); ++ti) {
    ComposerTrack& track = m_tracks[ti];
    if (!track.bSelect)
      continue;
    int trimFrom = -1;
    for (int j = 0; j < track.segmentCount() && trimFrom < 0; ++j) {
      ComposerSegment* cur = track.segment(j);
      qint64 first, last;
      if (!segmentBorders(cur, &first, &last))
        return false;
      // Unlike insert, a pos equal to a segment's first sample takes the split branch: h is 0, so
      // the head is dropped and headGone is 1.
      if (pos < first) {
        track.insertSegment(j, seg);
        trimFrom = j + 1;
      } else if (pos <= last) {
        const ComposerSegment old = *cur;
        const qint64 h = sourceSamples(old, double(pos - first));
        cur->lUsed = h;
        trace(TraceDebug, QString("Segment %1 in track %2 updated.").arg(j + 1).arg(ti + 1));
        trace(TraceDebug, QString(" ( Truncated to %1 samples. )").arg(h));
        track.insertSegment(j + 1, seg);
        const int headGone = dropIfEmpty(ti, j);
        // The old segment's k source samples lie under the new one, and the tail starts after
        // them. With one clock, an old segment at 0 to 99 with pos 40 and n 30 gives h 40, k 30
        // and a 30-sample tail at 70.
        const qint64 k = sourceSamples(old, double(n));
        const qint64 r = old.lUsed - k - h;
        if (r > 0) {
          trace(TraceDebug,
                QString("Remaining fraction from segment %1 in track %2.").arg(j + 1).arg(ti + 1));
          ComposerSegment tail = old;
          tail.lStart += h + k;
          tail.lUsed = r;
          tail.lTarget = end;
          track.insertSegment(j + 2 - headGone, tail);
          trace(TraceDebug,
                QString("  ( %1 samples starting at position %2 )").arg(r).arg(end + 1));
          // Both possible drops lower the index where trimming starts.
          trimFrom = j + 3 - headGone - dropIfEmpty(ti, j + 2 - headGone);
        } else {
          trace(TraceDebug,
                QString("No remaining data from segment %1 in track %2.").arg(j + 1).arg(ti + 1));
          trimFrom = j + 2 - headGone;
        }
      }
    }
    // Segments after the new one are trimmed up to end rather than shifted, so the track's later
    // positions stay where they were.
    if (trimFrom < 0)
      track.appendSegment(seg);
    else if (!trimFollowing(ti, trimFrom, end))
      return false;
    clearWrap(track);
  }
  return true;
}

// end is the first target sample after the new segment: a segment that ends
// before it is covered and goes; one that runs past it keeps what plays from
// end on.
bool ComposerSetup::trimFollowing(int track, int index, qint64 end)
{
  if (track < 0 || track >= m_tracks.size())
    return false;
  ComposerTrack& t = m_tracks[track];
  int i = qMax(index, 0);
  while (i < t.segmentCount()) {
    ComposerSegment* cur = t.segment(i);
    qint64 first, last;
    if (!segmentBorders(cur, &first, &last)) {
      trace(TraceError, "Cannot get segment boundaries.");
      return false;
    }
    // The whole segment lies under the new one; i stays put because the list has shrunk.
    if (last < end) {
      trace(TraceDebug, QString("Removing segment %1 from track %2").arg(i + 1).arg(track + 1));
      trace(TraceDebug, QString("  because '%1' ends at sample %2.").arg(cur->sName).arg(last + 1));
      t.removeSegment(i);
      continue;
    }
    if (first < end) {
      // With one clock, a segment at 60 to 119 and end 70 loses 10 source samples and now starts
      // at 70.
      const qint64 c = sourceSamples(*cur, double(end - first));
      cur->lStart += c;
      cur->lUsed -= c;
      cur->lTarget = end;
      if (dropIfEmpty(track, i))
        continue;
    }
    ++i;
  }
  return true;
}

bool ComposerSetup::removeAt(qint64 sample, bool closeGap)
{
  for (ComposerTrack& track : m_tracks) {
    if (!track.bSelect)
      continue;
    for (int j = 0; j < track.segmentCount(); ++j) {
      qint64 first, last;
      if (!segmentBorders(track.segment(j), &first, &last))
        return false;
      // Only the first segment holding the sample is removed in each track. With closeGap set, its
      // length, last minus first plus one, is taken off every later position.
      if (first <= sample && sample <= last) {
        track.removeSegment(j);
        for (int k = j; closeGap && k < track.segmentCount(); ++k)
          track.segment(k)->lTarget -= last - first + 1;
        break;
      }
    }
  }
  return true;
}

bool ComposerSetup::extractAt(qint64 sample)
{
  return removeAt(sample, true);
}

bool ComposerSetup::liftAt(qint64 sample)
{
  return removeAt(sample, false);
}

ComposerSegment* ComposerSetup::segmentAt(int track, qint64 sample, qint64* freeFrom,
                                          qint64* freeTo)
{
  if (track < 0 || track >= m_tracks.size())
    return nullptr;
  ComposerTrack& t = m_tracks[track];
  qint64 previousLast = -1;
  for (int j = 0; j < t.segmentCount(); ++j) {
    ComposerSegment* cur = t.segment(j);
    qint64 first, last;
    if (!segmentBorders(cur, &first, &last))
      return nullptr;
    if (first <= sample && sample <= last) {
      // freeFrom is the sample after the previous segment, 0 for the first segment; freeTo is the
      // sample before the next segment, or -1 when none follows.
      if (freeFrom)
        *freeFrom = previousLast + 1;
      if (freeTo)
        *freeTo = j + 1 < t.segmentCount() ? t.segmentAt(j + 1).lTarget - 1 : -1;
      return cur;
    }
    previousLast = last;
  }
  return nullptr;
}

bool ComposerSetup::selectSegmentsAt(qint64 sample, int track)
{
  // Selection is cleared on every track, including those the filter below skips.
  for (ComposerTrack& t : m_tracks)
    for (int j = 0; j < t.segmentCount(); ++j)
      t.segment(j)->bSelected = false;
  for (int i = 0; i < m_tracks.size(); ++i) {
    if ((track != -1 && i != track) || !m_tracks.at(i).bSelect)
      continue;
    if (ComposerSegment* hit = segmentAt(i, sample))
      hit->bSelected = true;
  }
  return true;
}

qint64 ComposerSetup::snapPosition(qint64 sample) const
{
  // A flag marks the first candidate: a border at 0 is a candidate like any other.
  bool found = false;
  qint64 best = 0;
  auto consider = [&](qint64 candidate) {
    // The comparison is strict, so on a tie the earlier candidate stays: with borders 40 and 56, a
    // sample at 48 snaps to 40 when 40 was seen first.
    if (!found || qAbs(sample - candidate) < qAbs(sample - best))
      best = candidate;
    found = true;
  };
  for (const ComposerTrack& t : m_tracks) {
    if (!t.bSelect)
      continue;
    for (int j = 0; j < t.segmentCount(); ++j) {
      qint64 first, last;
      // Without every border there is no nearest one: the position stays.
      if (!segmentBorders(&t.segmentAt(j), &first, &last))
        return sample;
      consider(first);
      consider(last + 1);
    }
  }
  // 0 and the target's end are always candidates, so with no selected track the sample snaps to
  // the nearer of the two.
  consider(0);
  consider(m_target.lSamples);
  return best;
}

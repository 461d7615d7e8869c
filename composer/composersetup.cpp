/*
 * Answers the composition's sample and time arithmetic: conversions between target samples and
 * seconds, segment lengths and borders on the target, and the track and segment ends that the
 * target's play time follows. A target clock change goes through setTargetClock, which records
 * every segment's span with segmentSpans while the old clock still holds, then rescales positions
 * with respaceSegments. adjustTarget chains highestClock, setTargetClock and an end measure into
 * setTargetTime. Sample counts pass through truncSample or boundedSample, so no conversion from
 * double to integer can overflow.
 */
#include "composer/composersetup.h"

#include "base/tracer.h"
#include "core/waveformclock.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double twoPi = 6.283185307179586;
const double pi = 3.141592653589793;
// The target clock that "Highest of All Segments" gives at least.
const double lowestFollowedClock = 1000.0;
// How many rounding steps a typed time and its product with the clock may
// stand off a sample and still name it.
const double OnSampleRoundings = 4.0;

} // namespace

// The NaN test comes first because NaN compares false with both bounds and would otherwise reach
// the cast.
qint64 ComposerSetup::truncSample(double value)
{
  // 2^63 as a double; every double below it converts without overflow.
  const double limit = 9223372036854775808.0;
  if (qIsNaN(value))
    return 0;
  if (value >= limit)
    return std::numeric_limits<qint64>::max();
  if (value <= -limit)
    return std::numeric_limits<qint64>::min();
  return qint64(value);
}

qint64 ComposerSetup::boundedSample(double value)
{
  return qBound(-maxSamples, truncSample(value), maxSamples);
}

int ComposerSetup::segmentCount(int track) const
{
  if (track < 0 || track >= m_tracks.size())
    return 0;
  return m_tracks.at(track).segmentCount();
}

ComposerSegment* ComposerSetup::segment(int track, int index)
{
  if (track < 0 || track >= m_tracks.size())
    return nullptr;
  return m_tracks[track].segment(index);
}

void ComposerSetup::addTrack()
{
  if (m_tracks.size() >= maxTracks) {
    trace(TraceError, "Cannot add more tracks.");
    trace(TraceError, "Maxumum number is 16 tracks.");
    return;
  }
  m_tracks.append(ComposerTrack());
}

void ComposerSetup::deleteSelectedTracks()
{
  const qsizetype removed = m_tracks.removeIf([](const ComposerTrack& t) { return t.bSelect; });
  trace(TraceInfo, QString("%1 tracks deleted.").arg(removed));
}

void ComposerSetup::clearTracks()
{
  m_tracks.clear();
}

void ComposerSetup::clear()
{
  // Unlike clearTracks, this also resets the target.
  m_target.reset();
  clearTracks();
}

qint64 ComposerSetup::timeToSample(double seconds) const
{
  if (targetClock() < 0) {
    trace(TraceError, "Cannot convert time to sample number. Invalid target clock rate.");
    return -1;
  }
  // A time on a sample is that sample: 249 us at 1 MHz multiplies out to
  // 248.99999999999997, a few rounding steps short of it.
  const double exact = seconds * targetClock();
  // A product within four epsilons of a whole number, relative to its size, counts as that number.
  // Any other product is truncated toward zero, so 248.6 gives 248.
  const double nearest = std::round(exact);
  const double rounding = OnSampleRoundings * std::numeric_limits<double>::epsilon();
  if (std::fabs(exact - nearest) <= rounding * std::fabs(exact))
    return truncSample(nearest);
  return truncSample(exact);
}

double ComposerSetup::sampleToTime(qint64 sample) const
{
  // A zero rate is refused too: the division would give no time at all.
  if (!(targetClock() > 0) || sample < 0) {
    trace(TraceError, "Cannot convert sample number to time. Invalid target clock rate.");
    return -1.0;
  }
  return double(sample) / targetClock();
}

bool ComposerSetup::setTargetTime(double seconds)
{
  if (!(seconds >= 0) || !qIsFinite(seconds)) {
    trace(TraceInfo, "Cannot set target play time. Invalid time specified.");
    return false;
  }
  const double clk = targetClock();
  if (!(clk > 0)) {
    trace(TraceInfo, "Cannot set target play time. Invalid target clock rate.");
    return false;
  }
  // Rounds to the nearest sample, then stores that sample's exact time. For example, 0.0000014 s
  // at 1 MHz gives 1.9, which truncates to 1 sample, and dTime becomes 1 microsecond.
  m_target.lSamples = truncSample(clk * seconds + 0.5);
  m_target.dTime = double(m_target.lSamples) / clk;
  return true;
}

bool ComposerSetup::setTargetClock(double hz, qint64* follow)
{
  if (!(hz > 0) || !qIsFinite(hz)) {
    trace(TraceInfo, "Cannot set target clock rate. Invalid value specified.");
    return false;
  }
  if (!(targetClock() > 0)) {
    trace(TraceInfo, "Cannot set target clock rate. Current clock rate is invalid.");
    return false;
  }
  // The ratio and the spans are taken before dUsrClk changes, because segmentSpans measures
  // lengths at the current target clock.
  const double ratio = hz / targetClock();
  const Spans before = segmentSpans();
  m_target.dUsrClk = hz;
  // The play time stays and the sample count follows it: 0.002 s at a new 2 MHz gives 4000.5,
  // truncated to 4000.
  m_target.lSamples = truncSample(hz * m_target.dTime + 0.5);
  respaceSegments(before, ratio, follow);
  return true;
}

ComposerSetup::Spans ComposerSetup::segmentSpans() const
{
  Spans spans;
  for (const ComposerTrack& t : m_tracks) {
    QList<QPair<qint64, qint64>> track;
    for (int i = 0; i < t.segmentCount(); ++i) {
      const ComposerSegment& seg = t.segmentAt(i);
      qint64 first = seg.lTarget;
      qint64 last = first - 1;
      // A segment without a clock has no length; it keeps its place.
      if (seg.dSrcClk > 0)
        segmentBorders(&seg, &first, &last);
      // A segment without a clock yields the pair (lTarget, lTarget), an empty span.
      track.append({first, last + 1});
    }
    spans.append(track);
  }
  return spans;
}

// Positions are rounded like the lengths, and a segment that followed its
// neighbour directly is put right after the neighbour's new end: rounding
// each on its own made neighbours overlap, and the later one then played
// late and lost its end.
void ComposerSetup::respaceSegments(const Spans& before, double ratio, qint64* follow)
{
  // Rounds to the nearest sample: 150 at a ratio of 2/3 gives 100.5, which truncates to 100.
  const auto scaled = [ratio](qint64 sample) { return truncSample(double(sample) * ratio + 0.5); };
  // A null follow counts as already followed, so it is never read or written.
  bool followed = !follow;
  for (int t = 0; t < m_tracks.size(); ++t) {
    ComposerTrack& track = m_tracks[t];
    qint64 oldEnd = 0;
    qint64 newEnd = 0;
    for (int i = 0; i < track.segmentCount(); ++i) {
      ComposerSegment* seg = track.segment(i);
      const auto [oldFirst, oldAfter] = before[t][i];
      // Each segment is compared with the previous segment's old end. If it touched that end, it
      // snaps to the new end. After a gap, it takes its scaled start, but never earlier than the
      // new end. If it overlapped, it takes its scaled start alone. At ratio 2, A spans 0 to 100
      // and B starts at 100, so B gets A's new end, 200.
      if (oldFirst == oldEnd)
        seg->lTarget = newEnd;
      else if (oldFirst > oldEnd)
        seg->lTarget = std::max(scaled(oldFirst), newEnd);
      else
        seg->lTarget = scaled(oldFirst);
      const qint64 newAfter = seg->dSrcClk > 0 ? seg->lTarget + targetSamples(seg) : seg->lTarget;
      // Only the first segment with a border equal to follow moves it: an old start maps to the
      // new lTarget, an old end to the new end.
      if (!followed && (*follow == oldFirst || *follow == oldAfter)) {
        *follow = *follow == oldFirst ? seg->lTarget : newAfter;
        followed = true;
      }
      oldEnd = oldAfter;
      newEnd = newAfter;
    }
  }
  if (!followed)
    *follow = scaled(*follow);
}

bool ComposerSetup::adjustTarget(qint64* follow)
{
  // With bClk set, the target follows the sources: it takes the highest source clock when that is
  // at least 1000 Hz, 1000 Hz when the highest is lower but above zero, and 1 MHz otherwise.
  if (m_target.bClk) {
    const double h = highestClock();
    const double rate = h >= lowestFollowedClock ? h : (h > 0 ? lowestFollowedClock : 1e6);
    // The target runs faster than every source: said once, when it moves there.
    if (rate != h && h > 0 && rate != targetClock())
      trace(TraceWarning, QString("The segments' highest clock rate, %1 Hz, is below the lowest "
                                  "target clock rate the composer follows: the target runs at "
                                  "%2 Hz.")
                              .arg(WaveformClock::shown(h), WaveformClock::shown(rate)));
    if (!setTargetClock(rate, follow))
      return false;
  }
  // iLenMode 0 measures to the furthest track end and 1 to the end of the longest segment; any
  // other mode leaves the play time as it is.
  if (m_target.iLenMode == 0 || m_target.iLenMode == 1) {
    const double e = m_target.iLenMode == 0 ? longestTrackEnd() : longestSegmentEnd();
    if (e < 0) {
      trace(TraceError, "Cannot adjust target waveform play time.");
      return false;
    }
    setTargetTime(e);
  }
  return true;
}

double ComposerSetup::highestClock() const
{
  // Starting at -1 means that a composition with no segment clock above zero falls back to 1 MHz.
  double best = -1.0;
  for (const ComposerTrack& t : m_tracks)
    for (int i = 0; i < t.segmentCount(); ++i)
      if (t.segmentAt(i).dSrcClk > best)
        best = t.segmentAt(i).dSrcClk;
  if (best > 0)
    return best;
  trace(TraceInfo, "Highest clock rate cannot be determined. Using 1 MHz.");
  return 1e6;
}

double ComposerSetup::longestSegmentEnd(bool told) const
{
  const double clk = targetClock();
  if (!(clk > 0)) {
    trace(TraceError, "Cannot determine longest segment. Invalid target clock rate.");
    return -1.0;
  }
  double best = 0;
  double result = 0;
  for (int ti = 0; ti < m_tracks.size(); ++ti) {
    const ComposerTrack& t = m_tracks.at(ti);
    for (int i = 0; i < t.segmentCount(); ++i) {
      const ComposerSegment& seg = t.segmentAt(i);
      if (!(seg.dSrcClk > 0)) {
        trace(TraceError,
              QString("Cannot determine longest segment. Invalid segment clock rate in track %1.")
                  .arg(ti));
        return -1.0;
      }
      // Segments are ranked by play duration, lUsed over their source clock, not by where they
      // end. The result is the longest one's start time plus that duration, and on a tie the
      // earlier segment stays. At a 1 MHz target, a 0.5 s segment at sample 0 and a 0.3 s one at
      // sample 1000000 give 0.5.
      const double d = double(seg.lUsed) / seg.dSrcClk;
      if (d > best) {
        best = d;
        result = double(seg.lTarget) / clk + d;
      }
    }
  }
  if (told)
    trace(TraceInfo, QString("Longest segment is %1 s.").arg(result));
  return result;
}

double ComposerSetup::longestTrackEnd() const
{
  const double clk = targetClock();
  if (!(clk > 0)) {
    trace(TraceError, "Cannot determine longest track. Invalid target clock rate.");
    return -1.0;
  }
  double result = 0;
  for (int ti = 0; ti < m_tracks.size(); ++ti) {
    const ComposerTrack& t = m_tracks.at(ti);
    if (t.segmentCount() == 0)
      continue;
    // Only the last segment of each track is measured.
    const ComposerSegment& last = t.segmentAt(t.segmentCount() - 1);
    if (!(last.dSrcClk > 0)) {
      trace(TraceError,
            QString("Cannot determine longest track. Invalid segment clock rate in track %1.")
                .arg(ti));
      return -1.0;
    }
    // A track lasts as long as its last source plays from the segment's
    // first used sample on: a segment cut at its end keeps the room of its
    // whole source, a tail split off inside its source ends with the source.
    const double e =
        double(last.lTarget) / clk + double(last.lSamples - last.lStart) / last.dSrcClk;
    if (e > result)
      result = e;
  }
  trace(TraceInfo, QString("Longest track play time is %1 s.").arg(result));
  return result;
}

bool ComposerSetup::clockDiffers(const ComposerSegment* seg) const
{
  return seg && qAbs(seg->dSrcClk - targetClock()) > 1e-6;
}

qint64 ComposerSetup::resampledSamples(const ComposerSegment& seg) const
{
  const double ratio = targetClock() / seg.dSrcClk;
  // Counts the whole source, lSamples, not only the used part: 1000 source samples at 500 kHz
  // under a 1 MHz target give 2000.
  return truncSample(ratio * double(seg.lSamples) + 0.5);
}

bool ComposerSetup::hasFreqOffset(const ComposerSegment* seg)
{
  return seg && qAbs(seg->dFOfs) > 1e-6;
}

bool ComposerSetup::hasLevelOffset(const ComposerSegment* seg)
{
  return seg && qAbs(seg->dLOfs) > 1e-6;
}

bool ComposerSetup::isCutAtStart(const ComposerSegment* seg)
{
  return seg && seg->lStart > 0;
}

bool ComposerSetup::isCutAtEnd(const ComposerSegment* seg)
{
  return seg && seg->lStart + seg->lUsed < seg->lSamples;
}

qint64 ComposerSetup::targetSamples(const ComposerSegment* seg) const
{
  if (!seg)
    return 0;
  if (targetClock() < 0) {
    trace(TraceInfo, "Cannot determine target samples. Target clock rate is invalid.");
    return 0;
  }
  if (!(seg->dSrcClk > 0)) {
    trace(TraceInfo, "Cannot determine target samples. Segment clock rate is invalid.");
    return 0;
  }
  return targetLength(targetClock(), seg->dSrcClk, seg->lUsed);
}

qint64 ComposerSetup::targetLength(double targetClock, double srcClock, qint64 used)
{
  if (!(targetClock > 0) || !(srcClock > 0))
    return 0;
  // Rounded to the nearest sample: 3 source samples at 1 MHz on a 2.5 MHz target give 7.5 + 0.5,
  // that is 8.
  return boundedSample((targetClock / srcClock) * double(used) + 0.5);
}

qint64 ComposerSetup::usedWithin(double targetClock, double srcClock, qint64 room)
{
  if (room <= 0 || !(targetClock > 0) || !(srcClock > 0))
    return 0;
  // The estimate lies within a rounding step of the answer; the length's
  // own rounding decides the last samples.
  qint64 used = boundedSample((double(room) + 0.5) * (srcClock / targetClock));
  // The first loop backs off while the length overflows the room, and the second grows while one
  // more sample still fits. Together they reach the largest fitting count on whichever side the
  // estimate missed.
  while (used > 0 && targetLength(targetClock, srcClock, used) > room)
    --used;
  while (used < maxSamples && targetLength(targetClock, srcClock, used + 1) <= room)
    ++used;
  return std::max<qint64>(used, 0);
}

bool ComposerSetup::playsNoSample(const ComposerSegment& seg) const
{
  // A segment without a valid clock is no empty one: its clock is what is wrong.
  return seg.lUsed <= 0 || (seg.dSrcClk > 0 && targetClock() > 0 &&
                            targetLength(targetClock(), seg.dSrcClk, seg.lUsed) <= 0);
}

bool ComposerSetup::segmentBorders(const ComposerSegment* seg, qint64* first, qint64* last) const
{
  if (!seg || !first || !last)
    return false;
  if (targetClock() < 0) {
    trace(TraceInfo, "Cannot determine segment borders. Target clock rate is invalid.");
    return false;
  }
  if (!(seg->dSrcClk > 0)) {
    trace(TraceInfo, "Cannot determine segment borders. Segment clock rate is invalid.");
    return false;
  }
  *first = seg->lTarget;
  *last = seg->lTarget + targetSamples(seg) - 1;
  // With zero target length, last ends one below first: an empty span that no sample falls in.
  return true;
}

double ComposerSetup::adjustedFreqOffset(const ComposerSegment* seg, bool* limited) const
{
  if (!seg || !limited)
    return 0.0;
  *limited = false;
  const double fofs = seg->dFOfs;
  if (qAbs(fofs) < 1e-6)
    return 0.0;
  if (!seg->bAdjOfs)
    return fofs;
  // dAdjLim is a percentage of the offset, so 0.1 lets a 1000 Hz offset move by at most 0.1 Hz.
  const double dev = qAbs(fofs) * (seg->dAdjLim / 100);
  const double clk = targetClock();
  const double w = (fofs / clk) * twoPi;
  const qint64 n = targetSamples(seg);
  if (n == 0)
    return fofs;
  // c counts the offset's cycles over the segment's n target samples. The steps below move c to a
  // whole number: toward zero when the fraction is below one half, else away from zero, since
  // result equals fofs plus x times clk over 2n. At 1 MHz, fofs 1000 and n 2400 give c 2.4, x -0.8
  // and 833.33 Hz, exactly 2 cycles.
  const double c = (double(n) * w) / twoPi;
  const double frac = c - std::trunc(c);
  const double s = frac < 0 ? -1.0 : 1.0;
  const double r = qAbs(frac);
  const double x = r < 0.5 ? -2 * s * r : 2 * s * (1 - r);
  double result = clk * (w + x * pi / double(n)) / twoPi;
  // The move is held to plus or minus dev, and limited reports the clamp; the example above ends
  // at 999.9 Hz.
  if (result < fofs - dev) {
    result = fofs - dev;
    *limited = true;
  }
  if (result > fofs + dev) {
    result = fofs + dev;
    *limited = true;
  }
  return result;
}

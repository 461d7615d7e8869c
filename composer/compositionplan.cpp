/*
 * Works out, for each enabled track, which segment and which of its samples fill each stretch of
 * output samples, before anything is summed. build walks each track from output sample 0 to the
 * target length. planTrack extends the current play to its last sample. findSegment seeks a
 * segment covering the position, directly or wrapped from beyond the output's end. startSegment
 * fills in the play's reader, gain, read offset and fades. Notes for the status window and log are
 * gathered on the way. The first failure stops build, with its reason in m_failure.
 */
#include "composer/compositionplan.h"

#include "base/tracer.h"
#include "composer/composersetup.h"
#include "composer/segmentfiles.h"
#include "core/kernelsettings.h"
#include "core/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Means no later segment start was found: as quietUntil it makes planTrack jump pos to the largest
// value, which ends the track's loop.
const qint64 NoSample = std::numeric_limits<qint64>::max();
const qint64 MaxFadeLength = qint64(1) << 52;

} // namespace

CompositionPlan::CompositionPlan(ComposerSetup& setup, const std::map<int, SegmentFiles>& files)
    : m_setup(setup)
    , m_files(files)
{
}

bool CompositionPlan::build()
{
  // The target's sample count is the output length; with 0 the loop does not run and every track
  // gets an empty plan.
  m_total = m_setup.target().lSamples;
  m_clock = m_setup.targetClock();
  m_plays.assign(size_t(m_setup.trackCount()), std::vector<Play>());
  m_notes.clear();
  m_failure.clear();
  for (int t = 0; t < m_setup.trackCount(); ++t)
    if (m_setup.track(t)->bEnable && !planTrack(t))
      return false;
  return true;
}

std::vector<CompositionPlan::Note> CompositionPlan::notes(qint64 blockSamples) const
{
  std::vector<Note> ordered = m_notes;
  // blockSamples must be above zero, since it divides. Being stable, the sort keeps notes of one
  // block and track in the order they were made. Example: with blockSamples 1000, a note at 1500
  // on track 0 and one at 900 on track 1 come out as 900 first, then 1500.
  std::stable_sort(ordered.begin(), ordered.end(), [blockSamples](const Note& a, const Note& b) {
    const qint64 ba = a.position / blockSamples, bb = b.position / blockSamples;
    return ba != bb ? ba < bb : a.track < b.track;
  });
  return ordered;
}

bool CompositionPlan::planTrack(int track)
{
  Cursor cursor;
  qint64 pos = 0;
  while (pos < m_total) {
    // pos lies past the current play's last sample: the play has ended, or none began yet (a
    // default play's last is -1), so another segment is sought.
    if (pos > cursor.play.last) {
      // Jumps straight to the earliest later start found by the last search instead of searching
      // sample by sample.
      if (pos < cursor.quietUntil) {
        pos = cursor.quietUntil;
        continue;
      }
      const Search found = findSegment(track, cursor, pos);
      if (found == Search::Failed)
        return false;
      // None has set quietUntil above pos or to NoSample, so the next round jumps ahead.
      if (found == Search::None)
        continue;
    }
    // A segment plays to its last sample before the track looks for another.
    const qint64 stop = std::min(cursor.play.last + 1, m_total);
    Play piece = cursor.play;
    piece.first = pos;
    piece.last = stop - 1;
    m_plays[size_t(track)].push_back(piece);
    cursor.play.readAt += stop - pos;
    pos = stop;
  }
  return true;
}

CompositionPlan::Search CompositionPlan::findSegment(int track, Cursor& cursor, qint64 pos)
{
  qint64 next = NoSample;
  for (int j = 0; j < m_setup.segmentCount(track); ++j) {
    const ComposerSegment* seg = m_setup.segment(track, j);
    if (!seg)
      continue;
    // Every segment the loop reaches is checked, and the first unplayable one fails the whole
    // build, wherever it lies in time.
    m_failure = unplayable(m_setup, track, j);
    qint64 first = 0;
    qint64 last = 0;
    if (!m_failure.isEmpty() || !m_setup.segmentBorders(seg, &first, &last))
      return Search::Failed;
    const bool normal = first <= pos && pos <= last;
    // A wrapping segment that runs past the output's end also covers the output from first -
    // m_total on. Example: m_total 1000 and borders 900..1099 with bWrap: at pos 50, -100 <= 50 <=
    // 99, so it starts wrapped.
    const bool wrap = !normal && seg->bWrap && first - m_total <= pos && pos <= last - m_total;
    if (normal || wrap)
      return startSegment(track, j, cursor, first, last, pos, wrap) ? Search::Started
                                                                    : Search::Failed;
    // Nothing can start before the nearest later placement begins.
    if (first > pos)
      next = std::min(next, first);
    if (seg->bWrap && first - m_total > pos)
      next = std::min(next, first - m_total);
  }
  cursor.quietUntil = next;
  return Search::None;
}

bool CompositionPlan::startSegment(int track, int index, Cursor& cursor, qint64 first, qint64 last,
                                   qint64 pos, bool wrap)
{
  const ComposerSegment& seg = *m_setup.segment(track, index);
  const int trackNo = track + 1;
  const int segmentNo = index + 1;
  m_notes.push_back({pos, track, false,
                     (wrap ? tr("  Starting Wrap-Around Track %1, Segment %2 for OUT-Sample %3")
                           : tr("  Starting Track %1, Segment %2 for OUT-Sample %3"))
                         .arg(trackNo)
                         .arg(segmentNo)
                         .arg(pos)});
  const auto entry = m_files.find(SegmentFiles::key(track, index));
  const SegmentFiles* files = entry == m_files.end() ? nullptr : &entry->second;
  Play& play = cursor.play;
  play.segment = index;
  // In that example the wrapped play covers output 0..99; its shifted start of -100 is clipped to
  // 0.
  play.first = wrap ? std::max<qint64>(first - m_total, 0) : first;
  play.last = wrap ? last - m_total : last;
  play.data = files ? files->samples() : nullptr;
  play.markers = files ? files->markers() : nullptr;
  // dLOfs is an attenuation in dB: 6 dB gives a factor of about 0.501, multiplied by the files'
  // level gain when files exist.
  play.gain = std::pow(10.0, -seg.dLOfs / 20.0) * (files ? files->levelGain : 1.0);
  play.useMarkers = seg.bMkr;

  // A store that pass 2 resampled counts target-clock samples.
  const bool resampled = m_setup.clockDiffers(&seg);
  const double toStore = m_clock / seg.dSrcClk;
  // lStart counts source samples. A resampled store is read in target samples, so the offset is
  // scaled: lStart 100 at 500 kHz with a 1 MHz target reads from 200.
  qint64 read = resampled ? ComposerSetup::truncSample(double(seg.lStart) * toStore) : seg.lStart;
  if (wrap) {
    // Samples already played before the output's end, which the wrapped part reads past. Example:
    // m_total 1000 and lTarget 900 give 100, or 50 source samples from an unresampled 500 kHz
    // store.
    const qint64 played = m_total - seg.lTarget;
    if (played > 0)
      read +=
          resampled ? played : ComposerSetup::truncSample(seg.dSrcClk / m_clock * double(played));
    m_notes.push_back(
        {pos, track, false, tr("  (Start reading from file at sample %1)").arg(read)});
  }
  if (!play.data) {
    m_failure = tr("Cannot create buffer for data stream for track %1, segment %2.")
                    .arg(trackNo)
                    .arg(segmentNo);
    return false;
  }
  if (read < 0 || read > play.data->sampleCount()) {
    m_failure =
        tr("Cannot initialize data stream for track %1, segment %2.").arg(trackNo).arg(segmentNo);
    return false;
  }
  play.readAt = read;

  play.fadeInLength = fadeLength(seg.dFadeIn);
  play.fadeOutLength = fadeLength(seg.dFadeOut);
  // The ARB plays the output in a loop, so a wrapped part goes on from the
  // output's end: its fade-in began at the segment's start there, and a
  // new one at output sample 0 would cut a hole into the loop's seam.
  play.fadeInStart = wrap ? first - m_total : first;
  play.fadeOutStart = play.last - play.fadeOutLength + 1;
  play.fadeInShape = seg.iFadeIn;
  play.fadeOutShape = seg.iFadeOut;
  if (play.fadeInLength > 0)
    m_notes.push_back({pos, track, true, tr("Fade-In  : %1 samples").arg(play.fadeInLength)});
  if (play.fadeOutLength > 0)
    m_notes.push_back({pos, track, true, tr("Fade-Out : %1 samples").arg(play.fadeOutLength)});
  return true;
}

QString CompositionPlan::unplayable(const ComposerSetup& setup, int track, int index)
{
  const ComposerSegment& seg = setup.track(track)->segmentAt(index);
  const double clock = setup.targetClock();
  QString reason;
  // !(x > 0) also rejects NaN. Checks run in order and only the first reason found is reported.
  if (!(clock > 0))
    reason = tr("the target clock rate is not above zero.");
  else if (!(seg.dSrcClk > 0))
    reason = tr("its clock rate is not above zero.");
  else if (seg.lTarget < 0)
    reason = tr("it starts before the first target sample.");
  else if (seg.lUsed <= 0)
    reason = tr("it uses no sample of its source.");
  else if (setup.playsNoSample(seg))
    reason = tr("its %1 used samples at %2 Hz last less than one sample at the target clock "
                "rate of %3 Hz.")
                 .arg(seg.lUsed)
                 .arg(seg.dSrcClk, 0, 'g', 12)
                 .arg(clock, 0, 'g', 12);
  else if (setup.clockDiffers(&seg) &&
           Resample::skipsSources(KernelSettings::composer(), seg.lSamples,
                                  setup.resampledSamples(seg)))
    reason = tr("its %1 samples at %2 Hz become %3 at the target clock rate of %4 Hz: the "
                "resampler's filter of %5 taps would pass over source samples between them.")
                 .arg(seg.lSamples)
                 .arg(seg.dSrcClk, 0, 'g', 12)
                 .arg(setup.resampledSamples(seg))
                 .arg(clock, 0, 'g', 12)
                 .arg(KernelSettings::composer().length);
  if (reason.isEmpty())
    return reason;
  return tr("Segment %1 in track %2 cannot be played: %3")
      .arg(index + 1)
      .arg(track + 1)
      .arg(reason);
}

// Rounds seconds times the target clock to the nearest sample, so 1 ms at 1 MHz gives 1000, capped
// at MaxFadeLength.
qint64 CompositionPlan::fadeLength(double seconds) const
{
  // Longer fades differ by less than a 16-bit step, and the window's ends
  // stay far from the 64-bit range.
  return std::min(ComposerSetup::truncSample(m_clock * seconds + 0.5), MaxFadeLength);
}

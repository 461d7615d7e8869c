#include "composercombiner.h"

#include "composersetup.h"
#include "dlgprogress.h"
#include "progressloop.h"
#include "samplestore.h"
#include "scaledreader.h"
#include "segmentfiles.h"
#include "tracer.h"
#include "vhfileio.h"
#include "workerteam.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Output samples summed per step: the sum, its markers and one track's reads
// stay in the cache, and each store call moves half a megabyte.
const int BlockSamples = 65536;
const qint64 NoSample = std::numeric_limits<qint64>::max();
const qint64 MaxTotal = std::numeric_limits<int>::max();
const double Pi = 3.141592653589793;
const qint64 MaxFadeLength = qint64(1) << 52;

} // namespace

ComposerCombiner::ComposerCombiner(ComposerSetup& setup, std::map<int, SegmentFiles>& files,
                                   const bool& cancelled, DlgProgress* progress)
  : m_setup(setup), m_files(files), m_cancelled(cancelled), m_progress(progress)
{
}

double ComposerCombiner::fadeInFactor(int shape, double x)
{
  switch (shape) {
  case 0:
    return x;
  case 1:
    return (1.0 - std::cos(Pi * x)) / 2.0;
  case 2:
    return std::sqrt(x);
  case 3:
    return 0.0;
  default:
    return 1.0;
  }
}

double ComposerCombiner::fadeOutFactor(int shape, double x)
{
  switch (shape) {
  case 0:
    return 1.0 - x;
  case 1:
    return (1.0 + std::cos(Pi * x)) / 2.0;
  case 2:
    return 1.0 - std::sqrt(x);
  case 3:
    return 0.0;
  default:
    return 1.0;
  }
}

bool ComposerCombiner::run()
{
  m_progress->appendText(tr("Combining Waveforms"));
  m_progress->setTaskProgress(0);
  m_total = m_setup.target().lSamples;
  m_clock = m_setup.targetClock();
  if (m_total > MaxTotal) {
    trace(TraceError, tr("Cannot create more than %1 output samples.").arg(MaxTotal));
    return false;
  }
  SampleStore sum;
  if (!sum.open())
    return false;
  m_cursors.assign(size_t(m_setup.trackCount()), TrackCursor());
  m_progress->appendText(tr("  Will Create %1 Output Samples").arg(m_total));

  double peak = 0.0;
  double rms = 0.0;
  if (!buildSum(sum, &peak, &rms))
    return false;
  m_progress->setTaskProgress(100);
  const double factor = normalisation(peak);
  if (!(factor > 0.0))
    return false;
  // A silent output has no level to state; it is written at 0 dB.
  const double rmsOffset = peak > 0.0 ? 20.0 * std::log10(1.0 / (rms / peak + 1e-12)) : 0.0;
  return writeTarget(sum, factor, rmsOffset);
}

bool ComposerCombiner::buildSum(SampleStore& sum, double* peak, double* rms)
{
  m_samples.assign(2 * size_t(BlockSamples), 0.0f);
  m_marks.assign(size_t(BlockSamples), 0);
  m_readSamples.assign(2 * size_t(BlockSamples), 0.0f);
  m_readMarks.assign(size_t(BlockSamples), 0);
  ProgressLoop loop(
      m_cancelled,
      [this](int percent) {
        m_progress->setTaskProgress(percent);
        m_progress->setOverallProgress(75 + percent / 4);
      },
      tr("Action aborted by user."));
  double largest = 0.0;
  double power = 0.0;
  for (qint64 begin = 0; begin < m_total; begin += BlockSamples) {
    if (!(begin == 0 ? loop.report(0) : loop.poll(begin, m_total)))
      return false;
    const int n = int(std::min<qint64>(BlockSamples, m_total - begin));
    std::fill(m_samples.begin(), m_samples.begin() + 2 * n, 0.0f);
    std::fill(m_marks.begin(), m_marks.begin() + n, 0);
    for (int t = 0; t < m_setup.trackCount(); ++t)
      if (m_setup.track(t)->bEnable && !mixTrack(t, m_cursors[size_t(t)], begin, begin + n))
        return false;
    for (int k = 0; k < n; ++k) {
      const double e = double(m_samples[2 * k]) * m_samples[2 * k]
                       + double(m_samples[2 * k + 1]) * m_samples[2 * k + 1];
      largest = std::max(largest, e);
      power += e;
    }
    if (!sum.writePairs(begin, n, m_samples.data())) {
      trace(TraceError, tr("Cannot write data stream."));
      return false;
    }
    if (!sum.writeMarkers(begin, n, reinterpret_cast<const quint8*>(m_marks.data()))) {
      trace(TraceError, tr("Cannot write marker stream."));
      return false;
    }
  }
  *peak = std::sqrt(largest);
  *rms = m_total > 0 ? std::sqrt(power / double(m_total)) : 0.0;
  return true;
}

bool ComposerCombiner::mixTrack(int track, TrackCursor& cursor, qint64 begin, qint64 end)
{
  qint64 pos = begin;
  while (pos < end) {
    if (pos > cursor.last) {
      if (pos < cursor.quietUntil) {
        pos = std::min(cursor.quietUntil, end);
        continue;
      }
      const Search found = findSegment(track, cursor, pos);
      if (found == Search::Failed)
        return false;
      if (found == Search::None)
        continue;
    }
    // A segment plays to its last sample before the track looks for another.
    const qint64 stop = std::min(cursor.last + 1, end);
    const qint64 offset = pos - begin;
    if (!play(track, cursor, pos, int(stop - pos), m_samples.data() + 2 * offset,
              m_marks.data() + offset))
      return false;
    pos = stop;
  }
  return true;
}

ComposerCombiner::Search ComposerCombiner::findSegment(int track, TrackCursor& cursor, qint64 pos)
{
  qint64 next = NoSample;
  for (int j = 0; j < m_setup.segmentCount(track); ++j) {
    const ComposerSegment* seg = m_setup.segment(track, j);
    if (!seg)
      continue;
    qint64 first = 0;
    qint64 last = 0;
    if (!m_setup.segmentBorders(seg, &first, &last) || first < 0 || last < 0)
      return Search::Failed;
    const bool normal = first <= pos && pos <= last;
    const bool wrap = !normal && seg->bWrap && first - m_total <= pos && pos <= last - m_total;
    if (normal || wrap)
      return startSegment(track, j, *seg, cursor, first, last, pos, wrap) ? Search::Started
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

bool ComposerCombiner::startSegment(int track, int index, const ComposerSegment& seg,
                                    TrackCursor& cursor, qint64 first, qint64 last, qint64 pos,
                                    bool wrap)
{
  const int trackNo = track + 1;
  const int segmentNo = index + 1;
  m_progress->appendText((wrap ? tr("  Starting Wrap-Around Track %1, Segment %2 for OUT-Sample %3")
                               : tr("  Starting Track %1, Segment %2 for OUT-Sample %3"))
                             .arg(trackNo)
                             .arg(segmentNo)
                             .arg(pos));
  const auto entry = m_files.find(SegmentFiles::key(track, index));
  SegmentFiles* files = entry == m_files.end() ? nullptr : &entry->second;
  cursor.segment = index;
  cursor.first = wrap ? std::max<qint64>(first - m_total, 0) : first;
  cursor.last = wrap ? last - m_total : last;
  cursor.data = files ? files->samples() : nullptr;
  cursor.markers = files ? files->markers() : nullptr;
  cursor.gain = std::pow(10.0, -seg.dLOfs / 20.0) * (files ? files->levelGain : 1.0);
  cursor.useMarkers = seg.bMkr;

  // A store that pass 2 resampled counts target-clock samples.
  const bool resampled = m_setup.clockDiffers(&seg);
  const double toStore = m_clock / seg.dSrcClk;
  qint64 read = resampled ? ComposerSetup::truncSample(double(seg.lStart) * toStore) : seg.lStart;
  if (wrap) {
    const qint64 played = m_total - seg.lTarget;
    if (played > 0)
      read += resampled ? played : ComposerSetup::truncSample(seg.dSrcClk / m_clock * double(played));
    m_progress->appendText(tr("  (Start reading from file at sample %1)").arg(read));
  }
  if (!cursor.data) {
    trace(TraceError, tr("Cannot create buffer for data stream for track %1, segment %2.").arg(trackNo).arg(segmentNo));
    return false;
  }
  if (read < 0 || read > cursor.data->sampleCount()) {
    trace(TraceError, tr("Cannot initialize data stream for track %1, segment %2.").arg(trackNo).arg(segmentNo));
    return false;
  }
  cursor.readAt = read;

  cursor.fadeInLength = fadeLength(seg.dFadeIn);
  cursor.fadeOutLength = fadeLength(seg.dFadeOut);
  cursor.fadeInStart = cursor.first;
  cursor.fadeOutStart = cursor.last - cursor.fadeOutLength + 1;
  cursor.fadeInShape = seg.iFadeIn;
  cursor.fadeOutShape = seg.iFadeOut;
  if (cursor.fadeInLength > 0)
    trace(TraceDebug, tr("Fade-In  : %1 samples").arg(cursor.fadeInLength));
  if (cursor.fadeOutLength > 0)
    trace(TraceDebug, tr("Fade-Out : %1 samples").arg(cursor.fadeOutLength));
  return true;
}

bool ComposerCombiner::play(int track, TrackCursor& cursor, qint64 pos, int count, float* sum,
                            char* marks)
{
  const std::vector<float>& in = m_readSamples;
  const qint64 at = cursor.readAt;
  cursor.readAt += count;
  if (!cursor.data->readPairs(at, count, m_readSamples.data())) {
    trace(TraceError, tr("Cannot read data stream for track %1, segment %2.")
                          .arg(track + 1)
                          .arg(cursor.segment + 1));
    return false;
  }
  const qint64 inEnd = cursor.fadeInStart + cursor.fadeInLength;
  const qint64 outEnd = cursor.fadeOutStart + cursor.fadeOutLength;
  const qint64 end = pos + count;
  const bool fading = (cursor.fadeInLength != 0 && cursor.fadeInStart < end && pos < inEnd)
                      || (cursor.fadeOutLength != 0 && cursor.fadeOutStart < end && pos < outEnd);
  if (!fading) {
    // Outside the fades the factor is 1, so this gives the same sums.
    const float* x = m_readSamples.data();
    const double gain = cursor.gain;
    for (int k = 0; k < 2 * count; ++k)
      sum[k] = float(sum[k] + double(x[k]) * gain);
  }
  for (int k = 0; fading && k < count; ++k) {
    const qint64 p = pos + k;
    double factor = 1.0;
    if (cursor.fadeInLength != 0 && cursor.fadeInStart <= p && p < inEnd)
      factor = fadeInFactor(cursor.fadeInShape,
                            double(p - cursor.fadeInStart) / double(cursor.fadeInLength));
    if (cursor.fadeOutLength != 0 && cursor.fadeOutStart <= p && p < outEnd)
      factor *= fadeOutFactor(cursor.fadeOutShape,
                              double(p - cursor.fadeOutStart) / double(cursor.fadeOutLength));
    sum[2 * k] = float(sum[2 * k] + double(in[2 * k]) * factor * cursor.gain);
    sum[2 * k + 1] = float(sum[2 * k + 1] + double(in[2 * k + 1]) * factor * cursor.gain);
  }
  if (!cursor.useMarkers)
    return true;
  if (!cursor.markers->readMarkers(at, count, reinterpret_cast<quint8*>(m_readMarks.data()))) {
    trace(TraceError, tr("Cannot read marker stream for track %1, segment %2.")
                          .arg(track + 1)
                          .arg(cursor.segment + 1));
    return false;
  }
  for (int k = 0; k < count; ++k)
    marks[k] |= m_readMarks[size_t(k)];
  return true;
}

qint64 ComposerCombiner::fadeLength(double seconds) const
{
  // Longer fades differ by less than a 16-bit step, and the window's ends
  // stay far from the 64-bit range.
  return std::min(ComposerSetup::truncSample(m_clock * seconds + 0.5), MaxFadeLength);
}

bool ComposerCombiner::stillWanted() const
{
  // A Cancel pressed between two steps would reach no running operation.
  if (!m_cancelled)
    return true;
  trace(TraceError, tr("Action aborted by user."));
  return false;
}

// The factor that brings the sum's peak to full scale, 0 when the run
// ends here; the rescale is made while the target is written.
double ComposerCombiner::normalisation(double peak)
{
  m_progress->appendText(tr("Rescaling Waveform Data"));
  if (!stillWanted())
    return 0.0;
  if (m_total < 1) {
    m_progress->appendText(tr("Rescaling failed"));
    trace(TraceError, tr("Rescaling of the waveform failed."));
    return 0.0;
  }
  if (!(peak > 0.0)) {
    // Nothing to scale: dividing by the zero peak would fill the file with NaN.
    trace(TraceWarning, tr("The composition is silent; the waveform is written unscaled."));
    m_progress->appendText(tr("The composition is silent; the waveform is written unscaled."));
    return 1.0;
  }
  return 1.0 / peak;
}

bool ComposerCombiner::writeTarget(const SampleStore& sum, double factor, double rmsOffset)
{
  const QString& name = m_setup.target().sName;
  m_progress->appendText(tr("Saving Final Waveform to ") + name);
  if (!stillWanted())
    return false;
  WaveformParams params;
  params.iType = WaveformFormat::Kvr;
  params.dClock = m_clock;
  params.dMarkerClock = m_clock;
  params.lSamples = m_total;
  params.dRmsOffset = rmsOffset;
  params.dPeakOffset = 0.0;
  params.bLevelOffsetsGiven = true;
  params.sComment = tr("Created with Zintara");
  params.sCopyright = tr("Varnholt");
  VhFileIO writer;
  QObject::connect(m_progress, &DlgProgress::canceled, &writer, &VhFileIO::cancel);
  QObject::connect(&writer, &VhFileIO::ProgressUpdate, m_progress, &DlgProgress::setTaskProgress);
  const ScaledReader scaled(&sum, factor);
  writer.setThreads(WorkerTeam::allCores());
  if (writer.createWaveform(&params, name, &scaled, &sum))
    return true;
  trace(TraceError, tr("Waveform generation failed."));
  m_progress->appendError(tr("Waveform generation failed"));
  return false;
}

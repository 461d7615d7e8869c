#include "composer/composercombiner.h"

#include "base/progressloop.h"
#include "base/statusline.h"
#include "base/tracer.h"
#include "composer/composersetup.h"
#include "composer/compositionplan.h"
#include "composer/dlgprogress.h"
#include "composer/segmentfiles.h"
#include "core/samplestore.h"
#include "core/scaledreader.h"
#include "core/sourcestamp.h"
#include "core/vhfileio.h"
#include "core/workerteam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Output samples summed per block: the sum, its markers and one track's reads
// stay in the cache, and each read moves half a megabyte.
const int BlockSamples = 65536;
// Blocks summed per thread between two looks at progress and Cancel.
const int BlocksPerThread = 2;
const qint64 MaxTotal = std::numeric_limits<int>::max();
const double Pi = 3.141592653589793;

// sum[k] += in[k] * gain for n values, each in double precision and rounded
// back to float, two at a time: the same operations a value at a time does.
void addScaled(float* sum, const float* in, int n, double gain)
{
  int k = 0;
#ifdef __SSE2__
  const __m128d g = _mm_set1_pd(gain);
  for (; k + 4 <= n; k += 4) {
    const __m128 s = _mm_loadu_ps(sum + k);
    const __m128 x = _mm_loadu_ps(in + k);
    const __m128d lo = _mm_add_pd(_mm_cvtps_pd(s), _mm_mul_pd(_mm_cvtps_pd(x), g));
    const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)),
                                  _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), g));
    _mm_storeu_ps(sum + k, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
  }
#endif
  for (; k < n; ++k)
    sum[k] = float(sum[k] + double(in[k]) * gain);
}

// marks[k] |= in[k] for n bytes, eight at a time.
void addMarkers(char* marks, const char* in, int n)
{
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    quint64 a, b;
    memcpy(&a, marks + k, 8);
    memcpy(&b, in + k, 8);
    a |= b;
    memcpy(marks + k, &a, 8);
  }
  for (; k < n; ++k)
    marks[k] |= in[k];
}

} // namespace

// One block of the output being summed, and its first failure.
struct ComposerCombiner::Block
{
  std::vector<float> sum;
  std::vector<char> marks;
  std::vector<float> read;
  std::vector<char> readMarks;
  QString failure;
};

ComposerCombiner::ComposerCombiner(ComposerSetup& setup, std::map<int, SegmentFiles>& files,
                                   const bool& cancelled, DlgProgress* progress, int threads)
    : m_setup(setup)
    , m_files(files)
    , m_cancelled(cancelled)
    , m_progress(progress)
    , m_threads(std::max(1, threads))
    , m_plan(setup, files)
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
  if (!sum.open(QString(), m_total))
    return false;
  m_progress->appendText(tr("  Will Create %1 Output Samples").arg(m_total));
  const bool planned = m_plan.build();
  for (const CompositionPlan::Note& note : m_plan.notes(BlockSamples)) {
    if (note.toLog)
      trace(TraceDebug, note.text);
    else
      m_progress->appendText(note.text);
  }
  if (!planned) {
    trace(TraceError, m_plan.failure());
    m_progress->appendError(m_plan.failure());
    return false;
  }

  double peak = 0.0;
  double rms = 0.0;
  if (!buildSum(sum, &peak, &rms) || !sourcesUnchanged())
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
  ProgressLoop loop(
      m_cancelled,
      [this](int percent) {
        m_progress->setTaskProgress(percent);
        m_progress->setOverallProgress(75 + percent / 4);
      },
      tr("Action aborted by user."));
  const qint64 blocks = (m_total + BlockSamples - 1) / BlockSamples;
  WorkerTeam team(m_threads);
  const qint64 batch = BlocksPerThread * team.threads();
  // Two sets of blocks: the team sums one batch while the caller adds the
  // levels of the batch before, sample by sample in their order.
  std::vector<Block> sets[2] = {std::vector<Block>(size_t(batch)),
                                std::vector<Block>(size_t(batch))};
  auto blockOf = [&](qint64 b) -> Block& { return sets[(b / batch) % 2][size_t(b % batch)]; };
  auto countOf = [&](qint64 b) {
    return int(std::min<qint64>(BlockSamples, m_total - b * BlockSamples));
  };
  double largest = 0.0;
  double power = 0.0;
  const bool summed = team.runBatches(
      blocks, batch,
      [&](qint64 next, qint64) {
        return next == 0 ? loop.report(0) : loop.poll(next * BlockSamples, m_total);
      },
      [&](qint64 b) {
        const qint64 begin = b * BlockSamples;
        const int n = countOf(b);
        Block& block = blockOf(b);
        block.failure.clear();
        if (sumBlock(begin, n, block) && !sum.writePairs(begin, n, block.sum.data()))
          block.failure = tr("Cannot write data stream.");
        else if (block.failure.isEmpty() &&
                 !sum.writeMarkers(begin, n, reinterpret_cast<const quint8*>(block.marks.data())))
          block.failure = tr("Cannot write marker stream.");
      },
      [&](qint64 first, qint64 n) {
        for (qint64 b = first; b < first + n; ++b) {
          const Block& block = blockOf(b);
          if (!block.failure.isEmpty())
            return traceFailure(block.failure);
          const float* x = block.sum.data();
          for (int k = 0; k < countOf(b); ++k) {
            const double e = double(x[2 * k]) * x[2 * k] + double(x[2 * k + 1]) * x[2 * k + 1];
            largest = std::max(largest, e);
            power += e;
          }
        }
        return true;
      });
  if (!summed)
    return false;
  *peak = std::sqrt(largest);
  *rms = m_total > 0 ? std::sqrt(power / double(m_total)) : 0.0;
  return true;
}

bool ComposerCombiner::sumBlock(qint64 begin, int count, Block& block) const
{
  block.sum.assign(2 * size_t(count), 0.0f);
  block.marks.assign(size_t(count), 0);
  const qint64 end = begin + count;
  for (int t = 0; t < m_plan.trackCount(); ++t) {
    const std::vector<CompositionPlan::Play>& plays = m_plan.plays(t);
    // The first play that reaches into the block.
    auto p = std::lower_bound(
        plays.begin(), plays.end(), begin,
        [](const CompositionPlan::Play& play, qint64 at) { return play.last < at; });
    for (; p != plays.end() && p->first < end; ++p)
      if (!play(t, *p, begin, std::max(begin, p->first), std::min(end, p->last + 1), block))
        return false;
  }
  return true;
}

// Adds the samples pos..stop - 1 of one play into the block that begins at begin.
bool ComposerCombiner::play(int track, const CompositionPlan::Play& cursor, qint64 begin,
                            qint64 pos, qint64 stop, Block& block) const
{
  const int count = int(stop - pos);
  const qint64 at = cursor.readAt + (pos - cursor.first);
  block.read.resize(2 * size_t(count));
  if (!cursor.data->readPairs(at, count, block.read.data())) {
    block.failure = tr("Cannot read data stream for track %1, segment %2.")
                        .arg(track + 1)
                        .arg(cursor.segment + 1);
    return false;
  }
  float* sum = block.sum.data() + 2 * (pos - begin);
  const float* in = block.read.data();
  const qint64 inEnd = cursor.fadeInStart + cursor.fadeInLength;
  const qint64 outEnd = cursor.fadeOutStart + cursor.fadeOutLength;
  const bool fading = (cursor.fadeInLength != 0 && cursor.fadeInStart < stop && pos < inEnd) ||
                      (cursor.fadeOutLength != 0 && cursor.fadeOutStart < stop && pos < outEnd);
  if (!fading) {
    // Outside the fades the factor is 1, so this gives the same sums.
    addScaled(sum, in, 2 * count, cursor.gain);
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
  block.readMarks.resize(size_t(count));
  if (!cursor.markers->readMarkers(at, count, reinterpret_cast<quint8*>(block.readMarks.data()))) {
    block.failure = tr("Cannot read marker stream for track %1, segment %2.")
                        .arg(track + 1)
                        .arg(cursor.segment + 1);
    return false;
  }
  addMarkers(block.marks.data() + (pos - begin), block.readMarks.data(), count);
  return true;
}

bool ComposerCombiner::stillWanted() const
{
  // A Cancel pressed between two steps would reach no running operation.
  if (!m_cancelled)
    return true;
  trace(TraceError, tr("Action aborted by user."));
  return false;
}

bool ComposerCombiner::sourcesUnchanged() const
{
  for (const auto& entry : m_files) {
    const WaveformSource* source = entry.second.source.get();
    if (source && !source->unchanged()) {
      m_progress->appendError(SourceStamp::changedText(source->facts().sFileName).toHtmlEscaped());
      return false;
    }
  }
  return true;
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
  m_progress->appendText(StatusLine::plain(tr("Saving Final Waveform to ") + name));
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
  // No copyright: the composer asks for none, and a file claims only what
  // its user typed or its sources hold.
  VhFileIO writer;
  QObject::connect(m_progress, &DlgProgress::canceled, &writer, &VhFileIO::cancel);
  QObject::connect(&writer, &VhFileIO::ProgressUpdate, m_progress, &DlgProgress::setTaskProgress);
  const ScaledReader scaled(&sum, factor);
  writer.setThreads(m_threads);
  if (writer.createWaveform(&params, name, &scaled, &sum))
    return true;
  trace(TraceError, tr("Waveform generation failed."));
  m_progress->appendError(tr("Waveform generation failed"));
  return false;
}

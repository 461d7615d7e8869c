/*
 * Readies resampling for a segment whose source clock differs from the target. It sizes a
 * resampler over the whole source to the target-clock sample count and keeps it in the segment's
 * stores, together with the gain that undoes its DC gain.
 */
#include "composer/pass2.h"

#include "base/tracer.h"
#include "composer/composersetup.h"
#include "composer/segmentfiles.h"
#include "core/resample.h"

#include <limits>
#include <memory>

namespace {

// Both the source length and the resampled length must fit an int.
const qint64 MaxSamples = std::numeric_limits<int>::max();

} // namespace

bool Pass2::work()
{
  // Same clock: nothing to resample, and atTargetClock then yields the source itself.
  if (!m_setup->clockDiffers(&m_segment)) {
    setDone();
    return true;
  }
  const int trackNo = m_track + 1;
  const int segmentNo = m_segmentIndex + 1;
  const qint64 n = m_setup->resampledSamples(m_segment);
  if (n > MaxSamples || m_segment.lSamples > MaxSamples) {
    trace(TraceError, tr("Track %1, segment %2 holds too many samples at the target clock.")
                          .arg(trackNo)
                          .arg(segmentNo));
    return false;
  }

  // The outputs are made as the combiner reads them, on its threads.
  auto resampler = std::make_unique<Resample>();
  const SampleReader* source = m_files->source.get();
  if (!resampler->setUp(KernelSettings::composer(),
                        {source, m_segment.lSamples, n, nullptr, source}, m_threads) ||
      !runOperation(*resampler, [&] { return resampler->prepare(); })) {
    trace(TraceError,
          tr("Resampling failed for track %1, segment %2.").arg(trackNo).arg(segmentNo));
    return false;
  }
  // Example: a dcGain of 0.5 gives a levelGain of 2.
  m_files->levelGain = 1.0 / resampler->dcGain();
  m_files->resampler = std::move(resampler);
  setDone();
  return true;
}

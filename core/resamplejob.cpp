/*
 * Resamples the open source to settings.targetSamples. It measures the source first, then sets up
 * a Resample engine over all cores and runs its measuring pass. writeAtSourcePeak then writes the
 * engine's outputs, using a segment map from the source's sample count to the target count.
 */
#include "core/resamplejob.h"

#include "base/tracer.h"
#include "core/resample.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"

ResampleJob::ResampleJob(WaveformSource* source)
    : PeakMatchedJob(source)
{
}

bool ResampleJob::run(const Settings& settings)
{
  if (!measureSource(Reading))
    return false;
  beginStep(Computing);
  WaveformSource* src = source();
  Resample engine;
  // A failed setup and a failed or cancelled measuring pass give the same logged error, and
  // nothing is written.
  if (!engine.setUp(KernelSettings::resampleTool(),
                    {src, src->facts().lSamples, settings.targetSamples, nullptr, src},
                    WorkerTeam::allCores()) ||
      !pass(&engine, [&] { return engine.measure(); })) {
    trace(TraceError, tr("Resampling of the waveform failed."));
    return false;
  }
  const qint64 samples = src->facts().lSamples;
  // Resample writes no other tag of its source.
  return writeAtSourcePeak(engine, settings.output, settings.targetSamples, engine.outputs(),
                           segmentMap(0, samples, settings.targetSamples, settings.output.clock),
                           SegmentTable::Others::Drop);
}

/*
 * Runs the Filter tool's job: one Resample pass over the whole source on every core measures the
 * filtered output and keeps its own peak and RMS offsets, then the base class writes it at the
 * source's peak level.
 */
#include "core/filterjob.h"

#include "base/tracer.h"
#include "core/resample.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"

FilterJob::FilterJob(WaveformSource* source)
    : PeakMatchedJob(source)
{
}

bool FilterJob::run(const Settings& settings)
{
  WaveformSource* src = source();
  const qint64 samples = src->facts().lSamples;
  beginStep(Computing);
  Resample engine;
  // A failed set-up or measuring pass logs and returns before anything is written.
  if (!engine.setUp(settings.kernel, {src, samples, samples, nullptr}, WorkerTeam::allCores()) ||
      !pass(&engine, [&] { return engine.measure(); })) {
    trace(TraceError, tr("Filtering of the waveform failed."));
    return false;
  }
  m_filteredPeak = engine.peakOffset();
  m_filteredRms = engine.rmsOffset();
  return writeAtSourcePeak(engine, settings.output, samples, src,
                           segmentMap(0, samples, samples, settings.output.clock),
                           SegmentTable::Others::Keep);
}

#include "core/filterjob.h"

#include "base/tracer.h"
#include "core/peakmatch.h"
#include "core/resample.h"
#include "core/scaledreader.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"

FilterJob::FilterJob(WaveformSource* source)
    : SourceJob(source)
{
}

bool FilterJob::run(const Settings& settings)
{
  WaveformSource* src = source();
  const WvReadContext& ctx = src->facts();
  beginStep(Filtering);
  Resample engine;
  if (!engine.setUp(settings.kernel, {src, ctx.lSamples, ctx.lSamples, nullptr},
                    WorkerTeam::allCores()) ||
      !pass(&engine, [&] { return engine.measure(); })) {
    trace(TraceError, tr("Filtering of the waveform failed."));
    return false;
  }
  m_filteredPeak = engine.peakOffset();
  m_filteredRms = engine.rmsOffset();
  beginStep(Rescaling);
  const PeakMatch level(engine.peakOffset(), engine.rmsOffset(), ctx.dPeakOffs);
  const ScaledReader rescaled(engine.outputs(), level.factor);
  m_peakOffset = level.peakOffset;
  m_rmsOffset = level.rmsOffset;
  if (passesFullScale()) {
    beginStep(CheckingFullScale);
    if (!stateWrittenLevels(&rescaled)) {
      trace(TraceError, tr("Rescaling of the waveform failed."));
      return false;
    }
  }
  beginStep(Saving);
  WaveformParams params = outputParams(settings.output, ctx.lSamples);
  if (!write(params, settings.output.outfile, &rescaled, src, src->keptTags())) {
    trace(TraceError, tr("Waveform generation failed."));
    return false;
  }
  return true;
}

#include "core/resamplejob.h"

#include "base/tracer.h"
#include "core/peakmatch.h"
#include "core/resample.h"
#include "core/scaledreader.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"

ResampleJob::ResampleJob(WaveformSource* source)
    : SourceJob(source)
{
}

bool ResampleJob::run(const Settings& settings)
{
  WaveformSource* src = source();
  beginStep(Reading);
  VhFileIO reader;
  if (!pass(&reader, [&] { return reader.measureLevels(src, WorkerTeam::allCores()); })) {
    trace(TraceError, tr("Reading failed."));
    return false;
  }
  beginStep(Resampling);
  const WvReadContext& ctx = src->facts();
  Resample engine;
  if (!engine.setUp(KernelSettings::resampleTool(),
                    {src, ctx.lSamples, settings.targetSamples, nullptr, src},
                    WorkerTeam::allCores()) ||
      !pass(&engine, [&] { return engine.measure(); })) {
    trace(TraceError, tr("Resampling of the waveform failed."));
    return false;
  }
  beginStep(Rescaling);
  const PeakMatch level(engine.peakOffset(), engine.rmsOffset(), ctx.dPeakOffs);
  // The rescale is made while the file is written.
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
  WaveformParams params = outputParams(settings.output, settings.targetSamples);
  if (!write(params, settings.output.outfile, &rescaled, engine.outputs())) {
    trace(TraceError, tr("Waveform generation failed."));
    return false;
  }
  return true;
}

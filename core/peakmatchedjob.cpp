/*
 * Rescales the resampler's outputs to the source's peak while they are read. It counts their
 * clipping if asked, gathers the carried tags, and writes the file.
 */
#include "core/peakmatchedjob.h"

#include "base/tracer.h"
#include "core/peakmatch.h"
#include "core/resample.h"
#include "core/scaledreader.h"
#include "core/wvreadcontext.h"

bool PeakMatchedJob::writeAtSourcePeak(const Resample& engine, const OutputSettings& output,
                                       qint64 samples, const SampleReader* markers,
                                       const SegmentMap& map, SegmentTable::Others others)
{
  beginStep(Rescaling);
  // The factor comes from the engine's measured peak and the source's peak offset. The offsets the
  // written file will have follow from them.
  const PeakMatch level(engine.peakOffset(), engine.rmsOffset(), sourceFacts().dPeakOffs);
  // The rescale is made while the file is written.
  const ScaledReader rescaled(engine.outputs(), level.factor);
  m_peakOffset = level.peakOffset;
  m_rmsOffset = level.rmsOffset;
  // The clipping count runs only when passesFullScale() holds. It reads the rescaled outputs, so
  // it sees what the file will hold.
  if (passesFullScale()) {
    beginStep(CheckingFullScale);
    if (!stateWrittenLevels(&rescaled)) {
      trace(TraceError, tr("Rescaling of the waveform failed."));
      return false;
    }
  }
  beginStep(Saving);
  QByteArray tags;
  // The tags are computed from the rescaled reader rather than the raw outputs.
  if (!carriedTags(map, &rescaled, others, &tags)) {
    trace(TraceError, tr("Waveform generation failed."));
    return false;
  }
  WaveformParams params = outputParams(output, samples);
  if (!write(params, output.outfile, &rescaled, markers, tags)) {
    trace(TraceError, tr("Waveform generation failed."));
    return false;
  }
  return true;
}

/*
 * Writes the wrap-around loop in three progress steps: a WrapAroundReader stitched from the source
 * and the junction block is first measured for its levels and clipped count, then the source's
 * carried tags are mapped onto its length, then it is written with those tags.
 */
#include "core/wraparoundjob.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/waveformsource.h"
#include "core/wraparoundreader.h"
#include "core/writtenlevels.h"

WrapAroundJob::WrapAroundJob(WaveformSource* source)
    : SourceJob(source)
{
}

bool WrapAroundJob::run(const Settings& settings)
{
  const qint64 range = settings.range;
  // Example: first 0, last 999, range 10 leaves a body of 980 source samples.
  const qint64 body = settings.last - settings.first + 1 - 2 * range;
  // Head reads from the junction's middle on, the loop's first samples; tail starts range records
  // before it, the loop's last.
  const IQData* seam = settings.junction.constData() + settings.junction.size() / 2;
  // Output order: the corrected head section, the body unchanged, the
  // corrected tail section, so that looping the file plays the smoothed seam.
  WrapAroundReader corrected(source(), settings.first, body, seam, seam - range, settings.range);
  beginStep(CopyingBody);
  ProgressLoop loop(
      cancelFlag(), [this](int percent) { report(percent); }, tr("Action aborted by user."));
  if (!corrected.measure(loop))
    return false;
  beginStep(CopyingTail);
  // The levels stated are the clipped ones.
  warn(WrittenLevels::tellClipped(corrected.clipped()));
  m_peakOffset = corrected.peakOffset();
  // Only valid after measure() succeeded; both describe the clipped values.
  m_rmsOffset = corrected.rmsOffset();
  beginStep(Saving);
  const qint64 samples = corrected.sampleCount();
  QByteArray tags;
  if (!carriedTags(segmentMap(settings.first, samples, samples, settings.output.clock), &corrected,
                   SegmentTable::Others::Keep, &tags)) {
    trace(TraceError, tr("Waveform creation failed."));
    return false;
  }
  WaveformParams params = outputParams(settings.output, samples);
  if (!write(params, settings.output.outfile, &corrected, &corrected, tags)) {
    trace(TraceError, tr("Waveform creation failed."));
    return false;
  }
  return true;
}

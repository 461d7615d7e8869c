#include "core/waveformcopyjob.h"

#include "core/segmenttable.h"
#include "core/waveformparams.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"

WaveformCopyJob::WaveformCopyJob(WaveformSource* source, VhFileIO::SourceCheck check)
    : m_source(source)
    , m_check(check)
{
}

bool WaveformCopyJob::write(const QString& output, const SampleReader* markers,
                            const LevelOffsets* levels)
{
  const WvReadContext& ctx = m_source->facts();
  WaveformParams params;
  params.iType = VhFileIO::typeWordForFormat(&ctx.iFormat);
  params.dClock = ctx.dClock;
  params.dMarkerClock = ctx.dClock;
  params.lSamples = ctx.lSamples;
  params.sComment = ctx.sComment;
  params.sCopyright = ctx.sCopyright;
  params.bLevelOffsetsGiven = true;
  // The samples are the source's own: its segment table stands where it
  // describes them.
  SegmentTable table(m_source->keptTags());
  table.mapTo({ctx.lSamples, ctx.dClock, 0, ctx.lSamples, ctx.lSamples, ctx.dClock, true});
  warn(table.tell());
  const QByteArray tags = table.tags();
  VhFileIO io;
  io.setSource(m_source, m_check);
  // A tag of another program's that states no level a waveform can have is
  // told and not copied: the samples tell the levels instead.
  if (!levels && ctx.bTagLevelOffs && !ctx.tagLevelsTaken())
    warn(LevelTag::outside(ctx.dTagRmsOffs, ctx.dTagPeakOffs) + " " +
         tr("The levels are measured from the samples and written instead."));
  return pass(&io, [&] {
    // The samples are untouched, so a level tag stays as the source states
    // it; without one the samples tell it.
    if (!levels && !ctx.tagLevelsTaken() && !io.measureLevels(m_source, WorkerTeam::allCores()))
      return false;
    params.dRmsOffset = levels ? levels->rms : ctx.statedRmsOffs();
    params.dPeakOffset = levels ? levels->peak : ctx.statedPeakOffs();
    return io.createWaveform(&params, output, m_source, markers, tags);
  });
}

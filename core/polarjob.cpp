#include "core/polarjob.h"

#include "base/checkedsavefile.h"
#include "base/tracer.h"
#include "core/polarreader.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"
#include "core/writtenlevels.h"

PolarJob::PolarJob(WaveformSource* source)
    : SourceJob(source)
{
}

bool PolarJob::run(const Settings& settings)
{
  if (!measureSource(Reading))
    return false;
  beginStep(Converting);
  WaveformSource* src = source();
  // The amplitude file's level tag states what its samples measure, as the
  // offset and the amplitude place them, so they are measured first.
  const PolarReader phase(src, PolarReader::Part::Phase);
  const PolarReader amplitude(src, PolarReader::Part::Amplitude, settings.offset,
                              settings.amplitude);
  WrittenLevels amplitudeLevels;
  if (!pass(&amplitudeLevels, [&] { return amplitudeLevels.measure(&amplitude); })) {
    trace(TraceError, tr("Polar conversion of the waveform failed."));
    return false;
  }
  if (!save(settings, phase, amplitude, amplitudeLevels)) {
    trace(TraceError, tr("Waveform generation failed."));
    return false;
  }
  return true;
}

bool PolarJob::save(const Settings& settings, const PolarReader& phase,
                    const PolarReader& amplitude, const WrittenLevels& amplitudeLevels)
{
  const WaveformSource* src = source();
  VhFileIO writer;
  writer.setThreads(WorkerTeam::allCores());
  m_peakOffset = PhasePeakOffset;
  m_rmsOffset = PhaseRmsOffset;
  beginStep(SavingPhase);
  const qint64 samples = src->facts().lSamples;
  const SegmentMap map = segmentMap(0, samples, samples, settings.output.clock);
  WaveformParams params = outputParams(settings.output, samples);
  // The phase file waits, synced and unnamed, until the amplitude file is
  // written too: then both replace their old files, or neither does, so a
  // failure never leaves a new phase file beside an old amplitude file.
  CheckedSaveFile phaseOut(settings.output.outfile);
  CheckedSaveFile amplitudeOut(settings.amplitudeFile);
  // To Polar writes no other tag of its source.
  QByteArray tags;
  if (!carriedTags(map, &phase, SegmentTable::Others::Drop, &tags) ||
      !pass(&writer, [&] { return writer.writeWaveform(&params, phaseOut, &phase, src, tags); }))
    return false;
  qint64 clipped = writer.valuesClipped();
  m_peakOffset = amplitudeLevels.peakOffset();
  m_rmsOffset = amplitudeLevels.rmsOffset();
  beginStep(SavingAmplitude);
  params.dRmsOffset = m_rmsOffset;
  params.dPeakOffset = m_peakOffset;
  if (!carriedTags(map, &amplitude, SegmentTable::Others::Drop, &tags) ||
      !pass(&writer,
            [&] { return writer.writeWaveform(&params, amplitudeOut, &amplitude, src, tags); }) ||
      !src->unchanged() || !VhFileIO::commitWaveforms(phaseOut, amplitudeOut))
    return false;
  // Magnitudes above full scale give amplitudes beyond it. Q is zero in the
  // amplitude file, so its values are its samples.
  clipped += writer.valuesClipped();
  warn(WrittenLevels::tellClipped(clipped));
  return true;
}

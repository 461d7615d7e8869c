#include "core/sourcejob.h"

#include "base/tracer.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"
#include "core/writtenlevels.h"

SourceJob::SourceJob(WaveformSource* source)
    : m_source(source)
{
}

const WvReadContext& SourceJob::sourceFacts() const
{
  return m_source->facts();
}

WaveformParams SourceJob::outputParams(const OutputSettings& output, qint64 samples) const
{
  WaveformParams params;
  params.iType = VhFileIO::typeWordForFormat(&m_source->facts().iFormat);
  params.dClock = output.clock;
  params.dMarkerClock = output.clock;
  params.lSamples = samples;
  params.dRmsOffset = m_rmsOffset;
  params.dPeakOffset = m_peakOffset;
  params.bLevelOffsetsGiven = true;
  params.sComment = output.comment;
  params.sCopyright = output.copyright;
  return params;
}

bool SourceJob::measureSource(int step)
{
  beginStep(step);
  VhFileIO reader;
  if (!pass(&reader, [&] { return reader.measureLevels(m_source, WorkerTeam::allCores()); })) {
    trace(TraceError, tr("Reading failed."));
    return false;
  }
  return true;
}

bool SourceJob::passesFullScale() const
{
  return m_source->facts().dPeakOffs < 0.0;
}

bool SourceJob::stateWrittenLevels(const SampleReader* result)
{
  WrittenLevels written;
  if (!pass(&written, [&] { return written.measure(result); }))
    return false;
  if (written.clipped() < 1)
    return true;
  warn(WrittenLevels::tellClipped(written.clipped()));
  m_peakOffset = written.peakOffset();
  m_rmsOffset = written.rmsOffset();
  return true;
}

bool SourceJob::write(WaveformParams& params, const QString& file, const SampleReader* data,
                      const SampleReader* markers, const QByteArray& tags)
{
  VhFileIO fileIO;
  fileIO.setThreads(WorkerTeam::allCores());
  fileIO.setSource(m_source);
  return pass(&fileIO, [&] { return fileIO.createWaveform(&params, file, data, markers, tags); });
}

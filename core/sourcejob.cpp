/*
 * Holds the steps shared by tool jobs over one source: measuring the source's levels, counting
 * what the writer would clip, building the writer's parameters, writing on every core, and
 * carrying the source's segment table to the output. outputParams copies m_rmsOffset and
 * m_peakOffset as they stand, so it belongs after stateWrittenLevels has had its chance to replace
 * them. carriedTags rebuilds a SegmentTable from the kept tags on each call. It measures each
 * segment through SegmentWindow, which shows one slice of the output as a reader of its own.
 */
#include "core/sourcejob.h"

#include "base/tracer.h"
#include "core/samplereader.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"
#include "core/writtenlevels.h"

namespace {

// One segment's samples of an output, for measuring its levels.
class SegmentWindow : public SampleReader
{
public:
  SegmentWindow(const SampleReader* samples, qint64 start, qint64 length)
      : m_samples(samples)
      , m_start(start)
      , m_length(length)
  {
  }

  qint64 sampleCount() const override { return m_length; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override
  {
    // Positions are relative to the segment's start; a read reaching past its length is refused
    // before the underlying reader is asked.
    return first >= 0 && count <= m_length - first &&
           m_samples->readPairs(m_start + first, count, pairs);
  }
  bool readMarkers(qint64 first, qint64 count, quint8* bytes) const override
  {
    return first >= 0 && count <= m_length - first &&
           m_samples->readMarkers(m_start + first, count, bytes);
  }

private:
  const SampleReader* m_samples;
  qint64 m_start;
  qint64 m_length;
};

} // namespace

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
  // With nothing clipped, the offsets are left as they were.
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

SegmentMap SourceJob::segmentMap(qint64 first, qint64 used, qint64 samples, double clock) const
{
  SegmentMap map;
  // samplesKept stays false, so a table with level offsets has them measured again unless the
  // caller sets it.
  map.sourceSamples = m_source->facts().lSamples;
  map.sourceClock = m_source->facts().dClock;
  map.first = first;
  map.used = used;
  map.samples = samples;
  map.clock = clock;
  return map;
}

bool SourceJob::carriedTags(const SegmentMap& map, const SampleReader* result,
                            SegmentTable::Others others, QByteArray* tags)
{
  SegmentTable table(m_source->keptTags());
  // needsLevels is asked only after mapTo succeeds; a table left out is written with no segment
  // tags and needs no levels.
  if (table.mapTo(map) && table.needsLevels()) {
    for (int k = 0; k < table.count(); ++k) {
      const SegmentWindow segment(result, table.start(k), table.length(k));
      WrittenLevels levels;
      if (!pass(&levels, [&] { return levels.measure(&segment); }))
        return false;
      table.setLevels(k, levels.rmsOffset(), levels.peakOffset());
    }
  }
  // An output of two files is told once.
  if (!m_tableTold) {
    const QString line = table.tell();
    // Only a non-empty line marks the table as told, so a later call whose table is left out still
    // warns.
    m_tableTold = !line.isEmpty();
    warn(line);
  }
  *tags = table.tags(others);
  return true;
}

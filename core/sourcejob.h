#ifndef SOURCEJOB_H
#define SOURCEJOB_H

#include "base/outputsettings.h"
#include "base/tooljob.h"
#include "core/segmenttable.h"
#include "core/waveformparams.h"

class SampleReader;
class WaveformSource;
class WvReadContext;

// The job of a tool that makes a new file from one open source waveform,
// read where it lies from the moment the tool opened it (Resample, Filter,
// To Polar, Wrap-around): what those jobs share.
class SourceJob : public ToolJob
{
  Q_OBJECT
public:
  const WvReadContext& sourceFacts() const;
  // The level offsets the file states, dB below full scale; known from the
  // step that writes it on.
  double peakOffset() const { return m_peakOffset; }
  double rmsOffset() const { return m_rmsOffset; }

protected:
  explicit SourceJob(WaveformSource* source);

  WaveformSource* source() const { return m_source; }
  // The source's levels measured where it lies, on every core, as the job's
  // step `step`; false, logged, when unread or cancelled.
  bool measureSource(int step);
  // What the writer is given for a file of `samples` with the output page's
  // clock (also the marker clock) and texts, the source's file family and
  // the level offsets above.
  WaveformParams outputParams(const OutputSettings& output, qint64 samples) const;
  // A result brought to its source's peak passes full scale in I or Q only
  // where that peak does. Then the samples the writer would clip of
  // `result` are counted, with progress and Cancel, and where it clips any
  // the user is warned and the offsets become the levels of what the file
  // will hold. False when cancelled or unread.
  bool stateWrittenLevels(const SampleReader* result);
  bool passesFullScale() const;
  // The waveform written on every core, taking its name only while the
  // source is unchanged.
  bool write(WaveformParams& params, const QString& file, const SampleReader* data,
             const SampleReader* markers, const QByteArray& tags = QByteArray());
  // What an output of `samples` at `clock` made of the source's samples
  // [first, first + used) is of the source, for its segment table.
  SegmentMap segmentMap(qint64 first, qint64 used, qint64 samples, double clock) const;
  // The source's kept tags for an output `result` made by `map` (others as
  // asked): its segment table recomputed, each segment's levels measured
  // in `result`, or left out and the user told why. False, logged, only
  // when a measuring pass fails or is cancelled.
  bool carriedTags(const SegmentMap& map, const SampleReader* result, SegmentTable::Others others,
                   QByteArray* tags);

  double m_peakOffset = 0.0;
  double m_rmsOffset = 0.0;

private:
  WaveformSource* m_source;
  bool m_tableTold = false;
};

#endif

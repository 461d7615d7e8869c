#ifndef COMPOSERSETUP_H
#define COMPOSERSETUP_H

#include "composer/composertarget.h"
#include "composer/composertrack.h"

#include <QList>
#include <QPair>

// The composition: up to sixteen tracks of segments and the target waveform.
// A plain value; copies are independent. Refusals are traced and answered
// with a neutral value, never thrown.
class ComposerSetup
{
public:
  static const int maxTracks = 16;
  // What a waveform of the composition can hold: far beyond any ARB memory,
  // and far enough below the 64-bit range that sums of positions and
  // lengths cannot overflow.
  static constexpr qint64 maxSamples = qint64(1) << 40;

  ComposerSetup() = default;

  // What the composer's editor, engine, passes and dialogs use.
  int trackCount() const { return m_tracks.size(); }
  // No range check: callers test the index against trackCount first.
  ComposerTrack* track(int index) { return &m_tracks[index]; }
  const ComposerTrack* track(int index) const { return &m_tracks[index]; }
  int segmentCount(int track) const;
  ComposerSegment* segment(int track, int index);
  void addTrack();
  void deleteSelectedTracks();
  void clear();

  ComposerTarget& target() { return m_target; }
  const ComposerTarget& target() const { return m_target; }
  double targetClock() const { return m_target.clockRate(); }
  double targetTime() const { return m_target.dTime; }
  qint64 timeToSample(double seconds) const;
  double sampleToTime(qint64 sample) const;
  bool setTargetTime(double seconds);
  // Segments keep their times; one that followed its neighbour directly
  // still does. A sample given in `follow` moves with them: onto the same
  // border of a segment when it stands on one, else to its time.
  bool setTargetClock(double hz, qint64* follow = nullptr);
  bool adjustTarget(qint64* follow = nullptr);
  // `told` logs the result; a check of the composition's state needs no line.
  double longestSegmentEnd(bool told = true) const;
  double longestTrackEnd() const;

  bool clockDiffers(const ComposerSegment* seg) const;
  // The samples a segment's whole source becomes at the target clock.
  qint64 resampledSamples(const ComposerSegment& seg) const;
  static bool hasFreqOffset(const ComposerSegment* seg);
  static bool hasLevelOffset(const ComposerSegment* seg);
  static bool isCutAtStart(const ComposerSegment* seg);
  static bool isCutAtEnd(const ComposerSegment* seg);
  // Held within maxSamples, as are the source samples an edit converts.
  qint64 targetSamples(const ComposerSegment* seg) const;
  // A segment's length on the target: used source samples at srcClock played
  // at targetClock, rounded; 0 when either clock is not above zero.
  static qint64 targetLength(double targetClock, double srcClock, qint64 used);
  // The most source samples at srcClock whose length on the target is at
  // most room samples (0 for none).
  static qint64 usedWithin(double targetClock, double srcClock, qint64 room);
  // True when the segment gives not one sample on the target: it uses none
  // of its source, or less than one target sample of it.
  bool playsNoSample(const ComposerSegment& seg) const;
  bool segmentBorders(const ComposerSegment* seg, qint64* first, qint64* last) const;
  double adjustedFreqOffset(const ComposerSegment* seg, bool* limited) const;

  bool insertSegment(const ComposerSegment& seg);
  bool overwriteSegment(const ComposerSegment& seg);
  bool extractAt(qint64 sample);
  bool liftAt(qint64 sample);
  ComposerSegment* segmentAt(int track, qint64 sample, qint64* freeFrom = nullptr,
                             qint64* freeTo = nullptr);
  bool selectSegmentsAt(qint64 sample, int track = -1);
  qint64 snapPosition(qint64 sample) const;

  bool saveSettings(const QString& fileName) const;
  bool loadSettings(const QString& fileName);

  // A product of rates and counts as a sample number, truncated toward zero;
  // values beyond the 64-bit range are held at its ends, NaN gives 0.
  static qint64 truncSample(double value);

  // Steps of the edits above, for the composition itself and the tests:
  // every track removed, the highest source clock, and a track's segments
  // from index on cleared from the samples before end (one wholly before it
  // removed, one reaching past it cut).
  void clearTracks();
  double highestClock() const;
  bool trimFollowing(int track, int index, qint64 end);

private:
  // Source samples of seg that cover the given number of target samples.
  qint64 sourceSamples(const ComposerSegment& seg, double targetCount) const;
  bool checkNewSegment(const ComposerSegment& seg, const char* action) const;
  bool removeAt(qint64 sample, bool closeGap);
  // Per track, every segment's first target sample and the one after its last.
  using Spans = QList<QList<QPair<qint64, qint64>>>;
  Spans segmentSpans() const;
  void respaceSegments(const Spans& before, double ratio, qint64* follow);
  void clearWrap(ComposerTrack& track);
  // Removes a piece an edit cut that is left without a sample on the
  // target; 1 when it went, else 0.
  int dropIfEmpty(int track, int index);
  void leaveOutEmptySegments(int track);
  static qint64 boundedSample(double value);

  QList<ComposerTrack> m_tracks;
  ComposerTarget m_target;
};

#endif

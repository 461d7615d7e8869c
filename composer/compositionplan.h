#ifndef COMPOSITIONPLAN_H
#define COMPOSITIONPLAN_H

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <map>
#include <vector>

class ComposerSetup;
class SampleReader;
struct SegmentFiles;

// Which segment sample every output sample of each track plays, found before
// any sample is summed: a track plays a segment from the first output sample
// it covers to its last, then looks for the next one, as the play of the
// composition runs from start to end. With the plan, any range of the output
// is summed on its own, so ranges can be summed on every thread with the
// samples they would get one after another.
class CompositionPlan
{
  Q_DECLARE_TR_FUNCTIONS(ComposerEngine)
public:
  // One stretch of a track's output that one segment fills.
  struct Play
  {
    qint64 first = 0; // output samples first..last
    qint64 last = -1;
    qint64 readAt = 0; // the segment's sample at `first`
    int segment = 0;
    const SampleReader* data = nullptr;
    const SampleReader* markers = nullptr;
    double gain = 1.0;
    bool useMarkers = true;
    qint64 fadeInStart = 0;
    qint64 fadeInLength = 0;
    qint64 fadeOutStart = 0;
    qint64 fadeOutLength = 0;
    int fadeInShape = 0;
    int fadeOutShape = 0;
  };
  // A line of the status window or the log, and the output sample it belongs to.
  struct Note
  {
    qint64 position;
    int track;
    bool toLog; // a debug line of the log rather than a status line
    QString text;
  };

  CompositionPlan(ComposerSetup& setup, const std::map<int, SegmentFiles>& files);

  // The plays of every enabled track; false when a segment's place or
  // samples are not there, with the reason in failure().
  bool build();
  QString failure() const { return m_failure; }
  // Why the segment cannot be played, naming it; empty when it can.
  static QString unplayable(const ComposerSetup& setup, int track, int index);
  // A track's plays in output order (none for a disabled track).
  const std::vector<Play>& plays(int track) const { return m_plays[size_t(track)]; }
  int trackCount() const { return int(m_plays.size()); }
  // The notes in the order a play from start to end meets them: block by
  // block of that many output samples, track by track within a block.
  std::vector<Note> notes(qint64 blockSamples) const;

private:
  struct Cursor
  {
    Play play;
    qint64 quietUntil = 0; // no segment starts on this track before it
  };
  enum class Search { None, Started, Failed };

  bool planTrack(int track);
  Search findSegment(int track, Cursor& cursor, qint64 pos);
  bool startSegment(int track, int index, Cursor& cursor, qint64 first, qint64 last, qint64 pos,
                    bool wrap);
  qint64 fadeLength(double seconds) const;

  ComposerSetup& m_setup;
  const std::map<int, SegmentFiles>& m_files;
  qint64 m_total = 0;
  double m_clock = 0.0;
  std::vector<std::vector<Play>> m_plays;
  std::vector<Note> m_notes;
  QString m_failure;
};

#endif

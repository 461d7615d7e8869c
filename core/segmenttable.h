#ifndef SEGMENTTABLE_H
#define SEGMENTTABLE_H

#include <QByteArray>
#include <QList>
#include <QString>

// What an output's samples are of its source's: the output is made of the
// source's samples [first, first + used), brought to `samples` samples at
// `clock`.
struct SegmentMap
{
  qint64 sourceSamples = 0;
  double sourceClock = 0.0;
  qint64 first = 0;
  qint64 used = 0;
  qint64 samples = 0;
  double clock = 0.0;
  // The output's samples are the source's own, bit for bit: the segments'
  // levels stand.
  bool samplesKept = false;
};

// The segment table of a multi-segment waveform: the MWV_SEGMENT_* tags
// among the tags a source keeps, which tell where each segment's samples
// lie, at which clock it plays and its levels. A table reaches an output
// only where it describes the output's own samples: recomputed where they
// map to the source's by a known rule (a cut at segment boundaries, a count
// scaled so that every boundary falls on a whole sample, a clock
// relabelled, each segment's levels measured again where the samples
// changed), else left out, and the tool tells the user so. Every tool that
// writes a source's tags to an output takes them from here.
class SegmentTable
{
public:
  // Whether the output keeps the source's other tags beside the table.
  enum class Others { Keep, Drop };

  explicit SegmentTable(const QByteArray& keptTags);

  bool present() const { return m_present; }
  // Recomputes the table for an output made by `map`; false, with the line
  // told(), where it cannot describe the output's samples and is left out.
  bool mapTo(const SegmentMap& map);
  // Whether each segment's levels must be measured in the output and set.
  bool needsLevels() const;
  int count() const { return int(m_segments.size()); }
  // Segment k's samples in the output.
  qint64 start(int k) const { return m_segments[k].start; }
  qint64 length(int k) const { return m_segments[k].length; }
  void setLevels(int k, double rmsOffset, double peakOffset);

  // The tags the output is written with: the table as recomputed (or
  // none), and the others as they stand where kept. Byte for byte the
  // source's where no table is present or it is kept unchanged.
  QByteArray tags(Others others = Others::Keep) const;
  // Logs and gives the line a tool's status shows of a table left out;
  // nothing, and an empty line, where it was carried.
  QString tell() const;

private:
  enum class Field { Other, Text, Count, Start, Length, Clock, Duration, Files, LevelOffs };

  struct Tag
  {
    QByteArray raw;
    QByteArray name;
    Field field = Field::Other;
  };
  // One segment's values as the file writes them, and its figures.
  struct Segment
  {
    qint64 start = 0;
    qint64 length = 0;
    double clock = 0.0;
    double duration = 0.0;
    // start, length, clock, duration, file, level offsets
    QByteArray values[6];
  };

  // Where a per-segment list's value stands in a segment's values.
  static int valueIndex(Field field) { return int(field) - int(Field::Start); }

  void parse(const QByteArray& keptTags);
  bool describes(qint64 samples);
  bool cut(qint64 first, qint64 used);
  bool scale(qint64 used, qint64 samples);
  void relabel(double countFactor, double clockFactor);
  bool leaveOut(const QString& why);
  QByteArray content(const Tag& tag) const;
  const Tag* find(Field field) const;

  QList<Tag> m_tags;
  QList<Segment> m_segments;
  bool m_present = false;
  bool m_changed = false;
  bool m_samplesKept = true;
  QString m_why;
};

#endif

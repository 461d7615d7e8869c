/*
 * Reads the MWV_SEGMENT_ tags out of a source's kept tag bytes and rewrites them for an output.
 * parse splits the bytes into tags once. mapTo then runs describes, cut, scale and relabel in that
 * order; each works on the per-segment values that describes filled in and sets m_changed. Any
 * failure goes through leaveOut, which records the reason in m_why. needsLevels and setLevels let
 * a caller fill in re-measured level offsets afterwards. tags() then writes the raw bytes while
 * nothing changed, rebuilt tags once something did, and no segment tags at all once m_why is set.
 */
#include "core/segmenttable.h"

#include "base/tracer.h"

#include <QCoreApplication>

namespace {

const char SegmentPrefix[] = "MWV_SEGMENT_";
// The values of one segment in a per-segment list; the level offsets come
// in pairs.
const int LevelValues = 2;
// Reals as the waveform writer states them; durations to the picosecond,
// finer than any sample period.
const int RealDecimals = 6;
const int DurationDecimals = 12;

QString tr(const char* text)
{
  return QCoreApplication::translate("SegmentTable", text);
}

QByteArray real(double value, int decimals = RealDecimals)
{
  return QByteArray::number(value, 'f', decimals);
}

bool wholeNumber(const QByteArray& text, qint64* value)
{
  bool ok = false;
  *value = text.trimmed().toLongLong(&ok, 10);
  return ok;
}

// value * to / from where that is a whole number: both may be billions, so
// the product is taken in 128 bits.
bool scaledExactly(qint64 value, qint64 from, qint64 to, qint64* scaled)
{
  // Example: value 201, from 1000, to 1500 gives 301500, which leaves 500 over 1000, so the result
  // is false; value 200 gives exactly 300.
  const __int128 product = __int128(value) * to;
  if (product % from != 0)
    return false;
  *scaled = qint64(product / from);
  return true;
}

// The content of a tag as the file holds it, without the blanks after ":".
QByteArray statedContent(const QByteArray& raw)
{
  const qsizetype colon = raw.indexOf(':');
  // With no trailing '}' the content runs to the end; with no colon indexOf gives -1, so the
  // content starts at the first byte. Example: "{MWV_SEGMENT_START: 0,400}" gives "0,400".
  const qsizetype last = raw.endsWith('}') ? raw.size() - 1 : raw.size();
  QByteArray content = raw.mid(colon + 1, last - colon - 1);
  while (content.startsWith(' '))
    content.remove(0, 1);
  return content;
}

} // namespace

SegmentTable::SegmentTable(const QByteArray& keptTags)
{
  parse(keptTags);
}

void SegmentTable::parse(const QByteArray& keptTags)
{
  static const QList<QPair<QByteArray, Field>> fields = {
      {"COUNT", Field::Count},         {"START", Field::Start},       {"LENGTH", Field::Length},
      {"CLOCK", Field::Clock},         {"DURATION", Field::Duration}, {"FILES", Field::Files},
      {"LEVEL_OFFS", Field::LevelOffs}};
  // The reader keeps each tag whole, "{" name ": " content "}", one after
  // the other; a content holds no "}".
  qsizetype at = 0;
  while (at < keptTags.size()) {
    Tag tag;
    qsizetype end = keptTags.indexOf('}', at);
    // A final tag with no '}' takes the rest of the bytes, so every byte lands in exactly one tag
    // and the loop ends.
    end = end < 0 ? keptTags.size() - 1 : end;
    tag.raw = keptTags.mid(at, end - at + 1);
    at = end + 1;
    const qsizetype colon = tag.raw.indexOf(':');
    // Skips the leading '{'. A tag with no colon, or with its colon at the first byte, gets an
    // empty name and so stays Field::Other.
    tag.name = colon < 1 ? QByteArray() : tag.raw.mid(1, colon - 1);
    const QByteArray name = tag.name.simplified().toUpper();
    // The comparison is with the simplified, upper-cased name, so a tag matches whatever its case
    // or inner blanks. Any tag under the prefix marks the table present, and one matching no known
    // field stays Field::Text and is written back as stated.
    if (name.startsWith(SegmentPrefix)) {
      m_present = true;
      tag.field = Field::Text;
      for (const auto& field : fields) {
        if (name == SegmentPrefix + field.first)
          tag.field = field.second;
      }
    }
    m_tags.append(tag);
  }
}

const SegmentTable::Tag* SegmentTable::find(Field field) const
{
  const Tag* found = nullptr;
  for (const Tag& tag : m_tags) {
    // Keeps the last match, so of two tags with one field the later one is used.
    if (tag.field == field)
      found = &tag;
  }
  return found;
}

// Whether the table states every segment of its count whole within the
// source's samples, each list one value (a level pair) per segment.
bool SegmentTable::describes(qint64 samples)
{
  const Tag* starts = find(Field::Start);
  const Tag* lengths = find(Field::Length);
  if (!starts || !lengths)
    return leaveOut(tr("it states no start and length of its segments."));
  const QList<QByteArray> startValues = statedContent(starts->raw).split(',');
  // Without a COUNT tag, the number of start values is the count.
  qint64 segments = startValues.size();
  const Tag* count = find(Field::Count);
  if (count && (!wholeNumber(statedContent(count->raw), &segments) || segments < 1))
    return leaveOut(tr("its segment count '%1' is no count.")
                        .arg(QString::fromLatin1(statedContent(count->raw).left(20))));
  m_segments = QList<Segment>(int(qMin<qint64>(segments, startValues.size())));
  for (const Field field : {Field::Start, Field::Length, Field::Clock, Field::Duration,
                            Field::Files, Field::LevelOffs}) {
    const Tag* tag = find(field);
    if (!tag)
      continue;
    const QList<QByteArray> values = statedContent(tag->raw).split(',');
    const int per = field == Field::LevelOffs ? LevelValues : 1;
    // Every present list, START included, must hold exactly count × per values, so a COUNT that
    // differs from the number of starts leaves the table out here. Example: 2 segments with
    // LEVEL_OFFS "3,0,4,1" give segment 0 "3,0" and segment 1 "4,1".
    if (values.size() != segments * per)
      return leaveOut(tr("its %1 tag holds %2 values for its %3 segments.")
                          .arg(QString::fromLatin1(tag->name))
                          .arg(values.size())
                          .arg(segments));
    for (int k = 0; k < m_segments.size(); ++k)
      m_segments[k].values[valueIndex(field)] = values.mid(k * per, per).join(',');
  }
  for (int k = 0; k < m_segments.size(); ++k) {
    Segment& s = m_segments[k];
    const bool numbers = wholeNumber(s.values[valueIndex(Field::Start)], &s.start) &&
                         wholeNumber(s.values[valueIndex(Field::Length)], &s.length);
    // Clock and duration need not parse: a missing or unreadable one comes out 0, which relabel
    // takes as no clock.
    s.clock = s.values[valueIndex(Field::Clock)].trimmed().toDouble();
    s.duration = s.values[valueIndex(Field::Duration)].trimmed().toDouble();
    // The test is written as start > samples - length, so start + length is never formed. Example:
    // with 1000 samples and start 900, length 100 fits and length 101 does not.
    if (!numbers || s.start < 0 || s.length < 1 || s.start > samples - s.length)
      return leaveOut(
          tr("its segment %1 (start %2, length %3) does not lie within the source's "
             "%4 samples.")
              .arg(k + 1)
              .arg(QString::fromLatin1(s.values[valueIndex(Field::Start)].trimmed().left(20)),
                   QString::fromLatin1(s.values[valueIndex(Field::Length)].trimmed().left(20)))
              .arg(samples));
  }
  return true;
}

bool SegmentTable::mapTo(const SegmentMap& map)
{
  // With no segment tags there is nothing to map, and tags() gives the other tags back untouched.
  if (!m_present)
    return true;
  m_samplesKept = map.samplesKept;
  if (!describes(map.sourceSamples))
    return false;
  if ((map.first != 0 || map.used != map.sourceSamples) && !cut(map.first, map.used))
    return false;
  if (map.samples != map.used && !scale(map.used, map.samples))
    return false;
  // The clock factor stays 1 where either clock is unknown (0), but relabel still runs when the
  // count was scaled.
  const bool relabelled = map.clock > 0.0 && map.sourceClock > 0.0 && map.clock != map.sourceClock;
  if (relabelled || map.samples != map.used)
    relabel(double(map.samples) / double(map.used), relabelled ? map.clock / map.sourceClock : 1.0);
  return true;
}

// Keeps the segments that lie whole within the source's samples [first,
// first + used), counted from first; a segment the cut runs through leaves
// the table out.
bool SegmentTable::cut(qint64 first, qint64 used)
{
  QList<Segment> inside;
  for (int k = 0; k < m_segments.size(); ++k) {
    Segment s = m_segments[k];
    const qint64 end = s.start + s.length;
    // Example: first 1000, used 2000. A segment at 1500 of length 500 ends at 2000 and is kept
    // with start 500. One at 2800 of length 400 ends at 3200, past 3000, and leaves the table out.
    // One at 3500 is simply dropped.
    if (end <= first || s.start >= first + used)
      continue;
    if (s.start < first || end > first + used)
      return leaveOut(tr("the output holds the source's samples %1 to %2, which cut its segment "
                         "%3 (samples %4 to %5).")
                          .arg(first)
                          .arg(first + used - 1)
                          .arg(k + 1)
                          .arg(s.start)
                          .arg(end - 1));
    s.start -= first;
    s.values[valueIndex(Field::Start)] = QByteArray::number(s.start);
    inside.append(s);
  }
  if (inside.isEmpty())
    return leaveOut(tr("none of its segments lies within the source's samples %1 to %2.")
                        .arg(first)
                        .arg(first + used - 1));
  m_segments = inside;
  m_changed = true;
  return true;
}

// Brings every segment's start and length from `used` samples to
// `samples`, where each falls on a whole sample.
bool SegmentTable::scale(qint64 used, qint64 samples)
{
  for (int k = 0; k < m_segments.size(); ++k) {
    Segment& s = m_segments[k];
    // Example: used 1000 brought to 1500 samples maps start 200 to 300, but start 201 to 301.5,
    // which falls between samples.
    if (!scaledExactly(s.start, used, samples, &s.start) ||
        !scaledExactly(s.length, used, samples, &s.length))
      return leaveOut(tr("%1 samples made of the source's %2 put the boundaries of its segment %3 "
                         "between samples.")
                          .arg(samples)
                          .arg(used)
                          .arg(k + 1));
    s.values[valueIndex(Field::Start)] = QByteArray::number(s.start);
    s.values[valueIndex(Field::Length)] = QByteArray::number(s.length);
  }
  m_changed = true;
  return true;
}

// Each segment's clock by the output's clock; its duration from its new
// length at that clock (or, without a clock, by the same factors).
void SegmentTable::relabel(double countFactor, double clockFactor)
{
  for (Segment& s : m_segments) {
    s.clock *= clockFactor;
    // Example: a segment scaled to 1500 samples, at a 100 MHz clock relabelled by 1.5, gets 150
    // MHz and a duration of 1500 / 150e6 = 10 us.
    s.duration =
        s.clock > 0.0 ? double(s.length) / s.clock : s.duration * countFactor / clockFactor;
    s.values[valueIndex(Field::Clock)] = real(s.clock);
    s.values[valueIndex(Field::Duration)] = real(s.duration, DurationDecimals);
  }
  m_changed = true;
}

bool SegmentTable::needsLevels() const
{
  // Before mapTo, m_samplesKept is true, so this is false until a map with changed samples has
  // been applied and the table survived it.
  return m_present && m_why.isEmpty() && !m_samplesKept && find(Field::LevelOffs);
}

void SegmentTable::setLevels(int k, double rmsOffset, double peakOffset)
{
  m_segments[k].values[valueIndex(Field::LevelOffs)] = real(rmsOffset) + ',' + real(peakOffset);
  m_changed = true;
}

bool SegmentTable::leaveOut(const QString& why)
{
  m_why = why;
  return false;
}

QByteArray SegmentTable::content(const Tag& tag) const
{
  if (tag.field == Field::Count)
    return QByteArray::number(m_segments.size());
  if (tag.field == Field::Text)
    return statedContent(tag.raw);
  QList<QByteArray> values;
  for (const Segment& s : m_segments)
    values.append(s.values[valueIndex(tag.field)]);
  return values.join(',');
}

QByteArray SegmentTable::tags(Others others) const
{
  QByteArray out;
  for (const Tag& tag : m_tags) {
    // Segment tags, Text ones included, vanish together once m_why is set. While nothing changed
    // they go out as their raw bytes; otherwise they are rebuilt with the name as the file wrote
    // it.
    if (tag.field == Field::Other) {
      if (others == Others::Keep)
        out += tag.raw;
    } else if (m_why.isEmpty()) {
      out += m_changed ? "{" + tag.name + ": " + content(tag) + "}" : tag.raw;
    }
  }
  return out;
}

QString SegmentTable::tell() const
{
  if (m_why.isEmpty())
    return QString();
  const QString line = tr("The source's segment table is left out of the output: ") + m_why;
  trace(TraceWarning, line);
  return line;
}

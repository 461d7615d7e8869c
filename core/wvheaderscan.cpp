#include "core/wvheaderscan.h"

#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "core/tagbytesource.h"
#include "core/tagreader.h"
#include "core/waveformclock.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

// The opening use takes a name as it stands, up to 99 characters; the
// inspecting use passes over a name that is not plain text or reaches 1024
// characters, and looks for the next tag.
const TagNameRule OpenedName = {99, false};
const TagNameRule InspectedName = {TagFieldLimit - 1, true};
// The information report takes any count a 32-bit length could state.
const qint64 MaxInspectedSamples = 4000000000LL;

enum class Uses { Both, Open, Inspect };

enum class Kind {
  Type,
  Text,
  Quoted,
  Resolution,
  Ignored,
  Clock,
  Samples,
  LevelOffs,
  ControlLength,
  SegmentCount,
  Segments
};

typedef void (*SegmentValue)(WvSegmentInfo&, const QStringList&);

double number(const QString& text)
{
  return text.toDouble();
}

qint64 integer(const QString& text)
{
  return text.toLongLong(nullptr, 10);
}

// Digits alone, a sign before them or none: a count, however large.
bool isWholeNumber(const QString& text)
{
  const int from = text.startsWith('-') || text.startsWith('+') ? 1 : 0;
  return text.size() > from &&
         std::all_of(text.begin() + from, text.end(), [](QChar c) { return c.isDigit(); });
}

// One evaluated tag: which uses evaluate it, and how.
struct Row
{
  const char* name;
  Uses uses;
  Kind kind;
  QString WvHeader::*text;
  SegmentValue segment;
  int perSegment;
  // The opener also keeps it among the tags a copy writes back: the
  // writer states nothing of its own for it.
  bool copied = false;
};

const Row Rows[] = {
    {"TYPE", Uses::Both, Kind::Type, nullptr, nullptr, 0},
    {"COMMENT", Uses::Both, Kind::Text, &WvHeader::comment, nullptr, 0},
    {"COPYRIGHT", Uses::Both, Kind::Text, &WvHeader::copyright, nullptr, 0},
    {"DATE", Uses::Both, Kind::Text, &WvHeader::date, nullptr, 0},
    {"CLOCK", Uses::Both, Kind::Clock, nullptr, nullptr, 0},
    {"SAMPLES", Uses::Both, Kind::Samples, nullptr, nullptr, 0},
    {"LEVEL OFFS", Uses::Both, Kind::LevelOffs, nullptr, nullptr, 0},
    {"LEVEL OFFSET", Uses::Both, Kind::LevelOffs, nullptr, nullptr, 0},
    {"SYSTEM", Uses::Open, Kind::Text, &WvHeader::system, nullptr, 0, true},
    {"RESOLUTION", Uses::Open, Kind::Resolution, nullptr, nullptr, 0},
    {"SI COMPENSATED", Uses::Open, Kind::Ignored, nullptr, nullptr, 0, true},
    {"CONTROL LENGTH", Uses::Open, Kind::ControlLength, nullptr, nullptr, 0},
    {"MWV_SEGMENT_SETTINGS_FILE", Uses::Inspect, Kind::Quoted, &WvHeader::settingsFile, nullptr, 0},
    {"MWV_SEGMENT_LEVEL_MODE", Uses::Inspect, Kind::Text, &WvHeader::levelMode, nullptr, 0},
    {"MWV_SEGMENT_CLOCK_MODE", Uses::Inspect, Kind::Text, &WvHeader::clockMode, nullptr, 0},
    {"MWV_SEGMENT_COUNT", Uses::Inspect, Kind::SegmentCount, nullptr, nullptr, 0},
    {"MWV_SEGMENT_DURATION", Uses::Inspect, Kind::Segments, nullptr,
     [](WvSegmentInfo& e, const QStringList& v) { e.dPlayTime = number(v[0]); }, 1},
    {"MWV_SEGMENT_CLOCK", Uses::Inspect, Kind::Segments, nullptr,
     [](WvSegmentInfo& e, const QStringList& v) { e.dClock = number(v[0]); }, 1},
    {"MWV_SEGMENT_START", Uses::Inspect, Kind::Segments, nullptr,
     [](WvSegmentInfo& e, const QStringList& v) { e.llStart = integer(v[0]); }, 1},
    {"MWV_SEGMENT_LENGTH", Uses::Inspect, Kind::Segments, nullptr,
     [](WvSegmentInfo& e, const QStringList& v) { e.llSamples = integer(v[0]); }, 1},
    {"MWV_SEGMENT_FILES", Uses::Inspect, Kind::Segments, nullptr,
     [](WvSegmentInfo& e, const QStringList& v) { e.sFile = QString(v[0]).remove('"'); }, 1},
    {"MWV_SEGMENT_LEVEL_OFFS", Uses::Inspect, Kind::Segments, nullptr,
     [](WvSegmentInfo& e, const QStringList& v) {
       e.dRmsOffs = number(v[0]);
       e.dPeakOffs = number(v[1]);
     },
     2},
};

const Row* rowOf(const QString& name, bool open)
{
  for (const Row& row : Rows) {
    if (name == QLatin1String(row.name))
      return row.uses == Uses::Both || (row.uses == Uses::Open) == open ? &row : nullptr;
  }
  return nullptr;
}

// Spreads the comma-separated values of a per-segment tag over the segment
// list, growing it as needed; perSegment values go to one entry.
void setSegmentValues(QList<WvSegmentInfo>* segments, const QString& content, const Row& row)
{
  const QStringList values = content.split(',');
  const int entries = int(values.size()) / row.perSegment;
  while (segments->size() < entries)
    segments->append(WvSegmentInfo());
  for (int k = 0; k < entries; ++k)
    row.segment((*segments)[k], values.mid(k * row.perSegment, row.perSegment));
}

WaveformFormat formatCode(const QString& type)
{
  if (type == "WV" || type == "WV-ADD")
    return WaveformFormat::Torv;
  if (type == "KVR-WV")
    return WaveformFormat::Kvr;
  if (type == "TLD-WV")
    return WaveformFormat::Tld;
  if (type == "LX640-WV")
    return WaveformFormat::Lx640;
  if (type == "PXN-WV")
    return WaveformFormat::Pxn;
  return WaveformFormat::Unknown;
}

const char* formatLine(WaveformFormat format)
{
  static const char* const lines[] = {"",
                                      "Format is TORV waveform.",
                                      "Format is KVR waveform.",
                                      "Format is TLD waveform.",
                                      "Format is LX640 waveform.",
                                      "Format is PXN waveform."};
  return lines[int(format)];
}

// The readers' messages, in the waveform file class's words.
QString tr(const char* text)
{
  return QCoreApplication::translate("VhFileIO", text);
}

// Tags that end or break before the sample block: the file plainly is no waveform file.
bool notWaveform(const QString& reason)
{
  trace(TraceError, reason);
  return traceFailure(tr("The file is not a waveform file."));
}

} // namespace

WvHeaderScan::WvHeaderScan(Use use, TagByteSource* in, qint64 fileSize, WvHeader* header)
    : m_open(use == Use::Open)
    , m_in(in)
    , m_fileSize(fileSize)
    , m_header(header)
{
}

bool WvHeaderScan::run()
{
  *m_header = WvHeader();
  m_tagFound = false;
  m_clockSeen = false;
  while (!m_header->sampleBlock) {
    if (poll && !poll())
      return false;
    QString name;
    const TagStart start = readTagStart(m_in, &name, m_open ? OpenedName : InspectedName);
    if (start == TagStart::NoTag && m_open && m_tagFound)
      return traceFailure(tr("The file ends before its data: no WAVEFORM tag follows its header."));
    if (start == TagStart::NoTag)
      return !m_open || notWaveform(tr("No tag mark found! Probably incorrect format."));
    // The name is the file's bytes: the message quotes a short printable excerpt.
    if (start == TagStart::InvalidName) {
      if (!m_open)
        continue;
      return notWaveform(tr("Tag name '") + UntrustedText::excerpt(name) + tr("' is invalid."));
    }
    m_tagFound = true;
    if (!m_open) {
      name = name.simplified().toUpper();
      if (name.isEmpty())
        continue;
      trace(TraceInfo, tr("Evaluating tag '") + name + "'");
    }
    if (!evaluate(name))
      return false;
  }
  return true;
}

QString WvHeaderScan::typeDescription(const QString& type)
{
  static const QList<QPair<QString, QString>> types = {
      {"KVR-MWV", "KVR Multi-Segment Waveform"},
      {"KVR-WV", "KVR Waveform File"},
      {"TLD-WV", "TLD Waveform File"},
      {"PXN-WV", "PXN Waveform File"},
      {"KVR-DL", "KVR data list"},
      {"KVR-CL", "KVR control list"},
      {"WV-ADD", "TORV, GALP additional waveform file"},
      {"LX640-WV", "LX640 waveform file"},
      {"WV", "TORV, GALP waveform file"}};
  for (const auto& entry : types) {
    if (entry.first == type.toUpper())
      return entry.second;
  }
  return QString();
}

bool WvHeaderScan::evaluate(const QString& name)
{
  if (name.toUpper().contains("WAVEFORM"))
    return readSampleBlock(name);
  if (m_open)
    trace(TraceInfo, tr("Processing tag '") + UntrustedText::excerpt(name) + "' ...");
  if (name.contains("MARKER LIST"))
    return readMarkerList(name);
  // CRESTFACTOR is not used: a written file states its crest factor in
  // LEVEL OFFS.
  if (m_open && name == "CRESTFACTOR")
    return skipToTagEnd(m_in);
  if (m_open && name == "CLOCK MARKER")
    return readMarkerClock();
  const Row* row = rowOf(name, m_open);
  if (!row)
    return unknownTag(name);
  QString content;
  if (!readTagContent(m_in, &content, contentLimit())) {
    if (m_open)
      return traceFailure(name == "TYPE" ? tr("Invalid TYPE tag.") : tr("Invalid tag data"));
    return traceFailure(tr("Invalid %1 tag.").arg(name));
  }
  if (row->copied && keptTags && !keep(name.toLatin1(), content.toLatin1()))
    return false;
  switch (row->kind) {
  case Kind::Type:
    return evaluateType(content);
  case Kind::Text:
    m_header->*row->text = content;
    return true;
  case Kind::Quoted:
    m_header->*row->text = QString(content).remove('"');
    return true;
  case Kind::Resolution:
    m_header->resolution16 = content.contains("16");
    return true;
  case Kind::Ignored:
    return true;
  case Kind::Clock:
    return evaluateClock(content);
  case Kind::Samples:
    return evaluateSamples(content);
  case Kind::LevelOffs:
    return evaluateLevelOffs(content);
  case Kind::ControlLength:
    return evaluateControlLength(content);
  case Kind::SegmentCount:
    return evaluateSegmentCount(content);
  case Kind::Segments:
    setSegmentValues(&m_header->segments, content, *row);
    return true;
  }
  return true;
}

// A tag is read as long as the file holds it (a table of hundreds of
// segments runs to thousands of characters, another program's comment may
// be longer than this writer's), within what the opener keeps of a
// header's unevaluated tags.
int WvHeaderScan::contentLimit() const
{
  return int(qMin(m_fileSize, KeptTagsLimit));
}

// What only the samples could not be read with: the opening use fails, the
// inspecting use warns with the same words and goes on.
bool WvHeaderScan::refuse(const QString& message) const
{
  if (m_open)
    return traceFailure(message);
  trace(TraceWarning, message);
  return true;
}

// The opening use keeps or skips a tag it does not evaluate; the inspecting
// use looks for the next tag from its name on.
bool WvHeaderScan::unknownTag(const QString& name)
{
  if (!m_open)
    return true;
  if (!keptTags)
    return skipToTagEnd(m_in);
  *keptTags += "{" + name.toLatin1() + ": ";
  if (keptTags->size() > KeptTagsLimit || !copyToTagEnd(m_in, keptTags, KeptTagsLimit))
    return traceFailure(tr("Cannot save unknown tag."));
  *keptTags += '}';
  return true;
}

bool WvHeaderScan::keep(const QByteArray& name, const QByteArray& content)
{
  if (keptTags->size() + name.size() + content.size() + 4 > KeptTagsLimit)
    return traceFailure(tr("Cannot save unknown tag."));
  *keptTags += "{" + name + ": " + content + "}";
  return true;
}

// The marker clock as the file writes it, up to TagFieldLimit bytes: a
// longer one is no clock and is passed over, as before it was read.
bool WvHeaderScan::readMarkerClock()
{
  QByteArray text;
  if (copyToTagEnd(m_in, &text, TagFieldLimit)) {
    m_header->markerClock = text;
    return true;
  }
  // The data ended inside the tag: told by the copy.
  if (text.size() < TagFieldLimit)
    return false;
  return skipToTagEnd(m_in);
}

bool WvHeaderScan::readMarkerList(const QString& name)
{
  m_header->markerLists = true;
  if (markerList)
    return markerList(name);
  return skipToTagEnd(m_in) || traceFailure(tr("Invalid MARKER LIST tag."));
}

bool WvHeaderScan::evaluateType(const QString& content)
{
  m_header->type = tagField(content, 0);
  const QString type = m_header->type.toUpper();
  m_header->format = formatCode(type);
  bool ok = false;
  const QString checksum = tagField(content, 1);
  m_header->checksum = !checksum.isEmpty() && checksum.toInt(&ok, 10) != 0 && ok;
  if (m_open) {
    if (m_header->format == WaveformFormat::Unknown)
      return traceFailure(tr("File is not a valid waveform file (") + UntrustedText::excerpt(type) +
                          ") !");
    trace(TraceInfo, tr(formatLine(m_header->format)));
    return true;
  }
  const QString description = typeDescription(type);
  if (description.isEmpty())
    return traceFailure(tr("Invalid file format in TYPE tag."));
  trace(TraceInfo, tr("Waveform TYPE-tag : ") + description);
  return true;
}

bool WvHeaderScan::evaluateClock(const QString& content)
{
  bool ok = false;
  const QString text = content.simplified();
  const double clock = text.toDouble(&ok);
  const QString outOfRange = tr("Invalid clock rate! Range is 0.001-600MHz");
  // Another program's decimal comma is no clock out of range: told as it is.
  if (!ok && text.contains(','))
    return traceFailure(tr("The CLOCK tag '%1' has a decimal comma: a waveform file states its "
                           "clock with a decimal point.")
                            .arg(UntrustedText::excerpt(text)));
  if (!ok)
    return traceFailure(m_open ? outOfRange : tr("Invalid clock rate in CLOCK tag."));
  // Of two clocks the last stands, as before; told, since they may differ.
  if (m_clockSeen && clock != m_header->clock)
    trace(TraceWarning,
          tr("The file states two clocks, %1 Hz and then %2 Hz: the last is used.")
              .arg(WaveformClock::shown(m_header->clock), WaveformClock::shown(clock)));
  m_clockSeen = true;
  m_header->clock = clock;
  return WaveformClock::stated(clock) || refuse(outOfRange);
}

bool WvHeaderScan::evaluateSamples(const QString& content)
{
  bool ok = false;
  const QString text = content.simplified();
  const qint64 samples = text.toInt(&ok, 10);
  const QString notPositive = tr("Invalid number of samples! Use value > 0.");
  // A count with a fraction or an exponent is no count at all, whatever its
  // sign; digits alone beyond a count's 32 bits are a count out of range.
  bool number = false;
  text.toDouble(&number);
  if (!ok && number && !isWholeNumber(text))
    return traceFailure(
        tr("The SAMPLES tag '%1' is no count of samples: a count is written in digits alone.")
            .arg(UntrustedText::excerpt(text)));
  if (!ok)
    return traceFailure(m_open ? notPositive : tr("Invalid samples count in SAMPLES tag."));
  m_header->samples = samples;
  return samples > 0 || refuse(notPositive);
}

bool WvHeaderScan::evaluateLevelOffs(const QString& content)
{
  bool okRms = false;
  bool okPeak = false;
  const double rms = tagField(content, 0).toDouble(&okRms);
  const double peak = tagField(content, 1).toDouble(&okPeak);
  if (!okRms || !okPeak) {
    if (m_open)
      return traceFailure(tr("LEVEL OFFS tag is invalid ('") + UntrustedText::excerpt(content) +
                          "').");
    return traceFailure(tr("Invalid parameters in LEVEL OFFS tag."));
  }
  m_header->levelOffs = true;
  m_header->rmsOffs = rms;
  m_header->peakOffs = peak;
  return true;
}

// The marker trace is filled to this length: it cannot be longer than the
// samples this file could hold.
bool WvHeaderScan::evaluateControlLength(const QString& content)
{
  bool ok = false;
  const qint64 length = content.simplified().toInt(&ok, 10);
  m_header->controlLength = length;
  if (ok && length >= 0 && length <= m_fileSize / 4)
    return true;
  // The length the file's SAMPLES states too: the file was cut short.
  if (ok && length > 0 && length == m_header->samples)
    return traceFailure(tr("The file ends before its data: its header states %1 samples, %2 bytes, "
                           "and the whole file holds %3 bytes.")
                            .arg(length)
                            .arg(4 * length)
                            .arg(m_fileSize));
  return traceFailure(tr("CONTROL LENGTH tag is invalid ('") + UntrustedText::excerpt(content) +
                      "').");
}

bool WvHeaderScan::evaluateSegmentCount(const QString& content)
{
  bool ok = false;
  m_header->segmentCount = content.toInt(&ok, 10);
  if (!ok || m_header->segmentCount < 0)
    return traceFailure(tr("Invalid count in MSW_SEGMENT_COUNT tag."));
  return true;
}

bool WvHeaderScan::readSampleBlock(const QString& name)
{
  if (m_open) {
    if (m_header->format == WaveformFormat::Unknown)
      return traceFailure(tr("Unsupported waveform file type!"));
    if (m_header->samples < 0)
      trace(TraceWarning,
            tr("No SAMPLES tag found. Trying to determine the sample count later..."));
  } else {
    trace(TraceDebug, tr("WAVEFORM-tag found."));
  }
  QString head;
  bool closed = false;
  int consumed = 0;
  if (!readTagField(m_in, &head, '#', &closed, &consumed))
    return traceFailure(m_open ? tr("Cannot read WAVEFORM tag") : tr("Invalid WAVEFORM tag."));
  qint64 bytes = 0;
  if (!sampleBlockBytes(name, &bytes))
    return traceFailure(m_open ? tr("Invalid WAVEFORM tag format (samples count).")
                               : tr("Invalid WAVEFORM tag."));
  m_header->sampleBlock = true;
  m_header->dataOffset = m_in->pos();
  if (head.contains(',')) {
    bool ok = false;
    const qint32 leading = tagField(head, 0).toInt(&ok, 10);
    m_header->blockHead = ok ? leading : 0;
  }
  const qint64 length = bytes - consumed;
  if (!m_open)
    checkInspectedCount(name, head, consumed, length);
  else if (!checkOpenedCount(length / 4))
    return false;
  const qint64 count = m_header->blockSamples;
  if (4 * count > m_fileSize - m_header->dataOffset &&
      !refuse(tr("WAVEFORM tag states %1 samples, more than the file holds.").arg(count)))
    return false;
  if (count < 1 || count == m_header->samples)
    return true;
  if (!m_open) {
    trace(TraceWarning, tr("Suspicious number of samples (WAVEFORM tag:%1, SAMPLES tag:%2)")
                            .arg(count)
                            .arg(m_header->samples));
    return true;
  }
  trace(TraceWarning, tr("WAVEFORM tag holds %1 samples, SAMPLES tag states %2.")
                          .arg(count)
                          .arg(qMax<qint64>(m_header->samples, 0)));
  trace(TraceWarning, tr("Using the sample count of the WAVEFORM tag."));
  return true;
}

bool WvHeaderScan::checkOpenedCount(qint64 count)
{
  if (count < 1 || count > MaxWaveformSamples)
    return traceFailure(tr("Invalid number of samples in WAVEFORM tag."));
  m_header->blockSamples = count;
  return true;
}

// The information report takes the whole words of the block, as the opener
// does, and says what is wrong with its length; a count below one or
// beyond any length is no count.
void WvHeaderScan::checkInspectedCount(const QString& name, const QString& head, int consumed,
                                       qint64 length)
{
  if (length % 4 != 0) {
    trace(TraceWarning, tr("Resulting data length in WAVEFORM tag is invalid: %1").arg(length));
    trace(TraceWarning, tr("Tag begins with '%1:%2#'").arg(name, UntrustedText::excerpt(head)));
    trace(TraceWarning,
          tr("Number of stripped bytes at beginning (including #): %1").arg(consumed));
  }
  const qint64 count = length / 4;
  if (count < 1 || count > MaxInspectedSamples)
    trace(TraceError, tr("Invalid number of samples in WAVEFORM tag: %1").arg(count));
  else
    m_header->blockSamples = count;
}

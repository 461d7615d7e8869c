#include "vhfileio.h"

#include "tagbytesource.h"
#include "tagreader.h"
#include "tracer.h"
#include "untrustedtext.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// The information reader skips a name that is not plain text or reaches 1024
// characters, and looks for the next tag.
const TagNameRule InfoTagName = {TagFieldLimit - 1, true};

QString typeDescription(const QString& type)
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
    if (entry.first == type)
      return entry.second;
  }
  return QString();
}

// Spreads the comma-separated values of a per-segment tag over the segment
// list, growing it as needed; perSegment values go to one entry.
void setSegmentValues(QList<WvSegmentInfo>* segments, const QString& content, int perSegment,
                      void (*apply)(WvSegmentInfo&, const QStringList&))
{
  const QStringList values = content.split(',');
  const int entries = int(values.size()) / perSegment;
  while (segments->size() < entries)
    segments->append(WvSegmentInfo());
  for (int k = 0; k < entries; ++k)
    apply((*segments)[k], values.mid(k * perSegment, perSegment));
}

double number(const QString& text)
{
  return text.toDouble();
}

qint64 integer(const QString& text)
{
  return text.toLongLong(nullptr, 10);
}

bool evaluateSegmentTag(const QString& name, const QString& content, WvInfo* info)
{
  QList<WvSegmentInfo>* s = &info->segments;
  if (name == "MWV_SEGMENT_DURATION")
    setSegmentValues(s, content, 1, [](WvSegmentInfo& e, const QStringList& v) { e.dPlayTime = number(v[0]); });
  else if (name == "MWV_SEGMENT_CLOCK")
    setSegmentValues(s, content, 1, [](WvSegmentInfo& e, const QStringList& v) { e.dClock = number(v[0]); });
  else if (name == "MWV_SEGMENT_START")
    setSegmentValues(s, content, 1, [](WvSegmentInfo& e, const QStringList& v) { e.llStart = integer(v[0]); });
  else if (name == "MWV_SEGMENT_LENGTH")
    setSegmentValues(s, content, 1, [](WvSegmentInfo& e, const QStringList& v) { e.llSamples = integer(v[0]); });
  else if (name == "MWV_SEGMENT_FILES")
    setSegmentValues(s, content, 1, [](WvSegmentInfo& e, const QStringList& v) { e.sFile = QString(v[0]).remove('"'); });
  else if (name == "MWV_SEGMENT_LEVEL_OFFS")
    setSegmentValues(s, content, 2, [](WvSegmentInfo& e, const QStringList& v) {
      e.dRmsOffs = number(v[0]);
      e.dPeakOffs = number(v[1]);
    });
  else
    return false;
  return true;
}

// Checks the sample count that a WAVEFORM tag's length gives against the
// SAMPLES tag; only a name without a number fails.
bool checkInfoSampleBlock(TagByteSource* in, const QString& name, WvInfo* info)
{
  trace(TraceDebug, VhFileIO::tr("WAVEFORM-tag found."));
  QString head;
  bool closed = false;
  int consumed = 0;
  qint64 bytes = 0;
  if (!readTagField(in, &head, '#', &closed, &consumed))
    return traceFailure(VhFileIO::tr("Invalid WAVEFORM tag."));
  if (!sampleBlockBytes(name, &bytes))
    return traceFailure(VhFileIO::tr("Invalid WAVEFORM tag."));
  const qint64 length = bytes - consumed;
  bool valid = true;
  if (length % 4 != 0) {
    trace(TraceWarning, VhFileIO::tr("Resulting data length in WAVEFORM tag is invalid: %1").arg(length));
    trace(TraceWarning,
          VhFileIO::tr("Tag begins with '%1:%2#'").arg(name, UntrustedText::excerpt(head)));
    trace(TraceWarning, VhFileIO::tr("Number of stripped bytes at beginning (including #): %1").arg(consumed));
    valid = false;
  }
  const qint64 count = length / 4;
  if (count < 1 || count > 4000000000LL) {
    trace(TraceError, VhFileIO::tr("Invalid number of samples in WAVEFORM tag: %1").arg(count));
    valid = false;
  }
  if (valid && count != info->llSamples) {
    trace(TraceWarning, VhFileIO::tr("Suspicious number of samples (WAVEFORM tag:%1, SAMPLES tag:%2)")
                 .arg(count)
                 .arg(info->llSamples));
    info->llSamples = count;
  }
  return true;
}

// Evaluates one header tag; false fails the whole read, done ends the scan.
bool evaluateInfoTag(TagByteSource* in, const QString& name, WvInfo* info, bool* done)
{
  if (name.contains("MARKER LIST")) {
    if (!skipToTagEnd(in))
      return traceFailure(VhFileIO::tr("Invalid MARKER LIST tag."));
    info->bMarkers = true;
    return true;
  }
  if (name.contains("WAVEFORM")) {
    *done = true;
    return checkInfoSampleBlock(in, name, info);
  }
  static const QStringList known = {
      "TYPE", "MWV_SEGMENT_SETTINGS_FILE", "MWV_SEGMENT_LEVEL_MODE", "MWV_SEGMENT_CLOCK_MODE",
      "MWV_SEGMENT_COUNT", "MWV_SEGMENT_DURATION", "MWV_SEGMENT_CLOCK", "MWV_SEGMENT_START",
      "MWV_SEGMENT_LENGTH", "MWV_SEGMENT_FILES", "MWV_SEGMENT_LEVEL_OFFS", "COMMENT", "COPYRIGHT",
      "DATE", "CLOCK", "SAMPLES", "LEVEL OFFS"};
  if (!known.contains(name))
    return true;
  QString content;
  if (!readTagContent(in, &content))
    return traceFailure(VhFileIO::tr("Invalid %1 tag.").arg(name));
  bool ok = false;
  if (name == "TYPE") {
    info->sType = typeDescription(tagField(content, 0));
    if (info->sType.isEmpty())
      return traceFailure(VhFileIO::tr("Invalid file format in TYPE tag."));
    trace(TraceInfo, VhFileIO::tr("Waveform TYPE-tag : ") + info->sType);
    const QString checksum = tagField(content, 1);
    info->bChecksum = !checksum.isEmpty() && checksum.toInt(&ok, 10) != 0 && ok;
  } else if (name == "MWV_SEGMENT_SETTINGS_FILE") {
    info->sSettingsFile = content.remove('"');
  } else if (name == "MWV_SEGMENT_LEVEL_MODE") {
    info->sLevelMode = content;
  } else if (name == "MWV_SEGMENT_CLOCK_MODE") {
    info->sClockMode = content;
  } else if (name == "MWV_SEGMENT_COUNT") {
    info->iSegments = content.toInt(&ok, 10);
    if (!ok || info->iSegments < 0)
      return traceFailure(VhFileIO::tr("Invalid count in MSW_SEGMENT_COUNT tag."));
  } else if (evaluateSegmentTag(name, content, info)) {
  } else if (name == "COMMENT") {
    info->sComment = content;
  } else if (name == "COPYRIGHT") {
    info->sCopyright = content;
  } else if (name == "DATE") {
    info->sDate = content;
  } else if (name == "CLOCK") {
    info->dClock = content.toDouble(&ok);
    if (!ok)
      return traceFailure(VhFileIO::tr("Invalid clock rate in CLOCK tag."));
  } else if (name == "SAMPLES") {
    info->llSamples = content.toInt(&ok, 10);
    if (!ok)
      return traceFailure(VhFileIO::tr("Invalid samples count in SAMPLES tag."));
  } else if (name == "LEVEL OFFS") {
    bool ok2 = false;
    info->dRmsOffs = tagField(content, 0).toDouble(&ok);
    info->dPeakOffs = tagField(content, 1).toDouble(&ok2);
    if (!ok || !ok2)
      return traceFailure(VhFileIO::tr("Invalid parameters in LEVEL OFFS tag."));
    info->bLevelOffs = true;
  }
  return true;
}

} // namespace

bool VhFileIO::readInformation(const QString& fileName, WvInfo* info)
{
  *info = WvInfo();
  trace(TraceInfo, tr("Reading information from file: ") + fileName);
  const QFileInfo facts(fileName);
  if (!facts.exists())
    return traceFailure(tr("File does not exist."));
  info->llFileSize = facts.size();
  const QDateTime created = facts.birthTime().isValid() ? facts.birthTime() : facts.lastModified();
  info->sCreated = created.toString("yyyy-MM-dd");
  info->sFileName = facts.fileName();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return traceFailure(tr("Cannot open file."));
  if (info->llFileSize == 0)
    return traceFailure(tr("The file is empty."));
  TagByteSource in(&file);
  bool done = false;
  bool tagFound = false;
  while (!done) {
    QString name;
    const TagStart start = readTagStart(&in, &name, InfoTagName);
    done = start == TagStart::NoTag;
    if (start != TagStart::Found)
      continue;
    tagFound = true;
    name = name.simplified().toUpper();
    if (name.isEmpty())
      continue;
    trace(TraceInfo, tr("Evaluating tag '") + name + "'");
    if (!evaluateInfoTag(&in, name, info, &done))
      return false;
  }
  // A report of nothing but "unknown" would hide what the file is.
  if (!tagFound)
    return traceFailure(tr("The file holds no tags: it is not a waveform file."));
  if (!info->bLevelOffs)
    trace(TraceWarning, tr("No LEVEL OFFS tag found in waveform file."));
  if (!(info->dClock > 0.0))
    trace(TraceWarning, tr("Invalid data in CLOCK tag."));
  // Only a real clock and a known count give a play time.
  if (info->dClock > 0.0 && info->llSamples >= 0)
    info->dPlayTime = double(info->llSamples) / info->dClock;
  return true;
}

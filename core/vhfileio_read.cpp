#include "vhfileio.h"

#include "bufferedio.h"
#include "iqpower.h"
#include "markertrace.h"
#include "progressloop.h"
#include "tagbytesource.h"
#include "tagreader.h"
#include "tracer.h"
#include "waveformformat.h"
#include "wvdecoder.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The sample reader takes a name as it stands, up to 99 characters.
const TagNameRule WaveformTagName = {99, false};

bool validClock(double clock)
{
  return clock > 0.001 && clock <= MaxClockHz;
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
} // namespace

struct VhFileIO::ReadPass
{
  WvReadContext* ctx;
  QFile file;
  TagByteSource in; // tags and sample words alike, so both stay in step
  MarkerTrace markers;
  qint64 positionLimit = 0; // no marker or sample count can exceed the file's words
  bool resolution16 = true;

  explicit ReadPass(WvReadContext* c) : ctx(c), in(&file), markers(c->pMarker) {}
};

bool VhFileIO::readWaveform(WvReadContext* ctx)
{
  m_abort = false;
  if (!ctx)
    return traceFailure(tr("Invalid input parameter."));
  if (!ctx->pData || !ctx->pMarker)
    return traceFailure(tr("No temporary data storage available."));
  if (!ctx->pMarker->restartAtBeginning())
    return traceFailure(tr("Temporary marker storage not accessible."));
  trace(TraceInfo, tr("Reading waveform file '") + ctx->sFileName + "'...");
  ctx->dClock = 0.0;
  ctx->lSamples = 0;
  ctx->lControlLength = 0;
  ctx->lWaveformHead = 0;
  ctx->dRmsOffs = ctx->dPeakOffs = ctx->dTagRmsOffs = ctx->dTagPeakOffs = 0.0;
  ctx->iFormat = WaveformFormat::Unknown;
  ctx->sComment.clear();
  ctx->sCopyright.clear();
  ctx->sSystem.clear();
  ctx->sDate.clear();

  ReadPass pass(ctx);
  pass.file.setFileName(ctx->sFileName);
  // The source's blocks take the place of the file's own buffer.
  if (!pass.file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return traceFailure(tr("Cannot open waveform input file."));
  pass.positionLimit = pass.file.size() / 4;

  while (true) {
    QString tagName;
    const TagStart start = readTagStart(&pass.in, &tagName, WaveformTagName);
    if (start == TagStart::NoTag)
      return traceFailure(tr("No tag mark found! Probably incorrect format."));
    if (start == TagStart::InvalidName)
      return traceFailure(tr("Tag name '") + tagName + tr("' is invalid."));
    if (tagName.toUpper().contains("WAVEFORM"))
      return readSampleBlock(pass, tagName);
    trace(TraceInfo, tr("Processing tag '") + tagName + "' ...");
    if (!readTag(pass, tagName))
      return false;
  }
}

bool VhFileIO::readTag(ReadPass& pass, const QString& name)
{
  WvReadContext* ctx = pass.ctx;
  TagByteSource* in = &pass.in;
  if (name.contains("MARKER LIST "))
    return readMarkerList(pass, name);
  // A CLOCK MARKER tag is written anew by the writer: keeping it would add a
  // copy on every processing pass. CRESTFACTOR is not used.
  if (name == "CRESTFACTOR" || name == "CLOCK MARKER")
    return skipToTagEnd(in);
  static const QStringList evaluated = {"TYPE",  "SI COMPENSATED", "RESOLUTION", "SYSTEM",
                                        "COMMENT", "COPYRIGHT",    "DATE",       "CLOCK",
                                        "SAMPLES", "LEVEL OFFS",   "LEVEL OFFSET", "CONTROL LENGTH"};
  if (!evaluated.contains(name)) {
    BufferedIO* tags = ctx->pTags;
    if (!tags)
      return skipToTagEnd(in);
    const QByteArray open = "{" + name.toLatin1() + ": ";
    if (!tags->writeBytes(int(open.size()), open.constData()) || !copyToTagEnd(in, tags)
        || !tags->writeBytes(1, "}"))
      return traceFailure(tr("Cannot save unknown tag."));
    return true;
  }

  QString content;
  if (!readTagContent(in, &content))
    return traceFailure(name == "TYPE" ? tr("Invalid TYPE tag.") : tr("Invalid tag data"));
  bool ok = false;
  if (name == "TYPE") {
    const QString type = tagField(content, 0).toUpper();
    ctx->iFormat = formatCode(type);
    if (ctx->iFormat == WaveformFormat::Unknown)
      return traceFailure(tr("File is not a valid waveform file (") + type + ") !");
    trace(TraceInfo, tr(formatLine(ctx->iFormat)));
  } else if (name == "RESOLUTION") {
    pass.resolution16 = content.contains("16");
  } else if (name == "SYSTEM") {
    ctx->sSystem = content;
  } else if (name == "COMMENT") {
    ctx->sComment = content;
  } else if (name == "COPYRIGHT") {
    ctx->sCopyright = content;
  } else if (name == "DATE") {
    ctx->sDate = content;
  } else if (name == "CLOCK") {
    ctx->dClock = content.simplified().toDouble(&ok);
    if (!ok || !validClock(ctx->dClock))
      return traceFailure(tr("Invalid clock rate! Range is 0.001-600MHz"));
  } else if (name == "SAMPLES") {
    ctx->lSamples = content.simplified().toInt(&ok, 10);
    if (!ok || ctx->lSamples <= 0)
      return traceFailure(tr("Invalid number of samples! Use value > 0."));
  } else if (name == "LEVEL OFFS" || name == "LEVEL OFFSET") {
    bool ok2 = false;
    const double rms = tagField(content, 0).toDouble(&ok);
    const double peak = tagField(content, 1).toDouble(&ok2);
    if (!ok || !ok2)
      return traceFailure(tr("LEVEL OFFS tag is invalid ('") + content + "').");
    ctx->dTagRmsOffs = ctx->dRmsOffs = rms;
    ctx->dTagPeakOffs = ctx->dPeakOffs = peak;
  } else if (name == "CONTROL LENGTH") {
    // The marker trace is filled to this length: it cannot be longer than
    // the samples this file could hold.
    ctx->lControlLength = content.simplified().toInt(&ok, 10);
    if (!ok || ctx->lControlLength < 0 || ctx->lControlLength > pass.positionLimit)
      return traceFailure(tr("CONTROL LENGTH tag is invalid ('") + content + "').");
  }
  return true;
}

bool VhFileIO::readMarkerList(ReadPass& pass, const QString& name)
{
  bool ok = false;
  const int marker = name.section("LIST", 1).simplified().toInt(&ok, 10);
  if (!ok || marker < 1 || marker > 4)
    return traceFailure(tr("Invalid MARKER LIST tag. Index range is 1-4."));
  MarkerTrace& markers = pass.markers;
  if (!markers.beginList(marker))
    return false;
  bool closed = false;
  qint64 previous = -1;
  // A marker that changes on every sample has an entry per sample: the
  // entry's text is reused and taken apart in place.
  QString entry;
  auto where = [&] { return "'" + name + "' -> '" + entry + "'"; };
  while (!closed) {
    int count = 0;
    if (!readTagField(&pass.in, &entry, ';', &closed, &count))
      return traceFailure(tr("Error in MARKER LIST tag."));
    if (entry.isEmpty())
      break;
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0) {
      trace(TraceError, tr("Unsupported MARKER LIST format. Use transition format."));
      return traceFailure(where());
    }
    const QStringView state = QStringView(entry).mid(colon + 1);
    bool okPos = false, okState = false;
    const qint64 q = QStringView(entry).left(colon).trimmed().toInt(&okPos, 10);
    const qint64 v = state.left(state.indexOf(':')).trimmed().toInt(&okState, 10);
    if (!okPos || !okState) {
      trace(TraceError, tr("Invalid MARKER LIST tag data."));
      return traceFailure(where());
    }
    if (q < 0)
      return traceFailure(tr("Negative marker position: %1").arg(q));
    if (q < previous) {
      trace(TraceError, tr("Marker positions seem to go backwards."));
      return traceFailure(tr(" old pos. = %1, new pos. = %2").arg(markers.position()).arg(q));
    }
    if (q > pass.positionLimit)
      return traceFailure(tr(" Marker position value is too large."));
    if (q == previous) {
      if (!markers.repeats(v)) {
        trace(TraceError, tr(" Same Marker position used with two states."));
        return traceFailure(tr(" pos. = %1").arg(q));
      }
      continue;
    }
    if (!markers.switchAt(q, v == 1))
      return false;
    previous = q;
  }
  return markers.finishList();
}

bool VhFileIO::readSampleBlock(ReadPass& pass, const QString& name)
{
  WvReadContext* ctx = pass.ctx;
  if (ctx->iFormat == WaveformFormat::Unknown)
    return traceFailure(tr("Unsupported waveform file type!"));
  if (ctx->lSamples == 0)
    trace(TraceWarning, tr("No SAMPLES tag found. Trying to determine the sample count later..."));
  QString head;
  bool closed = false;
  int consumed = 0;
  if (!readTagField(&pass.in, &head, '#', &closed, &consumed))
    return traceFailure(tr("Cannot read WAVEFORM tag"));
  qint32 bytes = 0;
  if (!sampleBlockBytes(name, &bytes))
    return traceFailure(tr("Invalid WAVEFORM tag format (samples count)."));
  const qint64 count = (qint64(bytes) - consumed) / 4;
  if (head.contains(',')) {
    bool ok = false;
    const qint32 leading = tagField(head, 0).toInt(&ok, 10);
    ctx->lWaveformHead = ok ? leading : 0;
  }
  if (count < 1)
    return traceFailure(tr("Invalid number of samples in WAVEFORM tag."));
  if (4 * count > pass.file.size() - pass.in.pos())
    return traceFailure(tr("WAVEFORM tag states %1 samples, more than the file holds.").arg(count));
  if (count != ctx->lSamples) {
    trace(TraceWarning, tr("WAVEFORM tag holds %1 samples, SAMPLES tag states %2.").arg(count).arg(ctx->lSamples));
    trace(TraceWarning, tr("Using the sample count of the WAVEFORM tag."));
    ctx->lSamples = qint32(count);
  }
  if (ctx->lControlLength == 0) {
    trace(TraceWarning, tr("No CONTROL LENGTH tag found. Using sample count instead (%1).").arg(ctx->lSamples));
    ctx->lControlLength = ctx->lSamples;
  }
  // Old 14-bit files without marker lists carry their markers in the low
  // bits of the sample words; the sample loop takes them from there.
  const bool markersInSamples = ctx->iFormat == WaveformFormat::Torv && !pass.resolution16 && pass.markers.end() == 0;
  if (!markersInSamples && pass.markers.end() < ctx->lControlLength) {
    trace(TraceInfo, tr("Finalizing marker stream up to position %1 using value 0x%2")
                 .arg(ctx->lControlLength)
                 .arg(pass.markers.last(), 0, 16));
    if (!pass.markers.extendTo(ctx->lControlLength))
      return false;
  }
  if (!ctx->pData->writeString("IQF"))
    return traceFailure(tr("Writing to temporary waveform storage failed."));
  trace(TraceInfo, QString::asprintf("Reading %ld samples @ %s bit from waveform...", long(ctx->lSamples),
                             pass.resolution16 ? "16" : "14"));
  if (!readSamples(pass))
    return false;
  if (markersInSamples && !pass.markers.extendTo(ctx->lControlLength))
    return false;
  emit ProgressUpdate(100);
  QCoreApplication::processEvents();
  if (!ctx->pMarker->restartAtBeginning() || !ctx->pData->restartAtBeginning())
    return traceFailure(tr("Writing to temporary data storage failed."));
  return true;
}

bool VhFileIO::readSamples(ReadPass& pass)
{
  WvReadContext* ctx = pass.ctx;
  const qint64 count = ctx->lSamples;
  const float gain = float(std::pow(10.0, ctx->dGain / 20.0));
  const qint64 markerEnd = pass.markers.end();
  const bool markersInSamples = ctx->iFormat == WaveformFormat::Torv && !pass.resolution16 && markerEnd == 0;
  WvDecoder decoder;
  if (!WvDecoder::forFormat(ctx->iFormat, pass.resolution16, &decoder))
    return traceFailure(tr("Unknown waveform data format."));
  QByteArray words(4 * SampleBlock, 0);
  std::vector<float> pairs(2 * SampleBlock);
  std::vector<quint8> markerBytes(SampleBlock);
  const quint8 last = pass.markers.last();
  IqPower power;
  ProgressLoop progress = progressLoop();
  for (qint64 done = 0; done < count;) {
    if (!progress.poll(done, count))
      return false;
    const int step = int(qMin<qint64>(SampleBlock, count - done));
    if (!pass.in.read(words.data(), 4 * step))
      return traceFailure(tr("The sample block holds too little data."));
    const uchar* w = reinterpret_cast<const uchar*>(words.constData());
    decoder.decode(w, 2 * step, gain, pairs.data());
    power.add(pairs.data(), pairs.data() + 1, step, 2);
    if (!ctx->pData->writeBytes(8 * step, reinterpret_cast<const char*>(pairs.data())))
      return traceFailure(tr("Cannot write to temporary file!"));
    int markerCount = 0;
    if (markersInSamples) {
      // I's two low bits are markers 1 and 2, Q's markers 3 and 4.
      for (int k = 0; k < step; ++k)
        markerBytes[k] = quint8(((w[4 * k + 2] & 3) << 2) | (w[4 * k] & 3));
      markerCount = step;
    } else if (done + step > markerEnd) {
      markerCount = step - int(qMax<qint64>(0, markerEnd - done));
      std::fill(markerBytes.begin(), markerBytes.begin() + markerCount, last);
    }
    if (markerCount > 0 && !pass.markers.append(markerBytes.data(), markerCount))
      return traceFailure(tr("Cannot write to marker file!"));
    done += step;
  }
  ctx->dRmsOffs = 20.0 * std::log10(1.0 / (std::sqrt(power.sum / double(count)) + 1e-7));
  ctx->dPeakOffs = 20.0 * std::log10(1.0 / (double(std::sqrt(power.peak)) + 1e-7));
  return true;
}

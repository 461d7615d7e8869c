#include "vhfileio.h"

#include "bufferedio.h"
#include "markertrace.h"
#include "progressloop.h"
#include "tagreader.h"
#include "tracer.h"
#include "wvsamples.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Samples converted per block: large enough that device calls and progress
// checks cost nothing per sample.
const int SampleBlock = 1 << 16;
// Longest tag content the readers take.
const int TagContentLimit = 1024;

QByteArray fmt(const char* format, double value)
{
  return QString::asprintf(format, value).toLatin1();
}

QByteArray fmt(const char* format, long value)
{
  return QString::asprintf(format, value).toLatin1();
}

QByteArray typeTag(quint32 typeWord)
{
  if (typeWord == 2)
    return "{TYPE: TLD-WV,0}";
  if (typeWord == 3)
    return "{TYPE: PXN-WV,0}";
  return "{TYPE: KVR-WV,0}";
}

// A comment or copyright must come back from the readers as written: a
// brace would end or open a tag, and the readers take at most 1024 bytes.
QString headerText(QString text, const QString& what)
{
  if (text.contains('{') || text.contains('}')) {
    text.remove('{');
    text.remove('}');
    trace(TraceWarning, VhFileIO::tr("Braces removed from the %1 text.").arg(what));
  }
  if (text.size() > TagContentLimit) {
    text.truncate(TagContentLimit);
    trace(TraceWarning, VhFileIO::tr("The %1 text was cut to %2 characters.").arg(what).arg(TagContentLimit));
  }
  return text;
}

// Tags 1 to 8 of a file: TYPE to SAMPLES.
QByteArray headerTags(const WaveformParams& params, const QDateTime& now)
{
  QByteArray head = typeTag(params.iType);
  const QString comment = headerText(params.sComment, VhFileIO::tr("comment"));
  const QString copyright = headerText(params.sCopyright, VhFileIO::tr("copyright"));
  if (!comment.isEmpty())
    head += "{COMMENT:" + comment.toLatin1() + "}";
  if (!copyright.isEmpty())
    head += "{COPYRIGHT:" + copyright.toLatin1() + "}";
  const QDate date = now.date();
  const QTime time = now.time();
  head += QString::asprintf("{DATE:%04d-%02d-%02d;%02d:%02d:%02d}", date.year(), date.month(),
                            date.day(), time.hour(), time.minute(), time.second())
              .toLatin1();
  head += fmt("{CLOCK:%f}", params.dClock);
  head += fmt("{CLOCK MARKER:%f}", params.dMarkerClock);
  head += QString::asprintf("{LEVEL OFFS:%f,%f}", params.dRmsOffset, params.dPeakOffset).toLatin1();
  head += fmt("{SAMPLES:%ld}", long(params.lSamples));
  return head;
}

// Builds one "{MARKER LIST n: pos:state;...}" tag from the marker bytes fed
// to it in sample order, writing out its text as it grows.
class MarkerListWriter
{
public:
  MarkerListWriter(QIODevice& out, int marker) : m_out(out), m_bit(quint8(1 << (marker - 1)))
  {
    m_text = "{MARKER LIST " + QByteArray::number(marker) + ": ";
  }

  void feed(const quint8* bytes, int count)
  {
    // Runs without a transition are passed eight bytes at a time.
    const quint64 mask = 0x0101010101010101ULL * m_bit;
    int k = 0;
    while (k < count) {
      quint64 word = 0;
      if (m_state >= 0 && k + 8 <= count) {
        memcpy(&word, bytes + k, 8);
        if ((word & mask) == (m_state ? mask : 0)) {
          k += 8;
          m_pos += 8;
          continue;
        }
      }
      const int end = qMin(count, k + 8);
      addTransitions(bytes, k, end);
      k = end;
    }
    if (m_text.size() > (1 << 20))
      writeOut();
  }

  void finish()
  {
    m_text += '}';
    writeOut();
  }

private:
  void addTransitions(const quint8* bytes, int from, int to)
  {
    for (int k = from; k < to; ++k, ++m_pos) {
      const int state = (bytes[k] & m_bit) ? 1 : 0;
      if (state == m_state)
        continue;
      if (m_pos > 0)
        m_text += ';';
      m_text += QByteArray::number(m_pos) + ':' + char('0' + state);
      m_state = state;
    }
  }

  // A failed write is remembered by the file and fails its commit.
  void writeOut()
  {
    m_out.write(m_text);
    m_text.clear();
  }

  QIODevice& m_out;
  quint8 m_bit;
  QByteArray m_text;
  qint64 m_pos = 0;
  int m_state = -1; // so that sample 0 always gives the first entry
};

// Sum and largest value of I*I + Q*Q over blocks of samples; I and Q stand
// stride floats apart from one sample to the next.
struct Power
{
  double sum = 0.0;
  float peak = 0.0f;

  void add(const float* i, const float* q, int count, int stride)
  {
    // Partial sums and maxima let the additions run side by side.
    double s0 = 0.0, s1 = 0.0;
    float m0 = peak, m1 = peak;
    int k = 0;
    for (; k + 2 <= count; k += 2) {
      const float* i0 = i + stride * k;
      const float* q0 = q + stride * k;
      const float p0 = i0[0] * i0[0] + q0[0] * q0[0];
      const float p1 = i0[stride] * i0[stride] + q0[stride] * q0[stride];
      s0 += p0;
      s1 += p1;
      m0 = std::max(m0, p0);
      m1 = std::max(m1, p1);
    }
    if (k < count) {
      const float p = i[stride * k] * i[stride * k] + q[stride * k] * q[stride * k];
      s0 += p;
      m0 = std::max(m0, p);
    }
    sum += s0 + s1;
    peak = std::max(m0, m1);
  }
};

struct Levels
{
  double rms = 0.0;
  double peak = 0.0;
};

Levels measureLevels(const WaveformParams& params)
{
  Power power;
  power.add(params.listI.constData(), params.listQ.constData(), params.lSamples, 1);
  Levels levels{std::sqrt(power.sum / params.lSamples), double(std::sqrt(power.peak))};
  if (levels.rms == 0.0)
    levels.rms = 0.00001;
  if (levels.peak == 0.0)
    levels.peak = 0.00001;
  return levels;
}

void logStatistics(const WaveformParams& params, const Levels& levels)
{
  trace(TraceInfo, "========== Signal Statistics ==========");
  trace(TraceInfo, QString::asprintf("ARB clock :%4.3f Hz", params.dClock));
  trace(TraceInfo, QString::asprintf("MKR clock :%4.3f Hz", params.dMarkerClock));
  trace(TraceInfo, QString::asprintf("Samples   :%ld", long(params.lSamples)));
  trace(TraceInfo, QString::asprintf("RMS       :%5.2f (RMS-Offset: %5.2f dBfs)", levels.rms,
                             params.dRmsOffset));
  trace(TraceInfo, QString::asprintf("PEAK      :%5.2f (PK-Offset: %5.2f dBfs)", levels.peak,
                             params.dPeakOffset));
  trace(TraceInfo, QString::asprintf("Pk/Av     :%5.2f dB", params.dRmsOffset - params.dPeakOffset));
  trace(TraceInfo, "=======================================");
}

// Converts interleaved I/Q values to the file's little-endian words.
void encodeBlock(const float* values, int count, qint16* words)
{
  WvSamples::encodeBlock(values, count, words);
  qToLittleEndian<qint16>(words, count, words);
}

// The store's length is unknown: it is read a byte at a time until a read
// fails, and written out in blocks. A failed write is remembered by the
// file and fails its commit.
void copyTagStore(QIODevice& out, BufferedIO* tags)
{
  if (!tags || !tags->restartAtBegining())
    return;
  QByteArray bytes;
  char c;
  while (tags->readBytes(1, &c)) {
    bytes += c;
    if (bytes.size() >= SampleBlock) {
      out.write(bytes);
      bytes.clear();
    }
  }
  out.write(bytes);
}

} // namespace

VhFileIO::VhFileIO() = default;

void VhFileIO::cancel()
{
  m_abort = true;
}

ProgressLoop VhFileIO::progressLoop()
{
  return ProgressLoop(m_abort, [this](int percent) { emit ProgressUpdate(percent); },
                      tr("Action aborted by user."));
}

bool VhFileIO::createWaveform(WaveformParams* params, const QString& fileName, BufferedIO* data,
                              BufferedIO* markers, BufferedIO* tags)
{
  m_abort = false;
  const QDateTime now = QDateTime::currentDateTime();
  trace(TraceInfo, tr("Creating waveform file ") + fileName + "...");
  if (params->lSamples < 1) {
    trace(TraceError, tr("Number of points cannot be zero."));
    return false;
  }
  if (fileName.isEmpty()) {
    trace(TraceError, tr("Waveform file name is empty."));
    return false;
  }
  const bool listsGiven = !params->listI.isEmpty() && !params->listQ.isEmpty();
  const bool listsEmpty = params->listI.isEmpty() && params->listQ.isEmpty();
  if (listsGiven == (data != nullptr) || (!listsGiven && !listsEmpty)) {
    trace(TraceError, tr("Waveform data must come either from memory or from a data stream."));
    return false;
  }
  if (listsGiven && (params->listI.size() < params->lSamples || params->listQ.size() < params->lSamples)) {
    trace(TraceError, tr("Waveform data holds fewer values than the number of points."));
    return false;
  }
  const bool markersFromList = !params->listMarkers.isEmpty() && !markers;
  if (markersFromList && params->listMarkers.size() < params->lSamples) {
    trace(TraceError, tr("Marker data holds fewer values than the number of points."));
    return false;
  }
  if (data && !data->checkTag("IQF")) {
    trace(TraceError, tr("Cannot read data stream header."));
    return false;
  }
  if (markers && !markers->restartAtBegining()) {
    trace(TraceError, tr("Cannot setup buffer for temporary marker file."));
    return false;
  }
  emit ProgressUpdate(0);

  Levels levels;
  if (!params->bLevelOffsetsGiven && listsGiven) {
    trace(TraceInfo, tr("Calculating Peak and RMS data from waveform..."));
    levels = measureLevels(*params);
    params->dRmsOffset = 20.0 * std::log10(1.0 / levels.rms);
    params->dPeakOffset = 20.0 * std::log10(1.0 / levels.peak);
  }
  logStatistics(*params, levels);

  // Written beside the target and put in its place only when complete, so a
  // failure or cancel never leaves a truncated file or destroys an old one.
  QSaveFile out(fileName);
  if (!out.open(QIODevice::WriteOnly)) {
    trace(TraceError, tr("Error opening output file."));
    return false;
  }
  emit ProgressUpdate(10);

  out.write(headerTags(*params, now));
  copyTagStore(out, tags);

  if (!writeMarkerLists(out, *params, markers))
    return false;

  emit ProgressUpdate(50);
  out.write(fmt("{WAVEFORM-%ld: #", 4L * params->lSamples + 1));
  if (!writeSamples(out, *params, data))
    return false;
  out.write("}");
  if (!out.commit()) {
    trace(TraceError, tr("Error writing output file."));
    return false;
  }
  emit ProgressUpdate(100);
  trace(TraceInfo, tr("Waveform file generated."));
  return true;
}

bool VhFileIO::writeMarkerLists(QIODevice& out, const WaveformParams& params, BufferedIO* markers)
{
  const bool fromList = !params.listMarkers.isEmpty() && !markers;
  const bool fromStream = params.listMarkers.isEmpty() && markers;
  const int count = params.lSamples;
  if (fromList) {
    trace(TraceInfo, tr("Creating marker trace from memory buffer..."));
    out.write(fmt("{CONTROL LENGTH:%ld}", long(count)));
    for (int n = 1; n <= 4; ++n) {
      MarkerListWriter list(out, n);
      list.feed(params.listMarkers.constData(), count);
      list.finish();
    }
  } else if (fromStream) {
    trace(TraceInfo, tr("Creating marker trace from temporary marker file ..."));
    out.write(fmt("{CONTROL LENGTH: %ld}", long(count)));
    std::vector<quint8> block(SampleBlock);
    for (int n = 1; n <= 4; ++n) {
      if (n > 1 && !markers->restartAtBegining()) {
        trace(TraceError, tr("Error resetting buffer for temporary marker data."));
        return false;
      }
      MarkerListWriter list(out, n);
      for (int done = 0; done < count;) {
        const int step = qMin(SampleBlock, count - done);
        if (!markers->readBytes(step, reinterpret_cast<char*>(block.data()))) {
          trace(TraceError, tr("Error reading marker data from temporary file."));
          return false;
        }
        list.feed(block.data(), step);
        done += step;
      }
      list.finish();
    }
  }
  return true;
}

bool VhFileIO::writeSamples(QIODevice& out, const WaveformParams& params, BufferedIO* data)
{
  const int count = params.lSamples;
  std::vector<float> pairs(2 * SampleBlock);
  std::vector<qint16> words(2 * SampleBlock);
  ProgressLoop progress = progressLoop();
  for (int done = 0; done < count;) {
    if (!progress.poll(50 + int(50LL * done / count)))
      return false;
    const int step = qMin(SampleBlock, count - done);
    if (data) {
      if (!data->readBytes(8 * step, reinterpret_cast<char*>(pairs.data()))) {
        trace(TraceError, tr("Error reading waveform data from temporary file."));
        return false;
      }
    } else {
      const float* i = params.listI.constData() + done;
      const float* q = params.listQ.constData() + done;
      for (int k = 0; k < step; ++k) {
        pairs[2 * k] = i[k];
        pairs[2 * k + 1] = q[k];
      }
    }
    encodeBlock(pairs.data(), 2 * step, words.data());
    out.write(reinterpret_cast<const char*>(words.data()), 4 * step);
    done += step;
  }
  return true;
}

int VhFileIO::typeWordForFormat(int* format)
{
  return (format && *format == 5) ? 3 : 1;
}

bool VhFileIO::listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder)
{
  *totalBytes = 0;
  const QDir dir(folder);
  const QFileInfoList subFolders =
      dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
  for (const QFileInfo& sub : subFolders) {
    QStringList subFiles;
    qint64 subBytes = 0;
    if (!listLocalFiles(&subFiles, &subBytes, sub.filePath()))
      return false;
    *totalBytes += subBytes;
    *files += subFiles;
  }
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
  for (const QFileInfo& file : entries) {
    *totalBytes += file.size();
    files->append(folder + "/" + file.fileName());
  }
  return true;
}

namespace {

bool validClock(double clock)
{
  return clock > 0.001 && clock <= 600000000.0;
}

QString firstField(const QString& content)
{
  return content.section(',', 0, 0).simplified();
}

QString secondField(const QString& content)
{
  return content.section(',', 1, 1).simplified();
}

int formatCode(const QString& type)
{
  if (type == "WV" || type == "WV-ADD")
    return 1;
  if (type == "KVR-WV")
    return 2;
  if (type == "TLD-WV")
    return 3;
  if (type == "LX640-WV")
    return 4;
  if (type == "PXN-WV")
    return 5;
  return 0;
}

const char* formatLine(int code)
{
  static const char* const lines[] = {"",
                                      "Format is TORV waveform.",
                                      "Format is KVR waveform.",
                                      "Format is TLD waveform.",
                                      "Format is LX640 waveform.",
                                      "Format is PXN waveform."};
  return lines[code];
}

bool fail(const QString& message)
{
  trace(TraceError, message);
  return false;
}

// The number in a sample block's name "WAVEFORM-N" (or "WAVEFORM-N-...").
bool blockByteCount(const QString& name, qint32* bytes)
{
  bool ok = false;
  *bytes = name.section('-', 1, 1).simplified().toInt(&ok, 10);
  return ok;
}

// Turns a block of 16-bit I/Q words into float pairs scaled by gain. Each
// family's values come from a table of all 65536 words, computed once with
// the family's exact formula: a division per word would dominate the read.
typedef void (*BlockDecoder)(const uchar* words, int count, float gain, float* pairs);

template <float (*Decode)(quint16)>
void decodeBlock(const uchar* words, int count, float gain, float* pairs)
{
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (int raw = 0; raw < 65536; ++raw)
      t[size_t(raw)] = Decode(quint16(raw));
    return t;
  }();
  for (int k = 0; k < 2 * count; ++k)
    pairs[k] = table[qFromLittleEndian<quint16>(words + 2 * k)] * gain;
}

float kvr(quint16 raw) { return WvSamples::decodeKvr(qint16(raw)); }
float lx640(quint16 raw) { return WvSamples::decodeLx640(qint16(raw)); }

BlockDecoder blockDecoder(int format, bool resolution16)
{
  switch (format) {
  case 2:
  case 3:
  case 5:
    return decodeBlock<kvr>;
  case 4:
    return decodeBlock<lx640>;
  case 1:
    return resolution16 ? decodeBlock<WvSamples::decodeWv16> : decodeBlock<WvSamples::decodeWv14>;
  default:
    return nullptr;
  }
}


} // namespace

struct VhFileIO::ReadPass
{
  WvReadContext* ctx;
  QFile file;
  QDataStream in;
  MarkerTrace markers;
  qint64 positionLimit = 0; // no marker or sample count can exceed the file's words
  bool resolution16 = true;

  explicit ReadPass(WvReadContext* c) : ctx(c), markers(c->pMarker) {}
};

bool VhFileIO::readWaveform(WvReadContext* ctx)
{
  m_abort = false;
  if (!ctx)
    return fail(tr("Invalid input parameter."));
  if (!ctx->pData || !ctx->pMarker)
    return fail(tr("No temporary data storage available."));
  if (!ctx->pMarker->restartAtBegining())
    return fail(tr("Temporary marker storage not accessible."));
  trace(TraceInfo, tr("Reading waveform file '") + ctx->sFileName + "'...");
  ctx->dClock = 0.0;
  ctx->lSamples = 0;
  ctx->lControlLength = 0;
  ctx->lWaveformHead = 0;
  ctx->dRmsOffs = ctx->dPeakOffs = ctx->dTagRmsOffs = ctx->dTagPeakOffs = 0.0;
  ctx->iFormat = 0;
  ctx->sComment.clear();
  ctx->sCopyright.clear();
  ctx->sSystem.clear();
  ctx->sDate.clear();

  ReadPass pass(ctx);
  pass.file.setFileName(ctx->sFileName);
  if (!pass.file.open(QIODevice::ReadOnly))
    return fail(tr("Cannot open waveform input file."));
  pass.in.setDevice(&pass.file);
  pass.positionLimit = pass.file.size() / 4;

  while (true) {
    char c = 0;
    do {
      if (pass.in.readRawData(&c, 1) != 1)
        return fail(tr("No tag mark found! Probably incorrect format."));
    } while (c != '{');
    QByteArray name;
    while (true) {
      if (pass.in.readRawData(&c, 1) != 1 || (name.size() == 99 && c != ':'))
        return fail(tr("Tag name '") + QString::fromLatin1(name) + tr("' is invalid."));
      if (c == ':')
        break;
      name += c;
    }
    const QString tagName = QString::fromLatin1(name);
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
  QDataStream* in = &pass.in;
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
      return fail(tr("Cannot save unknown tag."));
    return true;
  }

  QString content;
  if (!readTagContent(in, &content))
    return fail(name == "TYPE" ? tr("Invalid TYPE tag.") : tr("Invalid tag data"));
  bool ok = false;
  if (name == "TYPE") {
    const QString type = firstField(content).toUpper();
    ctx->iFormat = formatCode(type);
    if (ctx->iFormat == 0)
      return fail(tr("File is not a valid waveform file (") + type + ") !");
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
      return fail(tr("Invalid clock rate! Range is 0.001-600MHz"));
  } else if (name == "SAMPLES") {
    ctx->lSamples = content.simplified().toInt(&ok, 10);
    if (!ok || ctx->lSamples <= 0)
      return fail(tr("Invalid number of samples! Use value > 0."));
  } else if (name == "LEVEL OFFS" || name == "LEVEL OFFSET") {
    bool ok2 = false;
    const double rms = firstField(content).toDouble(&ok);
    const double peak = secondField(content).toDouble(&ok2);
    if (!ok || !ok2)
      return fail(tr("LEVEL OFFS tag is invalid ('") + content + "').");
    ctx->dTagRmsOffs = ctx->dRmsOffs = rms;
    ctx->dTagPeakOffs = ctx->dPeakOffs = peak;
  } else if (name == "CONTROL LENGTH") {
    // The marker trace is filled to this length: it cannot be longer than
    // the samples this file could hold.
    ctx->lControlLength = content.simplified().toInt(&ok, 10);
    if (!ok || ctx->lControlLength < 0 || ctx->lControlLength > pass.positionLimit)
      return fail(tr("CONTROL LENGTH tag is invalid ('") + content + "').");
  }
  return true;
}

bool VhFileIO::readMarkerList(ReadPass& pass, const QString& name)
{
  bool ok = false;
  const int marker = name.section("LIST", 1).simplified().toInt(&ok, 10);
  if (!ok || marker < 1 || marker > 4)
    return fail(tr("Invalid MARKER LIST tag. Index range is 1-4."));
  MarkerTrace& markers = pass.markers;
  if (!markers.beginList(marker))
    return false;
  bool closed = false;
  qint64 previous = -1;
  while (!closed) {
    QString entry;
    int count = 0;
    if (!readTagField(&pass.in, &entry, ';', &closed, &count))
      return fail(tr("Error in MARKER LIST tag."));
    if (entry.isEmpty())
      break;
    const QString where = "'" + name + "' -> '" + entry + "'";
    if (!entry.contains(':')) {
      trace(TraceError, tr("Unsupported MARKER LIST format. Use transition format."));
      return fail(where);
    }
    bool okPos = false, okState = false;
    const qint64 q = entry.section(':', 0, 0).simplified().toInt(&okPos, 10);
    const qint64 v = entry.section(':', 1, 1).simplified().toInt(&okState, 10);
    if (!okPos || !okState) {
      trace(TraceError, tr("Invalid MARKER LIST tag data."));
      return fail(where);
    }
    if (q < 0)
      return fail(tr("Negative marker position: %1").arg(q));
    if (q < previous) {
      trace(TraceError, tr("Marker positions seem to go backwards."));
      return fail(tr(" old pos. = %1, new pos. = %2").arg(markers.position()).arg(q));
    }
    if (q > pass.positionLimit)
      return fail(tr(" Marker position value is too large."));
    if (q == previous) {
      if (!markers.repeats(v)) {
        trace(TraceError, tr(" Same Marker position used with two states."));
        return fail(tr(" pos. = %1").arg(q));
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
  if (ctx->iFormat == 0)
    return fail(tr("Unsupported waveform file type!"));
  if (ctx->lSamples == 0)
    trace(TraceWarning, tr("No SAMPLES tag found. Trying to determine the sample count later..."));
  QString head;
  bool closed = false;
  int consumed = 0;
  if (!readTagField(&pass.in, &head, '#', &closed, &consumed))
    return fail(tr("Cannot read WAVEFORM tag"));
  qint32 bytes = 0;
  if (!blockByteCount(name, &bytes))
    return fail(tr("Invalid WAVEFORM tag format (samples count)."));
  const qint64 count = (qint64(bytes) - consumed) / 4;
  if (head.contains(',')) {
    bool ok = false;
    const qint32 leading = firstField(head).toInt(&ok, 10);
    ctx->lWaveformHead = ok ? leading : 0;
  }
  if (count < 1)
    return fail(tr("Invalid number of samples in WAVEFORM tag."));
  if (4 * count > pass.file.size() - pass.file.pos())
    return fail(tr("WAVEFORM tag states %1 samples, more than the file holds.").arg(count));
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
  const bool markersInSamples = ctx->iFormat == 1 && !pass.resolution16 && pass.markers.end() == 0;
  if (!markersInSamples && pass.markers.end() < ctx->lControlLength) {
    trace(TraceInfo, tr("Finalizing marker stream up to position %1 using value 0x%2")
                 .arg(ctx->lControlLength)
                 .arg(pass.markers.last(), 0, 16));
    if (!pass.markers.extendTo(ctx->lControlLength))
      return false;
  }
  if (!ctx->pData->writeString("IQF"))
    return fail(tr("Writing to temporary waveform storage failed."));
  trace(TraceInfo, QString::asprintf("Reading %ld samples @ %s bit from waveform...", long(ctx->lSamples),
                             pass.resolution16 ? "16" : "14"));
  if (!readSamples(pass))
    return false;
  if (markersInSamples && !pass.markers.extendTo(ctx->lControlLength))
    return false;
  emit ProgressUpdate(100);
  QCoreApplication::processEvents();
  if (!ctx->pMarker->restartAtBegining() || !ctx->pData->restartAtBegining())
    return fail(tr("Writing to temporary data storage failed."));
  return true;
}

bool VhFileIO::readSamples(ReadPass& pass)
{
  WvReadContext* ctx = pass.ctx;
  const qint64 count = ctx->lSamples;
  const float gain = float(std::pow(10.0, ctx->dGain / 20.0));
  const qint64 markerEnd = pass.markers.end();
  const bool markersInSamples = ctx->iFormat == 1 && !pass.resolution16 && markerEnd == 0;
  const BlockDecoder decode = blockDecoder(ctx->iFormat, pass.resolution16);
  if (!decode)
    return fail(tr("Unknown waveform data format."));
  QByteArray words(4 * SampleBlock, 0);
  std::vector<float> pairs(2 * SampleBlock);
  std::vector<quint8> markerBytes(SampleBlock);
  const quint8 last = pass.markers.last();
  Power power;
  ProgressLoop progress = progressLoop();
  for (qint64 done = 0; done < count;) {
    if (!progress.poll(done, count))
      return false;
    const int step = int(qMin<qint64>(SampleBlock, count - done));
    if (pass.file.read(words.data(), 4 * step) != 4 * step)
      return fail(tr("The sample block holds too little data."));
    const uchar* w = reinterpret_cast<const uchar*>(words.constData());
    decode(w, step, gain, pairs.data());
    power.add(pairs.data(), pairs.data() + 1, step, 2);
    if (!ctx->pData->writeBytes(8 * step, reinterpret_cast<const char*>(pairs.data())))
      return fail(tr("Cannot write to temporary file!"));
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
      return fail(tr("Cannot write to marker file!"));
    done += step;
  }
  ctx->dRmsOffs = 20.0 * std::log10(1.0 / (std::sqrt(power.sum / double(count)) + 1e-7));
  ctx->dPeakOffs = 20.0 * std::log10(1.0 / (double(std::sqrt(power.peak)) + 1e-7));
  return true;
}

namespace {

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

// Reads a tag name up to ":"; false abandons it (control or high byte, end
// of data, or a name of 1024 characters).
bool readInfoTagName(QDataStream* in, QString* name)
{
  name->clear();
  char c;
  while (in->readRawData(&c, 1) == 1) {
    if (c == ':')
      return true;
    if (uchar(c) < 0x20 || uchar(c) > 0x7D)
      return false;
    name->append(QLatin1Char(c));
    if (name->size() >= 1024)
      return false;
  }
  return false;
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
bool checkInfoSampleBlock(QDataStream* in, const QString& name, WvInfo* info)
{
  trace(TraceDebug, VhFileIO::tr("WAVEFORM-tag found."));
  QString head;
  bool closed = false;
  int consumed = 0;
  qint32 bytes = 0;
  if (!readTagField(in, &head, '#', &closed, &consumed))
    return fail(VhFileIO::tr("Invalid WAVEFORM tag."));
  if (!blockByteCount(name, &bytes))
    return fail(VhFileIO::tr("Invalid WAVEFORM tag."));
  const qint64 length = qint64(bytes) - consumed;
  bool valid = true;
  if (length % 4 != 0) {
    trace(TraceWarning, VhFileIO::tr("Resulting data length in WAVEFORM tag is invalid: %1").arg(length));
    trace(TraceWarning, VhFileIO::tr("Tag begins with '%1:%2#'").arg(name, head));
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
bool evaluateInfoTag(QDataStream* in, const QString& name, WvInfo* info, bool* done)
{
  if (name.contains("MARKER LIST")) {
    if (!skipToTagEnd(in))
      return fail(VhFileIO::tr("Invalid MARKER LIST tag."));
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
    return fail(VhFileIO::tr("Invalid %1 tag.").arg(name));
  bool ok = false;
  if (name == "TYPE") {
    info->sType = typeDescription(firstField(content));
    if (info->sType.isEmpty())
      return fail(VhFileIO::tr("Invalid file format in TYPE tag."));
    trace(TraceInfo, VhFileIO::tr("Waveform TYPE-tag : ") + info->sType);
    const QString checksum = secondField(content);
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
      return fail(VhFileIO::tr("Invalid count in MSW_SEGMENT_COUNT tag."));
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
      return fail(VhFileIO::tr("Invalid clock rate in CLOCK tag."));
  } else if (name == "SAMPLES") {
    info->llSamples = content.toInt(&ok, 10);
    if (!ok)
      return fail(VhFileIO::tr("Invalid samples count in SAMPLES tag."));
  } else if (name == "LEVEL OFFS") {
    bool ok2 = false;
    info->dRmsOffs = firstField(content).toDouble(&ok);
    info->dPeakOffs = secondField(content).toDouble(&ok2);
    if (!ok || !ok2)
      return fail(VhFileIO::tr("Invalid parameters in LEVEL OFFS tag."));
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
    return fail(tr("File does not exist."));
  info->llFileSize = facts.size();
  const QDateTime created = facts.birthTime().isValid() ? facts.birthTime() : facts.lastModified();
  info->sCreated = created.toString("yyyy-MM-dd");
  info->sFileName = facts.fileName();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return fail(tr("Cannot open file."));
  QDataStream in(&file);
  bool done = false;
  while (!done) {
    char c = 0;
    do {
      if (in.readRawData(&c, 1) != 1)
        done = true;
    } while (!done && c != '{');
    QString name;
    if (done || !readInfoTagName(&in, &name))
      continue;
    name = name.simplified().toUpper();
    if (name.isEmpty())
      continue;
    trace(TraceInfo, tr("Evaluating tag '") + name + "'");
    if (!evaluateInfoTag(&in, name, info, &done))
      return false;
  }
  if (!info->bLevelOffs)
    trace(TraceWarning, tr("No LEVEL OFFS tag found in waveform file."));
  if (!(info->dClock > 0.0))
    trace(TraceWarning, tr("Invalid data in CLOCK tag."));
  // Only a real clock and a known count give a play time.
  if (info->dClock > 0.0 && info->llSamples >= 0)
    info->dPlayTime = double(info->llSamples) / info->dClock;
  return true;
}

namespace {

const int LineLimit = 1024;
const int ImportBlock = 8192;

// Reads a file through a block of its own, so the importer can take single
// samples or bytes without a device call each.
class ByteSource
{
public:
  explicit ByteSource(QIODevice& device) : m_device(device), m_block(1 << 16, 0) {}

  // False, with nothing taken, when fewer than count bytes remain.
  bool take(char* data, int count)
  {
    if (m_end - m_pos < count && !refill(count))
      return false;
    memcpy(data, m_block.data() + m_pos, size_t(count));
    m_pos += count;
    m_consumed += count;
    return true;
  }

  qint64 consumed() const { return m_consumed; }

private:
  bool refill(int count)
  {
    const int kept = m_end - m_pos;
    memmove(m_block.data(), m_block.data() + m_pos, size_t(kept));
    m_pos = 0;
    m_end = kept;
    const qint64 got = m_device.read(m_block.data() + kept, m_block.size() - kept);
    if (got > 0)
      m_end += int(got);
    return m_end >= count;
  }

  QIODevice& m_device;
  QByteArray m_block;
  int m_pos = 0;
  int m_end = 0;
  qint64 m_consumed = 0;
};

// Full-scale value of one binary sample; false for a combination the
// importer does not read.
bool binaryValue(const char* raw, const ImportSettings& s, double* value)
{
  const bool isSigned = s.signedness == 1;
  if (s.dataformat == 1) {
    if (s.precision != 3)
      return false;
    float f;
    memcpy(&f, raw, 4);
    *value = f;
    return true;
  }
  if (s.dataformat != 0)
    return false;
  switch (s.precision) {
  case 0:
    *value = isSigned ? (qint8(raw[0]) + 0.5) / 127.5 : quint8(raw[0]) / 127.5 - 1.0;
    return true;
  case 1: {
    if (isSigned)
      return false;
    quint16 v;
    memcpy(&v, raw, 2);
    *value = (v & 0x3FFF) / 8191.5 - 1.0;
    return true;
  }
  case 2: {
    quint16 v;
    memcpy(&v, raw, 2);
    *value = isSigned ? (qint16(v) + 0.5) / 32767.5 : v / 32768.5 - 1.0;
    return true;
  }
  default: {
    quint32 v;
    memcpy(&v, raw, 4);
    *value = isSigned ? (qint32(v) + 0.5) / 2147483647.5 : v / 2147483648.5 - 1.0;
    return true;
  }
  }
}

// A zero level has no finite offset; report it as far below full scale as
// the resampler reports silence.
double levelOffset(double level)
{
  return 20.0 * std::log10(1.0 / (level > 0.0 ? level : 1e-12));
}

QStringList lineFields(const QString& line)
{
  QStringList fields;
  QString field;
  for (QChar c : line) {
    if (c == ',' || c == ':' || c == ';' || c == '\t' || c == ' ') {
      if (!field.isEmpty())
        fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.isEmpty())
    fields << field;
  return fields;
}

bool hexValue(QString field, int precision, bool isSigned, double* value)
{
  field = field.toUpper();
  if (field.startsWith("0X"))
    field.remove(0, 2);
  bool ok = false;
  if (precision == 2) {
    const qlonglong v = field.toLongLong(&ok, 16);
    if (ok)
      *value = isSigned ? (qint16(quint16(v)) - 0.5) / 32767 : (quint16(v) - 0.5) / 32767 - 1.0;
  } else if (precision == 3) {
    // Read as 32 bits so that 0x80000000 and above are taken too.
    const quint32 v = field.toUInt(&ok, 16);
    if (ok)
      *value = isSigned ? (qint32(v) - 0.5) / 2147483647 : (v - 0.5) / 2147483647 - 1.0;
  } else {
    return false;
  }
  if (!ok)
    trace(TraceError, VhFileIO::tr("Invalid HEX data '%1'.").arg(field));
  return ok;
}

bool openInput(QFile& file, const char* missing, const char* unreadable)
{
  if (!file.exists()) {
    trace(TraceError, VhFileIO::tr(missing));
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    trace(TraceError, VhFileIO::tr(unreadable));
    return false;
  }
  return true;
}

// Reads the rewound store's tag and writes it back, so that its reader and
// its writer both stand at the first pair.
bool rewriteHeader(BufferedIO* out)
{
  char header[3];
  if (!out->readBytes(3, header)) {
    trace(TraceError, VhFileIO::tr("Error reading header from temporary waveform storage."));
    return false;
  }
  if (!out->writeBytes(3, header)) {
    trace(TraceError, VhFileIO::tr("Error writing header to temporary waveform storage."));
    return false;
  }
  return true;
}

} // namespace

struct VhFileIO::ImportTally
{
  int count = 0;
  double sum = 0.0;
  double peak = 0.0;   // largest magnitude
  double rms = 0.0;
};

void VhFileIO::reverseBytes(char* data, int count)
{
  if (count > 1)
    std::reverse(data, data + count);
}

bool VhFileIO::getValueFromLine(const QString& line, int column, double* value, int dataformat,
                                int precision, int signedness)
{
  if (column < 1 || line.isEmpty() || !value) {
    trace(TraceError, tr("getValueFromLine() : Invalid input argument."));
    return false;
  }
  const QStringList fields = lineFields(line.simplified());
  if (column > fields.size()) {
    trace(TraceError, tr("Column cannot be found in file."));
    return false;
  }
  const QString& field = fields[column - 1];
  const bool isSigned = signedness == 1;
  bool ok = false;
  switch (dataformat) {
  case 1:
    *value = field.toDouble(&ok);
    return ok;
  case 0: {
    const double v = field.toDouble(&ok);
    if (!ok) {
      trace(TraceError, tr("Conversion error in line ") + "'" + line.left(32) + "'");
      return false;
    }
    const double unsignedShift = isSigned ? 0.0 : 1.0;
    switch (precision) {
    case 0:
      *value = (v - 0.5) / 127 - unsignedShift;
      return true;
    case 1:
      if (isSigned)
        return false;
      *value = (v - 0.5) / 8191 - unsignedShift;
      return true;
    case 2:
      *value = (v - 0.5) / 32767 - unsignedShift;
      return true;
    case 3:
      *value = (v - 0.5) / 2147483647 - unsignedShift;
      return true;
    default:
      return false;
    }
  }
  case 2:
    return hexValue(field, precision, isSigned, value);
  default:
    return false;
  }
}

bool VhFileIO::importData(ImportSettings* settings, WaveformParams* params, BufferedIO* out,
                          int maxSamples)
{
  if (!settings || !params || !out) {
    trace(TraceError, tr("Invalid input arguments."));
    return false;
  }
  if (!out->restartAtBegining()) {
    trace(TraceError, tr("Temporary file for wave data cannot be opened."));
    return false;
  }
  if (!out->writeBytes(3, "IQF")) {
    trace(TraceError, tr("Cannot write to temporary waveform storage."));
    return false;
  }
  emit ProgressUpdate(0);
  QCoreApplication::processEvents();
  const ImportSettings& s = *settings;
  trace(TraceInfo, tr("Importing from file '") + s.infile1 + "'");
  if (s.enfile2)
    trace(TraceInfo, tr("Importing from file '") + s.infile2 + "'");
  QFile first(s.infile1);
  if (!openInput(first, "Input file does not exist.", "Error opening input file."))
    return false;
  QFile second(s.infile2);
  if (s.enfile2) {
    trace(TraceInfo, tr("Importing from 2nd BINARY file '") + s.infile2 + "'");
    if (!openInput(second, "2nd input file does not exist.", "Error opening 2nd input file."))
      return false;
  }

  ImportTally tally;
  if (s.binary) {
    if (!importBinary(s, first, s.enfile2 ? &second : nullptr, out, maxSamples, tally))
      return false;
  } else {
    if (!importText(s, first, 1, params, out, maxSamples, tally))
      return false;
    if (s.enfile2 && !importText(s, second, 2, params, out, maxSamples, tally))
      return false;
  }
  // Without samples there is no level to measure and nothing to write.
  if (tally.count == 0) {
    trace(TraceError, tr("No samples found in the input file."));
    return false;
  }
  params->lSamples = tally.count;
  tally.rms = std::sqrt(tally.sum / tally.count);
  if (!rescaleImport(s.scaling, out, tally))
    return false;
  if (!out->restartAtBegining()) {
    trace(TraceError, tr("Resetting the temporary waveform storage failed."));
    return false;
  }
  params->bLevelOffsetsGiven = true;
  params->dRmsOffset = levelOffset(tally.rms);
  params->dPeakOffset = levelOffset(tally.peak);
  return true;
}

bool VhFileIO::importBinary(const ImportSettings& s, QIODevice& first, QIODevice* second,
                            BufferedIO* out, int maxSamples, ImportTally& tally)
{
  static const int sizes[4] = {1, 2, 2, 4};
  if (unsigned(s.precision) > 3u) {
    trace(TraceError, tr("Binary precision not supported."));
    return false;
  }
  const int size = sizes[s.precision];
  double probe;
  const char zeros[4] = {0, 0, 0, 0};
  if (!binaryValue(zeros, s, &probe)) {
    trace(TraceError, tr("Unsupported file format."));
    return false;
  }
  ByteSource sourceI(first);
  std::unique_ptr<ByteSource> separateQ(second ? new ByteSource(*second) : nullptr);
  ByteSource& sourceQ = second ? *separateQ : sourceI;
  const qint64 fileSize = std::max<qint64>(first.size(), 1);
  std::vector<float> pairs(2 * ImportBlock);
  int pending = 0;
  auto flush = [&]() {
    if (pending > 0 && !out->writeBytes(8 * pending, reinterpret_cast<const char*>(pairs.data()))) {
      trace(TraceError, tr("Cannot write to temporary waveform storage."));
      return false;
    }
    pending = 0;
    return true;
  };

  ProgressLoop progress = progressLoop();
  double largest = 0.0;
  char rawI[4];
  char rawQ[4];
  while (sourceI.take(rawI, size)) {
    if (!sourceQ.take(rawQ, size)) {
      trace(TraceError, tr("Number of I and Q values disagree."));
      return false;
    }
    if (s.endianness == 1) {
      reverseBytes(rawI, size);
      reverseBytes(rawQ, size);
    }
    double i;
    double q;
    binaryValue(rawI, s, &i);
    binaryValue(rawQ, s, &q);
    pairs[2 * pending] = float(i);
    pairs[2 * pending + 1] = float(q);
    if (++pending == ImportBlock
        && (!flush() || !progress.poll(int(sourceI.consumed() * 100 / fileSize))))
      return false;
    const double p = i * i + q * q;
    tally.sum += p;
    largest = std::max(largest, p);
    if (std::fabs(i) > 1000.0 || std::fabs(q) > 1000.0) {
      trace(TraceError, tr("Numbers appear to be too large. Check conversion settings!"));
      trace(TraceError, QString::asprintf("    (Sample #%ld: I=%1.3f, Q=%1.3f)", long(tally.count), i, q));
      return false;
    }
    ++tally.count;
    if (maxSamples > 0 && tally.count > maxSamples)
      break;
  }
  if (!flush())
    return false;
  tally.peak = std::sqrt(largest);
  if (!out->restartAtBegining()) {
    trace(TraceError, tr("Resetting the temporary waveform storage failed."));
    return false;
  }
  trace(TraceInfo, QString::number(tally.count) + tr(" values imported."));
  return true;
}

bool VhFileIO::importText(const ImportSettings& s, QIODevice& file, int pass, WaveformParams* params,
                          BufferedIO* out, int maxSamples, ImportTally& tally)
{
  trace(TraceInfo, tr("Processing file %1, %2 bytes...").arg(pass).arg(file.size()));
  tally = ImportTally();
  double clock = params->dClock;
  QString comment = params->sComment;
  QString copyright = params->sCopyright;
  const bool firstOfTwo = s.enfile2 && pass == 1;
  const bool secondOfTwo = s.enfile2 && pass == 2;
  const qint64 fileSize = std::max<qint64>(file.size(), 1);

  // Line numbers are the lines' ordinals: a CR LF pair ends one line.
  int lineNumber = 0;
  enum Outcome { Go, Stop, Fail };
  auto evaluate = [&](const QByteArray& raw) -> Outcome {
    const QString line = QString::fromLatin1(raw).simplified().toUpper();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith('%') || line.startsWith('/'))
      return Go;
    if (line.startsWith('!')) {
      trace(TraceInfo, tr("Evaluating tag ") + line + "...");
      const QString content = line.section('=', 1, 1).simplified();
      if (line.contains("COMMENT"))
        comment = content;
      if (line.contains("COPYRIGHT"))
        copyright = content;
      if (line.contains("CLOCKRATE")) {
        clock = content.toDouble();
        if (!(clock >= 400.0 && clock <= 600000000.0)) {
          trace(TraceError, tr("Line %1: Number for CLOCKRATE is out of range. Aborting.").arg(lineNumber));
          return Fail;
        }
      }
      return Go;
    }
    double i = 0.0;
    double q = 0.0;
    bool ok;
    if (secondOfTwo)
      ok = getValueFromLine(line, 1, &q, s.dataformat, s.precision, s.signedness);
    else
      ok = getValueFromLine(line, 1, &i, s.dataformat, s.precision, s.signedness)
           && (firstOfTwo || getValueFromLine(line, 2, &q, s.dataformat, s.precision, s.signedness));
    if (!ok) {
      trace(TraceError, tr("Line %1:").arg(lineNumber));
      trace(TraceError, tr("Error importing IQ ASCII floating point data."));
      return Fail;
    }
    float pair[2];
    if (secondOfTwo) {
      if (!out->readBytes(8, reinterpret_cast<char*>(pair))) {
        trace(TraceError, tr("2nd file contains more data than first file."));
        return Fail;
      }
      i = pair[0];
    }
    pair[0] = float(i);
    pair[1] = float(q);
    if (!firstOfTwo) {
      const double p = i * i + q * q;
      tally.sum += p;
      tally.peak = std::max(tally.peak, std::sqrt(p));
    }
    if (!out->writeBytes(8, reinterpret_cast<const char*>(pair))) {
      trace(TraceError, tr("Error writing to temporary waveform file."));
      return Fail;
    }
    ++tally.count;
    return maxSamples > 0 && tally.count > maxSamples ? Stop : Go;
  };

  ByteSource source(file);
  QByteArray line;
  bool afterCarriageReturn = false;
  Outcome outcome = Go;
  char c;
  ProgressLoop progress = progressLoop();
  while (outcome == Go) {
    if (!source.take(&c, 1)) {
      // A last line without a line break still counts.
      if (!line.isEmpty()) {
        ++lineNumber;
        outcome = evaluate(line);
      }
      break;
    }
    if ((source.consumed() & 0xFFF) == 0 && !progress.poll(int(source.consumed() * 100 / fileSize)))
      return false;
    if (c == '\n' && afterCarriageReturn) {
      afterCarriageReturn = false;
      continue;
    }
    afterCarriageReturn = c == '\r';
    if (c == '\n' || c == '\r') {
      ++lineNumber;
      outcome = evaluate(line);
      line.clear();
    } else if (line.size() == LineLimit) {
      trace(TraceError, tr("Line %1 exceeds 1024 characters. Aborting.").arg(lineNumber + 1));
      return false;
    } else {
      line += c;
    }
  }
  if (outcome == Fail)
    return false;
  trace(TraceInfo, tr("Processed lines      : ") + QString::number(lineNumber));
  trace(TraceInfo, tr("Imported data points : ") + QString::number(tally.count));
  if (!out->restartAtBegining()) {
    trace(TraceError, tr("Resetting the temporary waveform storage failed."));
    return false;
  }
  if (firstOfTwo) {
    if (!rewriteHeader(out))
      return false;
  }
  params->dClock = clock;
  params->sComment = comment;
  params->sCopyright = copyright;
  params->lSamples = tally.count;
  return true;
}

bool VhFileIO::rescaleImport(int scaling, BufferedIO* out, ImportTally& t)
{
  const bool rescale = (scaling == 2 && t.peak != 1.0) || ((scaling == 0 || scaling == 1) && t.peak > 1.0);
  // An all-zero waveform has no peak to scale to: it stays as it is.
  if (!rescale || t.peak == 0.0)
    return true;
  trace(TraceInfo, tr("Peak vector is ") + QString::number(t.peak, 'g', 6) + tr(" Scaling to 1.0..."));
  ProgressLoop progress = progressLoop();
  if (!progress.report(0))
    return false;
  if (!out->restartAtBegining()) {
    trace(TraceError, tr("Resetting the temporary waveform storage failed."));
    return false;
  }
  if (!rewriteHeader(out))
    return false;
  std::vector<float> pairs(2 * ImportBlock);
  int clipped = 0;
  int tooLong = 0;
  int percent = 0;
  double sum = 0.0;
  for (int first = 0; first < t.count; first += ImportBlock) {
    const int n = std::min(ImportBlock, t.count - first);
    if (!out->readBytes(8 * n, reinterpret_cast<char*>(pairs.data()))) {
      trace(TraceError, tr("Error reading samples from temporary file"));
      return false;
    }
    for (int k = 0; k < n; ++k) {
      double i = pairs[2 * k];
      double q = pairs[2 * k + 1];
      if (scaling == 0) {
        const double ci = std::clamp(i, -1.0, 1.0);
        const double cq = std::clamp(q, -1.0, 1.0);
        clipped += ci != i || cq != q;
        i = ci;
        q = cq;
        tooLong += std::sqrt(i * i + q * q) > 1.0;
      } else {
        i /= t.peak;
        q /= t.peak;
      }
      sum += i * i + q * q;
      pairs[2 * k] = float(i);
      pairs[2 * k + 1] = float(q);
    }
    if (!out->writeBytes(8 * n, reinterpret_cast<const char*>(pairs.data()))) {
      trace(TraceError, tr("Error writing samples to temporary file"));
      return false;
    }
    // Paced by the whole percentage rather than by the clock.
    const int done = int(qint64(first + n) * 100 / t.count);
    if (done != percent) {
      percent = done;
      if (!progress.report(percent))
        return false;
    }
  }
  if (scaling == 0 && clipped != 0)
    trace(TraceInfo, QString::number(clipped) + tr(" samples clipped."));
  if (scaling == 0 && tooLong != 0)
    trace(TraceInfo, QString::number(tooLong) + tr(" samples exceed max. vector length of 1.0."));
  t.peak = 1.0;
  t.rms = std::sqrt(sum / t.count);
  trace(TraceInfo, tr("New Peak value is ") + QString::number(1));
  trace(TraceInfo, tr("New RMS value is ") + QString::number(t.rms, 'g', 6));
  return true;
}

#include "vhfileio.h"

#include "iqpower.h"
#include "markerentryscanner.h"
#include "progressloop.h"
#include "tagbytesource.h"
#include "tagreader.h"
#include "tracer.h"
#include "untrustedtext.h"
#include "waveformformat.h"
#include "waveformsource.h"
#include "workerteam.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The sample reader takes a name as it stands, up to 99 characters.
const TagNameRule WaveformTagName = {99, false};
// The tags a source keeps unevaluated are held in memory; real files hold a
// few short ones, so more than this is not a waveform's header.
const qint64 KeptTagsLimit = 64 << 20;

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

// The reader's offset of a measured magnitude; the floor keeps silence finite.
double levelOffset(double magnitude)
{
  return 20.0 * std::log10(1.0 / (magnitude + 1e-7));
}

void resetFacts(WvReadContext* ctx)
{
  ctx->dClock = 0.0;
  ctx->lSamples = 0;
  ctx->lControlLength = 0;
  ctx->lWaveformHead = 0;
  ctx->dRmsOffs = ctx->dPeakOffs = ctx->dTagRmsOffs = ctx->dTagPeakOffs = 0.0;
  ctx->bTagLevelOffs = false;
  ctx->iFormat = WaveformFormat::Unknown;
  ctx->sComment.clear();
  ctx->sCopyright.clear();
  ctx->sSystem.clear();
  ctx->sDate.clear();
}

// Tags that end or break before the sample block: the file plainly is no waveform file.
bool notWaveform(const QString& reason)
{
  trace(TraceError, reason);
  return traceFailure(VhFileIO::tr("The file is not a waveform file."));
}

// A number of a marker entry, read as a trimmed field read by toInt: plain
// digits, the form the writer gives, are read without the detour.
bool entryNumber(const char* begin, const char* end, qint64* value)
{
  const qsizetype size = end - begin;
  if (size >= 1 && size <= MarkerEntryScanner::MaxDigits) {
    qint64 v = 0;
    const char* c = begin;
    for (; c != end && *c >= '0' && *c <= '9'; ++c)
      v = 10 * v + (*c - '0');
    if (c == end) {
      *value = v;
      return true;
    }
  }
  bool ok = false;
  *value = QString::fromLatin1(begin, size).trimmed().toInt(&ok, 10);
  return ok;
}

// The reason a marker list entry is refused: its position is negative,
// lies before the list's next one or past the file's samples (limit), or it
// repeats the last position with another state.
bool refuseEntry(qint64 position, qint64 next, qint64 limit)
{
  if (position < 0)
    return traceFailure(VhFileIO::tr("Negative marker position: %1").arg(position));
  if (position < next - 1) {
    trace(TraceError, VhFileIO::tr("Marker positions seem to go backwards."));
    return traceFailure(VhFileIO::tr(" old pos. = %1, new pos. = %2").arg(next).arg(position));
  }
  if (position > limit)
    return traceFailure(VhFileIO::tr(" Marker position value is too large."));
  trace(TraceError, VhFileIO::tr(" Same Marker position used with two states."));
  return traceFailure(VhFileIO::tr(" pos. = %1").arg(position));
}

} // namespace

struct VhFileIO::ReadPass
{
  WaveformSource* source;
  WvReadContext* ctx;
  QFile file;
  TagByteSource in; // tags from the start of the file, up to the sample block
  ProgressLoop progress;
  bool keepTags;
  qint64 positionLimit = 0; // no marker or sample count can exceed the file's words
  bool resolution16 = true;

  ReadPass(WaveformSource* s, ProgressLoop loop, bool keep)
    : source(s), ctx(&s->m_facts), in(&file), progress(std::move(loop)), keepTags(keep)
  {
  }
  // Progress is the share of the file scanned: the header's end is not known.
  bool poll() { return progress.poll(in.pos(), source->m_file.size()); }
};

bool VhFileIO::openWaveform(WaveformSource* source, const QString& fileName, bool keepTags, double gainDb)
{
  m_abort = false;
  source->close();
  WvReadContext* ctx = &source->m_facts;
  resetFacts(ctx);
  ctx->sFileName = fileName;
  ctx->dGain = gainDb;
  source->m_gain = float(std::pow(10.0, gainDb / 20.0));
  source->m_markersInWords = false;
  trace(TraceInfo, tr("Reading waveform file '") + fileName + "'...");
  // One descriptor serves the header scan and every later read, so the
  // samples come from the very file whose header was read.
  if (!source->m_file.open(fileName))
    return traceFailure(tr("Cannot open waveform input file."));
  if (source->m_file.size() == 0) {
    source->close();
    return traceFailure(tr("The file is empty."));
  }
  ReadPass pass(source, progressLoop(), keepTags);
  if (!pass.file.open(source->m_file.handle(), QIODevice::ReadOnly | QIODevice::Unbuffered,
                      QFileDevice::DontCloseHandle)) {
    source->close();
    return traceFailure(tr("Cannot open waveform input file."));
  }
  pass.positionLimit = source->m_file.size() / 4;
  const bool ok = scanTags(pass);
  if (!ok)
    source->close();
  return ok;
}

bool VhFileIO::scanTags(ReadPass& pass)
{
  while (true) {
    if (!pass.poll())
      return false;
    QString tagName;
    const TagStart start = readTagStart(&pass.in, &tagName, WaveformTagName);
    if (start == TagStart::NoTag)
      return notWaveform(tr("No tag mark found! Probably incorrect format."));
    // The name is the file's bytes: the message quotes a short printable excerpt.
    if (start == TagStart::InvalidName)
      return notWaveform(tr("Tag name '") + UntrustedText::excerpt(tagName) + tr("' is invalid."));
    if (tagName.toUpper().contains("WAVEFORM"))
      return readSampleBlock(pass, tagName);
    trace(TraceInfo, tr("Processing tag '") + UntrustedText::excerpt(tagName) + "' ...");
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
    if (!pass.keepTags)
      return skipToTagEnd(in);
    QByteArray& tags = pass.source->m_keptTags;
    tags += "{" + name.toLatin1() + ": ";
    if (tags.size() > KeptTagsLimit || !copyToTagEnd(in, &tags, KeptTagsLimit))
      return traceFailure(tr("Cannot save unknown tag."));
    tags += '}';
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
      return traceFailure(tr("File is not a valid waveform file (") + UntrustedText::excerpt(type) +
                          ") !");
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
      return traceFailure(tr("LEVEL OFFS tag is invalid ('") + UntrustedText::excerpt(content) +
                          "').");
    ctx->dTagRmsOffs = ctx->dRmsOffs = rms;
    ctx->dTagPeakOffs = ctx->dPeakOffs = peak;
    ctx->bTagLevelOffs = true;
  } else if (name == "CONTROL LENGTH") {
    // The marker trace is filled to this length: it cannot be longer than
    // the samples this file could hold.
    ctx->lControlLength = content.simplified().toInt(&ok, 10);
    if (!ok || ctx->lControlLength < 0 || ctx->lControlLength > pass.positionLimit)
      return traceFailure(tr("CONTROL LENGTH tag is invalid ('") + UntrustedText::excerpt(content) +
                          "').");
  }
  return true;
}

bool VhFileIO::readMarkerList(ReadPass& pass, const QString& name)
{
  bool ok = false;
  const int marker = name.section("LIST", 1).simplified().toInt(&ok, 10);
  if (!ok || marker < 1 || marker > 4)
    return traceFailure(tr("Invalid MARKER LIST tag. Index range is 1-4."));
  MarkerRuns& markers = pass.source->m_markers;
  markers.beginList(marker);
  bool closed = false;
  qint64 previous = -1;
  const qint64 limit = pass.positionLimit;
  // A marker that changes on every sample has an entry per sample: entries
  // in the writer's form are read in place, any other form as a field whose
  // bytes are reused and taken apart in place.
  std::string entry;
  auto where = [&] { return "'" + name + "' -> '" + QString::fromLatin1(entry.data(), qsizetype(entry.size())) + "'"; };
  MarkerEntryScanner scanner(&pass.in);
  for (qint64 entries = 0; !closed; ++entries) {
    if ((entries & 0xFFFF) == 0) {
      scanner.release();
      if (!pass.poll())
        return false;
    }
    qint64 q = 0, v = 0;
    if (!scanner.next(&q, &v, &closed)) {
      scanner.release();
      int count = 0;
      if (!readTagFieldBytes(&pass.in, &entry, ';', &closed, &count))
        return traceFailure(tr("Error in MARKER LIST tag."));
      if (entry.empty())
        break;
      const char* text = entry.data();
      const char* end = text + entry.size();
      const char* colon = std::find(text, end, ':');
      if (colon == end) {
        trace(TraceError, tr("Unsupported MARKER LIST format. Use transition format."));
        return traceFailure(where());
      }
      const bool okPos = entryNumber(text, colon, &q);
      const bool okState = entryNumber(colon + 1, std::find(colon + 1, end, ':'), &v);
      if (!okPos || !okState) {
        trace(TraceError, tr("Invalid MARKER LIST tag data."));
        return traceFailure(where());
      }
    }
    if (q <= previous || q > limit) {
      // A repeated position may repeat the state; a negative one lies
      // before the first entry's.
      if (q == previous && q >= 0 && markers.repeats(v))
        continue;
      return refuseEntry(q, markers.position(), limit);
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
  WaveformSource* source = pass.source;
  if (ctx->iFormat == WaveformFormat::Unknown)
    return traceFailure(tr("Unsupported waveform file type!"));
  if (ctx->lSamples == 0)
    trace(TraceWarning, tr("No SAMPLES tag found. Trying to determine the sample count later..."));
  QString head;
  bool closed = false;
  int consumed = 0;
  if (!readTagField(&pass.in, &head, '#', &closed, &consumed))
    return traceFailure(tr("Cannot read WAVEFORM tag"));
  qint64 bytes = 0;
  if (!sampleBlockBytes(name, &bytes))
    return traceFailure(tr("Invalid WAVEFORM tag format (samples count)."));
  const qint64 count = (bytes - consumed) / 4;
  if (head.contains(',')) {
    bool ok = false;
    const qint32 leading = tagField(head, 0).toInt(&ok, 10);
    ctx->lWaveformHead = ok ? leading : 0;
  }
  if (count < 1 || count > MaxWaveformSamples)
    return traceFailure(tr("Invalid number of samples in WAVEFORM tag."));
  source->m_dataOffset = pass.in.pos();
  if (4 * count > source->m_file.size() - source->m_dataOffset)
    return traceFailure(tr("WAVEFORM tag states %1 samples, more than the file holds.").arg(count));
  if (count != ctx->lSamples) {
    trace(TraceWarning, tr("WAVEFORM tag holds %1 samples, SAMPLES tag states %2.").arg(count).arg(ctx->lSamples));
    trace(TraceWarning, tr("Using the sample count of the WAVEFORM tag."));
    ctx->lSamples = count;
  }
  if (ctx->lControlLength == 0) {
    trace(TraceWarning, tr("No CONTROL LENGTH tag found. Using sample count instead (%1).").arg(ctx->lSamples));
    ctx->lControlLength = ctx->lSamples;
  }
  source->m_resolution16 = pass.resolution16;
  if (!WvDecoder::forFormat(ctx->iFormat, pass.resolution16, &source->m_decoder))
    return traceFailure(tr("Unknown waveform data format."));
  MarkerRuns& markers = source->m_markers;
  markers.releaseScratch();
  // Old 14-bit files without marker lists carry their markers in the low
  // bits of the sample words.
  source->m_markersInWords = ctx->iFormat == WaveformFormat::Torv && !pass.resolution16 && markers.end() == 0;
  if (!source->m_markersInWords && markers.end() < ctx->lControlLength) {
    trace(TraceInfo, tr("Finalizing marker stream up to position %1 using value 0x%2")
                 .arg(ctx->lControlLength)
                 .arg(markers.last(), 0, 16));
    markers.extendTo(ctx->lControlLength);
  }
  return true;
}

bool VhFileIO::measureLevels(WaveformSource* source, int threads)
{
  m_abort = false;
  const qint64 count = source->sampleCount();
  if (count < 1)
    return traceFailure(tr("The sample block holds too little data."));
  // Each block sums as the sequential reader did, and the blocks' sums are
  // added in their order: the offsets are the same whatever the threads.
  const qint64 blocks = (count + SampleBlock - 1) / SampleBlock;
  std::vector<double> sums(size_t(blocks), 0.0);
  std::vector<float> peaks(size_t(blocks), 0.0f);
  std::atomic<bool> failed{false};
  WorkerTeam team(std::max(1, threads));
  // Blocks between two looks at progress and Cancel.
  const int batch = 8 * team.threads();
  ProgressLoop progress = progressLoop();
  for (qint64 next = 0; next < blocks; next += batch) {
    if (!progress.poll(next, blocks))
      return false;
    const int n = int(std::min<qint64>(batch, blocks - next));
    team.start(n, [&, next](int task) {
      const qint64 block = next + task;
      const qint64 first = block * SampleBlock;
      IqPower power;
      if (!source->addPower(first, std::min<qint64>(SampleBlock, count - first), &power)) {
        failed = true;
        return;
      }
      sums[size_t(block)] = power.sum;
      peaks[size_t(block)] = power.peak;
    });
    team.finish();
    if (failed)
      return traceFailure(tr("The sample block holds too little data."));
  }
  double sum = 0.0;
  float peak = 0.0f;
  for (qint64 b = 0; b < blocks; ++b) {
    sum += sums[size_t(b)];
    peak = std::max(peak, peaks[size_t(b)]);
  }
  WvReadContext& facts = source->facts();
  facts.dRmsOffs = levelOffset(std::sqrt(sum / double(count)));
  facts.dPeakOffs = levelOffset(double(std::sqrt(peak)));
  emit ProgressUpdate(100);
  return true;
}

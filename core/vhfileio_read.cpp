#include "core/vhfileio.h"

#include "base/progressloop.h"
#include "base/readablefile.h"
#include "base/tracer.h"
#include "core/iqpower.h"
#include "core/markerentryscanner.h"
#include "core/sourcestamp.h"
#include "core/tagbytesource.h"
#include "core/tagreader.h"
#include "core/waveformformat.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"
#include "core/wvheaderscan.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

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

  ReadPass(WaveformSource* s, ProgressLoop loop, bool keep)
      : source(s)
      , ctx(&s->m_facts)
      , in(&file)
      , progress(std::move(loop))
      , keepTags(keep)
  {
  }
  // Progress is the share of the file scanned: the header's end is not known.
  bool poll() { return progress.poll(in.pos(), source->m_file.size()); }
};

bool VhFileIO::openWaveform(WaveformSource* source, const QString& fileName, bool keepTags,
                            double gainDb)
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
    return traceFailure(ReadableFile::failureText(fileName, source->m_file.failure(),
                                                  tr("Cannot open waveform input file.")));
  // The file is open: its name is no question here.
  if (!source->m_stamp.begin(source->m_file.handle(), true))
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
  if (!scanTags(pass)) {
    source->close();
    return false;
  }
  // The header read is what a later read's offsets rest on.
  if (!source->m_stamp.seal(source->m_file.handle(), source->m_dataOffset)) {
    source->close();
    return traceFailure(SourceStamp::changedText(fileName));
  }
  return true;
}

bool VhFileIO::scanTags(ReadPass& pass)
{
  WvHeader header;
  WvHeaderScan scan(WvHeaderScan::Use::Open, &pass.in, pass.source->m_file.size(), &header);
  scan.markerList = [&pass, this](const QString& name) { return readMarkerList(pass, name); };
  scan.keptTags = pass.keepTags ? &pass.source->m_keptTags : nullptr;
  scan.poll = [&pass] { return pass.poll(); };
  return scan.run() && openSampleBlock(pass, header);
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
  auto where = [&] {
    return "'" + name + "' -> '" + QString::fromLatin1(entry.data(), qsizetype(entry.size())) + "'";
  };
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

// The header's facts as the tools read them, and the reading of the
// samples set up at the block the scan stopped at.
bool VhFileIO::openSampleBlock(ReadPass& pass, const WvHeader& header)
{
  WvReadContext* ctx = pass.ctx;
  WaveformSource* source = pass.source;
  ctx->iFormat = header.format;
  // Without a CLOCK tag the clock is not known: 0, and the user is told
  // before a tool writes it.
  if (header.clock < 0.0)
    trace(TraceWarning, tr("No CLOCK tag found: the clock is not known and taken as 0 Hz."));
  ctx->dClock = qMax(header.clock, 0.0);
  keepMarkerClock(pass, header);
  ctx->sComment = header.comment;
  ctx->sCopyright = header.copyright;
  ctx->sSystem = header.system;
  ctx->sDate = header.date;
  ctx->bTagLevelOffs = header.levelOffs;
  ctx->dTagRmsOffs = ctx->dRmsOffs = header.rmsOffs;
  ctx->dTagPeakOffs = ctx->dPeakOffs = header.peakOffs;
  ctx->lWaveformHead = header.blockHead;
  ctx->lSamples = header.blockSamples;
  ctx->lControlLength = header.controlLength;
  source->m_dataOffset = header.dataOffset;
  if (ctx->lControlLength == 0) {
    trace(TraceWarning,
          tr("No CONTROL LENGTH tag found. Using sample count instead (%1).").arg(ctx->lSamples));
    ctx->lControlLength = ctx->lSamples;
  }
  source->m_resolution16 = header.resolution16;
  if (!WvDecoder::forFormat(ctx->iFormat, header.resolution16, &source->m_decoder))
    return traceFailure(tr("Unknown waveform data format."));
  MarkerRuns& markers = source->m_markers;
  markers.releaseScratch();
  // Old 14-bit files without marker lists carry their markers in the low
  // bits of the sample words.
  source->m_markersInWords =
      ctx->iFormat == WaveformFormat::Torv && !header.resolution16 && markers.end() == 0;
  if (!source->m_markersInWords && markers.end() < ctx->lControlLength) {
    trace(TraceInfo, tr("Finalizing marker stream up to position %1 using value 0x%2")
                         .arg(ctx->lControlLength)
                         .arg(markers.last(), 0, 16));
    markers.extendTo(ctx->lControlLength);
  }
  return true;
}

// A marker clock other than the clock goes with the kept tags, so that a
// copy states it rather than its clock (the writer puts it in its place);
// one equal to the clock the writer states anew.
void VhFileIO::keepMarkerClock(ReadPass& pass, const WvHeader& header)
{
  if (!pass.keepTags || header.markerClock.isNull())
    return;
  bool ok = false;
  const double markerClock = header.markerClock.trimmed().toDouble(&ok);
  if (!ok || markerClock != header.clock)
    pass.source->m_keptTags += "{CLOCK MARKER: " + header.markerClock + "}";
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

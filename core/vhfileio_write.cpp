#include "core/vhfileio.h"

#include "base/checkedsavefile.h"
#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/iqpower.h"
#include "core/leveltag.h"
#include "core/samplereader.h"
#include "core/tagreader.h"
#include "core/waveformclock.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"
#include "core/wvsamples.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Blocks of samples made into words per thread while the batch before is written.
const int BlocksPerThread = 2;
const int MaxThreads = 64;

QByteArray fmt(const char* format, double value)
{
  return QString::asprintf(format, value).toLatin1();
}

QByteArray fmt(const char* format, long value)
{
  return QString::asprintf(format, value).toLatin1();
}

QByteArray typeTag(WaveformFormat format)
{
  if (format == WaveformFormat::Tld)
    return "{TYPE: TLD-WV,0}";
  if (format == WaveformFormat::Pxn)
    return "{TYPE: PXN-WV,0}";
  return "{TYPE: KVR-WV,0}";
}

// A comment or copyright must come back from the readers as written, so
// what they would cut or change is changed here, each change told in
// changes: a line break or other control character ends the readers'
// field, a brace ends or opens a tag, leading blanks are dropped, a
// character outside Latin-1 cannot be stored, and the readers take at most
// TagFieldLimit bytes.
QString headerText(QString text, const QString& what, QStringList* changes)
{
  static const QRegularExpression controls("\\r\\n|[\\x00-\\x1f]");
  if (text.contains(controls)) {
    text.replace(controls, " ");
    *changes << VhFileIO::tr(
                    "Line breaks and other control characters in the %1 text replaced by blanks.")
                    .arg(what);
  }
  if (text.contains('{') || text.contains('}')) {
    text.remove('{');
    text.remove('}');
    *changes << VhFileIO::tr("Braces removed from the %1 text.").arg(what);
  }
  if (text.startsWith(' ')) {
    static const QRegularExpression leadingBlanks("^ +");
    text.remove(leadingBlanks);
    *changes << VhFileIO::tr("Leading blanks removed from the %1 text.").arg(what);
  }
  const QString stored = QString::fromLatin1(text.toLatin1());
  if (stored != text) {
    text = stored;
    *changes << VhFileIO::tr("Characters outside Latin-1 in the %1 text written as '?'.").arg(what);
  }
  if (text.size() > TagFieldLimit) {
    text.truncate(TagFieldLimit);
    *changes << VhFileIO::tr("The %1 text was cut to %2 characters.").arg(what).arg(TagFieldLimit);
  }
  return text;
}

// The kept tags of a source with its CLOCK MARKER taken out: the reader
// keeps one only where it differs from the clock, and the writer states it
// in the place of its own, so a copy neither loses it nor holds two.
struct KeptTags
{
  QByteArray tags;
  QByteArray markerClock; // its content as the source wrote it; null for none

  explicit KeptTags(const QByteArray& kept)
  {
    static const QByteArray Name = "{CLOCK MARKER:";
    qsizetype from = 0;
    while (from < kept.size()) {
      const qsizetype end = kept.indexOf('}', from);
      if (kept.at(from) != '{' || end < 0) {
        tags += kept.mid(from);
        break;
      }
      if (kept.mid(from, Name.size()) == Name) {
        qsizetype content = from + Name.size();
        while (content < end && kept.at(content) == ' ')
          ++content;
        markerClock = kept.mid(content, end - content);
      } else {
        tags += kept.mid(from, end + 1 - from);
      }
      from = end + 1;
    }
  }

  QByteArray markerClockTag(double given) const
  {
    return markerClock.isNull() ? fmt("{CLOCK MARKER:%f}", given)
                                : "{CLOCK MARKER:" + markerClock + "}";
  }
  double markerClockHz(double given) const
  {
    return markerClock.isNull() ? given : markerClock.toDouble();
  }
};

// Tags 1 to 8 of a file: TYPE to SAMPLES.
QByteArray headerTags(const WaveformParams& params, const KeptTags& kept, const QDateTime& now)
{
  QByteArray head = typeTag(params.iType);
  QStringList changes;
  const QString comment = headerText(params.sComment, VhFileIO::tr("comment"), &changes);
  const QString copyright = headerText(params.sCopyright, VhFileIO::tr("copyright"), &changes);
  for (const QString& change : changes)
    trace(TraceWarning, change);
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
  head += kept.markerClockTag(params.dMarkerClock);
  head += QString::asprintf("{LEVEL OFFS:%f,%f}", params.dRmsOffset, params.dPeakOffset).toLatin1();
  head += fmt("{SAMPLES:%ld}", long(params.lSamples));
  return head;
}

// Builds one "{MARKER LIST n: pos:state;...}" tag from the marker bytes fed
// to it in sample order, writing out its text as it grows. A marker that
// changes on every sample gives an entry per sample, so the text is built
// in a fixed buffer without an allocation per entry.
class MarkerListWriter
{
public:
  MarkerListWriter(CheckedSaveFile& out, int marker)
      : m_out(out)
      , m_bit(quint8(1 << (marker - 1)))
      , m_text(TextBlock)
  {
    const QByteArray open = "{MARKER LIST " + QByteArray::number(marker) + ": ";
    m_used = size_t(open.size());
    memcpy(m_text.data(), open.constData(), m_used);
  }

  void feed(const quint8* bytes, int count)
  {
    // Runs without a transition are passed 32 bytes, then eight bytes at a time.
    const quint64 mask = 0x0101010101010101ULL * m_bit;
    int k = 0;
    while (k < count) {
      if (m_state >= 0 && k + 32 <= count && sameState(bytes + k, mask, m_state ? mask : 0)) {
        k += 32;
        m_pos += 32;
        continue;
      }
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
  }

  // `count` samples that all carry the byte `value`.
  void feedRun(quint8 value, int count)
  {
    if (count < 1)
      return;
    feed(&value, 1);
    m_pos += count - 1;
  }

  void finish()
  {
    m_text[m_used++] = '}';
    writeOut();
  }

private:
  // Whether all 32 bytes carry the marker bit as `state` says.
  static bool sameState(const quint8* bytes, quint64 mask, quint64 state)
  {
    quint64 words[4];
    memcpy(words, bytes, sizeof(words));
    return (((words[0] & mask) ^ state) | ((words[1] & mask) ^ state) |
            ((words[2] & mask) ^ state) | ((words[3] & mask) ^ state)) == 0;
  }

  // Room for ";" + a 64-bit position + ":" + state, and the closing "}".
  static constexpr size_t LongestEntry = 24;
  static constexpr size_t TextBlock = 1 << 20;

  void addTransitions(const quint8* bytes, int from, int to)
  {
    for (int k = from; k < to; ++k, ++m_pos) {
      const int state = (bytes[k] & m_bit) ? 1 : 0;
      if (state == m_state)
        continue;
      if (m_used + LongestEntry > m_text.size())
        writeOut();
      char* text = m_text.data() + m_used;
      if (m_pos > 0)
        *text++ = ';';
      text = std::to_chars(text, text + LongestEntry, m_pos).ptr;
      *text++ = ':';
      *text++ = char('0' + state);
      m_used = size_t(text - m_text.data());
      m_state = state;
    }
  }

  // A failed write is remembered by the file: it writes nothing more, and
  // the caller asks it after each block.
  void writeOut()
  {
    m_out.write(m_text.data(), qint64(m_used));
    m_used = 0;
  }

  CheckedSaveFile& m_out;
  quint8 m_bit;
  std::vector<char> m_text;
  size_t m_used = 0;
  qint64 m_pos = 0;
  int m_state = -1; // so that sample 0 always gives the first entry
};

struct Levels
{
  double rms = 0.0;
  double peak = 0.0;
};

// The levels of the samples as the file holds them: a value beyond full
// scale is measured as the full scale it is written at.
Levels measureLists(const WaveformParams& params)
{
  const int count = int(params.lSamples);
  const float* i = params.listI.constData();
  const float* q = params.listQ.constData();
  std::vector<float> clippedI, clippedQ;
  if (WvSamples::beyondFullScale(i, count) + WvSamples::beyondFullScale(q, count) > 0) {
    clippedI.assign(i, i + count);
    clippedQ.assign(q, q + count);
    for (int k = 0; k < count; ++k) {
      clippedI[size_t(k)] = WvSamples::clipped(i[k]);
      clippedQ[size_t(k)] = WvSamples::clipped(q[k]);
    }
    i = clippedI.data();
    q = clippedQ.data();
  }
  IqPower power;
  power.add(i, q, count, 1);
  Levels levels{std::sqrt(power.sum / params.lSamples), double(std::sqrt(power.peak))};
  if (levels.rms == 0.0)
    levels.rms = 0.00001;
  if (levels.peak == 0.0)
    levels.peak = 0.00001;
  return levels;
}

// The levels that offsets given by the caller stand for.
Levels levelsOfOffsets(const WaveformParams& params)
{
  return {std::pow(10.0, -params.dRmsOffset / 20.0), std::pow(10.0, -params.dPeakOffset / 20.0)};
}

// Significant digits of a linear level: with two decimals a quiet signal read 0.00.
const int LevelDigits = 4;

void logStatistics(const WaveformParams& params, double markerClock, const Levels& levels)
{
  trace(TraceInfo, "========== Signal Statistics ==========");
  trace(TraceInfo, QString::asprintf("ARB clock :%4.3f Hz", params.dClock));
  trace(TraceInfo, QString::asprintf("MKR clock :%4.3f Hz", markerClock));
  trace(TraceInfo, QString::asprintf("Samples   :%ld", long(params.lSamples)));
  trace(TraceInfo, "RMS       : " + QString::number(levels.rms, 'g', LevelDigits) +
                       QString::asprintf(" (RMS-Offset: %5.2f dBfs)", params.dRmsOffset));
  trace(TraceInfo, "PEAK      : " + QString::number(levels.peak, 'g', LevelDigits) +
                       QString::asprintf(" (PK-Offset: %5.2f dBfs)", params.dPeakOffset));
  trace(TraceInfo,
        QString::asprintf("Pk/Av     :%5.2f dB", params.dRmsOffset - params.dPeakOffset));
  trace(TraceInfo, "=======================================");
}

bool allZero(const qint16* words, int count)
{
  quint64 any = 0;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    quint64 four;
    memcpy(&four, words + k, sizeof four);
    any |= four;
  }
  for (; k < count; ++k)
    any |= quint16(words[k]);
  return any == 0;
}

// Converts interleaved I/Q values to the file's little-endian words.
void encodeBlock(const float* values, int count, qint16* words)
{
  WvSamples::encodeBlock(values, count, words);
  qToLittleEndian<qint16>(words, count, words);
}

// The samples of block b of a write of count samples.
int blockSteps(qint64 count, qint64 b)
{
  return int(std::min<qint64>(VhFileIO::SampleBlock, count - b * VhFileIO::SampleBlock));
}

bool writeFailed(const CheckedSaveFile& out)
{
  trace(TraceError, VhFileIO::tr("Error writing output file."));
  return traceFailure(out.failureText());
}

} // namespace

QStringList VhFileIO::headerTextChanges(const QString& comment, const QString& copyright)
{
  QStringList changes;
  headerText(comment, tr("comment"), &changes);
  headerText(copyright, tr("copyright"), &changes);
  return changes;
}

bool VhFileIO::createWaveform(WaveformParams* params, const QString& fileName,
                              const SampleReader* data, const SampleReader* markers,
                              const QByteArray& tags)
{
  CheckedSaveFile out(fileName);
  if (!writeWaveform(params, out, data, markers, tags))
    return false;
  // Checked once every sample is read: a rewrite during the write moved its time.
  if (m_source && !sourceKept())
    return false;
  if (!out.commit())
    return writeFailed(out);
  trace(TraceInfo, tr("Waveform file generated."));
  return true;
}

bool VhFileIO::sourceKept() const
{
  if (m_sourceCheck == SourceCheck::ByName)
    return m_source->unchanged();
  return m_source->intact() || traceFailure(SourceStamp::changedText(m_source->facts().sFileName));
}

bool VhFileIO::commitWaveforms(CheckedSaveFile& first, CheckedSaveFile& second)
{
  QString failure;
  if (!CheckedSaveFile::commitBoth(first, second, &failure)) {
    trace(TraceError, tr("Error writing output file."));
    return traceFailure(failure);
  }
  trace(TraceInfo, tr("Waveform file generated."));
  trace(TraceInfo, tr("Waveform file generated."));
  return true;
}

bool VhFileIO::writeWaveform(WaveformParams* params, CheckedSaveFile& out, const SampleReader* data,
                             const SampleReader* markers, const QByteArray& tags)
{
  m_abort = false;
  const QDateTime now = QDateTime::currentDateTime();
  const QString fileName = out.fileName();
  trace(TraceInfo, tr("Creating waveform file ") + fileName + "...");
  if (params->lSamples < 1) {
    trace(TraceError, tr("Number of points cannot be zero."));
    return false;
  }
  if (params->lSamples > MaxWaveformSamples) {
    trace(TraceError, tr("A waveform holds at most %1 samples.").arg(MaxWaveformSamples));
    return false;
  }
  if (fileName.isEmpty()) {
    trace(TraceError, tr("Waveform file name is empty."));
    return false;
  }
  // A file whose clock no reader takes would be written with success and
  // then refused by every tool that opens it.
  if (!WaveformClock::writable(params->dClock)) {
    trace(TraceError, "*** " + WaveformClock::outside(params->dClock));
    return false;
  }
  const bool listsGiven = !params->listI.isEmpty() && !params->listQ.isEmpty();
  const bool listsEmpty = params->listI.isEmpty() && params->listQ.isEmpty();
  if (listsGiven == (data != nullptr) || (!listsGiven && !listsEmpty)) {
    trace(TraceError, tr("Waveform data must come either from memory or from a data stream."));
    return false;
  }
  if (listsGiven &&
      (params->listI.size() < params->lSamples || params->listQ.size() < params->lSamples)) {
    trace(TraceError, tr("Waveform data holds fewer values than the number of points."));
    return false;
  }
  const bool markersFromList = !params->listMarkers.isEmpty() && !markers;
  if (markersFromList && params->listMarkers.size() < params->lSamples) {
    trace(TraceError, tr("Marker data holds fewer values than the number of points."));
    return false;
  }
  // Offsets not measured here that no reader could take as a level are
  // refused, as a clock no file can state is, before any file is opened.
  const bool measured = !params->bLevelOffsetsGiven && listsGiven;
  if (!measured && !LevelTag::stated(params->dRmsOffset, params->dPeakOffset)) {
    trace(TraceError, "*** " + LevelTag::outside(params->dRmsOffset, params->dPeakOffset));
    return false;
  }
  emit ProgressUpdate(0);

  Levels levels;
  if (measured) {
    trace(TraceInfo, tr("Calculating Peak and RMS data from waveform..."));
    levels = measureLists(*params);
    params->dRmsOffset = 20.0 * std::log10(1.0 / levels.rms);
    params->dPeakOffset = 20.0 * std::log10(1.0 / levels.peak);
  } else {
    // Not measured here: the offsets the file states give the levels, which
    // printed as 0.00 read as silence.
    levels = levelsOfOffsets(*params);
  }
  const KeptTags kept(tags);
  logStatistics(*params, kept.markerClockHz(params->dMarkerClock), levels);

  // Written beside the target and put in its place only when complete, so a
  // failure or cancel never leaves a truncated file or destroys an old one.
  if (!out.open()) {
    trace(TraceError, tr("Error opening output file."));
    return traceFailure(out.failureText());
  }
  emit ProgressUpdate(10);

  if (!out.write(headerTags(*params, kept, now)) || !out.write(kept.tags))
    return writeFailed(out);
  if (!writeMarkerLists(out, *params, markers))
    return false;

  emit ProgressUpdate(50);
  if (!out.write(fmt("{WAVEFORM-%ld: #", long(4 * params->lSamples + 1))))
    return writeFailed(out);
  if (!writeSamples(out, *params, data))
    return false;
  if (!out.write("}") || !out.finish())
    return writeFailed(out);
  emit ProgressUpdate(100);
  return true;
}

bool VhFileIO::writeMarkerLists(CheckedSaveFile& out, const WaveformParams& params,
                                const SampleReader* markers)
{
  const bool fromList = !params.listMarkers.isEmpty() && !markers;
  const bool fromReader = params.listMarkers.isEmpty() && markers;
  const qint64 count = params.lSamples;
  if (fromList) {
    trace(TraceInfo, tr("Creating marker trace from memory buffer..."));
    out.write(fmt("{CONTROL LENGTH:%ld}", long(count)));
    for (int n = 1; n <= 4; ++n) {
      MarkerListWriter list(out, n);
      list.feed(params.listMarkers.constData(), int(count));
      list.finish();
    }
  } else if (fromReader) {
    trace(TraceInfo, tr("Creating marker trace from the marker stream ..."));
    out.write(fmt("{CONTROL LENGTH: %ld}", long(count)));
    if (!writeMarkersFromReader(out, count, markers))
      return false;
  }
  return !out.failed() || writeFailed(out);
}

bool VhFileIO::writeMarkersFromReader(CheckedSaveFile& out, qint64 count,
                                      const SampleReader* markers)
{
  // The marker bytes of a batch of blocks are read on every thread (a
  // reader may make them as it reads) while the batch before is fed to the
  // list in order. The first list's pass notes the blocks whose bytes are
  // all one value; the other lists take those without reading them again.
  const qint64 blocks = (count + SampleBlock - 1) / SampleBlock;
  WorkerTeam team(m_threads);
  const qint64 batch = BlocksPerThread * team.threads();
  std::vector<quint8> bytes[2] = {std::vector<quint8>(size_t(SampleBlock * batch)),
                                  std::vector<quint8>(size_t(SampleBlock * batch))};
  std::vector<char> read[2] = {std::vector<char>(batch), std::vector<char>(batch)};
  auto bytesOf = [&](qint64 b) {
    return bytes[(b / batch) % 2].data() + size_t(b % batch) * SampleBlock;
  };
  auto readOf = [&](qint64 b) -> char& { return read[(b / batch) % 2][size_t(b % batch)]; };
  const qint16 Mixed = -1;
  std::vector<qint16> runOf(size_t(blocks), Mixed); // a block's one byte value, or Mixed
  for (int n = 1; n <= 4 && !out.failed(); ++n) {
    MarkerListWriter list(out, n);
    bool readFailed = false;
    team.runBatches(
        blocks, batch, [](qint64, qint64) { return true; },
        [&](qint64 b) {
          const int steps = blockSteps(count, b);
          if (runOf[size_t(b)] != Mixed) {
            readOf(b) = true;
            return;
          }
          quint8* at = bytesOf(b);
          readOf(b) = markers->readMarkers(b * SampleBlock, steps, at);
          if (n == 1 && readOf(b) && memcmp(at, at + 1, size_t(steps - 1)) == 0)
            runOf[size_t(b)] = at[0];
        },
        [&](qint64 first, qint64 used) {
          for (qint64 b = first; b < first + used && !out.failed(); ++b) {
            if (!readOf(b)) {
              readFailed = true;
              return false;
            }
            if (n > 1 && runOf[size_t(b)] != Mixed)
              list.feedRun(quint8(runOf[size_t(b)]), blockSteps(count, b));
            else
              list.feed(bytesOf(b), blockSteps(count, b));
          }
          return !out.failed();
        });
    if (readFailed) {
      trace(TraceError, tr("Error reading marker data from temporary file."));
      return false;
    }
    list.finish();
  }
  return true;
}

void VhFileIO::setThreads(int count)
{
  m_threads = std::clamp(count, 1, MaxThreads);
}

bool VhFileIO::writeSamples(CheckedSaveFile& out, const WaveformParams& params,
                            const SampleReader* data)
{
  // The words of a batch of blocks are made on every thread while the
  // batch before is written: the file is written in order, on one thread.
  const qint64 count = params.lSamples;
  const qint64 blocks = (count + SampleBlock - 1) / SampleBlock;
  WorkerTeam team(m_threads);
  const qint64 batch = BlocksPerThread * team.threads();
  const size_t blockWords2 = size_t(2 * SampleBlock);
  std::vector<qint16> words[2] = {std::vector<qint16>(blockWords2 * batch),
                                  std::vector<qint16>(blockWords2 * batch)};
  std::vector<char> made[2] = {std::vector<char>(batch), std::vector<char>(batch)};
  // Block b's words and whether they were made, in the set of its batch.
  auto wordsOf = [&](qint64 b) {
    return words[(b / batch) % 2].data() + size_t(b % batch) * blockWords2;
  };
  auto madeOf = [&](qint64 b) -> char& { return made[(b / batch) % 2][size_t(b % batch)]; };
  std::atomic<qint64> beyond{0};
  ProgressLoop progress = progressLoop();
  const bool written = team.runBatches(
      blocks, batch, [](qint64, qint64) { return true; },
      [&](qint64 b) {
        madeOf(b) =
            blockWords(params, data, b * SampleBlock, blockSteps(count, b), wordsOf(b), &beyond);
      },
      [&](qint64 first, qint64 n) {
        for (qint64 b = first; b < first + n; ++b) {
          if (!progress.poll(50 + int(50 * b * SampleBlock / count)))
            return false;
          if (!madeOf(b)) {
            trace(TraceError, tr("Error reading waveform data from temporary file."));
            return false;
          }
          if (!writeWords(out, wordsOf(b), blockSteps(count, b)) || !out.writeBehind())
            return writeFailed(out);
        }
        return true;
      });
  // Told before the file is put in place: the samples differ from the
  // values the caller gave.
  m_valuesClipped = beyond.load();
  if (written && beyond > 0)
    trace(TraceWarning,
          tr("%1 sample values beyond full scale, or not a number, are written at full scale.")
              .arg(beyond.load()));
  return written;
}

bool VhFileIO::blockWords(const WaveformParams& params, const SampleReader* data, qint64 first,
                          int step, qint16* words, std::atomic<qint64>* beyond)
{
  if (data && data->hasWrittenWords()) {
    if (!data->readWords(first, step, words))
      return false;
    qToLittleEndian<qint16>(words, 2 * step, words);
    return true;
  }
  thread_local std::vector<float> pairs;
  pairs.resize(2 * size_t(step));
  if (data) {
    if (!data->readPairs(first, step, pairs.data()))
      return false;
  } else {
    const float* i = params.listI.constData() + first;
    const float* q = params.listQ.constData() + first;
    for (int k = 0; k < step; ++k) {
      pairs[2 * k] = i[k];
      pairs[2 * k + 1] = q[k];
    }
  }
  encodeBlock(pairs.data(), 2 * step, words);
  if (const qint64 clipped = WvSamples::beyondFullScale(pairs.data(), 2 * step))
    *beyond += clipped;
  return true;
}

bool VhFileIO::writeWords(CheckedSaveFile& out, const qint16* words, int step)
{
  // A silent stretch becomes a hole: it reads back as the same zeros
  // without taking room on the disk.
  if (allZero(words, 2 * step))
    return out.skip(4 * step);
  return out.write(reinterpret_cast<const char*>(words), 4 * step);
}

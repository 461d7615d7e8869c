#include "core/vhfileio.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "core/binaryblocks.h"
#include "core/binaryformat.h"
#include "core/blocksource.h"
#include "core/dataline.h"
#include "core/fullscale.h"
#include "core/linesource.h"
#include "core/samplestore.h"
#include "core/sourcestamp.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int LineLimit = 1024;
// What the store gives back differs from what was put in by single
// precision's rounding: a code's vector of length 1.0 is not too long.
const double StoreRounding = 1e-7;
const int ImportBlock = 8192;
// Blocks of a binary import in hand per thread of its team.
const qint64 BlocksPerThread = 2;
// A text file is read a block at a time, and progress is polled after
// about this many bytes of lines.
const qint64 TextBlockBytes = 1 << 20;
const qint64 PollBytes = 1 << 16;
// Text that begins with a byte-order mark of up to this many bytes.
const int LongestMark = 3;
// The fewest bytes of a text line that holds a sample, with its line break.
const qint64 ShortestLine = 2;
const qint64 ShortestPairLine = 4;
// Where a peak's square is far from the doubles' limits, and how far below
// it a square must lie to leave the peak as it is.
const double SmallestBoundedPeak = 1e-100;
const double LargestBoundedPeak = 1e100;
const double BelowPeak = 1.0 - 1e-12;
// The columns of a line of numbers that the importer reads: I and Q.
const int NumberColumns = 2;

// How a text's characters are stored, as the byte-order mark it begins
// with says (spreadsheets' "CSV UTF-8", Notepad and PowerShell write one);
// a text without a mark is read as Latin-1.
enum class TextCoding { Latin1, Utf8, Utf16Le, Utf16Be };

struct TextMark
{
  const char* bytes;
  int size;
  TextCoding coding;
};

const TextMark TextMarks[] = {{"\xEF\xBB\xBF", 3, TextCoding::Utf8},
                              {"\xFF\xFE", 2, TextCoding::Utf16Le},
                              {"\xFE\xFF", 2, TextCoding::Utf16Be}};

// The characters of a line or a head in that coding; a character cut off
// at the end is left out.
QString decodeText(const QByteArray& raw, TextCoding coding)
{
  switch (coding) {
  case TextCoding::Utf8:
    return QString::fromUtf8(raw);
  case TextCoding::Utf16Le:
    return QStringDecoder(QStringConverter::Utf16LE)(raw);
  case TextCoding::Utf16Be:
    return QStringDecoder(QStringConverter::Utf16BE)(raw);
  default:
    return QString::fromLatin1(raw);
  }
}

// The bits of an integer format's precision.
int integerBits(int precision)
{
  static const int bits[] = {8, 14, 16, 32};
  return bits[precision];
}

// How far below its value each sample is stored: integer codes land on
// their own words when the writer takes them unscaled.
double wordLanding(const ImportSettings& s)
{
  return s.dataformat == 1 ? 0.0 : FullScale::WordOffset;
}

// A zero level has no finite offset; report it as far below full scale as
// the resampler reports silence.
double levelOffset(double level)
{
  return 20.0 * std::log10(1.0 / (level > 0.0 ? level : 1e-12));
}

// The characters that part the columns of a text line.
bool isFieldSeparator(QChar c)
{
  return c == ',' || c == ':' || c == ';' || c == '\t' || c == ' ';
}

QStringList lineFields(const QString& line)
{
  QStringList fields;
  QString field;
  for (QChar c : line) {
    if (isFieldSeparator(c)) {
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

enum class LineKind { Skipped, Tag, Numbers };

// What the text importer makes of a line, simplified and upper-cased: it
// skips a blank line and a comment, reads a "!" line as a tag and takes
// numbers from every other line. The type test of a file's head asks the
// same, so that the two never disagree.
LineKind lineKind(const QString& line)
{
  if (line.isEmpty() || line.startsWith('#') || line.startsWith('%') || line.startsWith('/'))
    return LineKind::Skipped;
  return line.startsWith('!') ? LineKind::Tag : LineKind::Numbers;
}

// Digits with an optional sign: the only text an integer format takes, so
// that a fraction or an exponent is never read as an integer.
bool isIntegerText(const QString& field)
{
  const int first = field.startsWith('+') || field.startsWith('-') ? 1 : 0;
  if (first == field.size())
    return false;
  return std::all_of(field.begin() + first, field.end(),
                     [](QChar c) { return c >= '0' && c <= '9'; });
}

// A character of a column of numbers, in any of the text formats.
bool isNumberCharacter(QChar c)
{
  return c.isLetterOrNumber() || c.isSpace() || isFieldSeparator(c) || c == QChar(0x10) ||
         c == QChar(0x13) || c == '.' || c == '+' || c == '-';
}

// Text may say anything between the numbers, but in printable characters.
bool isTextCharacter(QChar c)
{
  return c.unicode() >= 0x20 || isNumberCharacter(c);
}

// A file read to its end that leaves bytes of no whole value was read with
// the wrong precision or is cut off: they are not dropped without a word.
bool wholeValues(qint64 left, const QIODevice& file, int size)
{
  if (left == 0)
    return true;
  const auto* named = qobject_cast<const QFile*>(&file);
  trace(TraceError, VhFileIO::tr("The last %1 bytes of '%2' make no whole value of %3 bytes. Check "
                                 "conversion settings!")
                        .arg(left)
                        .arg(named ? named->fileName() : QString())
                        .arg(size));
  return false;
}

// A sample needs its I and its Q: files of unequal counts are refused, not
// cut to the shorter. A count that reached the sample limit may be larger.
bool refuseUnequal(qint64 iValues, qint64 qValues, int limit = 0)
{
  auto count = [limit](qint64 n) {
    return limit > 0 && n >= limit ? VhFileIO::tr("%1 or more").arg(n) : QString::number(n);
  };
  trace(TraceError, VhFileIO::tr("Number of I and Q values disagree."));
  trace(TraceError,
        VhFileIO::tr("    (I values: %1, Q values: %2)").arg(count(iValues), count(qValues)));
  return false;
}

bool hexValue(QString field, int precision, bool isSigned, double* value)
{
  field = field.toUpper();
  if (field.startsWith("0X"))
    field.remove(0, 2);
  bool ok = false;
  if (precision == 2) {
    // A value beyond 16 bits is refused, not cut to its low bits.
    const uint v = field.toUInt(&ok, 16);
    ok = ok && v <= 0xFFFF;
    if (ok)
      *value = FullScale::ofCode(isSigned ? double(qint16(v)) : double(v), 16, isSigned);
  } else if (precision == 3) {
    // Read as 32 bits so that 0x80000000 and above are taken too.
    const quint32 v = field.toUInt(&ok, 16);
    if (ok)
      *value = FullScale::ofCode(isSigned ? double(qint32(v)) : double(v), 32, isSigned);
  } else {
    return false;
  }
  if (!ok)
    trace(TraceError, VhFileIO::tr("Invalid HEX data '%1'.").arg(UntrustedText::excerpt(field)));
  return ok;
}

// "inf", "nan" and their binary forms have no level: they would spoil the
// scaling of every other sample.
bool finiteValue(const QString& field, double value)
{
  if (std::isfinite(value))
    return true;
  trace(TraceError,
        VhFileIO::tr("'%1' is not a finite number.").arg(UntrustedText::excerpt(field)));
  return false;
}

// A waveform holds at most MaxWaveformSamples: an import stops there
// rather than count past what the file's SAMPLES can say.
bool refuseTooMany()
{
  trace(TraceError, VhFileIO::tr("The number of samples exceeds %1.").arg(MaxWaveformSamples));
  return false;
}

bool openInput(QFile& file, const char* missing, const char* unreadable)
{
  if (!file.exists()) {
    trace(TraceError, VhFileIO::tr(missing));
    return false;
  }
  // Read in large blocks of our own: no second buffer between the file and them.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    trace(TraceError, VhFileIO::tr(unreadable));
    return false;
  }
  return true;
}

// The larger of a peak and the magnitude of (x, y), whose square is given.
// hypot costs more than all else a sample takes; a square clearly below the
// peak's (by far more than the roundings of either) cannot raise the peak.
double largerMagnitude(double peak, double x, double y, double squared)
{
  if (peak >= SmallestBoundedPeak && peak <= LargestBoundedPeak &&
      squared < peak * peak * BelowPeak)
    return peak;
  return std::max(peak, std::hypot(x, y));
}

// A sample that is not finite, or too large for any scale the settings
// could mean.
bool refuseValue(qint64 sample, double i, double q)
{
  if (!std::isfinite(i) || !std::isfinite(q)) {
    trace(TraceError, VhFileIO::tr("Sample #%1 is not a finite number.").arg(sample));
    return false;
  }
  trace(TraceError, VhFileIO::tr("Numbers appear to be too large. Check conversion settings!"));
  trace(TraceError,
        QString::asprintf("    (Sample #%lld: I=%1.3f, Q=%1.3f)", qlonglong(sample), i, q));
  return false;
}

// The characters of a UTF-16 line as bytes, when every one is ASCII.
bool narrowAscii(const char* bytes, int characters, bool bigEndian, char* narrowed)
{
  const int high = bigEndian ? 0 : 1;
  for (int k = 0; k < characters; ++k) {
    const quint8 low = quint8(bytes[2 * k + 1 - high]);
    if (bytes[2 * k + high] != 0 || low >= 0x80)
      return false;
    narrowed[k] = char(low);
  }
  return true;
}

// Where the files end without a whole pair: a value without its partner,
// or bytes of no whole value, is refused.
bool binaryEnd(const BlockSource& sourceI, const BlockSource* sourceQ, const QIODevice& first,
               const QIODevice* second, int size, qint64 count)
{
  const qint64 leftI = sourceI.remaining();
  const qint64 leftQ = sourceQ ? sourceQ->remaining() : 0;
  if (leftI >= size) {
    // An I value whose Q is missing, or one beyond what a waveform holds.
    if (count == MaxWaveformSamples)
      return refuseTooMany();
    const qint64 afterI = sourceQ ? leftI - size : 0;
    return refuseUnequal(count + 1 + afterI / size, count);
  }
  if (leftQ >= size)
    return refuseUnequal(count, count + leftQ / size);
  return wholeValues(leftI, first, size) && (!second || wholeValues(leftQ, *second, size));
}

} // namespace

// The levels of the samples as stored, and the largest magnitude of the
// values the files give, which the scaling goes by.
struct VhFileIO::ImportTally
{
  qint64 count = 0;
  double sum = 0.0;
  double peak = 0.0; // largest magnitude
  double rms = 0.0;
  double sourcePeak = 0.0;
  double landing = 0.0; // how far below its value a sample is stored
};

// A binary import under way: where its samples go, how far it is, and the
// levels of what it stored, added in sample order.
struct VhFileIO::BinaryRun
{
  const BinaryBlocks& blocks;
  QIODevice& first;
  QIODevice* second;
  int size;
  qint64 pairBytes; // of the first file
  ProgressLoop& progress;
  qint64 count = 0;
  qint64 consumed = 0; // bytes of the first file
  double sum = 0.0;
  double largest = 0.0;
  double sourceLargest = 0.0;

  bool poll() { return progress.poll(int(consumed * 100 / std::max<qint64>(first.size(), 1))); }

  // A stored block's levels; false after the refusal of a bad sample or a
  // store failure.
  bool add(const BinaryBlocks::Result& r, const double* squares, qint64 n)
  {
    if (r.bad < n)
      return refuseValue(count + r.bad, r.badI, r.badQ);
    if (!r.written) {
      trace(TraceError, VhFileIO::tr("Cannot write to temporary waveform storage."));
      return false;
    }
    double total = sum;
    for (qint64 k = 0; k < n; ++k)
      total += squares[k];
    sum = total;
    largest = std::max(largest, r.largest);
    sourceLargest = std::max(sourceLargest, r.sourceLargest);
    count += n;
    consumed += n * pairBytes;
    return true;
  }

  // The pairs that both files hold whole by their sizes, up to last.
  qint64 wholePairs(qint64 last) const
  {
    if (first.isSequential() || (second && second->isSequential()))
      return 0;
    qint64 pairs = first.size() / pairBytes;
    if (second)
      pairs = std::min(pairs, second->size() / size);
    return std::min(pairs, last);
  }

  // Those pairs on every thread: the caller reads a batch of blocks, and
  // adds the levels of the batch before in order while the team stores it.
  bool inParallel(qint64 pairs, int threads)
  {
    const qint64 blockCount = (pairs + BinaryBlocks::Pairs - 1) / BinaryBlocks::Pairs;
    if (threads < 2 || blockCount < 2)
      return true;
    WorkerTeam team(threads);
    const qint64 batch = BlocksPerThread * team.threads();
    const size_t batchPairs = size_t(batch * BinaryBlocks::Pairs);
    std::vector<char> rawI[2];
    std::vector<char> rawQ[2];
    std::vector<double> squares[2];
    std::vector<BinaryBlocks::Result> results[2];
    for (int set = 0; set < 2; ++set) {
      rawI[set].resize(batchPairs * size_t(pairBytes));
      rawQ[set].resize(second ? batchPairs * size_t(size) : 0);
      squares[set].resize(batchPairs);
      results[set].resize(size_t(batch));
    }
    auto setOf = [batch](qint64 b) { return int(b / batch % 2); };
    auto pairsOf = [pairs](qint64 b) {
      return std::min(BinaryBlocks::Pairs, pairs - b * BinaryBlocks::Pairs);
    };
    return team.runBatches(
        blockCount, batch,
        [&](qint64 firstBlock, qint64 n) {
          const int set = setOf(firstBlock);
          const qint64 p = std::min(pairs, (firstBlock + n) * BinaryBlocks::Pairs) -
                           firstBlock * BinaryBlocks::Pairs;
          return BlockSource::readFully(first, rawI[set].data(), p * pairBytes) &&
                 (!second || BlockSource::readFully(*second, rawQ[set].data(), p * size));
        },
        [&](qint64 b) {
          const int set = setOf(b);
          const qint64 at = b % batch * BinaryBlocks::Pairs;
          results[set][size_t(b % batch)] =
              blocks.store(b * BinaryBlocks::Pairs, rawI[set].data() + at * pairBytes,
                           second ? rawQ[set].data() + at * size : nullptr, pairsOf(b),
                           squares[set].data() + at);
        },
        [&](qint64 firstBlock, qint64 n) {
          for (qint64 b = firstBlock; b < firstBlock + n; ++b) {
            const int set = setOf(b);
            const qint64 at = b % batch * BinaryBlocks::Pairs;
            if (!add(results[set][size_t(b % batch)], squares[set].data() + at, pairsOf(b)))
              return false;
          }
          return poll();
        });
  }

  // The rest, block by block, to the files' ends or to maxSamples.
  bool inBlocks(int maxSamples)
  {
    const qint64 last = maxSamples > 0 ? maxSamples : MaxWaveformSamples;
    BlockSource sourceI(first, BinaryBlocks::Pairs * pairBytes);
    std::unique_ptr<BlockSource> sourceQ(
        second ? new BlockSource(*second, BinaryBlocks::Pairs * size) : nullptr);
    std::vector<double> squares(BinaryBlocks::Pairs);
    bool limited = maxSamples > 0 && count == maxSamples;
    while (!limited) {
      if (!sourceI.fill(BinaryBlocks::Pairs * pairBytes) ||
          (second && !sourceQ->fill(BinaryBlocks::Pairs * size)))
        return false;
      qint64 n = std::min(sourceI.held() / pairBytes, last - count);
      if (second)
        n = std::min(n, sourceQ->held() / size);
      if (n == 0)
        break;
      const BinaryBlocks::Result r = blocks.store(
          count, sourceI.data(), second ? sourceQ->data() : nullptr, n, squares.data());
      if (!add(r, squares.data(), n))
        return false;
      sourceI.take(n * pairBytes);
      if (second)
        sourceQ->take(n * size);
      if (!poll())
        return false;
      limited = count == maxSamples;
    }
    return limited || binaryEnd(sourceI, sourceQ.get(), first, second, size, count);
  }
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
    return ok && finiteValue(field, *value);
  case 0: {
    const double v = field.toDouble(&ok);
    if (!ok) {
      trace(TraceError, tr("Conversion error in line ") + "'" + UntrustedText::excerpt(line) + "'");
      return false;
    }
    if (!finiteValue(field, v))
      return false;
    if (!isIntegerText(field)) {
      trace(TraceError, tr("'%1' is not an integer. Choose the data format \"Rational\".")
                            .arg(UntrustedText::excerpt(field)));
      return false;
    }
    if (precision < 0 || precision > 3 || (precision == 1 && isSigned))
      return false;
    *value = FullScale::ofCode(v, integerBits(precision), isSigned);
    return true;
  }
  case 2:
    return hexValue(field, precision, isSigned, value);
  default:
    return false;
  }
}

qint64 VhFileIO::importBound(const ImportSettings& s, int maxSamples)
{
  const qint64 first = QFileInfo(s.infile1).size();
  const qint64 second = s.enfile2 ? QFileInfo(s.infile2).size() : first;
  qint64 bound = 0;
  if (s.binary) {
    const int size = BinaryFormat(s).size();
    if (size > 0)
      bound = s.enfile2 ? std::min(first, second) / size : first / (2 * size);
  } else {
    // The shortest line of a sample holds a number, a separator and a
    // second number, or one number with two files, each but the last with
    // a line break.
    const qint64 shortest = s.enfile2 ? ShortestLine : ShortestPairLine;
    bound = (first + 1) / shortest;
  }
  if (maxSamples > 0)
    bound = std::min<qint64>(bound, maxSamples);
  return std::min(bound, MaxWaveformSamples);
}

bool VhFileIO::importData(ImportSettings* settings, WaveformParams* params, SampleStore* out,
                          int maxSamples)
{
  if (!settings || !params || !out) {
    trace(TraceError, tr("Invalid input arguments."));
    return false;
  }
  if (!out->clear()) {
    trace(TraceError, tr("Temporary file for wave data cannot be opened."));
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

  // Each file is read whole once: a rewrite meanwhile would mix two versions.
  SourceStamp firstStamp;
  SourceStamp secondStamp;
  if (!firstStamp.take(first.handle(), 0) || (s.enfile2 && !secondStamp.take(second.handle(), 0))) {
    trace(TraceError, tr("Error opening input file."));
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
  if (!firstStamp.holds(s.infile1) || (s.enfile2 && !secondStamp.holds(s.infile2)))
    return false;
  // Without samples there is no level to measure and nothing to write.
  if (tally.count == 0) {
    trace(TraceError, tr("No samples found in the input file."));
    return false;
  }
  params->lSamples = tally.count;
  tally.rms = std::sqrt(tally.sum / tally.count);
  if (!rescaleImport(s.scaling, out, tally))
    return false;
  params->bLevelOffsetsGiven = true;
  params->dRmsOffset = levelOffset(tally.rms);
  params->dPeakOffset = levelOffset(tally.peak);
  return true;
}

bool VhFileIO::importBinary(const ImportSettings& s, QIODevice& first, QIODevice* second,
                            SampleStore* out, int maxSamples, ImportTally& tally)
{
  const BinaryFormat format(s);
  if (format.size() == 0) {
    trace(TraceError, tr("Binary precision not supported."));
    return false;
  }
  if (!format.known()) {
    trace(TraceError, tr("Unsupported file format."));
    return false;
  }
  const int size = format.size();
  // Known before anything is written; the count below also stops a device
  // that does not tell its size.
  const qint64 valuesPerPair = second ? 1 : 2;
  if (maxSamples == 0 && first.size() / (valuesPerPair * size) > MaxWaveformSamples)
    return refuseTooMany();
  tally.landing = wordLanding(s);
  const BinaryBlocks blocks(format, tally.landing, out);
  ProgressLoop progress = progressLoop();
  BinaryRun run{blocks, first, second, size, valuesPerPair * size, progress};
  const qint64 last = maxSamples > 0 ? maxSamples : MaxWaveformSamples;
  if (!run.inParallel(run.wholePairs(last), m_threads) || !run.inBlocks(maxSamples))
    return false;
  tally.count = run.count;
  tally.sum = run.sum;
  tally.peak = std::sqrt(run.largest);
  tally.sourcePeak = std::sqrt(run.sourceLargest);
  trace(TraceInfo, QString::number(tally.count) + tr(" values imported."));
  return true;
}

bool VhFileIO::importText(const ImportSettings& s, QIODevice& file, int pass,
                          WaveformParams* params, SampleStore* out, int maxSamples,
                          ImportTally& tally)
{
  trace(TraceInfo, tr("Processing file %1, %2 bytes...").arg(pass).arg(file.size()));
  tally = ImportTally();
  tally.landing = wordLanding(s);
  double clock = params->dClock;
  QString comment = params->sComment;
  QString copyright = params->sCopyright;
  const bool firstOfTwo = s.enfile2 && pass == 1;
  const bool secondOfTwo = s.enfile2 && pass == 2;
  const qint64 fileSize = std::max<qint64>(file.size(), 1);
  // The second file's Q values beyond the first file's I values are only
  // counted, for the refusal.
  const qint64 iValues = out->sampleCount();
  qint64 surplus = 0;

  // Samples gather in a block, so that the store sees one read and one
  // write per block rather than per sample. The second file's pass reads the
  // first file's I a block ahead and writes back the pairs it has taken.
  std::vector<float> pairs(2 * ImportBlock);
  qint64 blockFirst = 0;
  qint64 blockRoom = secondOfTwo ? 0 : ImportBlock;
  auto flush = [&] {
    if (tally.count > blockFirst &&
        !out->writePairs(blockFirst, tally.count - blockFirst, pairs.data())) {
      trace(TraceError, tr("Error writing to temporary waveform file."));
      return false;
    }
    blockFirst = tally.count;
    return true;
  };
  auto readAhead = [&] {
    const qint64 n = std::min<qint64>(ImportBlock, iValues - tally.count);
    if (!out->readPairs(tally.count, n, pairs.data())) {
      trace(TraceError, tr("Error reading samples from temporary file"));
      return false;
    }
    blockRoom = n;
    return true;
  };

  // Line numbers are the lines' ordinals: a CR LF pair ends one line.
  qint64 lineNumber = 0;
  enum Outcome { Go, Stop, Fail };
  // A sample read from a line: stored, counted and measured.
  auto takeSample = [&](double i, double q) -> Outcome {
    if (tally.count == MaxWaveformSamples) {
      refuseTooMany();
      return Fail;
    }
    if (secondOfTwo && tally.count == iValues) {
      ++surplus;
      return maxSamples > 0 && tally.count + surplus == maxSamples ? Stop : Go;
    }
    if (tally.count - blockFirst == blockRoom && (!flush() || (secondOfTwo && !readAhead())))
      return Fail;
    float* pair = &pairs[size_t(2 * (tally.count - blockFirst))];
    // The second file's pass keeps the I that the first one stored.
    const double storedI = secondOfTwo ? pair[0] : i - tally.landing;
    const double storedQ = q - tally.landing;
    pair[0] = float(storedI);
    pair[1] = float(storedQ);
    if (!firstOfTwo) {
      i = storedI + tally.landing;
      const double p = storedI * storedI + storedQ * storedQ;
      tally.sum += p;
      tally.peak = largerMagnitude(tally.peak, storedI, storedQ, p);
      tally.sourcePeak = largerMagnitude(tally.sourcePeak, i, q, i * i + q * q);
    }
    ++tally.count;
    return maxSamples > 0 && tally.count == maxSamples ? Stop : Go;
  };
  // The general reader, for every line that the plain one leaves to it.
  auto evaluateText = [&](const QString& text) -> Outcome {
    const QString line = text.simplified().toUpper();
    const LineKind kind = lineKind(line);
    if (kind == LineKind::Skipped)
      return Go;
    if (kind == LineKind::Tag) {
      trace(TraceInfo, tr("Evaluating tag ") + UntrustedText::excerpt(line) + "...");
      // The tag's name is read regardless of case, its text as the file
      // writes it: all that follows the first "=".
      const QString name = line.section('=', 0, 0);
      const QString content = text.simplified().section('=', 1).simplified();
      if (name.contains("COMMENT"))
        comment = content;
      if (name.contains("COPYRIGHT"))
        copyright = content;
      if (name.contains("CLOCKRATE")) {
        clock = content.toDouble();
        if (!(clock >= 400.0 && clock <= MaxClockHz)) {
          trace(TraceError,
                tr("Line %1: Number for CLOCKRATE is out of range. Aborting.").arg(lineNumber));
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
      ok = getValueFromLine(line, 1, &i, s.dataformat, s.precision, s.signedness) &&
           (firstOfTwo || getValueFromLine(line, 2, &q, s.dataformat, s.precision, s.signedness));
    if (!ok) {
      trace(TraceError, tr("Line %1:").arg(lineNumber));
      trace(TraceError, tr("Error importing IQ ASCII floating point data."));
      return Fail;
    }
    return takeSample(i, q);
  };

  BlockSource source(file, TextBlockBytes);
  if (!source.fill(LongestMark))
    return false;
  TextCoding coding = TextCoding::Latin1;
  for (const TextMark& mark : TextMarks)
    if (source.skip(mark.bytes, mark.size)) {
      coding = mark.coding;
      break;
    }
  const bool bigEndian = coding == TextCoding::Utf16Be;
  const int width = coding == TextCoding::Utf16Le || bigEndian ? 2 : 1;
  const DataLine plain(s);
  const int columns = s.enfile2 ? 1 : NumberColumns;
  // A line of ASCII characters is read as plain bytes in every coding.
  char narrowed[LineLimit];
  auto evaluate = [&](const char* bytes, int size) -> Outcome {
    const char* begin = bytes;
    int characters = size;
    if (width == 2) {
      characters = size / 2;
      if (!narrowAscii(bytes, characters, bigEndian, narrowed))
        return evaluateText(decodeText(QByteArray(bytes, size), coding));
      begin = narrowed;
    }
    double values[NumberColumns] = {};
    switch (plain.read(begin, begin + characters, columns, values)) {
    case DataLine::Kind::Skipped:
      return Go;
    case DataLine::Kind::Numbers:
      return secondOfTwo ? takeSample(0.0, values[0]) : takeSample(values[0], values[1]);
    case DataLine::Kind::Other:
      break;
    }
    return evaluateText(decodeText(QByteArray(bytes, size), coding));
  };

  LineSource lines(source, width, bigEndian, LineLimit);
  Outcome outcome = Go;
  ProgressLoop progress = progressLoop();
  qint64 polled = 0;
  bool read = true;
  while (read && outcome == Go) {
    const char* bytes = nullptr;
    int size = 0;
    const LineSource::Next next = lines.next(&bytes, &size);
    if (next == LineSource::Next::End)
      break;
    if (next == LineSource::Next::TooLong)
      trace(TraceError, tr("Line %1 exceeds 1024 characters. Aborting.").arg(lineNumber + 1));
    read = next == LineSource::Next::Line;
    if (!read)
      break;
    ++lineNumber;
    outcome = evaluate(bytes, size);
    if (source.consumed() - polled >= PollBytes) {
      polled = source.consumed();
      read = progress.poll(int(polled * 100 / fileSize));
    }
  }
  if (!read || outcome == Fail)
    return false;
  // Two-byte characters end with the file: a byte left over is no character.
  if (outcome == Go && source.remaining() > 0) {
    trace(TraceError, tr("The file ends inside a UTF-16 character."));
    return false;
  }
  if (secondOfTwo && tally.count + surplus != iValues)
    return refuseUnequal(iValues, tally.count + surplus, maxSamples);
  if (!flush())
    return false;
  trace(TraceInfo, tr("Processed lines      : ") + QString::number(lineNumber));
  trace(TraceInfo, tr("Imported data points : ") + QString::number(tally.count));
  params->dClock = clock;
  params->sComment = comment;
  params->sCopyright = copyright;
  params->lSamples = tally.count;
  return true;
}

// The scaling goes by the values the files give; a pass turns the stored
// samples back into those values, so a scaled or clipped waveform has no
// offset of its own, and integer codes that it clips land on their words.
bool VhFileIO::rescaleImport(int scaling, SampleStore* out, ImportTally& t)
{
  const double peak = t.sourcePeak;
  const bool rescale =
      (scaling == 2 && peak != 1.0) || ((scaling == 0 || scaling == 1) && peak > 1.0);
  // An all-zero waveform has no peak to scale to: it stays as it is.
  if (!rescale || peak == 0.0)
    return true;
  trace(TraceInfo,
        tr("Peak vector is ") + QString::number(peak, 'g', 6) + tr(" Scaling to 1.0..."));
  ProgressLoop progress = progressLoop();
  if (!progress.report(0))
    return false;
  std::vector<float> pairs(2 * ImportBlock);
  qint64 clipped = 0;
  qint64 tooLong = 0;
  int percent = 0;
  double sum = 0.0;
  double largest = 0.0;
  // Full scale as the samples are stored: codes at full scale keep their place.
  const float low = float(-1.0 - t.landing);
  const float high = float(1.0 - t.landing);
  for (qint64 first = 0; first < t.count; first += ImportBlock) {
    const qint64 n = std::min<qint64>(ImportBlock, t.count - first);
    if (!out->readPairs(first, n, pairs.data())) {
      trace(TraceError, tr("Error reading samples from temporary file"));
      return false;
    }
    for (qint64 k = 0; k < n; ++k) {
      double i;
      double q;
      if (scaling == 0) {
        const float ci = std::clamp(pairs[2 * k], low, high);
        const float cq = std::clamp(pairs[2 * k + 1], low, high);
        clipped += ci != pairs[2 * k] || cq != pairs[2 * k + 1];
        i = ci;
        q = cq;
        tooLong += std::hypot(i + t.landing, q + t.landing) > 1.0 + StoreRounding;
      } else {
        i = (pairs[2 * k] + t.landing) / peak;
        q = (pairs[2 * k + 1] + t.landing) / peak;
      }
      sum += i * i + q * q;
      largest = std::max(largest, i * i + q * q);
      pairs[2 * k] = float(i);
      pairs[2 * k + 1] = float(q);
    }
    if (!out->writePairs(first, n, pairs.data())) {
      trace(TraceError, tr("Error writing samples to temporary file"));
      return false;
    }
    // Paced by the whole percentage rather than by the clock.
    const int done = int((first + n) * 100 / t.count);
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
  // A clipped vector may still be longer than 1.0 (both parts at full
  // scale): the level tag must say what the file holds.
  t.peak = scaling == 0 ? std::sqrt(largest) : 1.0;
  t.rms = std::sqrt(sum / t.count);
  trace(TraceInfo, tr("New Peak value is ") + QString::number(t.peak, 'g', 6));
  trace(TraceInfo, tr("New RMS value is ") + QString::number(t.rms, 'g', 6));
  return true;
}

VhFileIO::DataHead VhFileIO::inspectDataHead(const QByteArray& head)
{
  DataHead shown;
  shown.text = true;
  shown.content = decodeText(head, TextCoding::Latin1);
  for (const TextMark& mark : TextMarks)
    if (head.startsWith(QByteArray::fromRawData(mark.bytes, mark.size))) {
      shown.content = decodeText(head.mid(mark.size), mark.coding);
      break;
    }
  const QString& content = shown.content;
  int begin = 0;
  while (shown.text && begin <= content.size()) {
    int end = begin;
    while (end < content.size() && content[end] != '\n' && content[end] != '\r')
      ++end;
    const QString raw = content.mid(begin, end - begin);
    begin = end + 1;
    shown.text = std::all_of(raw.begin(), raw.end(), isTextCharacter);
    const QString line = raw.simplified().toUpper();
    if (!shown.text || lineKind(line) != LineKind::Numbers)
      continue;
    // The importer takes the I and Q columns and passes over the rest.
    for (const QString& field : lineFields(line).mid(0, NumberColumns)) {
      shown.text = shown.text && std::all_of(field.begin(), field.end(), isNumberCharacter);
      bool number = false;
      field.toDouble(&number);
      shown.fractions = shown.fractions || (number && !isIntegerText(field));
    }
  }
  shown.fractions = shown.fractions && shown.text;
  return shown;
}

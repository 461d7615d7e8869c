#include "core/vhfileio.h"

#include "base/progressloop.h"
#include "base/readablefile.h"
#include "base/tracer.h"
#include "base/undecodablename.h"
#include "core/binaryblocks.h"
#include "core/binaryformat.h"
#include "core/blocksource.h"
#include "core/foreignformat.h"
#include "core/fullscale.h"
#include "core/importtally.h"
#include "core/samplestore.h"
#include "core/sourcestamp.h"
#include "core/textimport.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// What the store gives back differs from what was put in by single
// precision's rounding: a code's vector of length 1.0 is not too long.
const double StoreRounding = 1e-7;
const int ImportBlock = 8192;
// Blocks of a binary import in hand per thread of its team.
const qint64 BlocksPerThread = 2;
// The fewest bytes of a text line that holds a sample, with its line break.
const qint64 ShortestLine = 2;
const qint64 ShortestPairLine = 4;

// How far below its value each sample is stored: integer codes land on
// their own words when the writer takes them unscaled.
double wordLanding(const ImportSettings& s)
{
  return s.dataformat == 1 ? 0.0 : FullScale::WordOffset;
}

// The integer codes of a file that lie beyond the words' full scale, by
// less than one word: the lowest of two's complement, the lowest and
// highest 65535 of 32 bits.
namespace CodeRange {

const int Bits[] = {8, 14, 16, 32};
const int WordBits = 16;
const double WordFullScale = 32767.0;

// "code (-32768 of 16 bits)", "codes (2147418113 to 2147483647 of 32 bits)".
QString beyond(const ImportSettings& s, bool high)
{
  const int bits = Bits[std::clamp(s.precision, 0, 3)];
  const double half = std::ldexp(1.0, bits - 1);
  const double fullScale = std::floor(WordFullScale * std::ldexp(1.0, bits - WordBits));
  const double zero = s.signedness == 1 ? 0.0 : half;
  const double first = zero + (high ? fullScale + 1.0 : -half);
  const double last = zero + (high ? half - 1.0 : -fullScale - 1.0);
  const QString kind = s.signedness == 1 ? QString() : VhFileIO::tr(", unsigned");
  if (first == last)
    return VhFileIO::tr("code (%1 of %2 bits%3)").arg(first, 0, 'f', 0).arg(bits).arg(kind);
  return VhFileIO::tr("codes (%1 to %2 of %3 bits%4)")
      .arg(first, 0, 'f', 0)
      .arg(last, 0, 'f', 0)
      .arg(bits)
      .arg(kind);
}

} // namespace CodeRange

// A zero level has no finite offset; report it as far below full scale as
// the resampler reports silence.
double levelOffset(double level)
{
  return 20.0 * std::log10(1.0 / (level > 0.0 ? level : 1e-12));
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

// The text formats the line reader takes: rational numbers, integers of 8,
// 16 or 32 bits (of 14 unsigned only), hexadecimal codes of 16 or 32 bits.
bool textFormatReads(const ImportSettings& s)
{
  enum { Integer = 0, Rational = 1, Hexadecimal = 2 };
  enum { Bits14 = 1, Bits16 = 2, Bits32 = 3 };
  switch (s.dataformat) {
  case Rational:
    return true;
  case Integer:
    return s.precision >= 0 && s.precision <= Bits32 &&
           !(s.precision == Bits14 && s.signedness == 1);
  case Hexadecimal:
    return s.precision == Bits16 || s.precision == Bits32;
  default:
    return false;
  }
}

bool openInput(QFile& file, const char* missing, const char* unreadable)
{
  if (!file.exists()) {
    trace(TraceError, UndecodableName::failureText(file.fileName(), VhFileIO::tr(missing)));
    return false;
  }
  // Read in large blocks of our own: no second buffer between the file and them.
  QString why;
  if (!ReadableFile::open(file, file.fileName(), &why,
                          QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    trace(TraceError, ReadableFile::failureText(file.fileName(), why));
    trace(TraceError, VhFileIO::tr(unreadable));
    return false;
  }
  return true;
}

// A file whose first bytes name its format (a WAV or MAT file, np.save's)
// is refused with that name: its header is no sample. The file is read
// again from its start.
bool rawData(QFile& file)
{
  if (file.isSequential())
    return true;
  const QByteArray head = file.read(ForeignFormat::HeadBytes);
  if (!file.seek(0)) {
    trace(TraceError, VhFileIO::tr("Error opening input file."));
    return false;
  }
  const QString name = ForeignFormat::nameOf(head);
  if (name.isEmpty())
    return true;
  trace(TraceError, VhFileIO::tr("'%1' is %2, not raw sample data: its header would be read as "
                                 "samples.")
                        .arg(file.fileName(), name));
  trace(TraceError, "    " + ForeignFormat::adviceFor(head));
  return false;
}

// Whether two open files are one, by whatever names (a link, "./").
bool sameFile(const QFile& first, const QFile& second)
{
  struct stat a = {};
  struct stat b = {};
  return fstat(first.handle(), &a) == 0 && fstat(second.handle(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
      return ImportTally::refuseTooMany();
    const qint64 afterI = sourceQ ? leftI - size : 0;
    return ImportTally::refuseUnequal(count + 1 + afterI / size, count);
  }
  if (leftQ >= size)
    return ImportTally::refuseUnequal(count, count + leftQ / size);
  return wholeValues(leftI, first, size) && (!second || wholeValues(leftQ, *second, size));
}

} // namespace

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
  return TextImport::value(line, column, value, dataformat, precision, signedness);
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
  m_decimalCommas = false;
  m_headerLines = 0;
  m_clipped = 0;
  // Shows the start; events run only through the progress loop, which also
  // takes a Cancel given before the first file is opened.
  if (!progressLoop().report(0))
    return false;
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
    // Its values would be both I and Q.
    if (sameFile(first, second)) {
      trace(TraceError, tr("The 2nd input file '%1' is the input file '%2' itself: choose the "
                           "file of the Q values.")
                            .arg(s.infile2, s.infile1));
      return false;
    }
  }
  if (!rawData(first) || (s.enfile2 && !rawData(second)))
    return false;

  // Each file is read whole once: a rewrite meanwhile would mix two versions.
  SourceStamp firstStamp;
  SourceStamp secondStamp;
  if (!firstStamp.take(first.handle(), 0) || (s.enfile2 && !secondStamp.take(second.handle(), 0))) {
    trace(TraceError, tr("Error opening input file."));
    return false;
  }
  if (!s.binary && !textFormatReads(s)) {
    trace(TraceError, tr("Unsupported file format."));
    trace(TraceError, tr("    Text holds integers of 8, 16 or 32 bits (of 14 bits unsigned "
                         "only) or hexadecimal codes of 16 or 32 bits."));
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
  if (!rescaleImport(s, out, tally))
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
    if (s.dataformat == 0 && s.precision == 1 && s.signedness == 1)
      trace(TraceError, tr("    Binary 14-bit codes are read unsigned only."));
    return false;
  }
  const int size = format.size();
  // Known before anything is written; the count below also stops a device
  // that does not tell its size.
  const qint64 valuesPerPair = second ? 1 : 2;
  if (maxSamples == 0 && first.size() / (valuesPerPair * size) > MaxWaveformSamples)
    return ImportTally::refuseTooMany();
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
  using Values = TextImport::Values;
  const Values values = !s.enfile2 ? Values::Both : pass == 1 ? Values::I : Values::Q;
  TextImport text(s, values, out, maxSamples, tally);
  ProgressLoop progress = progressLoop();
  const bool ok = text.read(file, params, progress);
  m_decimalCommas = m_decimalCommas || text.decimalCommas();
  m_headerLines += text.headerLines();
  return ok;
}

// The scaling goes by the values the files give; a pass turns the stored
// samples back into those values, so a scaled or clipped waveform has no
// offset of its own, and integer codes that it clips land on their words.
bool VhFileIO::rescaleImport(const ImportSettings& s, SampleStore* out, ImportTally& t)
{
  const int scaling = s.scaling;
  const double peak = t.sourcePeak;
  const bool rescale =
      (scaling == 2 && peak != 1.0) || ((scaling == 0 || scaling == 1) && peak > 1.0);
  // An all-zero waveform has no peak to scale to: it stays as it is.
  if (!rescale || peak == 0.0)
    return true;
  // Without scaling the samples beyond full scale are clipped, not scaled.
  trace(TraceInfo, tr("Peak vector is ") + QString::number(peak, 'g', 6) +
                       (scaling == 0 ? tr(" Clipping at 1.0...") : tr(" Scaling to 1.0...")));
  ProgressLoop progress = progressLoop();
  if (!progress.report(0))
    return false;
  std::vector<float> pairs(2 * ImportBlock);
  qint64 clipped = 0;
  qint64 lowest = 0;
  qint64 highest = 0;
  qint64 tooLong = 0;
  int percent = 0;
  double sum = 0.0;
  double largest = 0.0;
  // Full scale as the samples are stored: codes at full scale keep their place.
  const float low = float(-1.0 - t.landing);
  const float high = float(1.0 - t.landing);
  // The lowest code of a two's complement (-32768 of 16 bits), and the
  // highest and lowest 65535 of 32 bits, lie within one word beyond: they
  // take the word beside them, and are no values clipped. Other values
  // beyond full scale are.
  const bool codes = s.dataformat != 1;
  const float lowestCode = codes ? float(-FullScale::LowestCode - t.landing) : low;
  const float highestCode = codes ? float(FullScale::LowestCode - t.landing) : high;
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
        const bool beyond = pairs[2 * k] < lowestCode || pairs[2 * k] > highestCode ||
                            pairs[2 * k + 1] < lowestCode || pairs[2 * k + 1] > highestCode;
        clipped += beyond;
        lowest += !beyond && (ci > pairs[2 * k] || cq > pairs[2 * k + 1]);
        highest += !beyond && (ci < pairs[2 * k] || cq < pairs[2 * k + 1]);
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
  m_clipped = clipped;
  if (scaling == 0 && clipped != 0)
    trace(TraceInfo, QString::number(clipped) + tr(" samples clipped."));
  if (lowest != 0)
    trace(TraceInfo, tr("%1 samples at the lowest %2 take the lowest word, -32767.")
                         .arg(lowest)
                         .arg(CodeRange::beyond(s, false)));
  if (highest != 0)
    trace(TraceInfo, tr("%1 samples at the highest %2 take the highest word, 32767.")
                         .arg(highest)
                         .arg(CodeRange::beyond(s, true)));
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

VhFileIO::DataHead VhFileIO::inspectDataHead(const QByteArray& head, int columns)
{
  return TextImport::inspectHead(head, columns);
}

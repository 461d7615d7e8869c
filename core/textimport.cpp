#include "core/textimport.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "base/untrustedtext.h"
#include "core/blocksource.h"
#include "core/fullscale.h"
#include "core/importsettings.h"
#include "core/importtally.h"
#include "core/linesource.h"
#include "core/samplestore.h"
#include "core/textfields.h"
#include "core/waveformformat.h"
#include "core/waveformparams.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

const int ImportBlock = 8192;
// A text file is read a block at a time, and progress is polled after
// about this many bytes of lines.
const qint64 TextBlockBytes = 1 << 20;
const qint64 PollBytes = 1 << 16;
// The head that tells unmarked UTF-16, and the fewest characters it holds.
const qint64 UnmarkedHead = 1024;
const qint64 MinUtf16Characters = 2;
// Where a peak's square is far from the doubles' limits, and how far below
// it a square must lie to leave the peak as it is.
const double SmallestBoundedPeak = 1e-100;
const double LargestBoundedPeak = 1e100;
const double BelowPeak = 1.0 - 1e-12;
// The columns of a line of numbers that the importer reads: I and Q.
const int NumberColumns = 2;
// The least clock a text file's CLOCKRATE may state, and the digits its
// refusal shows.
const double LeastTagClock = 400.0;
const int ShownClockDigits = 12;
// The digits of a thousands group.
const int ThousandsDigits = 3;
// DOS ends a text with Ctrl-Z, and some of its programs still write one.
const char DosEndOfFile = '\x1A';
// A head of a single-byte code page is text while no more than this share
// of its bytes lie beyond ASCII: binary near an 8-bit mid-scale is mostly
// such bytes.
const int HighBytesShare = 4;
// More numbers on a line than a sample with a time, an index and a note
// or two may show: a row of values.
const int RowNumbers = 8;
// Bytes 0x80-0x9F as Windows-1252 reads them; its five unused codes are
// no character.
const char16_t Windows1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
const uchar FirstC1 = 0x80;
const uchar LastC1 = 0x9F;

struct ClockPrefix
{
  QChar letter;
  double factor;
};

const ClockPrefix ClockPrefixes[] = {{'k', 1e3}, {'K', 1e3}, {'M', 1e6}, {'G', 1e9}, {'m', 1e-3}};

using Coding = TextImport::Coding;
using Commas = DataLine::Commas;

struct TextMark
{
  const char* bytes;
  int size;
  Coding coding;
};

const TextMark TextMarks[] = {{"\xEF\xBB\xBF", 3, Coding::Utf8},
                              {"\xFF\xFE", 2, Coding::Utf16Le},
                              {"\xFE\xFF", 2, Coding::Utf16Be}};

QString tr(const char* text)
{
  return VhFileIO::tr(text);
}

// Text without a mark in UTF-8, as most programs write it now: every
// sequence valid, a character cut off at the end left out.
bool decodeUtf8(const QByteArray& raw, QString* text)
{
  QStringDecoder decoder(QStringConverter::Utf8);
  *text = decoder(raw);
  return !decoder.hasError();
}

// A single-byte code page: Latin-1, with Windows-1252's characters at
// 0x80-0x9F (en dash, curly quotes, euro sign), where Latin-1 has controls.
QString fromCodePage(const QByteArray& raw)
{
  QString text = QString::fromLatin1(raw);
  for (QChar& c : text)
    if (c.unicode() >= FirstC1 && c.unicode() <= LastC1)
      c = QChar(Windows1252[c.unicode() - FirstC1]);
  return text;
}

// The characters of a line or a head in that coding; a character cut off
// at the end is left out. Unmarked text is UTF-8 where it is valid UTF-8,
// else a single-byte code page.
QString decodeText(const QByteArray& raw, Coding coding)
{
  QString text;
  switch (coding) {
  case Coding::Utf8:
    return QString::fromUtf8(raw);
  case Coding::Utf16Le:
    return QStringDecoder(QStringConverter::Utf16LE)(raw);
  case Coding::Utf16Be:
    return QStringDecoder(QStringConverter::Utf16BE)(raw);
  default:
    return decodeUtf8(raw, &text) ? text : fromCodePage(raw);
  }
}

// A code page's characters beyond ASCII are a few among the numbers.
bool fewBeyondAscii(const QByteArray& head)
{
  const auto beyond = std::count_if(head.begin(), head.end(), [](char c) { return c < 0; });
  return beyond * HighBytesShare <= head.size();
}

// The bytes of an ASCII character in unmarked UTF-16: the other byte 0.
bool isUtf16Ascii(char character, char other)
{
  const uchar c = uchar(character);
  return other == 0 && ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r');
}

// UTF-16 written without a mark (some Windows tools do): every character of
// the head plain ASCII text with its other byte 0. Binary samples never
// give that. A single-byte code page (unmarked) otherwise.
Coding unmarkedCoding(const char* bytes, qint64 size)
{
  const qint64 pairs = std::min<qint64>(size, UnmarkedHead) / 2;
  if (pairs < MinUtf16Characters)
    return Coding::CodePage;
  for (const Coding coding : {Coding::Utf16Le, Coding::Utf16Be}) {
    const int low = coding == Coding::Utf16Le ? 0 : 1;
    qint64 k = 0;
    while (k < pairs && isUtf16Ascii(bytes[2 * k + low], bytes[2 * k + 1 - low]))
      ++k;
    if (k == pairs)
      return coding;
  }
  return Coding::CodePage;
}

// The bits of an integer format's precision.
int integerBits(int precision)
{
  static const int bits[] = {8, 14, 16, 32};
  return bits[precision];
}

bool isDigit(QChar c)
{
  return c >= '0' && c <= '9';
}

bool isDecimalCommaAt(const QString& line, int k)
{
  return k > 0 && k + 1 < line.size() && line[k] == ',' && isDigit(line[k - 1]) &&
         isDigit(line[k + 1]);
}

// ";" and tabs part the fields of a decimal-comma file: a line they part
// into two fields or more, with a comma between digits, is one. Elsewhere
// a comma parts numbers ("1,2", a MATLAB row "0.5,0.25;"), except in a
// file of one value a line, where "0,5" is a number with a decimal comma
// and as two numbers would be refused.
Commas commasOf(const QString& line, int columns)
{
  int fields = 0;
  int commas = 0;
  bool inField = false;
  bool decimalComma = false;
  for (int k = 0; k < line.size(); ++k) {
    const QChar c = line[k];
    if (c == ';' || c == '\t') {
      inField = false;
    } else if (!inField && !c.isSpace()) {
      inField = true;
      ++fields;
    }
    commas += c == ',';
    decimalComma = decimalComma || isDecimalCommaAt(line, k);
  }
  if (columns == 1 && fields == 1 && commas == 1 && !line.contains('.'))
    return decimalComma ? Commas::DecimalPoints : Commas::Separators;
  return fields > 1 && decimalComma ? Commas::DecimalPoints : Commas::Separators;
}

QString withDecimalPoints(QString line)
{
  for (int k = 1; k + 1 < line.size(); ++k)
    if (isDecimalCommaAt(line, k))
      line[k] = '.';
  return line;
}

// A line of words: no number with either reading of its commas ("0,5"
// in quotes is one only with a decimal comma).
bool holdsNoNumber(const QString& line, int dataformat)
{
  return TextFields::numbers(line, dataformat) == 0 &&
         TextFields::numbers(withDecimalPoints(line), dataformat) == 0;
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

// Takes a unit after a clock's number ("10 MHz", "10M", "1e6 Hz") off the
// text; gives its factor.
double clockUnit(QString* text)
{
  QString t = text->trimmed();
  if (t.endsWith("hz", Qt::CaseInsensitive))
    t.chop(2);
  double factor = 1.0;
  for (const ClockPrefix& prefix : ClockPrefixes)
    if (t.endsWith(prefix.letter)) {
      t.chop(1);
      factor = prefix.factor;
      break;
    }
  *text = t.trimmed();
  return factor;
}

// A line of text says anything in printable characters: a unit header,
// quotes, brackets. Control characters (C1 too, which a code page's bytes
// never give) are binary.
bool isTextCharacter(QChar c)
{
  const char16_t u = c.unicode();
  return (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) || c == '\t' || c == '\v' ||
         c == '\f';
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
    trace(TraceError, tr("Invalid HEX data '%1'.").arg(UntrustedText::excerpt(field)));
  return ok;
}

// "inf", "nan" and their binary forms have no level: they would spoil the
// scaling of every other sample.
bool finiteValue(const QString& field, double value)
{
  if (std::isfinite(value))
    return true;
  trace(TraceError, tr("'%1' is not a finite number.").arg(UntrustedText::excerpt(field)));
  return false;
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

// A MATLAB row vector is one line of all its values.
void tellRowVector()
{
  trace(TraceError, tr("    A line holds one sample, its I and Q: write a row of samples (a row "
                       "vector) as a column."));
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

} // namespace

TextImport::TextImport(const ImportSettings& settings, Values values, SampleStore* out,
                       int maxSamples, ImportTally& tally)
    : m_settings(settings)
    , m_values(values)
    , m_out(out)
    , m_maxSamples(maxSamples)
    , m_tally(tally)
    , m_columns(values == Values::Both ? NumberColumns : 1)
    , m_plain(settings)
    , m_iValues(out->sampleCount())
    , m_pairs(2 * ImportBlock)
    , m_blockRoom(values == Values::Q ? 0 : ImportBlock)
{
  m_plain.setCommas(m_commas);
}

bool TextImport::read(QIODevice& file, WaveformParams* params, ProgressLoop& progress)
{
  m_clock = params->dClock;
  m_comment = params->sComment;
  m_copyright = params->sCopyright;
  BlockSource source(file, TextBlockBytes);
  if (!readMark(source))
    return false;
  const Outcome end = readLines(source, progress, std::max<qint64>(file.size(), 1));
  if (end == Outcome::Fail || !finish(source, end == Outcome::Stop))
    return false;
  trace(TraceInfo, tr("Processed lines      : ") + QString::number(m_lineNumber));
  trace(TraceInfo, tr("Imported data points : ") + QString::number(m_tally.count));
  params->dClock = m_clock;
  params->sComment = m_comment;
  params->sCopyright = m_copyright;
  params->lSamples = m_tally.count;
  return true;
}

bool TextImport::readMark(BlockSource& source)
{
  if (!source.fill(UnmarkedHead))
    return false;
  m_coding = unmarkedCoding(source.data(), source.held());
  for (const TextMark& mark : TextMarks)
    if (source.skip(mark.bytes, mark.size)) {
      m_coding = mark.coding;
      break;
    }
  if (m_coding == Coding::Utf16Le || m_coding == Coding::Utf16Be)
    trace(TraceInfo, tr("The text is read as UTF-16."));
  m_bigEndian = m_coding == Coding::Utf16Be;
  m_width = m_coding == Coding::Utf16Le || m_bigEndian ? 2 : 1;
  if (m_width == 2)
    m_narrowed.resize(LineLimit);
  return true;
}

TextImport::Outcome TextImport::readLines(BlockSource& source, ProgressLoop& progress,
                                          qint64 fileSize)
{
  LineSource lines(source, m_width, m_bigEndian, LineLimit);
  qint64 polled = 0;
  for (;;) {
    const char* bytes = nullptr;
    int size = 0;
    const LineSource::Next next = lines.next(&bytes, &size);
    if (next == LineSource::Next::End)
      return Outcome::Go;
    if (next == LineSource::Next::TooLong) {
      trace(TraceError,
            tr("Line %1 exceeds %2 characters. Aborting.").arg(m_lineNumber + 1).arg(LineLimit));
      tellRowVector();
    }
    if (next != LineSource::Next::Line)
      return Outcome::Fail;
    ++m_lineNumber;
    // The end-of-file byte of DOS after the last line is no character of it.
    if (m_width == 1 && size > 0 && bytes[size - 1] == DosEndOfFile && source.ended() &&
        source.held() == 0)
      --size;
    const Outcome outcome = evaluate(bytes, size);
    if (source.consumed() - polled >= PollBytes) {
      polled = source.consumed();
      if (!progress.poll(int(polled * 100 / fileSize)))
        return Outcome::Fail;
    }
    if (outcome != Outcome::Go)
      return outcome;
  }
}

bool TextImport::finish(const BlockSource& source, bool limited)
{
  // Two-byte characters end with the file: a byte left over is no character.
  if (!limited && source.remaining() > 0) {
    trace(TraceError, tr("The file ends inside a UTF-16 character."));
    return false;
  }
  if (m_values == Values::Q && m_tally.count + m_surplus != m_iValues)
    return ImportTally::refuseUnequal(m_iValues, m_tally.count + m_surplus, m_maxSamples);
  return flush();
}

TextImport::Outcome TextImport::evaluate(const char* bytes, int size)
{
  const char* begin = bytes;
  int characters = size;
  if (m_width == 2) {
    characters = size / 2;
    if (!narrowAscii(bytes, characters, m_bigEndian, m_narrowed.data()))
      return evaluateText(decodeText(QByteArray(bytes, size), m_coding));
    begin = m_narrowed.data();
  }
  double values[NumberColumns] = {};
  switch (m_plain.read(begin, begin + characters, m_columns, values)) {
  case DataLine::Kind::Skipped:
    return Outcome::Go;
  case DataLine::Kind::Numbers:
    return m_values == Values::Q ? takeSample(0.0, values[0]) : takeSample(values[0], values[1]);
  case DataLine::Kind::Other:
    break;
  }
  return evaluateText(decodeText(QByteArray(bytes, size), m_coding));
}

TextImport::Outcome TextImport::evaluateText(const QString& text)
{
  const QString line = text.simplified().toUpper();
  switch (lineKind(line)) {
  case LineKind::Skipped:
    return Outcome::Go;
  case LineKind::Tag:
    return readTag(line, text);
  case LineKind::Numbers:
    break;
  }
  return readNumbers(line, text);
}

TextImport::Outcome TextImport::readTag(const QString& line, const QString& text)
{
  trace(TraceInfo, tr("Evaluating tag ") + UntrustedText::excerpt(line) + "...");
  // The tag's name is read regardless of case, its text as the file
  // writes it: all that follows the first "=".
  const QString name = line.section('=', 0, 0);
  const QString content = text.simplified().section('=', 1).simplified();
  if (name.contains("COMMENT"))
    m_comment = content;
  if (name.contains("COPYRIGHT"))
    m_copyright = content;
  if (name.contains("CLOCKRATE"))
    return readClock(content);
  return Outcome::Go;
}

TextImport::Outcome TextImport::readClock(const QString& content)
{
  const QString shown = UntrustedText::excerpt(content);
  QString number = content;
  const double unit = clockUnit(&number);
  // One comma and no point: the decimal comma of the file's numbers, or of
  // a number that cannot be a thousands group ("1,5e6"); "2,500" is either.
  if (number.count(',') == 1 && !number.contains('.')) {
    const int digitsAfter = int(number.size() - number.indexOf(',') - 1);
    const bool group =
        digitsAfter == ThousandsDigits &&
        std::all_of(number.end() - digitsAfter, number.end(), [](QChar c) { return c.isDigit(); });
    if (group && m_commas != Commas::DecimalPoints) {
      trace(TraceError, tr("Line %1: CLOCKRATE '%2' reads with a decimal comma or a thousands "
                           "separator alike: write it without either. Aborting.")
                            .arg(m_lineNumber)
                            .arg(shown));
      return Outcome::Fail;
    }
    number.replace(',', '.');
  }
  bool ok = false;
  m_clock = number.toDouble(&ok) * unit;
  if (!ok) {
    trace(TraceError,
          tr("Line %1: CLOCKRATE '%2' is no number of Hz. Aborting.").arg(m_lineNumber).arg(shown));
    return Outcome::Fail;
  }
  if (!(m_clock >= LeastTagClock && m_clock <= MaxClockHz)) {
    trace(TraceError,
          tr("Line %1: Number for CLOCKRATE is out of range. Aborting.").arg(m_lineNumber));
    trace(TraceError, tr("    CLOCKRATE '%1' reads %2 Hz; it must lie from 400 Hz to 600 MHz.")
                          .arg(shown)
                          .arg(m_clock, 0, 'g', ShownClockDigits));
    return Outcome::Fail;
  }
  return Outcome::Go;
}

void TextImport::decideCommas(const QString& text)
{
  if (m_commas != Commas::Unknown || !text.contains(','))
    return;
  m_commas = commasOf(text, m_columns);
  m_plain.setCommas(m_commas);
  if (m_commas == Commas::DecimalPoints)
    trace(TraceInfo, tr("Line %1: the numbers have a decimal comma, read as the decimal point.")
                         .arg(m_lineNumber));
}

bool TextImport::isHeaderLine(const QString& line) const
{
  return m_tally.count == 0 && m_surplus == 0 && holdsNoNumber(line, m_settings.dataformat);
}

TextImport::Outcome TextImport::readNumbers(const QString& line, const QString& text)
{
  // Column names and units above the numbers ("I,Q", "Time (s),I (V)",
  // pandas' "i_data,q_data"): a line without a number before the first
  // sample.
  if (isHeaderLine(line)) {
    ++m_headerLines;
    trace(TraceInfo, tr("Line %1 holds no number and is read as a header line: '%2'.")
                         .arg(m_lineNumber)
                         .arg(UntrustedText::excerpt(text.trimmed())));
    return Outcome::Go;
  }
  decideCommas(text);
  const QString numbers = m_commas == Commas::DecimalPoints ? withDecimalPoints(line) : line;
  const ImportSettings& s = m_settings;
  double i = 0.0;
  double q = 0.0;
  bool ok;
  if (m_values == Values::Q)
    ok = value(numbers, 1, &q, s.dataformat, s.precision, s.signedness);
  else
    ok = value(numbers, 1, &i, s.dataformat, s.precision, s.signedness) &&
         (m_values == Values::I || value(numbers, 2, &q, s.dataformat, s.precision, s.signedness));
  const QString shown = UntrustedText::excerpt(text.trimmed());
  const int found = TextFields::numbers(numbers, s.dataformat);
  if (!ok) {
    trace(TraceError, tr("Line %1:").arg(m_lineNumber));
    trace(TraceError, tr("Error importing IQ ASCII floating point data."));
    trace(TraceError, tr("    The line reads '%1'.").arg(shown));
    tellWhyNoNumbers(numbers, found);
    return Outcome::Fail;
  }
  // A number more than the columns read is never passed over: it may be
  // the digits of a decimal comma, or a column the user meant.
  if (found > m_columns) {
    trace(TraceError,
          (m_columns == 1 ? tr("Line %1 holds %2 numbers, more than the one value of "
                               "its file: '%3'.")
                          : tr("Line %1 holds %2 numbers, more than its I and Q: '%3'."))
              .arg(m_lineNumber)
              .arg(found)
              .arg(shown));
    if (found > RowNumbers)
      tellRowVector();
    return Outcome::Fail;
  }
  return takeSample(i, q);
}

void TextImport::tellWhyNoNumbers(const QString& line, int found) const
{
  // "1,000" in quotes, as a spreadsheet writes a number with thousands.
  const QString group = TextFields::quotedGroup(line);
  if (!group.isEmpty())
    trace(TraceError, tr("    %1 holds a comma between digits: a thousands separator or a "
                         "decimal comma, which cannot be told apart. Write the numbers without "
                         "thousands separators.")
                          .arg(UntrustedText::excerpt(group)));
  // A header line of column names, most likely.
  else if (found == 0)
    trace(TraceError, tr("    A line starting with '#' is skipped: mark a header line so."));
}

TextImport::Outcome TextImport::takeSample(double i, double q)
{
  ImportTally& t = m_tally;
  if (t.count == MaxWaveformSamples) {
    ImportTally::refuseTooMany();
    return Outcome::Fail;
  }
  const bool limited = m_maxSamples > 0;
  if (m_values == Values::Q && t.count == m_iValues) {
    ++m_surplus;
    return limited && t.count + m_surplus == m_maxSamples ? Outcome::Stop : Outcome::Go;
  }
  if (t.count - m_blockFirst == m_blockRoom &&
      (!flush() || (m_values == Values::Q && !readAhead())))
    return Outcome::Fail;
  float* pair = &m_pairs[size_t(2 * (t.count - m_blockFirst))];
  // The Q file's pass keeps the I that the I file's pass stored.
  const double storedI = m_values == Values::Q ? pair[0] : i - t.landing;
  const double storedQ = q - t.landing;
  pair[0] = float(storedI);
  pair[1] = float(storedQ);
  // A value beyond the floats of the store ("1e39") would be scaled from
  // infinity: refused, not written as garbage.
  if (!std::isfinite(pair[0]) || !std::isfinite(pair[1])) {
    trace(TraceError, tr("Line %1: a value lies beyond what a sample can hold: I=%2, Q=%3.")
                          .arg(m_lineNumber)
                          .arg(m_values == Values::Q ? storedI + t.landing : i, 0, 'g', 6)
                          .arg(q, 0, 'g', 6));
    return Outcome::Fail;
  }
  if (m_values != Values::I) {
    i = storedI + t.landing;
    const double p = storedI * storedI + storedQ * storedQ;
    t.sum += p;
    t.peak = largerMagnitude(t.peak, storedI, storedQ, p);
    t.sourcePeak = largerMagnitude(t.sourcePeak, i, q, i * i + q * q);
  }
  ++t.count;
  return limited && t.count == m_maxSamples ? Outcome::Stop : Outcome::Go;
}

bool TextImport::flush()
{
  if (m_tally.count > m_blockFirst &&
      !m_out->writePairs(m_blockFirst, m_tally.count - m_blockFirst, m_pairs.data())) {
    trace(TraceError, tr("Error writing to temporary waveform file."));
    return false;
  }
  m_blockFirst = m_tally.count;
  return true;
}

bool TextImport::readAhead()
{
  const qint64 n = std::min<qint64>(ImportBlock, m_iValues - m_tally.count);
  if (!m_out->readPairs(m_tally.count, n, m_pairs.data())) {
    trace(TraceError, tr("Error reading samples from temporary file"));
    return false;
  }
  m_blockRoom = n;
  return true;
}

bool TextImport::value(const QString& line, int column, double* value, int dataformat,
                       int precision, int signedness)
{
  if (column < 1 || line.isEmpty() || !value) {
    trace(TraceError, tr("getValueFromLine() : Invalid input argument."));
    return false;
  }
  const QStringList fields = TextFields::of(line.simplified());
  if (column > fields.size()) {
    trace(TraceError, tr("Column cannot be found in file."));
    return false;
  }
  const QString& field = fields[column - 1];
  const bool isSigned = signedness == 1;
  bool ok = false;
  switch (dataformat) {
  case 1:
    ok = TextFields::toNumber(field, value);
    return ok && finiteValue(field, *value);
  case 0: {
    double v = 0.0;
    ok = TextFields::toNumber(field, &v);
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

VhFileIO::DataHead TextImport::inspectHead(const QByteArray& head, int columns)
{
  VhFileIO::DataHead shown;
  Coding coding = unmarkedCoding(head.constData(), head.size());
  QByteArray body = head;
  for (const TextMark& mark : TextMarks)
    if (head.startsWith(QByteArray::fromRawData(mark.bytes, mark.size))) {
      coding = mark.coding;
      body = head.mid(mark.size);
      break;
    }
  const bool wide = coding == Coding::Utf16Le || coding == Coding::Utf16Be;
  if (!wide && body.endsWith(DosEndOfFile))
    body.chop(1);
  shown.content = decodeText(body, coding);
  // Unmarked text is decoded a line at a time, as the importer reads it.
  QStringList lines;
  if (wide || coding == Coding::Utf8) {
    for (const QString& text : shown.content.split('\n'))
      lines << text.split('\r');
  } else {
    for (const QByteArray& raw : body.split('\n'))
      for (const QByteArray& part : raw.split('\r'))
        lines << decodeText(part, coding);
  }
  Commas commas = Commas::Unknown;
  QString utf8;
  shown.text = coding != Coding::CodePage || decodeUtf8(body, &utf8) || fewBeyondAscii(body);
  bool sampleSeen = false;
  for (const QString& raw : lines) {
    shown.text = shown.text && std::all_of(raw.begin(), raw.end(), isTextCharacter);
    const QString line = raw.simplified().toUpper();
    if (!shown.text || lineKind(line) != LineKind::Numbers)
      continue;
    // A header line above the numbers is the importer's to read too.
    if (!sampleSeen && holdsNoNumber(line, 1))
      continue;
    sampleSeen = true;
    if (commas == Commas::Unknown && raw.contains(','))
      commas = commasOf(raw, columns);
    const QString numbers = commas == Commas::DecimalPoints ? withDecimalPoints(line) : line;
    // The I and Q columns tell the format; the importer judges the rest.
    for (const QString& field : TextFields::of(numbers).mid(0, NumberColumns)) {
      double value = 0.0;
      const bool number = TextFields::toNumber(field, &value);
      shown.fractions = shown.fractions || (number && !isIntegerText(field));
    }
  }
  shown.fractions = shown.fractions && shown.text;
  shown.decimalComma = shown.text && commas == Commas::DecimalPoints;
  return shown;
}

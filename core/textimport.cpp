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
// Text that begins with a byte-order mark of up to this many bytes.
const int LongestMark = 3;
// Where a peak's square is far from the doubles' limits, and how far below
// it a square must lie to leave the peak as it is.
const double SmallestBoundedPeak = 1e-100;
const double LargestBoundedPeak = 1e100;
const double BelowPeak = 1.0 - 1e-12;
// The columns of a line of numbers that the importer reads: I and Q.
const int NumberColumns = 2;
// The least clock a text file's CLOCKRATE may state.
const double LeastTagClock = 400.0;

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

// The characters of a line or a head in that coding; a character cut off
// at the end is left out.
QString decodeText(const QByteArray& raw, Coding coding)
{
  switch (coding) {
  case Coding::Utf8:
    return QString::fromUtf8(raw);
  case Coding::Utf16Le:
    return QStringDecoder(QStringConverter::Utf16LE)(raw);
  case Coding::Utf16Be:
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
// a comma parts numbers ("1,2", a MATLAB row "0.5,0.25;").
Commas commasOf(const QString& line)
{
  int fields = 0;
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
    decimalComma = decimalComma || isDecimalCommaAt(line, k);
  }
  return fields > 1 && decimalComma ? Commas::DecimalPoints : Commas::Separators;
}

QString withDecimalPoints(QString line)
{
  for (int k = 1; k + 1 < line.size(); ++k)
    if (isDecimalCommaAt(line, k))
      line[k] = '.';
  return line;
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

// A note after a line's numbers begins as a comment line does.
bool isNoteMark(QChar c)
{
  return c == '#' || c == '%' || c == '/';
}

// A field that reads as a decimal number, or as a code of the format.
bool isNumberText(const QString& field, int dataformat)
{
  bool ok = false;
  field.toDouble(&ok);
  if (!ok && dataformat == 2) {
    QString digits = field.toUpper();
    if (digits.startsWith("0X"))
      digits.remove(0, 2);
    digits.toULongLong(&ok, 16);
  }
  return ok;
}

// The numbers of a line (simplified), up to a note.
int numbersInLine(const QString& line, int dataformat)
{
  int numbers = 0;
  for (const QString& field : lineFields(line)) {
    if (isNoteMark(field[0]))
      break;
    numbers += isNumberText(field, dataformat);
  }
  return numbers;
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
  if (!source.fill(LongestMark))
    return false;
  for (const TextMark& mark : TextMarks)
    if (source.skip(mark.bytes, mark.size)) {
      m_coding = mark.coding;
      break;
    }
  m_bigEndian = m_coding == Coding::Utf16Be;
  m_width = m_coding == Coding::Utf16Le || m_bigEndian ? 2 : 1;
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
      trace(TraceError, tr("Line %1 exceeds 1024 characters. Aborting.").arg(m_lineNumber + 1));
      trace(TraceError, tr("    A file of binary values may look like text: then choose the file "
                           "type \"Binary\"."));
    }
    if (next != LineSource::Next::Line)
      return Outcome::Fail;
    ++m_lineNumber;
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
  if (name.contains("CLOCKRATE")) {
    m_clock = content.toDouble();
    if (!(m_clock >= LeastTagClock && m_clock <= MaxClockHz)) {
      trace(TraceError,
            tr("Line %1: Number for CLOCKRATE is out of range. Aborting.").arg(m_lineNumber));
      return Outcome::Fail;
    }
  }
  return Outcome::Go;
}

void TextImport::decideCommas(const QString& text)
{
  if (m_commas != Commas::Unknown || !text.contains(','))
    return;
  m_commas = commasOf(text);
  m_plain.setCommas(m_commas);
  if (m_commas == Commas::DecimalPoints)
    trace(TraceInfo, tr("Line %1: the numbers have a decimal comma, read as the decimal point.")
                         .arg(m_lineNumber));
}

TextImport::Outcome TextImport::readNumbers(const QString& line, const QString& text)
{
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
  const int found = numbersInLine(numbers, s.dataformat);
  if (!ok) {
    trace(TraceError, tr("Line %1:").arg(m_lineNumber));
    trace(TraceError, tr("Error importing IQ ASCII floating point data."));
    trace(TraceError, tr("    The line reads '%1'.").arg(shown));
    // A header line of column names, most likely.
    if (found == 0)
      trace(TraceError, tr("    A line starting with '#' is skipped: mark a header line so."));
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
    return Outcome::Fail;
  }
  return takeSample(i, q);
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

VhFileIO::DataHead TextImport::inspectHead(const QByteArray& head)
{
  VhFileIO::DataHead shown;
  shown.text = true;
  shown.content = decodeText(head, Coding::Latin1);
  for (const TextMark& mark : TextMarks)
    if (head.startsWith(QByteArray::fromRawData(mark.bytes, mark.size))) {
      shown.content = decodeText(head.mid(mark.size), mark.coding);
      break;
    }
  const QString& content = shown.content;
  Commas commas = Commas::Unknown;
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
    if (commas == Commas::Unknown && raw.contains(','))
      commas = commasOf(raw);
    const QString numbers = commas == Commas::DecimalPoints ? withDecimalPoints(line) : line;
    // The I and Q columns tell the format; the importer judges the rest.
    for (const QString& field : lineFields(numbers).mid(0, NumberColumns)) {
      shown.text = shown.text && std::all_of(field.begin(), field.end(), isNumberCharacter);
      bool number = false;
      field.toDouble(&number);
      shown.fractions = shown.fractions || (number && !isIntegerText(field));
    }
  }
  shown.fractions = shown.fractions && shown.text;
  shown.decimalComma = shown.text && commas == Commas::DecimalPoints;
  return shown;
}

#include "core/dataline.h"

#include "core/importsettings.h"

#include <algorithm>
#include <charconv>

namespace {

enum Format { Integer = 0, Rational = 1, Hexadecimal = 2 };
const int HexDigits16 = 4;
const int HexDigits32 = 8;
const int HexBits = 4;
const int Base = 10;
// Significant digits that a 64-bit integer always holds; that many are
// beyond the exact doubles, and leave the number to from_chars.
const int MostDigits = 19;
// The doubles that hold every integer up to this, and the powers of ten
// they hold exactly: an integer of them times or over one such power is
// one rounding, the one every correct reader makes.
const quint64 ExactMantissa = quint64(1) << 53;
const int ExactPowers = 22;
const double PowersOfTen[ExactPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// An exponent beyond this is read by from_chars alone.
const int LargestExponent = 100000;

// The blanks that the general reader collapses: they part columns too.
bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

int digitOf(char c)
{
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

int hexDigit(char c)
{
  const int d = digitOf(c);
  if (d >= 0)
    return d;
  const char upper = char(c & ~0x20);
  return upper >= 'A' && upper <= 'F' ? upper - 'A' + Base : -1;
}

// The bits of an integer format's precision.
int integerBits(int precision)
{
  static const int bits[] = {8, 14, 16, 32};
  return precision >= 0 && precision <= 3 ? bits[precision] : 16;
}

// The digits of a decimal number's mantissa as an integer and a power of ten.
struct Mantissa
{
  quint64 digits = 0;
  int significant = 0;
  int scale = 0;
  int count = 0;

  void take(int d, bool fraction)
  {
    ++count;
    if (digits == 0 && d == 0) {
      scale -= fraction;
    } else if (significant < MostDigits) {
      digits = digits * Base + quint64(d);
      ++significant;
      scale -= fraction;
    }
  }
};

} // namespace

DataLine::DataLine(const ImportSettings& s)
    : m_format(s.dataformat)
    , m_precision(s.precision)
    , m_signed(s.signedness == 1)
    , m_integerCodes(s.precision >= 0 && s.precision <= 3 && !(s.precision == 1 && m_signed))
    , m_codes(integerBits(s.precision), m_signed)
{
}

DataLine::Kind DataLine::read(const char* p, const char* end, int columns, double* values) const
{
  while (p < end && isBlank(*p))
    ++p;
  if (p == end || *p == '#' || *p == '%' || *p == '/')
    return Kind::Skipped;
  for (int column = 0; column < columns; ++column) {
    while (p < end && isSeparator(*p))
      ++p;
    // A number in quotes, as a spreadsheet or pandas may write it.
    const bool quoted = p < end && *p == '"';
    p += quoted;
    // A column is the number alone: anything else up to its separator is
    // the general reader's to judge.
    if (p == end || !value(&p, end, &values[column]) || (quoted && (p == end || *p++ != '"')) ||
        (p < end && (!isSeparator(*p) || isDecimalComma(p, end))))
      return Kind::Other;
  }
  // What follows the columns (a number more, a note) is the general
  // reader's to judge too.
  while (p < end && isSeparator(*p))
    ++p;
  return p == end ? Kind::Numbers : Kind::Other;
}

void DataLine::setCommas(Commas commas)
{
  // A comma not yet known is no separator: its line is the general reader's.
  m_separatingComma = commas == Commas::Unknown ? ' ' : ',';
  m_decimalComma = commas == Commas::DecimalPoints ? ',' : '.';
}

bool DataLine::value(const char** p, const char* end, double* v) const
{
  switch (m_format) {
  case Rational:
    return decimal(p, end, false, v);
  case Integer:
    if (!m_integerCodes || !decimal(p, end, true, v))
      return false;
    *v = m_codes.value(*v);
    return true;
  case Hexadecimal:
    return hexadecimal(p, end, v);
  default:
    return false;
  }
}

// A sign, digits with one point among them and an exponent: the decimal
// text that both readers take, and only that. An integer has no point and
// no exponent.
bool DataLine::decimal(const char** at, const char* end, bool integer, double* v) const
{
  const char* p = *at;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-')
    ++p;
  // from_chars takes no "+".
  const char* number = **at == '+' ? *at + 1 : *at;
  Mantissa m;
  for (int d; p < end && (d = digitOf(*p)) >= 0; ++p)
    m.take(d, false);
  if (!integer && p < end && (*p == '.' || (m.count > 0 && isDecimalComma(p, end))))
    for (int d; ++p < end && (d = digitOf(*p)) >= 0;)
      m.take(d, true);
  if (m.count == 0)
    return false;
  int exponent = 0;
  if (!integer && p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool below = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
      ++p;
    const char* digits = p;
    for (int d; p < end && (d = digitOf(*p)) >= 0; ++p)
      exponent = std::min(exponent * Base + d, LargestExponent);
    if (p == digits)
      return false;
    exponent = below ? -exponent : exponent;
  }
  *at = p;
  const int power = m.scale + exponent;
  if (m.digits <= ExactMantissa && power >= -ExactPowers && power <= ExactPowers) {
    const double x = double(m.digits);
    const double magnitude = power < 0 ? x / PowersOfTen[-power] : x * PowersOfTen[power];
    *v = negative ? -magnitude : magnitude;
    return true;
  }
  // A value beyond the doubles (either way) is left to the general reader.
  const std::from_chars_result r = std::from_chars(number, p, *v);
  return r.ec == std::errc() && r.ptr == p;
}

// Hexadecimal digits after an optional "0x", within the precision's bits.
bool DataLine::hexadecimal(const char** at, const char* end, double* v) const
{
  const char* p = *at;
  if (end - p > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    p += 2;
  const int most = m_precision == 2 ? HexDigits16 : m_precision == 3 ? HexDigits32 : 0;
  const char* first = p;
  quint32 code = 0;
  for (int d; p < end && (d = hexDigit(*p)) >= 0; ++p) {
    if (p - first == most)
      return false;
    code = code << HexBits | quint32(d);
  }
  if (p == first)
    return false;
  *at = p;
  if (m_precision == 2)
    *v = FullScale::ofCode(m_signed ? double(qint16(code)) : double(code), 16, m_signed);
  else
    *v = FullScale::ofCode(m_signed ? double(qint32(code)) : double(code), 32, m_signed);
  return true;
}

#include "core/dataline.h"

#include "core/importsettings.h"

#include <charconv>

namespace {

enum Format { Integer = 0, Rational = 1, Hexadecimal = 2 };
const int HexDigits16 = 4;
const int HexDigits32 = 8;
const int HexBits = 4;

// The blanks that the general reader collapses: they part columns too.
bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isSeparator(char c)
{
  return isBlank(c) || c == ',' || c == ':' || c == ';';
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

// A character that the general reader reads in every coding as it is.
bool isPlain(char c)
{
  return c > ' ' && c < 0x7F;
}

int hexDigit(char c)
{
  if (isDigit(c))
    return c - '0';
  const char upper = char(c & ~0x20);
  return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// The bits of an integer format's precision.
int integerBits(int precision)
{
  static const int bits[] = {8, 14, 16, 32};
  return precision >= 0 && precision <= 3 ? bits[precision] : 16;
}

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
    const char* field = p;
    while (p < end && !isSeparator(*p)) {
      if (!isPlain(*p))
        return Kind::Other;
      ++p;
    }
    if (p == field || !value(field, p, &values[column]))
      return Kind::Other;
  }
  return Kind::Numbers;
}

bool DataLine::value(const char* begin, const char* end, double* v) const
{
  switch (m_format) {
  case Rational:
    return decimal(begin, end, false, v);
  case Integer:
    if (!m_integerCodes || !decimal(begin, end, true, v))
      return false;
    *v = m_codes.value(*v);
    return true;
  case Hexadecimal:
    return hexadecimal(begin, end, v);
  default:
    return false;
  }
}

// A sign, digits with one point among them and an exponent: the decimal
// text that both readers take, and only that. An integer has no point and
// no exponent.
bool DataLine::decimal(const char* begin, const char* end, bool integer, double* v) const
{
  const char* p = begin;
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  // from_chars takes no "+".
  const char* number = begin < end && *begin == '+' ? begin + 1 : begin;
  int digits = 0;
  while (p < end && isDigit(*p))
    ++p, ++digits;
  if (!integer && p < end && *p == '.')
    for (++p; p < end && isDigit(*p); ++p)
      ++digits;
  if (digits == 0)
    return false;
  if (!integer && p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-'))
      ++p;
    const char* exponent = p;
    while (p < end && isDigit(*p))
      ++p;
    if (p == exponent)
      return false;
  }
  if (p != end)
    return false;
  // A value beyond the doubles (either way) is left to the general reader.
  const std::from_chars_result r = std::from_chars(number, end, *v);
  return r.ec == std::errc() && r.ptr == end;
}

// Hexadecimal digits after an optional "0x", within the precision's bits.
bool DataLine::hexadecimal(const char* begin, const char* end, double* v) const
{
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X'))
    begin += 2;
  const int most = m_precision == 2 ? HexDigits16 : m_precision == 3 ? HexDigits32 : 0;
  if (end == begin || end - begin > most)
    return false;
  quint32 code = 0;
  for (const char* p = begin; p < end; ++p) {
    const int d = hexDigit(*p);
    if (d < 0)
      return false;
    code = code << HexBits | quint32(d);
  }
  if (m_precision == 2)
    *v = FullScale::ofCode(m_signed ? double(qint16(code)) : double(code), 16, m_signed);
  else
    *v = FullScale::ofCode(m_signed ? double(qint32(code)) : double(code), 32, m_signed);
  return true;
}

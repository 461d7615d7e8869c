#ifndef DATALINE_H
#define DATALINE_H

#include "core/fullscale.h"

struct ImportSettings;

// The columns of a plain line of a text data file, read without a string:
// a line of ASCII whose columns are plain decimal numbers (or, in the
// "Hexadecimal" format, plain hexadecimal digits), each in double quotes
// or none, with nothing but
// separators after them. Every other line (a tag, a refusal, a character
// beyond ASCII, "inf", text after the numbers) is left to the general
// reader, so that both read every line alike.
class DataLine
{
public:
  enum class Kind { Skipped, Numbers, Other };

  explicit DataLine(const ImportSettings& settings);

  // What a comma is: a separator, the decimal point between two digits (a
  // spreadsheet of a decimal-comma locale writes "0,5;0,25"), or not yet
  // known: a line of numbers with a comma is then the general reader's,
  // which decides.
  enum class Commas { Unknown, Separators, DecimalPoints };
  void setCommas(Commas commas);

  // The values of the first `columns` columns at full scale, as the
  // general reader gives them.
  Kind read(const char* begin, const char* end, int columns, double* values) const;

private:
  // Each reads a column's number from *p on and leaves *p after it.
  bool value(const char** p, const char* end, double* v) const;
  bool decimal(const char** p, const char* end, bool integer, double* v) const;
  // Whether the character at p, after a digit, is a decimal comma: in a
  // number, its point; after a whole number, no number of either reader.
  // Inline, as the separators: they are tested at every column.
  bool isDecimalComma(const char* p, const char* end) const
  {
    return *p == m_decimalComma && isDigit(p[-1]) && p + 1 < end && isDigit(p[1]);
  }
  // A blank, ';', ':' and, unless the file's commas are unknown, ','.
  bool isSeparator(char c) const
  {
    return c == ' ' || c == '\t' || c == ';' || c == ':' || c == m_separatingComma || c == '\v' ||
           c == '\f';
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  bool hexadecimal(const char** p, const char* end, double* v) const;

  int m_format;
  int m_precision;
  bool m_signed;
  bool m_integerCodes; // an integer precision the general reader takes
  // The comma's character in each role, a blank or a point where it has none.
  char m_separatingComma = ',';
  char m_decimalComma = '.';
  FullScale::Codes m_codes;
};

#endif

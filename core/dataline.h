#ifndef DATALINE_H
#define DATALINE_H

#include "core/fullscale.h"

struct ImportSettings;

// The columns of a plain line of a text data file, read without a string:
// a line of ASCII whose columns are plain decimal numbers (or, in the
// "Hexadecimal" format, plain hexadecimal digits), with nothing but
// separators after them. Every other line (a tag, a refusal, a character
// beyond ASCII, "inf", text after the numbers) is left to the general
// reader, so that both read every line alike.
class DataLine
{
public:
  enum class Kind { Skipped, Numbers, Other };

  explicit DataLine(const ImportSettings& settings);

  // A comma between two digits is the decimal point, as in a file that a
  // spreadsheet of a decimal-comma locale writes.
  void setDecimalComma(bool on);

  // The values of the first `columns` columns at full scale, as the
  // general reader gives them.
  Kind read(const char* begin, const char* end, int columns, double* values) const;

private:
  // Each reads a column's number from *p on and leaves *p after it.
  bool value(const char** p, const char* end, double* v) const;
  bool decimal(const char** p, const char* end, bool integer, double* v) const;
  // Whether the character at p is the decimal comma of the number before it.
  bool isDecimalComma(const char* p, const char* end) const;
  bool hexadecimal(const char** p, const char* end, double* v) const;

  int m_format;
  int m_precision;
  bool m_signed;
  bool m_integerCodes; // an integer precision the general reader takes
  bool m_decimalComma = false;
  FullScale::Codes m_codes;
};

#endif

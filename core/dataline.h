#ifndef DATALINE_H
#define DATALINE_H

#include "core/fullscale.h"

struct ImportSettings;

// The columns of a plain line of a text data file, read without a string:
// a line of ASCII whose first columns are plain decimal numbers (or, in the
// "Hexadecimal" format, plain hexadecimal digits). Every other line (a tag,
// a refusal, a character beyond ASCII, "inf") is left to the general
// reader, so that both read every line alike.
class DataLine
{
public:
  enum class Kind { Skipped, Numbers, Other };

  explicit DataLine(const ImportSettings& settings);

  // The values of the first `columns` columns at full scale, as the
  // general reader gives them.
  Kind read(const char* begin, const char* end, int columns, double* values) const;

private:
  // Each reads a column's number from *p on and leaves *p after it.
  bool value(const char** p, const char* end, double* v) const;
  bool decimal(const char** p, const char* end, bool integer, double* v) const;
  bool hexadecimal(const char** p, const char* end, double* v) const;

  int m_format;
  int m_precision;
  bool m_signed;
  bool m_integerCodes; // an integer precision the general reader takes
  FullScale::Codes m_codes;
};

#endif

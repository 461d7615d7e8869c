#ifndef TEXTFIELDS_H
#define TEXTFIELDS_H

#include <QStringList>

// The fields of a text data line as the importer reads them: parted at
// commas, colons, semicolons, tabs and blanks, except within double quotes
// (a spreadsheet's or pandas' quoting, read without them) and within
// parentheses. A complex number stands for its two parts, I then Q, as
// numpy and pandas write it ("(5.0e-01-2.5e-01j)", "2j"), as MATLAB and R
// write it ("0.5-0.25i") and as Octave, C++ streams and Fortran write it
// ("(0.5,-0.25)").
class TextFields
{
public:
  static bool isSeparator(QChar c)
  {
    return c == ',' || c == ':' || c == ';' || c == '\t' || c == ' ';
  }
  static QStringList of(const QString& line);
  // The numbers of a line (simplified) up to a note after them: decimal
  // numbers, or codes of the hexadecimal format (dataformat 2).
  static int numbers(const QString& line, int dataformat);
  static bool isNumber(const QString& field, int dataformat);
  // A decimal number as other programs write it too: Fortran's exponent
  // "D" ("1.0D-01") and a spreadsheet's percentage ("50%", 0.5).
  static bool toNumber(const QString& field, double* value);
  // A note after a line's numbers begins as a comment line does.
  static bool isNoteMark(QChar c) { return c == '#' || c == '%' || c == '/'; }
  // The first field of the line in quotes that holds a comma between
  // digits ("1,000"), quotes and all: a thousands separator or a decimal
  // comma, which no reading can tell. Empty when there is none.
  static QString quotedGroup(const QString& line);

private:
  // The real and imaginary parts of a complex number's text.
  static bool complexParts(const QString& field, QString* re, QString* im);
};

#endif

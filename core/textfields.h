#ifndef TEXTFIELDS_H
#define TEXTFIELDS_H

#include <QStringList>

// The fields of a text data line as the importer reads them: parted at
// commas, colons, semicolons, tabs and blanks; a field in double quotes
// (a spreadsheet's or pandas' quoting) is read without them, and a
// complex number as numpy and pandas write it ("(5.0e-01-2.5e-01j)",
// "2j") stands for its two parts, I then Q.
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
  // A note after a line's numbers begins as a comment line does.
  static bool isNoteMark(QChar c) { return c == '#' || c == '%' || c == '/'; }

private:
  // The real and imaginary parts of a complex number's text.
  static bool complexParts(const QString& field, QString* re, QString* im);
};

#endif

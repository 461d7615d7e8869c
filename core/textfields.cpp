#include "core/textfields.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QChar Quote('"');
const double Percent = 100.0;

bool isDecimal(const QString& text)
{
  double value = 0.0;
  return TextFields::toNumber(text, &value);
}

QString unquoted(const QString& field)
{
  if (field.size() >= 2 && field.startsWith(Quote) && field.endsWith(Quote))
    return field.mid(1, field.size() - 2);
  return field;
}

bool isDigit(QChar c)
{
  return c >= '0' && c <= '9';
}

// The imaginary unit's letter: numpy and Python write "j", MATLAB and R "i".
bool isImaginaryUnit(QChar c)
{
  return c == 'j' || c == 'J' || c == 'i' || c == 'I';
}

} // namespace

bool TextFields::toNumber(const QString& field, double* value)
{
  bool ok = false;
  *value = field.toDouble(&ok);
  // A number beyond the doubles is one still, and refused as not finite.
  if (ok || std::isinf(*value))
    return true;
  if (field.endsWith('%')) {
    const QString share = field.chopped(1);
    if (!share.endsWith('%') && toNumber(share, value)) {
      *value /= Percent;
      return true;
    }
    return false;
  }
  // Fortran writes a double's exponent with a "D" and always a point.
  static const QRegularExpression fortran("^[+-]?(\\d+\\.\\d*|\\.\\d+)[dD][+-]?\\d+$");
  if (!fortran.match(field).hasMatch())
    return false;
  QString exponent = field;
  exponent.replace('d', 'e').replace('D', 'E');
  *value = exponent.toDouble(&ok);
  return ok;
}

QString TextFields::quotedGroup(const QString& line)
{
  for (int open = int(line.indexOf(Quote)); open >= 0;) {
    const int close = int(line.indexOf(Quote, open + 1));
    if (close < 0)
      break;
    for (int k = open + 2; k + 1 < close; ++k)
      if (line[k] == ',' && isDigit(line[k - 1]) && isDigit(line[k + 1]))
        return line.mid(open, close - open + 1);
    open = int(line.indexOf(Quote, close + 1));
  }
  return QString();
}

bool TextFields::complexParts(const QString& field, QString* re, QString* im)
{
  QString text = field;
  const bool bracketed = text.startsWith('(') && text.endsWith(')');
  if (bracketed)
    text = text.mid(1, text.size() - 2);
  // Octave, C++ streams and Fortran: "(re,im)".
  if (bracketed && text.count(',') == 1) {
    *re = text.section(',', 0, 0).trimmed();
    *im = text.section(',', 1).trimmed();
    return isDecimal(*re) && isDecimal(*im);
  }
  if (text.isEmpty() || !isImaginaryUnit(text.back()))
    return false;
  text.chop(1);
  if (text.isEmpty())
    return false;
  // The imaginary part begins at the last sign that is no exponent's.
  int k = int(text.size()) - 1;
  while (k > 0 && !((text[k] == '+' || text[k] == '-') && text[k - 1].toUpper() != 'E' &&
                    text[k - 1].toUpper() != 'D'))
    --k;
  *re = k > 0 ? text.left(k) : QString("0");
  // "+nan" is no number to the reader; "nan" is, and is refused as not finite.
  *im = text.mid(text[k] == '+' ? k + 1 : k);
  return isDecimal(*re) && isDecimal(*im);
}

QStringList TextFields::of(const QString& line)
{
  QStringList fields;
  QString field;
  auto take = [&fields](const QString& raw) {
    const QString text = unquoted(raw);
    QString re;
    QString im;
    if (complexParts(text, &re, &im))
      fields << re << im;
    else if (!text.isEmpty())
      fields << text;
  };
  // A separator within quotes or parentheses belongs to its field.
  bool quoted = false;
  int depth = 0;
  for (QChar c : line) {
    if (c == Quote)
      quoted = !quoted;
    else if (c == '(' && !quoted)
      ++depth;
    else if (c == ')' && !quoted && depth > 0)
      --depth;
    if (isSeparator(c) && !quoted && depth == 0) {
      if (!field.isEmpty())
        take(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.isEmpty())
    take(field);
  return fields;
}

bool TextFields::isNumber(const QString& field, int dataformat)
{
  bool ok = isDecimal(field);
  if (!ok && dataformat == 2) {
    QString digits = field.toUpper();
    if (digits.startsWith("0X"))
      digits.remove(0, 2);
    digits.toULongLong(&ok, 16);
  }
  return ok;
}

int TextFields::numbers(const QString& line, int dataformat)
{
  int count = 0;
  for (const QString& field : of(line)) {
    if (isNoteMark(field[0]))
      break;
    count += isNumber(field, dataformat);
  }
  return count;
}

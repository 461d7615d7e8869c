#include "core/textfields.h"

namespace {

const QChar Quote('"');

bool isDecimal(const QString& text)
{
  bool ok = false;
  text.toDouble(&ok);
  return ok;
}

QString unquoted(const QString& field)
{
  if (field.size() >= 2 && field.startsWith(Quote) && field.endsWith(Quote))
    return field.mid(1, field.size() - 2);
  return field;
}

} // namespace

bool TextFields::complexParts(const QString& field, QString* re, QString* im)
{
  QString text = field;
  if (text.startsWith('(') && text.endsWith(')'))
    text = text.mid(1, text.size() - 2);
  if (!text.endsWith('j') && !text.endsWith('J'))
    return false;
  text.chop(1);
  if (text.isEmpty())
    return false;
  // The imaginary part begins at the last sign that is no exponent's.
  int k = int(text.size()) - 1;
  while (k > 0 && !((text[k] == '+' || text[k] == '-') && text[k - 1].toUpper() != 'E'))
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
  for (QChar c : line) {
    if (isSeparator(c)) {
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

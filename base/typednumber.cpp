#include "base/typednumber.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// A group of digits after the first holds three; the first one to three.
const int GroupDigits = 3;

bool isDigit(QChar c)
{
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(const QString& text)
{
  for (QChar c : text)
    if (!isDigit(c))
      return false;
  return true;
}

bool isMantissaMark(QChar c)
{
  return isDigit(c) || c == ',' || c == '.' || c == '\'';
}

// Where the digits and their separators end; a blank belongs to them only
// between two digits ("1 000"), not before a prefix ("5 k").
int mantissaEnd(const QString& t, int from)
{
  int i = from;
  while (i < t.size()) {
    if (isMantissaMark(t[i]) ||
        (t[i] == ' ' && i > from && isDigit(t[i - 1]) && i + 1 < t.size() && isDigit(t[i + 1])))
      ++i;
    else
      break;
  }
  return i;
}

// The power of ten of a prefix letter. Only m and M differ by their case,
// and only where the case of what is typed can be trusted.
bool prefixExponent(QChar c, bool caseMatters, int* exponent)
{
  switch (c.unicode()) {
  case 'T':
  case 't':
    *exponent = 12;
    return true;
  case 'G':
  case 'g':
    *exponent = 9;
    return true;
  case 'M':
    *exponent = 6;
    return true;
  case 'm':
    *exponent = caseMatters ? -3 : 6;
    return true;
  case 'k':
  case 'K':
    *exponent = 3;
    return true;
  case 'u':
  case 'U':
  case 0x03BC: // the micro sign, as compatibility folding leaves it
    *exponent = -6;
    return true;
  case 'n':
  case 'N':
    *exponent = -9;
    return true;
  case 'p':
  case 'P':
    *exponent = -12;
    return true;
  case 'f':
  case 'F':
    *exponent = -15;
    return true;
  default:
    return false;
  }
}

// Digits before a single separator that could group them: one to three,
// not starting with 0, and three after it.
bool couldGroup(const QString& mantissa, int at)
{
  const QString before = mantissa.left(at);
  const QString after = mantissa.mid(at + 1);
  return after.size() == GroupDigits && allDigits(after) && !before.isEmpty() &&
         before.size() <= GroupDigits && allDigits(before) && before[0] != '0';
}

// The whole part without its grouping marks: empty when the groups are not
// of three digits.
bool ungroup(const QString& whole, QChar group, QString* digits)
{
  if (group.isNull()) {
    *digits = whole;
    return allDigits(whole);
  }
  const QStringList groups = whole.split(group);
  if (groups.first().isEmpty() || groups.first().size() > GroupDigits)
    return false;
  for (int g = 0; g < groups.size(); ++g)
    if (!allDigits(groups[g]) || (g > 0 && groups[g].size() != GroupDigits))
      return false;
  *digits = groups.join(QString());
  return true;
}

struct Mantissa
{
  QString whole;    // digits only
  QString fraction; // digits only
  int ambiguousAt = -1;
};

// Which marks group the digits and which one is the decimal point.
TypedNumber::Outcome splitMantissa(const QString& m, const TypedNumber::Form& form, bool scaled,
                                   Mantissa* out)
{
  using TN = TypedNumber;
  const int commas = m.count(','), points = m.count('.');
  const bool blanks = m.contains(' '), apostrophes = m.contains('\'');
  if (blanks && apostrophes)
    return TN::NotANumber;
  QChar group = blanks ? QChar(' ') : apostrophes ? QChar('\'') : QChar();
  QChar decimal;
  if (commas > 1 || points > 1 || (commas == 1 && points == 1)) {
    if (!group.isNull() || (commas > 1 && points > 1))
      return TN::NotANumber;
    // A mark that comes twice, or first of two, cannot be the decimal point.
    const bool commaGroups = commas > 1 || (points == 1 && m.indexOf(',') < m.indexOf('.'));
    group = commaGroups ? QChar(',') : QChar('.');
    if ((commaGroups ? points : commas) == 1)
      decimal = commaGroups ? QChar('.') : QChar(',');
  } else if (commas + points == 1) {
    decimal = commas ? QChar(',') : QChar('.');
    // The field writes its own decimal point, so a point is one, but in a
    // field of whole numbers, where no fraction is ever shown.
    const int at = m.indexOf(decimal);
    if (group.isNull() && !scaled && (decimal == ',' || form.wholeNumbers) && couldGroup(m, at)) {
      out->ambiguousAt = at;
      out->whole = m.left(at);
      out->fraction = m.mid(at + 1);
      return TN::Ambiguous;
    }
  }
  const int at = decimal.isNull() ? -1 : m.indexOf(decimal);
  out->fraction = at < 0 ? QString() : m.mid(at + 1);
  if (!ungroup(at < 0 ? m : m.left(at), group, &out->whole) || !allDigits(out->fraction) ||
      (out->whole.isEmpty() && out->fraction.isEmpty()))
    return TN::NotANumber;
  return TN::Read;
}

// The number as digits, an optional exponent and a prefix's power of ten,
// converted at once, so "100 n" is the double nearest 1e-7.
TypedNumber::Outcome convert(const QString& sign, const Mantissa& m, const QString& exponent,
                             int prefix, double* value)
{
  bool ok = true;
  const qint64 own = exponent.isEmpty() ? 0 : exponent.toLongLong(&ok);
  if (!ok)
    return TypedNumber::OutOfRange;
  const QString text = sign + (m.whole.isEmpty() ? "0" : m.whole) +
                       (m.fraction.isEmpty() ? "" : "." + m.fraction) + "E" +
                       QString::number(own + prefix);
  *value = QLocale::c().toDouble(text, &ok);
  const bool zero = QString(m.whole + m.fraction).count('0') == m.whole.size() + m.fraction.size();
  if (zero) {
    *value = sign.isEmpty() ? 0.0 : -0.0;
    return TypedNumber::Read;
  }
  return ok && std::isfinite(*value) && *value != 0.0 ? TypedNumber::Read : TypedNumber::OutOfRange;
}

QString shortest(const QString& digits)
{
  return QString::number(QLocale::c().toDouble(digits), 'g', QLocale::FloatingPointShortest);
}

} // namespace

TypedNumber::Reading TypedNumber::read(const QString& text, const Form& form)
{
  Reading r;
  // Full-width digits, signs and marks become the plain ones.
  const QString typed = text.normalized(QString::NormalizationForm_KC).simplified();
  QString t = QString(typed).replace(QChar(0x2019), '\'');
  if (t.isEmpty()) {
    r.outcome = Empty;
    return r;
  }
  bool unitInItsCase = false;
  const int unit = int(form.unit.size());
  if (unit > 0 && t.size() >= unit && t.right(unit).compare(form.unit, Qt::CaseInsensitive) == 0) {
    unitInItsCase = t.endsWith(form.unit);
    t.chop(unit);
    t = t.trimmed();
  }

  int i = 0;
  QString sign;
  if (i < t.size() && (t[i] == '-' || t[i] == '+'))
    sign = t[i++] == '-' ? "-" : "";
  const int start = i;
  i = mantissaEnd(t, start);
  const QString mantissa = t.mid(start, i - start);

  QString exponent;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    int k = i + 1;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
      ++k;
    const int digits = k;
    while (k < t.size() && isDigit(t[k]))
      ++k;
    if (k == digits)
      return r;
    exponent = t.mid(i + 1, k - i - 1);
    i = k;
  }

  int prefix = 0;
  QString afterPrefix;
  const bool blank = i < t.size() && t[i] == ' ';
  if (blank)
    ++i;
  if (i < t.size()) {
    if (!prefixExponent(t[i], form.smallPrefixes || unitInItsCase, &prefix))
      return r;
    // "1k5": digits after the letter stand behind the point.
    int k = ++i;
    while (k < t.size() && isDigit(t[k]))
      ++k;
    afterPrefix = t.mid(i, k - i);
    if (k != t.size() ||
        (!afterPrefix.isEmpty() && (blank || !exponent.isEmpty() || !allDigits(mantissa))))
      return r;
  }

  Mantissa m;
  r.outcome = splitMantissa(mantissa, form, !exponent.isEmpty() || !afterPrefix.isEmpty(), &m);
  if (r.outcome == Ambiguous) {
    const QString tail = typed.mid(start + mantissa.size());
    r.asDecimal = sign + shortest(m.whole + "." + m.fraction) + tail;
    r.asGrouped = sign + m.whole + m.fraction + tail;
    return r;
  }
  if (r.outcome != Read)
    return r;
  m.fraction += afterPrefix;
  r.outcome = convert(sign, m, exponent, prefix, &r.value);
  return r;
}

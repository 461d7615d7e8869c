/*
 * Formats a number with an SI prefix from giga down to pico, picking the first prefix whose limit
 * |x| reaches; anything below 1e-12, zero included, prints as 0.0 with no prefix. Example: 1500
 * with unit Hz scales by 1e-3 to " 1.500" and trims to " 1.5 kHz".
 */
#include "core/siprefix.h"

#include <algorithm>
#include <cmath>

namespace {

const int SiDecimals = 3;
const int MaxSiDecimals = 15;

QString siFormat(double x, const QString& unit, double resolution)
{
  struct Prefix
  {
    double limit;
    double factor;
    const char* text;
  };
  static const Prefix prefixes[] = {
      {1e9, 1e-9, " G"}, {1e6, 1e-6, " M"}, {1e3, 1e-3, " k"}, {1.0, 1.0, " "},
      {1e-3, 1e3, " m"}, {1e-6, 1e6, " u"}, {1e-9, 1e9, " n"}, {1e-12, 1e12, " p"},
  };
  const double a = std::fabs(x);
  QString number = QStringLiteral("  0.0 ");
  QString prefix = QStringLiteral(" ");
  for (const Prefix& p : prefixes) {
    if (a >= p.limit) {
      int decimals = SiDecimals;
      const double step = resolution * p.factor;
      if (step > 0.0 && step < 1.0)
        decimals = std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), SiDecimals, MaxSiDecimals);
      number = QString::asprintf("%6.*f", decimals, x * p.factor);
      prefix = QLatin1String(p.text);
      break;
    }
  }
  if (number.contains('.')) {
    while (number.endsWith('0'))
      number.chop(1);
    if (number.endsWith('.'))
      number += '0';
  }
  return number + prefix + unit;
}

} // namespace

QString formatWithSiPrefix(double x, QString unit)
{
  return siFormat(x, unit, 0.0);
}

QString formatWithSiPrefix(double x, QString unit, double resolution)
{
  return siFormat(x, unit, resolution);
}

/*
 * Builds a bounded quote of untrusted text that copies printable ASCII and escapes every other
 * UTF-16 unit.
 */
#include "base/untrustedtext.h"

namespace {

const char* const Ellipsis = "...";
const ushort FirstPrintable = 0x20;
const ushort LastPrintable = 0x7E;

QString escaped(ushort code)
{
  // A unit up to 0xFF takes two hex digits and any other takes four.
  return code <= 0xFF ? QString("\\x%1").arg(code, 2, 16, QLatin1Char('0'))
                      : QString("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
}

} // namespace

QString UntrustedText::excerpt(const QString& raw, int maxLength)
{
  QString out;
  for (const QChar c : raw) {
    const ushort code = c.unicode();
    const QString shown =
        code >= FirstPrintable && code <= LastPrintable ? QString(c) : escaped(code);
    // Whole escapes only; the "..." goes beyond maxLength.
    if (out.size() + shown.size() > maxLength)
      return out + Ellipsis;
    out += shown;
  }
  return out;
}

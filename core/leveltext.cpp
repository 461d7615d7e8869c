#include "core/leveltext.h"

#include <cmath>

namespace {

const int Decimals = 2;

} // namespace

QString LevelText::decibels(double dB)
{
  QString text = QString::asprintf("%4.*f", Decimals, dB);
  // A small negative residue prints as "-0.00": the same nothing as 0.00.
  if (std::isfinite(dB) && text.startsWith('-') && std::fabs(text.toDouble()) == 0.0)
    text = QString::asprintf("%4.*f", Decimals, 0.0);
  return text;
}

/*
 * Checks a LEVEL OFFS tag's two offsets against the limit, and words the message for a tag outside
 * it.
 */
#include "core/leveltag.h"

#include <cmath>

namespace {

bool withinLimits(double dB)
{
  return std::isfinite(dB) && std::fabs(dB) <= LevelTag::MaxDb;
}

} // namespace

bool LevelTag::stated(double rmsDb, double peakDb)
{
  return withinLimits(rmsDb) && withinLimits(peakDb);
}

QString LevelTag::outside(double rmsDb, double peakDb)
{
  // Six significant digits print each value, nan and inf included.
  return tr("The LEVEL OFFS tag states %1 dB (RMS) and %2 dB (peak), which no waveform's level "
            "can be: a waveform file states finite offsets of at most %3 dB.")
      .arg(rmsDb, 0, 'g', 6)
      .arg(peakDb, 0, 'g', 6)
      .arg(MaxDb, 0, 'g', 6);
}

#ifndef LEVELTAG_H
#define LEVELTAG_H

#include <QCoreApplication>
#include <QString>

// What a LEVEL OFFS tag may state: finite offsets of at most MaxDb from full
// scale either way. A silent waveform measures some 240 dB; NaN, Inf or
// 1e300 is no level of any waveform, so the writer writes none and the
// places that take a tag's levels tell such a tag instead of using it.
class LevelTag
{
  Q_DECLARE_TR_FUNCTIONS(LevelTag)

public:
  static constexpr double MaxDb = 1000.0;

  static bool stated(double rmsDb, double peakDb);
  // "The LEVEL OFFS tag states nan dB (RMS) and 0 dB (peak), ...": both
  // values and the limits.
  static QString outside(double rmsDb, double peakDb);
};

#endif

#ifndef LEVELTEXT_H
#define LEVELTEXT_H

#include <QString>

// A level figure in dB as the signal statistics print it: two decimals, so
// that an offset or a crest factor that rounds to nothing reads 0.00 rather
// than an exponent of a rounding residue, and never -0.00.
class LevelText
{
public:
  static QString decibels(double dB);
};

#endif

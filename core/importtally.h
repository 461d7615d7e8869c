#ifndef IMPORTTALLY_H
#define IMPORTTALLY_H

#include <QtGlobal>

// The count and levels of a data import's samples as the store holds them,
// and the largest magnitude of the values its files give, which the scaling
// goes by; with the refusals of a count.
struct ImportTally
{
  qint64 count = 0;
  double sum = 0.0;
  double peak = 0.0; // largest magnitude
  double rms = 0.0;
  double sourcePeak = 0.0;
  double landing = 0.0; // how far below its value a sample is stored

  // A waveform holds at most MaxWaveformSamples: an import stops there
  // rather than count past what the file's SAMPLES can say. False, told.
  static bool refuseTooMany();
  // A sample needs its I and its Q: files of unequal counts are refused,
  // not cut to the shorter. A count that reached the sample limit may be
  // larger. False, told.
  static bool refuseUnequal(qint64 iValues, qint64 qValues, int limit = 0);
};

#endif

#ifndef PEAKMATCH_H
#define PEAKMATCH_H

// Brings a computed waveform back to the peak level of its source: the
// factor that scales it there and the level offsets it then has. Offsets
// are in dB below full scale.
struct PeakMatch
{
  PeakMatch(double peakOffset, double rmsOffset, double sourcePeakOffset);

  double factor;
  double peakOffset; // the source's
  double rmsOffset;  // moved by as much as the peak
};

#endif

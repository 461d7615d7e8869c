#ifndef IQDATA_H
#define IQDATA_H

// One complex sample, full scale 1.0. Laid out as two doubles, real part
// first, so that blocks of it go through the FFT without conversion.
struct IQData
{
  double i;
  double q;
};

#endif

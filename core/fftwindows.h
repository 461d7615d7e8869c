#ifndef FFTWINDOWS_H
#define FFTWINDOWS_H

#include "core/cosinewindows.h"
#include "core/iqdata.h"

#include <QList>

// Spectral helpers on complex samples (I real, Q imaginary), stateless and
// safe on any thread.

// The cosine-sum windows, type a CosineWindow (core/cosinewindows.h); any
// other type is rectangular. The windows are periodic: the divisor is n.
bool fillWindow(double* out, int n, int type);
QList<double> makeWindow(int n, int type);
// Multiplies I and Q of the n samples by the window in place.
bool applyWindow(IQData* data, int n, int type);

// Unscaled forward DFT of n (a power of two) samples from in to a separate out.
bool fft(const IQData* in, IQData* out, unsigned n);
// The same with the halves swapped: out[n/2] holds zero frequency.
bool fftShifted(const IQData* in, IQData* out, unsigned n);

// n taps of sin(x)/x for a cutoff in cycles per sample, shaped by the Hann
// squared window; not normalised.
QList<double> windowedSincKernel(int n, double cutoff);

#endif

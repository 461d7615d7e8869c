#ifndef KERNELSETTINGS_H
#define KERNELSETTINGS_H

#include "core/cosinewindows.h"

#include <QString>

// The kernel types, by the codes the settings and the tools store.
enum FilterType : int {
  SincFilter = 0,
  RootCosineFilter = 1,
  RaisedCosineFilter = 2,
  GaussianFilter = 3,
  UserFilter = 4, // measured taps, see Resample::UserTaps
};

// The settings of the resampler's windowed kernel: filled once, checked in
// one place, handed to the resampler whole. The kernels the tools use
// stand side by side as named presets.
struct KernelSettings
{
  // The longest span the resampler builds, in input samples.
  static constexpr int MaxLength = 201;
  // The resampler holds a kernel as a table of this many points over its span.
  static constexpr int TablePoints = 20000;

  FilterType type = SincFilter;
  double parameter = 0.5; // roll-off of the cosine kernels, B*T of the Gaussian
  int window = HannSquaredWindow;
  int length = 21; // the span in input samples
  // The relative cutoff is cutoff / reference, in cycles per input sample.
  double reference = 1.0;
  double cutoff = 0.45;

  // The Resample tool's kernel: 50 taps.
  static KernelSettings resampleTool();
  // The composer's: the resampler's defaults, 21 taps.
  static KernelSettings composer();
  // Band-limits noise made at `clock` to a band of `bandwidth` Hz around 0.
  static KernelSettings noiseFilter(double clock, double bandwidth);

  // Why the resampler cannot build this kernel; empty when it can.
  QString problem() const;
};

#endif

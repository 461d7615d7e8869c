#ifndef COSINEWINDOWS_H
#define COSINEWINDOWS_H

// The cosine-sum windows of the resampler's kernels and of the spectrum:
// w[k] = a0 + a1 cos(2 pi k / n) + a2 cos(4 pi k / n) + a3 cos(6 pi k / n)
//        + a4 cos(8 pi k / n).
// The codes are those the settings and the tools store.
enum CosineWindow : int {
  RectangularWindow = 0,
  HannSquaredWindow = 1,
  HannWindow = 2,
  HammingWindow = 3,
  BlackmanWindow = 4,
  BlackmanHarrisWindow = 5,
  FlatTopWindow = 6,
  OneMinusCosWindow = 7, // mean 1, zero at both ends
  HalfPlusHalfCosWindow = 8,
};

constexpr int CosineWindowCount = 9;
constexpr int CosineWindowTerms = 5;

// a0 .. a4 of each window; the negative signs belong to the coefficients.
extern const double CosineWindowCoefficients[CosineWindowCount][CosineWindowTerms];

#endif

#ifndef FFTKERNELS_H
#define FFTKERNELS_H

// The transform's kernels for each instruction set and the tables they read.
// The kernels are built with their instruction set switched on for the
// whole file; FftPlan calls one only where the processor has that set.
// Complex values are pairs of doubles, real part first.
//
// A transform of n = n1 * n2 values x[j1 + n1 * j2] runs in two passes:
// 1. for every column j1 of the n2 rows of n1 values, the n2-point DFT down
//    the column, written as row j1 of an n1 x n2 matrix in the output;
// 2. for every column k2 of that matrix, each value j1 times
//    exp(-2 pi i j1 k2 / n), and the n1-point DFT down the column in place:
//    its result k1 is X[k2 + n2 * k1].
// Both passes take groups of neighbouring columns, one column per vector
// lane, so that every butterfly works on whole registers: a strip of a
// vector's width has one register a row.

#include <cstddef>

// The DFT down columns of `length` rows by decimation in time: the first
// stage reads the rows in bit-reversed order, and each stage does radix-2
// steps radices[s] at once. The product of the radices is `length`, or in
// the first pass the length over its transposing radix, whose stage follows.
const unsigned FftMaxStages = 32;
const unsigned FftMaxRadix = 16;

struct FftColumns
{
  unsigned length;
  unsigned stageCount;
  unsigned radices[FftMaxStages];
  // reversed[p / radices[0]]: the bit reversal of row p.
  const unsigned* reversed;
  // The rows lie so far apart in memory beyond the caches that the first
  // stage asks for the rows of its next steps ahead, and the last stage (in
  // the first pass the transposing stage) for those it will write.
  bool prefetch;
  // Per stage after the first, then for the transposing stage: with q the
  // product of the radices before it and r its radix, per j < q the
  // twiddles w^(j m) for m = 1 ... r - 1, w = exp(-2 pi i / r q), each as its
  // real and imaginary part and those of i times it.
  const double* twiddles;
};

// The columns a pass takes at once at the most, and the largest radix of
// the first pass's last stage.
const unsigned FftGroupColumns = 16;
const unsigned FftMaxTransposingRadix = 4;

struct FftTables
{
  unsigned n1;
  unsigned n2;
  // Columns taken at once by the first and the second pass (at most
  // FftGroupColumns), in strips of a vector's width.
  unsigned group1;
  unsigned group2;
  FftColumns first;  // length n2
  FftColumns second; // length n1
  // The radix of the first pass's last stage (1, 2 or up to
  // FftMaxTransposingRadix), which writes its results turned into the output.
  unsigned transposingRadix;
  // The twiddles between the passes, exp(-2 pi i j1 k2 / n), are the lane
  // twiddles exp(-2 pi i j1 l / n) of column k2 = l + g * 2^twiddleColumnsLog
  // times, where g > 0, the group twiddles exp(-2 pi i j1 g 2^twiddleColumnsLog
  // / n). The lane twiddles come in blocks of four columns l, per block per
  // row j1 < n1 the four values as real and imaginary part (one value of
  // padding follows); the group twiddles per g, per row j1.
  unsigned twiddleColumnsLog;
  const double* laneTwiddles;
  const double* groupTwiddles;
};

// Each takes scratch room for max(group1 n2, group2 n1) + 4 complex values.
// The groups must divide the passes' columns and be multiples of the
// vector's complex values, one (SSE2), two (AVX2 and FMA) or four
// (AVX-512), and so must n2 / transposingRadix.
void fftKernelSse2(const FftTables& tables, const double* in, double* out, double* scratch);
void fftKernelAvx2(const FftTables& tables, const double* in, double* out, double* scratch);
void fftKernelAvx512(const FftTables& tables, const double* in, double* out, double* scratch);

#endif

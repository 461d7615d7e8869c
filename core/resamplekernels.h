#ifndef RESAMPLEKERNELS_H
#define RESAMPLEKERNELS_H

#include "core/kernelsettings.h"

#include <vector>

// The sums of the resampler: the taps of every output phase and the kernels
// that weigh a chunk of outputs, chosen for the processor at run time. Each
// adds the same products in the same order whatever the processor, so the
// output does not depend on it.
namespace ResampleKernels {

// Outputs one task sums. Their power is summed per chunk and the chunks' sums
// are added in order, so neither the samples nor the levels depend on how
// many threads share the work.
const int ChunkOutputs = 4096;
// The largest table of per-phase taps kept; with more phases every output
// weighs its own taps.
const qint64 MaxPhaseWeights = qint64(1) << 21;
// Groups of four phases one task of the table's build weighs.
const int GroupsPerTask = 128;
// Outputs with taps of their own summed side by side.
const int GroupOutputs = 4;
// Outputs with taps from the table of phases summed side by side.
const int WideOutputs = 8;

// The largest filter span in taps.
const int MaxTaps = 2 * ((KernelSettings::MaxLength - 1) / 2);

// What the taps of every output depend on. Output j sits at the source
// position j N / K = q + rem / K, kept exact in integers; outputs with the
// same remainder (a multiple of gcd(N, K)) share their taps.
struct Geometry
{
  qint64 sources;
  qint64 targets;
  int halfSpan;
  int taps;    // 2M per output, the first on source sample q - M
  double span; // 2M, where the table is read from
  double step; // table points per source sample
  const double* table;
  qint64 unit;   // gcd(N, K): the step of the remainders
  qint64 phases; // K / unit
};

// The levels of a run of outputs: the largest power and the power sum,
// added output by output.
struct Levels
{
  double peak = 0.0;
  double power = 0.0;
};

// A chunk of outputs with what their sums need: the source samples
// [lowest, end) of the cyclic waveform and the source markers from
// firstMarker on, with room for the results.
struct Chunk
{
  qint64 first = 0;
  int count = 0;
  qint64 lowest = 0;
  qint64 end = 0;
  std::vector<float> samples;
  qint64 firstMarker = 0;
  std::vector<char> sourceMarkers;
  // Where the outputs go (2 count floats) and their markers (count bytes,
  // null without markers): room of the caller's.
  float* out = nullptr;
  char* markers = nullptr;
};

// The taps of four outputs at the remainders rem[k] into w + 2 k taps, each
// tap twice (for I and for Q). Between source samples an output's first tap
// lies beyond the kernel and weighs nothing; the others read the table from
// p down in steps of s. The four run side by side: each tap's position hangs
// on the one before.
void phaseWeights(const Geometry& g, const qint64* rem, double* w);

// The markers of the chunk's outputs: each the one of the source sample it
// sits at or after.
void pickMarkers(const Geometry& g, Chunk& chunk);

// The chunk's outputs (and markers, when it holds room for them), with
// their levels.
Levels sumChunk(const Geometry& g, const std::vector<double>& phaseTable, Chunk& chunk);

} // namespace ResampleKernels

#endif

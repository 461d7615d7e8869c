#ifndef SEGMENTFILES_H
#define SEGMENTFILES_H

#include "core/resample.h"
#include "core/shiftedreader.h"
#include "core/waveformsource.h"

#include <memory>

// What one segment plays from during a composer run: its source file, read
// in place, and the readers that make its samples at the target clock as
// they are read (resampled by pass 2, shifted in frequency by pass 3), so
// that no copy of them is held.
struct SegmentFiles
{
  std::unique_ptr<WaveformSource> source;
  std::unique_ptr<Resample> resampler;
  std::unique_ptr<ShiftedReader> shifted;
  // Linear factor that brings a resampled segment back to its source level.
  double levelGain = 1.0;

  // The source at the target clock: resampled, or the source itself.
  const SampleReader* atTargetClock() const
  {
    return resampler ? resampler->outputs() : static_cast<const SampleReader*>(source.get());
  }
  const SampleReader* samples() const { return shifted ? shifted.get() : atTargetClock(); }
  const SampleReader* markers() const { return atTargetClock(); }

  // The key of a segment in the engine's map of stores.
  static int key(int track, int segment) { return (track << 16) ^ (segment & 0xFFFF); }
};

#endif

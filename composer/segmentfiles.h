#ifndef SEGMENTFILES_H
#define SEGMENTFILES_H

#include "samplestore.h"
#include "waveformsource.h"

#include <memory>

// What one segment plays from during a composer run: its source file, read
// in place, and the store of its samples once a pass has changed them
// (resampled to the target clock, shifted in frequency).
struct SegmentFiles
{
  std::unique_ptr<WaveformSource> source;
  std::unique_ptr<SampleStore> store;
  // Linear factor that brings a resampled segment back to its source level.
  double levelGain = 1.0;

  const SampleReader* samples() const { return store ? static_cast<const SampleReader*>(store.get()) : source.get(); }
  const SampleReader* markers() const
  {
    return store && store->holdsMarkers() ? static_cast<const SampleReader*>(store.get()) : source.get();
  }

  // The key of a segment in the engine's map of stores.
  static int key(int track, int segment) { return (track << 16) ^ (segment & 0xFFFF); }
};

#endif

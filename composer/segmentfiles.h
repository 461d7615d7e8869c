#ifndef SEGMENTFILES_H
#define SEGMENTFILES_H

#include "bufferedio.h"

#include <QTemporaryFile>

#include <memory>

// The temporary stores of one segment during a composer run: the "IQF"
// samples and one marker byte per sample. Members are released in reverse
// order (markers, data, then their files), and deleting a file removes it.
struct SegmentFiles
{
  std::unique_ptr<QTemporaryFile> dataFile;
  std::unique_ptr<QTemporaryFile> markerFile;
  std::unique_ptr<BufferedIO> data;
  std::unique_ptr<BufferedIO> markers;
  // Linear factor that brings a resampled segment back to its source level.
  double levelGain = 1.0;

  // The key of a segment in the engine's map of stores.
  static int key(int track, int segment) { return (track << 16) ^ (segment & 0xFFFF); }
};

#endif

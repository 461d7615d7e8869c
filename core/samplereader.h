#ifndef SAMPLEREADER_H
#define SAMPLEREADER_H

#include <QtGlobal>

// Whatever gives a waveform's samples by position: a .wv file read in place,
// a store of held samples. Reads take whole runs of samples (I/Q pairs at
// full scale 1.0, one marker byte per sample, bit n-1 = marker n), and any
// number of threads may read at once.
class SampleReader
{
public:
  virtual ~SampleReader() = default;

  virtual qint64 sampleCount() const = 0;
  // Samples [first, first + count) as I, Q floats; false outside the samples
  // or when the data cannot be read.
  virtual bool readPairs(qint64 first, qint64 count, float* pairs) const = 0;
  virtual bool readMarkers(qint64 first, qint64 count, quint8* bytes) const = 0;

  // Whether readWords gives the 16-bit words a copy keeps: those the .wv
  // writer makes of readPairs' values, except that a file's own -32768,
  // which the writer would make -32767, stays as it is.
  virtual bool hasWrittenWords() const { return false; }
  virtual bool readWords(qint64, qint64, qint16*) const { return false; }
};

#endif

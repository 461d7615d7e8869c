#ifndef BINARYBLOCKS_H
#define BINARYBLOCKS_H

#include "core/binaryformat.h"

class SampleStore;

// The samples of a binary import, a block at a time: decoded, stored
// `landing` below their values, and each one's squared magnitude noted so
// that the caller adds the levels in sample order. Blocks at different
// places may be stored on different threads at once.
class BinaryBlocks
{
public:
  static constexpr qint64 Pairs = 16384;

  // What storing a block found: the first pair that is not finite or too
  // large (at `count` when there is none) and the largest squares before it.
  struct Result
  {
    qint64 bad = 0;
    double badI = 0.0;
    double badQ = 0.0;
    double largest = 0.0;       // of the stored samples' squared magnitudes
    double sourceLargest = 0.0; // of the values'
    bool written = false;       // whether the store took the block
  };

  BinaryBlocks(const BinaryFormat& format, double landing, SampleStore* out);

  // count pairs (at most Pairs) from interleaved values at rawI, or from
  // rawI and rawQ, into the store from sample first on; their squared
  // magnitudes into squares.
  Result store(qint64 first, const char* rawI, const char* rawQ, qint64 count,
               double* squares) const;

private:
  const BinaryFormat& m_format;
  double m_landing;
  SampleStore* m_out;
};

#endif

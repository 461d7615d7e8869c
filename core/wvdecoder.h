#ifndef WVDECODER_H
#define WVDECODER_H

#include "waveformformat.h"

#include <QtGlobal>

// Turns blocks of little-endian 16-bit sample words into float values scaled
// by a gain, giving the same value for every word as the family's single
// decode in wvsamples.h: (word - offset) / divisor in double precision,
// rounded to float, then multiplied by the gain in float. The vector paths
// divide in single precision instead, which for the families' layouts gives
// the same float for every word.
class WvDecoder
{
public:
  // How a family's word becomes the number that is divided.
  struct Layout
  {
    quint16 flip;   // XORed into the word first
    quint16 keep;   // bits kept after the flip
    bool isSigned;  // whether the kept word is a two's complement number
    double offset;
    double divisor;
  };

  // The decoder of a family; false for a family without samples (Unknown).
  static bool forFormat(WaveformFormat format, bool resolution16, WvDecoder* decoder);

  WvDecoder() = default;
  explicit WvDecoder(const Layout& layout) : m_layout(layout) {}

  // values[k] for words[k], count words; the fastest path the processor has.
  void decode(const uchar* words, int count, float gain, float* values) const;

  // The single paths, for checking them against each other. Each vector path
  // decodes a multiple of its width and returns how many words it did.
  void decodeScalar(const uchar* words, int count, float gain, float* values) const;
  int decodeSse2(const uchar* words, int count, float gain, float* values) const;
  int decodeAvx2(const uchar* words, int count, float gain, float* values) const;

private:
  Layout m_layout = {0, 0xFFFF, true, 0.0, 1.0};
};

#endif

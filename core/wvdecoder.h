#ifndef WVDECODER_H
#define WVDECODER_H

#include "core/iqpower.h"
#include "core/waveformformat.h"

#include <QtGlobal>

// Turns blocks of little-endian 16-bit sample words into float values scaled
// by a gain, giving the same value for every word as the family's single
// decode in wvsamples.h: (word - offset) / divisor in double precision,
// rounded to float, then multiplied by the gain in float. The vector paths
// divide in single precision instead, which for the families' layouts gives
// the same float for every word; with AVX2 and FMA the quotient is a product
// by the reciprocal corrected by its exact remainder, again the same float.
class WvDecoder
{
public:
  // How a family's word becomes the number that is divided.
  struct Layout
  {
    quint16 flip;  // XORed into the word first
    quint16 keep;  // bits kept after the flip
    bool isSigned; // whether the kept word is a two's complement number
    double offset;
    double divisor;
  };

  // The decoder of a family; false for a family without samples (Unknown).
  static bool forFormat(WaveformFormat format, bool resolution16, WvDecoder* decoder);

  WvDecoder() = default;
  explicit WvDecoder(const Layout& layout)
      : m_layout(layout)
  {
  }

  // values[k] for words[k], count words; the fastest path the processor has.
  void decode(const uchar* words, int count, float gain, float* values) const;

  // The powers I*I + Q*Q of count samples (word pairs I, Q) into a block's
  // lanes, sample k into lane k % IqPower::Lanes: the same bits as decode()
  // and IqPower::addTo() over its values, without storing the values.
  void addPowers(const uchar* words, int count, float gain, IqPower::LaneSums* lanes) const;

  // The single paths the two above choose from, for the tests and the
  // benchmark to check them against each other. Each vector path of decode
  // decodes a multiple of its width and returns how many words it did; those
  // of addPowers take a multiple of IqPower::Lanes samples (of twice as many
  // with AVX-512) and return how many they did (0 without AVX2 and FMA, or
  // without AVX-512).
  void decodeScalar(const uchar* words, int count, float gain, float* values) const;
  int decodeSse2(const uchar* words, int count, float gain, float* values) const;
  int decodeAvx2(const uchar* words, int count, float gain, float* values) const;
  int addPowersAvx2(const uchar* words, int count, float gain, IqPower::LaneSums* lanes) const;
  int addPowersAvx512(const uchar* words, int count, float gain, IqPower::LaneSums* lanes) const;

private:
  Layout m_layout = {0, 0xFFFF, true, 0.0, 1.0};
};

#endif

#ifndef FULLSCALE_H
#define FULLSCALE_H

#include <cmath>

// Foreign integer sample codes at full scale 1.0, and where a waveform
// file's 16-bit words lie on that scale.
namespace FullScale {

// The writer writes the value (w - 0.5) / 32767 as the word w, and the
// readers give that value back: a word's value lies this far below
// w / 32767. A code's value less this offset, written unscaled, lands on
// the code's own word.
constexpr double WordOffset = 0.5 / 32767.0;
// The magnitude of the lowest code of two's complement (-32768 of 16 bits,
// -128 of 8): a code at full scale, though beyond 1.0.
constexpr double LowestCode = 32768.0 / 32767.0;

// Integer codes of `bits` bits, two's complement or, unsigned, offset
// binary (mid-scale is zero), with their bits at the top of a 16-bit word:
// the code 0 is 0.0, a 16-bit code c is c / 32767, an 8-bit code 256 times
// that and a 32-bit code a 65536th.
struct Codes
{
  Codes(int bits, bool isSigned)
      : zero(isSigned ? 0.0 : std::ldexp(1.0, bits - 1))
      , factor(std::ldexp(1.0, 16 - bits) / 32767.0)
  {
  }
  double value(double code) const { return (code - zero) * factor; }

  double zero;
  double factor;
};

inline double ofCode(double code, int bits, bool isSigned)
{
  return Codes(bits, isSigned).value(code);
}

} // namespace FullScale

#endif

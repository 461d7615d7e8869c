#ifndef WVSAMPLES_H
#define WVSAMPLES_H

#include <QtGlobal>

#include <cmath>

// Conversion between full-scale-1.0 sample values and the 16-bit words of
// a .wv sample block.
namespace WvSamples {

// v*32767 + 0.5 truncated toward zero, clipped to +-32767. The tiny bias away
// from zero keeps a value read back from a file (x - 0.5) / 32767 in single
// precision on its own word, so files survive any number of rewrites.
inline qint16 encode(float v)
{
  if (v < -1.0f)
    return -32767;
  if (!(v <= 1.0f))
    return 32767;
  const double t = double(v) * 32767.0 + 0.5;
  return qint16(std::trunc(t + (t < 0.0 ? -0.01 : 0.01)));
}

// The families written here (KVR-WV, TLD-WV, PXN-WV).
inline float decodeKvr(qint16 x) { return float((x - 0.5) / 32767.0); }
inline float decodeLx640(qint16 x) { return float(x / 32767.0); }
inline float decodeWv16(quint16 raw) { return float(qint16(raw ^ 0x8000) / 32767.0); }
inline float decodeWv14(quint16 raw) { return float(((raw & 0xFFFC) - 32768.5) / 32000.0); }

} // namespace WvSamples

#endif

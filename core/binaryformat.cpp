/*
 * Turns the raw bytes of a binary import into doubles. The constructor picks a byte size, an
 * endianness and a kind from the precision, signedness and data format, and decode reads densely
 * packed values into every stride-th double. Integer kinds go through the full-scale codes for the
 * precision's bit width, while floats and doubles pass through unscaled.
 */
#include "core/binaryformat.h"

#include "core/importsettings.h"

#include <QtEndian>

namespace {

// Keeps the low 14 bits of a 16-bit word, so any bits above them in the file are ignored.
const quint16 Mask14 = 0x3FFF;

// The bits of an integer precision's codes; other precisions have none.
int codeBits(int precision)
{
  // Indexed by precision 0 to 3; any other precision falls back to 16 bits.
  static const int bits[] = {8, 14, 16, 32};
  return precision >= 0 && precision <= 3 ? bits[precision] : 16;
}

template <typename T, bool Big> T valueAt(const char* p)
{
  // The Qt endian readers take unaligned bytes, so raw need not be aligned to T.
  return Big ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
}

template <typename T, bool Big, typename Value>
void decodeRun(const char* raw, qint64 count, double* values, int stride, Value value)
{
  for (qint64 k = 0; k < count; ++k)
    values[stride * k] = value(valueAt<T, Big>(raw + k * qint64(sizeof(T))));
}

} // namespace

BinaryFormat::BinaryFormat(const ImportSettings& s)
    : m_bigEndian(s.endianness == 1)
    , m_codes(codeBits(s.precision), s.signedness == 1)
{
  // 8, 14, 16 and 32 bits, and the doubles that numpy writes by default.
  static const int sizes[] = {1, 2, 2, 4, 8};
  // Out-of-range precisions leave the size and kind as initialised.
  if (s.precision < 0 || s.precision > 4)
    return;
  m_size = sizes[s.precision];
  const bool isSigned = s.signedness == 1;
  // Floating data exists only as float (precision 3) or double (precision 4); signed 14-bit data
  // has no kind.
  if (s.dataformat == 1)
    m_kind = s.precision == 3 ? Kind::Float : s.precision == 4 ? Kind::Double : Kind::None;
  else if (s.dataformat == 0 && s.precision == 0)
    m_kind = isSigned ? Kind::Signed8 : Kind::Unsigned8;
  else if (s.dataformat == 0 && s.precision == 1)
    m_kind = isSigned ? Kind::None : Kind::Unsigned14;
  else if (s.dataformat == 0 && s.precision == 2)
    m_kind = isSigned ? Kind::Signed16 : Kind::Unsigned16;
  else if (s.dataformat == 0 && s.precision == 3)
    m_kind = isSigned ? Kind::Signed32 : Kind::Unsigned32;
}

void BinaryFormat::decode(const char* raw, qint64 count, double* values, int stride) const
{
  if (m_bigEndian)
    decodeIn<true>(raw, count, values, stride);
  else
    decodeIn<false>(raw, count, values, stride);
}

template <bool Big>
void BinaryFormat::decodeIn(const char* raw, qint64 count, double* values, int stride) const
{
  const FullScale::Codes c = m_codes;
  switch (m_kind) {
  case Kind::Signed8:
    return decodeRun<qint8, Big>(raw, count, values, stride, [c](qint8 v) { return c.value(v); });
  case Kind::Unsigned8:
    return decodeRun<quint8, Big>(raw, count, values, stride, [c](quint8 v) { return c.value(v); });
  case Kind::Unsigned14:
    // Example: bytes reading 0xFFFF become 0x3FFF, that is 16383, before scaling.
    return decodeRun<quint16, Big>(raw, count, values, stride,
                                   [c](quint16 v) { return c.value(v & Mask14); });
  case Kind::Signed16:
    return decodeRun<qint16, Big>(raw, count, values, stride, [c](qint16 v) { return c.value(v); });
  case Kind::Unsigned16:
    return decodeRun<quint16, Big>(raw, count, values, stride,
                                   [c](quint16 v) { return c.value(v); });
  case Kind::Signed32:
    return decodeRun<qint32, Big>(raw, count, values, stride,
                                  [c](qint32 v) { return c.value(double(v)); });
  case Kind::Unsigned32:
    return decodeRun<quint32, Big>(raw, count, values, stride,
                                   [c](quint32 v) { return c.value(double(v)); });
  case Kind::Float:
    return decodeRun<float, Big>(raw, count, values, stride, [](float v) { return double(v); });
  case Kind::Double:
    return decodeRun<double, Big>(raw, count, values, stride, [](double v) { return v; });
  // Nothing is written, so the values keep what they held.
  case Kind::None:
    break;
  }
}

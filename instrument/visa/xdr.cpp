/*
 * Encodes and decodes XDR: the writer appends big-endian words and padded opaque fields to the
 * caller's vector, while the reader walks a borrowed byte range, and one short or oversized field
 * clears its ok flag so every later read fails.
 */
#include "instrument/visa/xdr.h"

#include "instrument/visa/bigendian.h"

XdrWriter& XdrWriter::u32(uint32_t value)
{
  char bytes[4];
  BigEndian::put32(bytes, value);
  m_out.insert(m_out.end(), bytes, bytes + 4);
  return *this;
}

XdrWriter& XdrWriter::opaque(const char* data, size_t n)
{
  opaqueLength(n);
  m_out.insert(m_out.end(), data, data + n);
  m_out.insert(m_out.end(), padding(n), '\0');
  return *this;
}

uint32_t XdrReader::u32()
{
  if (!m_ok || m_size - m_at < 4) {
    m_ok = false;
    return 0;
  }
  const uint32_t value = BigEndian::get32(m_data + m_at);
  m_at += 4;
  return value;
}

bool XdrReader::opaque(size_t max, const char*& data, size_t& n)
{
  n = u32();
  // For n = 5, padded is 8; the padded < n test catches a sum that wraps size_t.
  const size_t padded = n + XdrWriter::padding(n);
  if (!m_ok || n > max || padded < n || m_size - m_at < padded) {
    m_ok = false;
    n = 0;
    return false;
  }
  // Points into the reader's bytes, valid only while they live.
  data = m_data + m_at;
  m_at += padded;
  return true;
}

bool XdrReader::skipOpaque(size_t max)
{
  const char* data = nullptr;
  size_t n = 0;
  return opaque(max, data, n);
}

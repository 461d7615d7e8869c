#ifndef XDR_H
#define XDR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// External data representation: big-endian 32-bit words, opaque data and
// strings padded to whole words.
class XdrWriter
{
public:
  explicit XdrWriter(std::vector<char>& out)
      : m_out(out)
  {
  }
  XdrWriter& u32(uint32_t value);
  // The length word and the bytes with their padding.
  XdrWriter& opaque(const char* data, size_t n);
  // The length word alone, for n bytes and their padding sent after it
  // without a copy.
  XdrWriter& opaqueLength(size_t n) { return u32(uint32_t(n)); }
  XdrWriter& string(const std::string& text) { return opaque(text.data(), text.size()); }
  static size_t padding(size_t n) { return (4 - n % 4) % 4; }

private:
  std::vector<char>& m_out;
};

// Reads XDR from bytes of unknown origin: a read past the end, or an
// opaque longer than allowed, makes every later read fail too.
class XdrReader
{
public:
  XdrReader() = default;
  XdrReader(const char* data, size_t n)
      : m_data(data)
      , m_size(n)
  {
  }
  uint32_t u32();
  // Variable-length opaque data of at most max bytes, in place.
  bool opaque(size_t max, const char*& data, size_t& n);
  // Skips an opaque field such as an authentication body.
  bool skipOpaque(size_t max);
  bool ok() const { return m_ok; }
  size_t offset() const { return m_at; }

private:
  const char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_at = 0;
  bool m_ok = true;
};

#endif

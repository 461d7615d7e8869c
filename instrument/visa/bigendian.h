#ifndef BIGENDIAN_H
#define BIGENDIAN_H

#include <cstdint>

// Words in network byte order, as every protocol of the library carries
// them, read from and written to bytes of any alignment.
namespace BigEndian {

inline void put32(char* to, uint32_t v)
{
  for (int k = 0; k < 4; ++k)
    to[k] = char(v >> (24 - 8 * k));
}

inline void put64(char* to, uint64_t v)
{
  put32(to, uint32_t(v >> 32));
  put32(to + 4, uint32_t(v));
}

inline uint32_t get32(const char* from)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(from);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint64_t get64(const char* from)
{
  return uint64_t(get32(from)) << 32 | get32(from + 4);
}

} // namespace BigEndian

#endif

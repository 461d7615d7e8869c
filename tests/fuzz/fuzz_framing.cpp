// The framer that finds where a reply ends: the same bytes fed whole and in
// pieces must end the same messages at the same places.
#include "instrument/visa/messageframer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<size_t> ends(const char* data, size_t size, size_t piece)
{
  MessageFramer framer;
  std::vector<size_t> out;
  size_t at = 0;
  while (at < size) {
    size_t n = piece ? std::min(piece, size - at) : size - at;
    bool ended = false;
    const size_t used = framer.scan(data + at, n, ended);
    if (used == 0 || used > n)
      __builtin_trap();
    at += used;
    if (ended)
      out.push_back(at);
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  if (size < 1)
    return 0;
  const char* data = reinterpret_cast<const char*>(bytes + 1);
  const size_t n = size - 1;
  if (ends(data, n, 0) != ends(data, n, 1 + bytes[0] % 17))
    __builtin_trap();
  return 0;
}

// HiSLIP message headers as an instrument sends them: a stream of headers
// and payloads is walked header by header; an accepted header has the
// prologue and a payload within the limit, and writing it back gives the
// same bytes.
#include "instrument/visa/hislipheader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const uint64_t MaxPayload = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  const char* data = reinterpret_cast<const char*>(bytes);
  size_t at = 0;
  while (size - at >= HislipHeader::Size) {
    HislipHeader h;
    const HislipHeader::Result r = HislipHeader::parse(data + at, MaxPayload, h);
    if (r == HislipHeader::NoPrologue) {
      if (data[at] == 'H' && data[at + 1] == 'S')
        __builtin_trap();
      return 0;
    }
    if (r == HislipHeader::TooLarge) {
      if (h.length <= MaxPayload)
        __builtin_trap();
      return 0;
    }
    char again[HislipHeader::Size];
    h.encode(again);
    if (std::memcmp(again, data + at, HislipHeader::Size) != 0)
      __builtin_trap();
    at += HislipHeader::Size;
    at += size_t(h.length < size - at ? h.length : size - at);
  }
  return 0;
}

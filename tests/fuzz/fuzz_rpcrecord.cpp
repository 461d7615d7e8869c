// ONC RPC records and XDR as an instrument sends them: the same bytes fed
// whole, in pieces, and with each fragment's bytes put in place by the
// reader must give the same records, none larger than the limit, and every
// record parses as a reply and as VXI-11 results without reading past its
// end.
#include "instrument/visa/rpcrecord.h"
#include "instrument/visa/xdr.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const size_t MaxRecord = 4096;

void parseResults(const std::vector<char>& record, uint32_t xid)
{
  size_t at = 0;
  std::string why;
  if (!RpcReply::parse(record.data(), record.size(), xid, at, why)) {
    if (why.empty())
      __builtin_trap();
    return;
  }
  if (at > record.size())
    __builtin_trap();
  XdrReader results(record.data() + at, record.size() - at);
  results.u32();
  results.u32();
  const char* data = nullptr;
  size_t n = 0;
  if (results.opaque(MaxRecord, data, n) &&
      (data < record.data() || data + n > record.data() + record.size()))
    __builtin_trap();
  results.u32();
  if (results.offset() > record.size() - at)
    __builtin_trap();
}

std::vector<std::vector<char>> records(const char* data, size_t size, size_t piece, bool inPlace)
{
  std::vector<std::vector<char>> out;
  RpcRecord record(MaxRecord);
  size_t at = 0;
  while (at < size && !record.failed()) {
    const size_t n = piece ? std::min(piece, size - at) : size - at;
    size_t room = 0;
    char* to = record.room(room);
    if (room > MaxRecord)
      __builtin_trap();
    const bool filling = inPlace && room > 0;
    size_t used = std::min(room, n);
    if (filling) {
      std::copy(data + at, data + at + used, to);
      record.filled(used);
    } else {
      used = record.feed(data + at, n);
    }
    if (used > n)
      __builtin_trap();
    at += used;
    if (record.complete()) {
      if (record.bytes().size() > MaxRecord)
        __builtin_trap();
      out.push_back(record.bytes());
      record.reset();
    } else if (!filling && used < n && !record.failed()) {
      __builtin_trap(); // an unfinished record takes every byte offered
    }
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  if (size < 5)
    return 0;
  const uint32_t xid =
      uint32_t(bytes[1]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 8 | bytes[4];
  const char* data = reinterpret_cast<const char*>(bytes + 5);
  const size_t n = size - 5;
  const std::vector<std::vector<char>> whole = records(data, n, 0, false);
  if (whole != records(data, n, 1 + bytes[0] % 13, false) ||
      whole != records(data, n, 1 + bytes[0] % 7, true))
    __builtin_trap();
  for (const std::vector<char>& r : whole)
    parseResults(r, xid);
  return 0;
}

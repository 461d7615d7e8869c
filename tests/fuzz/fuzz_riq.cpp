// RIQ recordings: the packet directory and the conversion of each packet.
#include "import/riqfileaccess.h"
#include "tests/fuzz/fuzzworkspace.h"

namespace {

const int MaxPackets = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static FuzzWorkspace ws(".riq");
  if (!ws.write(bytes, size))
    return 0;
  RiqFileAccess riq;
  if (!riq.open(ws.path) || !riq.readDirectory())
    return 0;
  for (int i = 0; i < MaxPackets && riq.packet(i).bValid; ++i) {
    riq.readPacket(ws.freshStream(), i, 1000);
    riq.readPacket(ws.freshStream(), i, 0);
  }
  return 0;
}

// VISA resource names, with an alias table in place as a user may set one.
#include "instrument/visa/aliastable.h"
#include "instrument/visa/resourcename.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static const AliasTable aliases = [] {
    setenv("ZVISA_ALIASES",
           "GPIB0::28::INSTR=TCPIP::127.0.0.1::5025::SOCKET;USB0::1::2::3::INSTR=TCPIP0::host::"
           "inst0::INSTR",
           1);
    AliasTable t;
    t.load();
    return t;
  }();
  ResourceName out;
  ResourceName::parse(std::string(reinterpret_cast<const char*>(bytes), size), aliases, out);
  return 0;
}

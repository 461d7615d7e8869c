// "*OPT?" replies against the option tables: the first byte picks the
// instrument row and the path, the rest is the reply.
#include "base/tracer.h"
#include "instrument/optioncapabilities.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static const bool quiet = (setTraceMask(0), true);
  Q_UNUSED(quiet);
  if (size < 1)
    return 0;
  const int row = bytes[0] % 32;
  const int path = (bytes[0] >> 5) % 4;
  const QString options =
      QString::fromLatin1(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
  double fMin = 0, fMax = 0;
  OptionCapabilities::rfRange(row, options, fMin, fMax, path);
  uint samples = 0, bandwidth = 0, clock = 0;
  OptionCapabilities::basebandCapabilities(row, options, samples, bandwidth, clock, path);
  return 0;
}

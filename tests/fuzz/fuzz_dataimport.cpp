// The data importer, text and binary: the first byte picks the settings
// (text or binary, number format, byte order, precision, signedness,
// scaling), the rest is the sample file.
#include "core/importsettings.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "tests/fuzz/fuzzworkspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static FuzzWorkspace ws(".dat");
  if (size < 1 || !ws.write(bytes + 1, size - 1))
    return 0;
  const uint8_t pick = bytes[0];
  ImportSettings settings;
  settings.infile1 = ws.path;
  settings.binary = pick & 1;
  settings.dataformat = (pick >> 1) % 3;
  settings.endianness = (pick >> 3) & 1;
  settings.precision = (pick >> 4) & 3;
  settings.signedness = (pick >> 6) & 1;
  settings.scaling = (pick >> 7) ? 2 : 0;
  WaveformParams params;
  VhFileIO io;
  io.importData(&settings, &params, ws.freshStream(), 1000);
  io.importData(&settings, &params, ws.freshStream(), 0);
  return 0;
}

// WAV files: the chunk walk and the conversion of the data chunk.
#include "import/wavfileaccess.h"
#include "tests/fuzz/fuzzworkspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static FuzzWorkspace ws(".wav");
  if (!ws.write(bytes, size))
    return 0;
  WavFileAccess wav;
  if (wav.open(ws.path) && wav.readHeader())
    wav.readData(ws.freshStream(), -1);
  return 0;
}

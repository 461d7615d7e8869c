// Feeds arbitrary bytes as a .wv file to both readers: they must refuse
// or read it, every sample and marker included, without a crash, a hang or
// unbounded memory.
#include "base/tracer.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The input file lives across runs.
struct Workspace
{
  QTemporaryDir dir;
  QString path = dir.filePath("input.wv");

  Workspace() { setTraceMask(0); }
};

const qint64 Block = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static Workspace ws;
  {
    QFile file(ws.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    file.write(reinterpret_cast<const char*>(bytes), qint64(size));
  }
  VhFileIO io;
  WaveformSource source;
  if (io.openWaveform(&source, ws.path, true)) {
    std::vector<float> pairs(2 * Block);
    std::vector<quint8> markers(Block);
    for (qint64 first = 0; first < source.sampleCount(); first += Block) {
      const qint64 n = std::min(Block, source.sampleCount() - first);
      source.readPairs(first, n, pairs.data());
      source.readMarkers(first, n, markers.data());
    }
    io.measureLevels(&source, 2);
  }
  WvInfo info;
  VhFileIO::readInformation(ws.path, &info);
  return 0;
}

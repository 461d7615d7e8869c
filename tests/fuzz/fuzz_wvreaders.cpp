// Feeds arbitrary bytes as a .wv file to both readers: they must refuse
// or read it without a crash, a hang or unbounded memory.
#include "bufferedio.h"
#include "tracer.h"
#include "vhfileio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

namespace {

// Stores and the input file live across runs: their 16 MiB blocks are made once.
struct Workspace
{
  QTemporaryDir dir;
  QString path = dir.filePath("input.wv");
  QTemporaryFile dataFile, markerFile, tagFile;
  BufferedIO data, markers, tags;

  Workspace()
  {
    setTraceMask(0);
    data.initBuf(&dataFile, BufferedIO::ReadWrite);
    markers.initBuf(&markerFile, BufferedIO::ReadWrite);
    tags.initBuf(&tagFile, BufferedIO::ReadWrite);
  }
};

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
  WvReadContext ctx;
  ctx.sFileName = ws.path;
  ctx.pData = &ws.data;
  ctx.pMarker = &ws.markers;
  ctx.pTags = &ws.tags;
  ws.tags.restartAtBeginning();
  VhFileIO io;
  io.readWaveform(&ctx);
  WvInfo info;
  VhFileIO::readInformation(ws.path, &info);
  return 0;
}

#ifndef FUZZWORKSPACE_H
#define FUZZWORKSPACE_H

#include "bufferedio.h"
#include "tracer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

// What every file reader's fuzz target needs: the input written to a file
// of the reader's kind, and a temporary I/Q stream for what it converts.
// Made once; its 16 MiB stream blocks are reused across runs.
class FuzzWorkspace
{
public:
  explicit FuzzWorkspace(const QString& suffix) : path(dir.filePath("input" + suffix))
  {
    setTraceMask(0);
    streamFile.open();
    stream.initBuf(&streamFile, 3);
  }

  bool write(const uint8_t* bytes, size_t size)
  {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
  }

  // The stream rewound for the next conversion.
  BufferedIO* freshStream()
  {
    stream.restartAtBeginning();
    return &stream;
  }

  QTemporaryDir dir;
  QString path;
  QTemporaryFile streamFile;
  BufferedIO stream;
};

#endif

#ifndef TEMPSTORE_H
#define TEMPSTORE_H

#include "bufferedio.h"

#include <QTemporaryFile>

// A sample or marker store over a temporary file, both released with the
// object, as every tool and import run holds them.
struct TempStore
{
  QTemporaryFile file;
  BufferedIO io; // declared after the file, so released before it

  bool open() { return io.initBuf(&file, BufferedIO::ReadWrite); }
};

#endif

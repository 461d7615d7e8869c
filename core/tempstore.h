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
  // Opens the store as the markers of count samples, every marker off: a
  // signal without markers of its own is written with them, so that its
  // file carries the marker tags every reader looks for.
  bool openMarkersOff(qint64 count);
};

#endif

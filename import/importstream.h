#ifndef IMPORTSTREAM_H
#define IMPORTSTREAM_H

#include "bufferedio.h"

#include <QTemporaryFile>

// The temporary I/Q stream of one import run: a BufferedIO over a temporary
// file, both released with the object.
class ImportStream
{
public:
  ImportStream() = default;
  ImportStream(const ImportStream&) = delete;
  ImportStream& operator=(const ImportStream&) = delete;

  // Opens the file for reading and writing; false, logged, when it cannot.
  bool open();
  BufferedIO& io() { return m_io; }

private:
  QTemporaryFile m_file;
  BufferedIO m_io; // declared after the file, so released before it
};

#endif

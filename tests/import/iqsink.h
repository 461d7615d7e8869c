#ifndef IQSINK_H
#define IQSINK_H

#include "bufferedio.h"

#include <QFile>
#include <QTemporaryFile>
#include <QVector>

#include <cstring>

// A temporary I/Q stream as the import dialogs hand it to a reader, and
// what the reader left in it.
class IqSink
{
public:
  IqSink()
  {
    file.open();
    io.initBuf(&file, BufferedIO::ReadWrite);
  }

  // The tag and the floats written, after the stream is flushed.
  bool finish(QByteArray* tag, QVector<float>* values)
  {
    if (!io.releaseBuf())
      return false;
    QFile f(file.fileName());
    if (!f.open(QIODevice::ReadOnly))
      return false;
    const QByteArray all = f.readAll();
    *tag = all.left(3);
    const QByteArray body = all.mid(3);
    values->resize(int(body.size() / 4));
    if (!values->isEmpty()) // an empty vector's data() may be null
      memcpy(values->data(), body.constData(), size_t(values->size()) * 4);
    return body.size() % 4 == 0;
  }

  QTemporaryFile file;
  BufferedIO io;
};

#endif

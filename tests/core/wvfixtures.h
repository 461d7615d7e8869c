#ifndef WVFIXTURES_H
#define WVFIXTURES_H

#include "bufferedio.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <cstring>
#include <memory>

// Small helpers shared by the waveform file tests.
namespace WvFixtures {

inline QByteArray readAll(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray word(qint16 v)
{
  QByteArray b(2, 0);
  b[0] = char(v & 0xFF);
  b[1] = char((v >> 8) & 0xFF);
  return b;
}

// A temporary file with a store over it, as the tools hold them.
struct FixtureStore
{
  QTemporaryFile file;
  BufferedIO io;
  FixtureStore() { io.initBuf(&file, BufferedIO::ReadWrite); }

  void writeIq(const QList<float>& i, const QList<float>& q)
  {
    io.writeString("IQF");
    for (int k = 0; k < i.size(); ++k) {
      float pair[2] = {i.at(k), q.at(k)};
      io.writeBytes(8, reinterpret_cast<const char*>(pair));
    }
  }

  QByteArray readAllBytes()
  {
    io.restartAtBeginning();
    QByteArray out;
    char c;
    while (io.readBytes(1, &c))
      out += c;
    return out;
  }

  QList<float> readFloats()
  {
    QList<float> out;
    if (!io.checkTag("IQF"))
      return out;
    float v;
    while (io.readBytes(4, reinterpret_cast<char*>(&v)))
      out << v;
    return out;
  }
};

// An "IQF" stream of zero samples whose reads after the first block take
// long enough for a progress report to fall between them.
class SlowIqDevice : public QIODevice
{
public:
  qint64 bytes = 0;
  bool isSequential() const override { return false; }
  qint64 size() const override { return bytes; }

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    if (pos() > 0)
      QThread::msleep(150);
    const qint64 n = qMax<qint64>(0, qMin(maxSize, bytes - pos()));
    memset(data, 0, size_t(n));
    for (qint64 k = pos(); k < 3 && k - pos() < n; ++k)
      data[k - pos()] = "IQF"[k];
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }
};

// Takes its writes slowly, like a busy disk.
class SlowSink : public QBuffer
{
protected:
  qint64 writeData(const char* data, qint64 len) override
  {
    QThread::msleep(150);
    return QBuffer::writeData(data, len);
  }
};

} // namespace WvFixtures

#endif

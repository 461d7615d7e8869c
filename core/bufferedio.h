#ifndef BUFFEREDIO_H
#define BUFFEREDIO_H

#include <QString>
#include <QtGlobal>

class QIODevice;

// Temporary sample store over a device: one sequential reader and one
// sequential writer, each with its own 16 MiB block, so callers can move
// single samples or marker bytes without a device call each.
//
// I/Q streams begin with the three bytes "IQF", then per sample a 32-bit
// float I and Q (sample k at byte 3 + 8k); marker streams hold one byte per
// sample, bit n-1 standing for marker n.
class BufferedIO
{
public:
  static const int BlockSize = 16 * 1024 * 1024;

  // Open modes: a store reads, writes, or both.
  enum Mode { Read = 1, Write = 2, ReadWrite = Read | Write };

  BufferedIO();
  ~BufferedIO();
  BufferedIO(const BufferedIO&) = delete;
  BufferedIO& operator=(const BufferedIO&) = delete;

  // mode: a Mode; any other value fails.
  bool initBuf(QIODevice* dev, int mode);
  bool isInitialized() const;
  // Fails when fewer than count bytes remain.
  bool readBytes(int count, char* data);
  bool writeBytes(int count, const char* data);
  bool releaseBuf();
  bool restartAtBeginning();
  bool restartAtPosition(qint64 pos);
  bool checkTag(const QString& tag);
  bool writeString(const QString& text);
  bool reinit();

private:
  // A repositioning seeks to a multiple of this and skips the rest.
  static const int SkipAlignment = 8;

  // Writes out pending bytes and starts the writer again at offset 0.
  bool startPass();
  bool loadFirstBlock();
  bool flush();
  void freeBuffers();

  bool m_initialized = false;
  QIODevice* m_device = nullptr;
  int m_mode = 0;
  char* m_readBuf = nullptr;
  char* m_writeBuf = nullptr;
  int m_readIndex = 0;
  int m_writeIndex = 0;
  qint64 m_readPos = -1;
  qint64 m_writePos = -1;
  int m_readCount = 0;
};

#endif

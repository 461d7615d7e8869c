/*
 * Keeps one read block and one write block over a device that is reopened unbuffered, with a
 * separate file position for the reader and for the writer. initBuf() must come first. readBytes()
 * and writeBytes() then copy through the blocks and call the device only when a block runs out or
 * fills. Because the two share one device, each side seeks to its own position before a device
 * call once the other is active. The restart calls write out pending bytes and move the reader.
 * releaseBuf() writes out, frees and closes.
 */
#include "bufferedio.h"

#include "tracer.h"

#include <QIODevice>

#include <cstring>
#include <new>

BufferedIO::BufferedIO() = default;

BufferedIO::~BufferedIO()
{
  if (m_initialized)
    releaseBuf();
  // A release that could not write out still must not leak the blocks.
  freeBuffers();
}

void BufferedIO::freeBuffers()
{
  delete[] m_readBuf;
  m_readBuf = nullptr;
  delete[] m_writeBuf;
  m_writeBuf = nullptr;
}

bool BufferedIO::initBuf(QIODevice* dev, int mode)
{
  // A second initBuf() without releaseBuf() fails and leaves the current blocks and device
  // untouched.
  if (m_initialized)
    return false;
  m_device = dev;
  m_mode = mode;
  const bool reading = mode & Read;
  const bool writing = mode & Write;
  if (!dev || (!reading && !writing))
    return false;

  if (!dev->isOpen()) {
    if (reading)
      dev->open(writing ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    else
      dev->open(QIODevice::WriteOnly);
  }
  freeBuffers();
  if (reading) {
    m_readBuf = new (std::nothrow) char[BlockSize];
    if (!m_readBuf)
      return false;
  }
  if (writing) {
    m_writeBuf = new (std::nothrow) char[BlockSize];
    // A failed write block also frees the read block, so a failed setup holds no memory.
    if (!m_writeBuf) {
      freeBuffers();
      return false;
    }
  }

  // Our blocks replace the device's own buffering.
  if (dev->isOpen())
    dev->close();
  QIODevice::OpenMode openMode = QIODevice::Unbuffered;
  if (reading)
    openMode |= QIODevice::ReadOnly;
  if (writing)
    openMode |= QIODevice::WriteOnly;
  dev->open(openMode);

  // m_readPos stays -1 for a write-only store, so writeBytes() and flush() never seek and write
  // where the device stands.
  m_readPos = -1;
  m_readIndex = 0;
  m_readCount = 0;
  // The first block is read at once. A read error undoes the setup.
  if (reading && !loadFirstBlock()) {
    freeBuffers();
    dev->close();
    return false;
  }
  m_readIndex = 0;
  m_writeIndex = 0;
  m_writePos = -1;
  m_initialized = true;
  return true;
}

bool BufferedIO::isInitialized() const
{
  return m_initialized;
}

bool BufferedIO::loadFirstBlock()
{
  m_readPos = 0;
  // A short or empty read is no failure here: m_readCount keeps what came, and readBytes() fails
  // later if a request goes past it.
  const qint64 got = m_device->read(m_readBuf, BlockSize);
  if (got < 0)
    return false;
  m_readPos += got;
  m_readCount = int(got);
  return true;
}

bool BufferedIO::readBytes(int count, char* data)
{
  if (!m_initialized) {
    trace(TraceError, "Library not initialized.");
    return false;
  }
  if (!m_readBuf || !data || count <= 0)
    return false;

  // Example: with 5 bytes left in the block and count 8, the 5 are copied, the next block is read,
  // and the second pass copies the last 3 from its start.
  while (true) {
    const int available = m_readCount - m_readIndex;
    if (count <= available) {
      memcpy(data, m_readBuf + m_readIndex, size_t(count));
      m_readIndex += count;
      return true;
    }
    if (available > 0) {
      memcpy(data, m_readBuf + m_readIndex, size_t(available));
      data += available;
      count -= available;
    }
    // The writer moves the device position; the reader keeps its own.
    if (m_writePos != -1 && !m_device->seek(m_readPos))
      return false;
    const qint64 got = m_device->read(m_readBuf, BlockSize);
    m_readIndex = 0;
    m_readCount = got > 0 ? int(got) : 0;
    // Running out of data before the request is filled is a failure: a
    // caller must never take a partly filled sample for a whole one.
    if (got <= 0)
      return false;
    m_readPos += got;
  }
}

bool BufferedIO::writeBytes(int count, const char* data)
{
  if (!m_initialized) {
    trace(TraceError, "Library not initialized.");
    return false;
  }
  if (!m_writeBuf || !data || count <= 0)
    return false;

  while (true) {
    const int room = BlockSize - m_writeIndex;
    if (count <= room) {
      memcpy(m_writeBuf + m_writeIndex, data, size_t(count));
      m_writeIndex += count;
      return true;
    }
    memcpy(m_writeBuf + m_writeIndex, data, size_t(room));
    data += room;
    count -= room;
    // While a reader is active, the writer keeps its own position, starting at 0, and seeks there
    // before each full block.
    if (m_readPos != -1) {
      if (m_writePos == -1)
        m_writePos = 0;
      if (!m_device->seek(m_writePos))
        return false;
    }
    if (m_device->write(m_writeBuf, BlockSize) != BlockSize)
      return false;
    if (m_writePos != -1)
      m_writePos += BlockSize;
    m_writeIndex = 0;
  }
}

bool BufferedIO::flush()
{
  if (m_writeIndex < 1)
    return true;
  if (m_writePos == -1)
    m_writePos = 0;
  if (m_readPos != -1 && !m_device->seek(m_writePos))
    return false;
  // m_writeIndex is left as it is; startPass() and releaseBuf() reset it after a successful flush.
  return m_device->write(m_writeBuf, m_writeIndex) == m_writeIndex;
}

bool BufferedIO::releaseBuf()
{
  if (!m_initialized) {
    trace(TraceError, "Buffer not initialized.");
    return false;
  }
  if (m_writeBuf) {
    if (!flush())
      return false;
    delete[] m_writeBuf;
    m_writeBuf = nullptr;
    m_writeIndex = 0;
    m_writePos = -1;
  }
  if (m_readBuf) {
    delete[] m_readBuf;
    m_readBuf = nullptr;
    m_readCount = 0;
    m_readIndex = 0;
    m_readPos = -1;
  }
  m_device->close();
  m_initialized = false;
  return true;
}

bool BufferedIO::startPass()
{
  if (!m_initialized) {
    trace(TraceError, "Library not initialized.");
    return false;
  }
  if (m_writeBuf && !flush())
    return false;
  m_writeIndex = 0;
  m_writePos = -1;
  return true;
}

bool BufferedIO::restartAtBeginning()
{
  if (!startPass())
    return false;
  m_device->seek(0);
  m_readPos = -1;
  m_readIndex = 0;
  return !m_readBuf || loadFirstBlock();
}

bool BufferedIO::restartAtPosition(qint64 pos)
{
  // Straight to the block holding pos: reading the first block before would
  // cost a whole block read on every repositioning.
  if (!startPass())
    return false;
  // Example: pos 19 seeks to 16 and reads 3 bytes into the scratch array, which leaves the reader
  // at 19.
  const qint64 rest = pos % SkipAlignment;
  const qint64 aligned = pos - rest;
  if (pos < 0 || !m_device->seek(aligned))
    return false;
  m_readPos = aligned;
  m_readIndex = 0;
  // An empty block makes the next readBytes() load from the aligned offset; the writer is at -1
  // after startPass(), so no seek intervenes.
  m_readCount = 0;
  if (rest > 0) {
    char skip[SkipAlignment];
    if (!readBytes(int(rest), skip))
      return false;
  }
  return true;
}

bool BufferedIO::checkTag(const QString& tag)
{
  // The fourth zero byte ends the string that fromLatin1() reads.
  char bytes[4] = {0, 0, 0, 0};
  if (!restartAtBeginning() || !readBytes(3, bytes))
    return false;
  return QString::fromLatin1(bytes) == tag;
}

bool BufferedIO::writeString(const QString& text)
{
  if (!restartAtBeginning())
    return false;
  const QByteArray bytes = text.toLatin1();
  // The text waits in the write block until a block fills, a pass restarts or releaseBuf() writes
  // it out.
  return writeBytes(int(bytes.size()), bytes.constData());
}

bool BufferedIO::reinit()
{
  if (!m_device)
    return false;
  // Reopens with the device and mode of the last initBuf(); it fails while the store is still
  // initialized.
  return initBuf(m_device, m_mode);
}

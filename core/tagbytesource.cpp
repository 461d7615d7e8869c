/*
 * Feeds the tag scan bytes from a device in blocks, counting every byte taken from the device so
 * that pos() can subtract what is still buffered; read() empties the buffer first, then reads the
 * device directly.
 */
#include "core/tagbytesource.h"

#include <QIODevice>

#include <cstring>

TagByteSource::TagByteSource(QIODevice* device)
    : m_device(device)
    , m_block(BlockSize)
    , m_devicePos(device->isOpen() ? device->pos() : 0)
{
}

bool TagByteSource::refill()
{
  const qint64 got = m_device->read(m_block.data(), BlockSize);
  m_index = 0;
  // A failed read (-1) leaves an empty buffer, so the byte readers report the end of data.
  m_count = got > 0 ? int(got) : 0;
  m_devicePos += m_count;
  return m_count > 0;
}

bool TagByteSource::read(char* data, qint64 count)
{
  const qint64 buffered = qMin<qint64>(count, m_count - m_index);
  if (buffered > 0) {
    memcpy(data, m_block.data() + m_index, size_t(buffered));
    m_index += int(buffered);
  }
  // Large reads go past the block: the sample words are copied once.
  qint64 done = buffered;
  while (done < count) {
    const qint64 got = m_device->read(data + done, count - done);
    if (got <= 0)
      return false;
    m_devicePos += got;
    done += got;
  }
  return true;
}

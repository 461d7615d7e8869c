/*
 * Reads a device through one fixed block. fill() moves the unread bytes to the block's start when
 * needed and tops them up from the device. A reader walks the bytes with data(), take() and
 * skip(). readFully() instead reads straight into the caller's memory. Both log device failures
 * through readFailed().
 */
#include "core/blocksource.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstring>

BlockSource::BlockSource(QIODevice& device, qint64 blockBytes)
    : m_device(device)
    , m_block(int(blockBytes), Qt::Uninitialized)
{
}

bool BlockSource::fill(qint64 count)
{
  // A request larger than the block is cut to the block's size, so the caller may then hold fewer
  // bytes than it asked for.
  count = std::min<qint64>(count, m_block.size());
  if (held() >= count || m_ended)
    return true;
  // The unread bytes move to the block's start only when the wanted bytes would run past its end,
  // so most fills copy nothing.
  if (m_pos + count > m_block.size()) {
    memmove(m_block.data(), m_block.constData() + m_pos, size_t(held()));
    m_end -= m_pos;
    m_pos = 0;
  }
  while (held() < count) {
    const qint64 got = m_device.read(m_block.data() + m_end, m_block.size() - m_end);
    // A file that cannot be read to its end is not taken for a shorter one.
    if (got < 0)
      return readFailed(m_device, m_device.errorString());
    if (got == 0) {
      m_ended = true;
      break;
    }
    m_end += got;
  }
  return true;
}

bool BlockSource::readFully(QIODevice& device, char* data, qint64 count)
{
  for (qint64 done = 0; done < count;) {
    const qint64 got = device.read(data + done, count - done);
    if (got < 0)
      return readFailed(device, device.errorString());
    // Unlike fill(), an end before count bytes is a failure, because the caller needs exactly
    // count.
    if (got == 0)
      return readFailed(device, QCoreApplication::translate("VhFileIO", "it ends before its size"));
    done += got;
  }
  return true;
}

bool BlockSource::readFailed(const QIODevice& device, const QString& reason)
{
  const auto* file = qobject_cast<const QFile*>(&device);
  trace(TraceError, QCoreApplication::translate("VhFileIO", "Cannot read '%1': %2.")
                        .arg(file ? file->fileName() : QString(), reason));
  return false;
}

bool BlockSource::skip(const char* bytes, int count)
{
  if (held() < count || memcmp(data(), bytes, size_t(count)) != 0)
    return false;
  take(count);
  return true;
}

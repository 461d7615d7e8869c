#include "core/blocksource.h"

#include "frame/tracer.h"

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
  count = std::min<qint64>(count, m_block.size());
  if (held() >= count || m_ended)
    return true;
  if (m_pos + count > m_block.size()) {
    memmove(m_block.data(), m_block.constData() + m_pos, size_t(held()));
    m_end -= m_pos;
    m_pos = 0;
  }
  while (held() < count) {
    const qint64 got = m_device.read(m_block.data() + m_end, m_block.size() - m_end);
    if (got < 0) {
      // A file that cannot be read to its end is not taken for a shorter one.
      const auto* file = qobject_cast<const QFile*>(&m_device);
      trace(TraceError, QCoreApplication::translate("VhFileIO", "Cannot read '%1': %2.")
                            .arg(file ? file->fileName() : QString(), m_device.errorString()));
      return false;
    }
    if (got == 0) {
      m_ended = true;
      break;
    }
    m_end += got;
  }
  return true;
}

bool BlockSource::skip(const char* bytes, int count)
{
  if (held() < count || memcmp(data(), bytes, size_t(count)) != 0)
    return false;
  take(count);
  return true;
}

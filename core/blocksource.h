#ifndef BLOCKSOURCE_H
#define BLOCKSOURCE_H

#include <QByteArray>
#include <QIODevice>

// A file read in large blocks: a reader takes runs of whole values and whole
// lines where they lie in the block, with no device call or copy per value.
class BlockSource
{
public:
  BlockSource(QIODevice& device, qint64 blockBytes);

  // Reads count bytes from the device into data; a device that fails or
  // ends first is a failure, logged with the file and the reason.
  static bool readFully(QIODevice& device, char* data, qint64 count);

  // Holds at least count bytes from the current place (at most the block),
  // fewer only where the file ends; false when the device fails to read,
  // logged with the file and the reason.
  bool fill(qint64 count);
  const char* data() const { return m_block.constData() + m_pos; }
  qint64 held() const { return m_end - m_pos; }
  // Whether the device gives no more than what is held.
  bool ended() const { return m_ended; }
  void take(qint64 count)
  {
    m_pos += count;
    m_consumed += count;
  }
  // Takes count bytes when the bytes held begin with them.
  bool skip(const char* bytes, int count);

  qint64 consumed() const { return m_consumed; }
  qint64 remaining() const { return held() + m_device.bytesAvailable(); }
  qint64 blockBytes() const { return m_block.size(); }

private:
  static bool readFailed(const QIODevice& device, const QString& reason);

  QIODevice& m_device;
  QByteArray m_block;
  qint64 m_pos = 0;
  qint64 m_end = 0;
  qint64 m_consumed = 0;
  bool m_ended = false;
};

#endif

#ifndef TAGBYTESOURCE_H
#define TAGBYTESOURCE_H

#include <QtGlobal>

#include <vector>

class QIODevice;

// A .wv reader's bytes from a device, in blocks: the tag scan takes one byte
// at a time (a marker list can hold an entry per sample), and a device call
// per byte would bound the read. Where the tags end, pos() gives the start
// of the sample words.
class TagByteSource
{
public:
  static const int BlockSize = 1 << 16;

  // Reads from the device's current position on (a closed device is opened
  // later at its start).
  explicit TagByteSource(QIODevice* device);

  // What the tag scans use: a byte at a time, or the buffered bytes at once.
  bool readByte(char* c)
  {
    if (m_index == m_count && !refill())
      return false;
    *c = m_block[size_t(m_index++)];
    return true;
  }
  // The bytes buffered from the next one on (refilled when none are left);
  // 0 at the end of the data. A scan takes what it used with skip().
  int buffered(const char** data)
  {
    if (m_index == m_count && !refill())
      return 0;
    *data = m_block.data() + m_index;
    return m_count - m_index;
  }
  void skip(int count) { m_index += count; }
  // Position in the device of the next byte this source gives.
  qint64 pos() const { return m_devicePos - (m_count - m_index); }

  // A run of bytes, for the tests: the buffered bytes first, then the
  // device; false when fewer than count remain.
  bool read(char* data, qint64 count);

private:
  bool refill();

  QIODevice* m_device;
  std::vector<char> m_block;
  int m_index = 0;
  int m_count = 0;
  qint64 m_devicePos = 0;
};

#endif

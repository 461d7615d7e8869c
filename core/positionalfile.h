#ifndef POSITIONALFILE_H
#define POSITIONALFILE_H

#include <QString>
#include <QtGlobal>

// A file read by position: every read names its offset, so any number of
// threads share one descriptor without a seek between them, and a read
// costs one system call however far it jumps.
class PositionalFile
{
public:
  PositionalFile() = default;
  ~PositionalFile();
  PositionalFile(const PositionalFile&) = delete;
  PositionalFile& operator=(const PositionalFile&) = delete;

  // Opens the file for reading; false, with the reason in failure(), when
  // it cannot be opened or the name leads to no regular file.
  bool open(const QString& path);
  QString failure() const { return m_failure; }
  void close();
  bool isOpen() const { return m_fd >= 0; }
  int handle() const { return m_fd; }
  // The size when opened.
  qint64 size() const { return m_size; }

  // count bytes from offset into data; false when fewer are there.
  bool read(qint64 offset, qint64 count, void* data) const
  {
    return readAt(m_fd, offset, count, data);
  }

  // The same on any descriptor, for stores that read and write their own files.
  static bool readAt(int fd, qint64 offset, qint64 count, void* data);
  static bool writeAt(int fd, qint64 offset, qint64 count, const void* data);

private:
  int m_fd = -1;
  qint64 m_size = 0;
  QString m_failure;
};

#endif

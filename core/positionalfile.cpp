/*
 * Wraps a read-only descriptor and the size found at open. Its static helpers loop pread and
 * pwrite until the whole range is moved.
 */
#include "core/positionalfile.h"

#include "base/readablefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PositionalFile::~PositionalFile()
{
  close();
}

bool PositionalFile::open(const QString& path)
{
  // Reopening closes the previous descriptor first, so one object never holds two.
  close();
  m_failure.clear();
  const int fd = ReadableFile::open(path, &m_failure);
  if (fd < 0)
    return false;
  struct stat st;
  // If fstat fails, the descriptor is closed here, because m_fd is not yet set and close() would
  // miss it.
  if (::fstat(fd, &st) != 0) {
    m_failure = qt_error_string(errno);
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_size = qint64(st.st_size);
  return true;
}

void PositionalFile::close()
{
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  m_size = 0;
}

bool PositionalFile::readAt(int fd, qint64 offset, qint64 count, void* data)
{
  if (fd < 0 || offset < 0 || count < 0)
    return false;
  char* to = static_cast<char*>(data);
  while (count > 0) {
    // The calls may move fewer bytes than asked, so the loop advances and goes on. Interrupted
    // calls are retried. A return of 0, as at end of file, or an error gives false, with part of
    // the data already transferred.
    const ssize_t got = ::pread(fd, to, size_t(count), off_t(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    to += got;
    offset += got;
    count -= got;
  }
  return true;
}

bool PositionalFile::writeAt(int fd, qint64 offset, qint64 count, const void* data)
{
  if (fd < 0 || offset < 0 || count < 0)
    return false;
  const char* from = static_cast<const char*>(data);
  while (count > 0) {
    // The same loop as readAt, with pwrite writing from data.
    const ssize_t put = ::pwrite(fd, from, size_t(count), off_t(offset));
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    from += put;
    offset += put;
    count -= put;
  }
  return true;
}

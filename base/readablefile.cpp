#include "base/readablefile.h"

#include "base/undecodablename.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int ReadableFile::open(const QString& path, QString* reason)
{
  // Not blocking: the open of a FIFO would wait for a writer.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    const QString undecodable = error == ENOENT ? UndecodableName::reason(path) : QString();
    *reason = undecodable.isEmpty() ? qt_error_string(error) : undecodable;
    return -1;
  }
  struct stat info;
  QString kind;
  if (::fstat(fd, &info) != 0)
    kind = qt_error_string(errno);
  else
    kind = kindReason(info.st_mode);
  // Reads of a regular file wait as they always do.
  const int flags = kind.isEmpty() ? ::fcntl(fd, F_GETFL) : -1;
  if (kind.isEmpty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
    kind = qt_error_string(errno);
  if (kind.isEmpty())
    return fd;
  ::close(fd);
  *reason = kind;
  return -1;
}

bool ReadableFile::open(QFile& file, const QString& path, QString* reason, QIODevice::OpenMode mode)
{
  file.close();
  file.setFileName(path);
  // A QFile given a descriptor forgets its name, which its users report
  // and open again: it opens the name itself once the name has proved to
  // lead to a regular file, and must find that very file.
  const int checked = open(path, reason);
  if (checked < 0)
    return false;
  struct stat expected;
  struct stat opened;
  const bool ok = file.open(mode) && ::fstat(checked, &expected) == 0 &&
                  ::fstat(file.handle(), &opened) == 0 && opened.st_dev == expected.st_dev &&
                  opened.st_ino == expected.st_ino;
  ::close(checked);
  if (ok)
    return true;
  *reason = file.isOpen() ? tr("it was replaced while it was opened") : file.errorString();
  file.close();
  return false;
}

QString ReadableFile::reason(const QString& path)
{
  QString why;
  const int fd = open(path, &why);
  if (fd >= 0)
    ::close(fd);
  return why;
}

QString ReadableFile::kindReason(mode_t mode)
{
  if (S_ISREG(mode))
    return QString();
  return S_ISDIR(mode) ? tr("it is a folder") : tr("it is a FIFO or a device, not a file");
}

QString ReadableFile::failureText(const QString& path, const QString& reason)
{
  return tr("Cannot read %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString ReadableFile::failureText(const QString& path, const QString& reason,
                                  const QString& missing)
{
  struct stat info;
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
    return UndecodableName::failureText(path, missing);
  return failureText(path, reason);
}

#ifndef SCRIPTEDREWRITE_H
#define SCRIPTEDREWRITE_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What a script does to a file a tool has loaded: rewrites it in place, as
// open(path, 'wb') does (the same file, truncated and written), and sets its
// modification time, to the one it had for a write within the same tick of
// the clock, or to a later one.
namespace ScriptedRewrite {

inline bool inPlace(const QString& path, const QByteArray& bytes)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
  if (fd < 0)
    return false;
  const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
  return ::close(fd) == 0 && written;
}

inline timespec modified(const QString& path)
{
  struct stat st = {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mtim;
}

inline bool setModified(const QString& path, timespec when)
{
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// As touch does (and a sync tool setting a file's times): both times set,
// no byte written. A time set alone, as `touch -m` does, the system tells
// as it tells a write.
inline bool touch(const QString& path, timespec when)
{
  const timespec times[2] = {when, when};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

inline timespec secondsLater(timespec when, int seconds)
{
  when.tv_sec += seconds;
  return when;
}

} // namespace ScriptedRewrite

#endif

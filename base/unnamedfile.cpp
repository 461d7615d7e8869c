#include "base/unnamedfile.h"

#include "base/owntempfile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int PrivateMode = 0600;

} // namespace

int UnnamedFile::create(const QString& folder)
{
  int fd =
      ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, PrivateMode);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
    return fd;
  // File systems without unnamed files: a named one, its name removed at
  // once; a run killed in between leaves a name of ours, removed later.
  QString name;
  fd = OwnTempFile::create(folder, QString(), PrivateMode, &name);
  if (fd >= 0 && ::unlink(QFile::encodeName(name).constData()) != 0) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

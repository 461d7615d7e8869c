#include "base/writeprotection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry that is missing, or that the system cannot tell about, is left
// to the write itself, which then fails with the system's reason.
bool modeForbidsWriting(const QString& path)
{
  const QByteArray name = QFile::encodeName(path);
  struct stat entry;
  if (::stat(name.constData(), &entry) != 0)
    return false;
  if ((entry.st_mode & S_IWUSR) == 0)
    return true;
  return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EPERM);
}

} // namespace

WriteProtection::Kind WriteProtection::of(const QString& file)
{
  if (modeForbidsWriting(file))
    return File;
  if (modeForbidsWriting(QFileInfo(file).absolutePath()))
    return Folder;
  return None;
}

QString WriteProtection::reason(Kind kind)
{
  switch (kind) {
  case File:
    return QCoreApplication::translate("WriteProtection", "the file is write-protected");
  case Folder:
    return QCoreApplication::translate("WriteProtection", "the folder is write-protected");
  case None:
    break;
  }
  return QString();
}

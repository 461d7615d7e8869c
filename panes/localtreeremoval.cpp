#include "panes/localtreeremoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray local(const QString& path)
{
  return QFile::encodeName(path);
}

QString native(const QString& path)
{
  return QDir::toNativeSeparators(path);
}

} // namespace

LocalTreeRemoval::LocalTreeRemoval(const QString& folder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
}

bool LocalTreeRemoval::list(QString* reason)
{
  m_entries.clear();
  m_hidden = 0;
  struct stat info;
  if (::lstat(local(m_folder).constData(), &info) != 0) {
    *reason = tr("%1 cannot be read: %2").arg(native(m_folder), qt_error_string(errno));
    return false;
  }
  return removable(m_folder, QFileInfo(m_folder).path(), info, reason) &&
         listFolder(m_folder, false, reason);
}

// Read by the system's own calls: a folder that cannot be read must fail
// the listing, not look empty.
// An entry counts as hidden when its name hides it or it lies in a hidden
// folder: either way the pane does not show it.
bool LocalTreeRemoval::listFolder(const QString& folder, bool hidden, QString* reason)
{
  DIR* dir = ::opendir(local(folder).constData());
  if (!dir) {
    *reason = tr("the folder %1 cannot be read: %2").arg(native(folder), qt_error_string(errno));
    return false;
  }
  QList<Entry> subFolders;
  bool ok = true;
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    const QString name = QFile::decodeName(item->d_name);
    if (name == "." || name == "..")
      continue;
    const QString path = folder + '/' + name;
    struct stat info;
    if (::lstat(local(path).constData(), &info) != 0) {
      *reason = tr("%1 cannot be read: %2").arg(native(path), qt_error_string(errno));
      ok = false;
      break;
    }
    if (!removable(path, folder, info, reason)) {
      ok = false;
      break;
    }
    const bool unseen = hidden || name.startsWith('.');
    m_hidden += unseen ? 1 : 0;
    if (S_ISDIR(info.st_mode))
      subFolders << Entry{path, true, unseen};
    else
      m_entries << Entry{path, false, unseen};
    errno = 0;
  }
  if (ok && errno != 0) {
    *reason = tr("the folder %1 cannot be read: %2").arg(native(folder), qt_error_string(errno));
    ok = false;
  }
  ::closedir(dir);
  for (int i = 0; ok && i < subFolders.size(); ++i) {
    ok = listFolder(subFolders[i].path, subFolders[i].hidden, reason);
    m_entries << subFolders[i];
  }
  return ok;
}

// An entry goes when its folder may be changed and, in a folder that keeps
// other users' entries (the sticky bit), when it is this user's; a file
// marked immutable or append-only never goes, not even for the superuser.
bool LocalTreeRemoval::removable(const QString& path, const QString& folder,
                                 const struct stat& info, QString* reason) const
{
  const QByteArray folderName = local(folder);
  if (::access(folderName.constData(), W_OK | X_OK) != 0) {
    *reason = tr("%1 cannot be removed: the folder %2 is write-protected (%3)")
                  .arg(native(path), native(folder), qt_error_string(errno));
    return false;
  }
  // A link has no such marks; asking would ask of what it points at.
  if (!S_ISLNK(info.st_mode) && ::access(local(path).constData(), W_OK) != 0 && errno == EPERM) {
    *reason = tr("%1 cannot be removed: it is marked as not to be changed").arg(native(path));
    return false;
  }
  struct stat holder;
  const uid_t me = ::geteuid();
  if (::stat(folderName.constData(), &holder) == 0 && (holder.st_mode & S_ISVTX) && me != 0 &&
      holder.st_uid != me && info.st_uid != me) {
    *reason = tr("%1 cannot be removed: it belongs to another user").arg(native(path));
    return false;
  }
  return true;
}

bool LocalTreeRemoval::remove(QString* reason)
{
  for (const Entry& entry : qAsConst(m_entries)) {
    const QByteArray name = local(entry.path);
    if ((entry.folder ? ::rmdir(name.constData()) : ::unlink(name.constData())) != 0) {
      *reason = tr("%1 cannot be removed: %2").arg(native(entry.path), qt_error_string(errno));
      return false;
    }
  }
  if (::rmdir(local(m_folder).constData()) != 0) {
    *reason = tr("%1 cannot be removed: %2").arg(native(m_folder), qt_error_string(errno));
    return false;
  }
  return true;
}

#include "panes/localtreeremoval.h"

#include "base/progressloop.h"
#include "base/undecodablename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString native(const QString& path)
{
  return QDir::toNativeSeparators(path);
}

QString below(const QString& folder, const QByteArray& name)
{
  return folder + '/' + QFile::decodeName(name);
}

// A folder handle closed at the end of its scope.
class Handle
{
public:
  explicit Handle(int fd)
      : m_fd(fd)
  {
  }
  ~Handle()
  {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  int fd() const { return m_fd; }

private:
  int m_fd;
};

} // namespace

LocalTreeRemoval::LocalTreeRemoval(const QString& folder)
    : m_path(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
{
  const QFileInfo row(m_path);
  m_parent = row.path();
  m_root.path = m_path;
  m_root.name = QFile::encodeName(row.fileName());
}

LocalTreeRemoval::~LocalTreeRemoval() = default;

bool LocalTreeRemoval::list(QString* reason)
{
  m_root.files.clear();
  m_root.folders.clear();
  m_root.dev = 0;
  m_root.ino = 0;
  m_link = false;
  m_count = 0;
  m_hidden = 0;
  beginPass();
  const Handle parent(openParent(reason));
  return parent.fd() >= 0 && listRoot(parent.fd(), reason);
}

// A Cancel given before the pass reaches it at its first poll: the flag is
// cleared here, and a queued Cancel sets it again.
void LocalTreeRemoval::beginPass()
{
  m_abort = false;
  m_cancelled = false;
  m_loop = std::make_unique<ProgressLoop>(
      m_abort, [this](int percent) { emit ProgressUpdate(percent); }, QString());
}

bool LocalTreeRemoval::goOn(qint64 done, qint64 total, QString* reason)
{
  if (m_loop->poll(done, total))
    return true;
  m_cancelled = true;
  *reason = tr("cancelled by the user");
  return false;
}

// The folder that holds the row, as its path leads: only the row's own
// name is never followed.
int LocalTreeRemoval::openParent(QString* reason) const
{
  const int fd = ::open(QFile::encodeName(m_parent).constData(), FolderFlags & ~O_NOFOLLOW);
  if (fd < 0)
    *reason = tr("the folder %1 cannot be read: %2").arg(native(m_parent), qt_error_string(errno));
  return fd;
}

// The row as it is, not what it may lead to.
bool LocalTreeRemoval::listRoot(int parent, QString* reason)
{
  struct stat info;
  if (m_root.name.isEmpty() ||
      ::fstatat(parent, m_root.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    *reason = tr("%1 cannot be read: %2").arg(native(m_path), qt_error_string(errno));
    return false;
  }
  if (!removable(parent, m_parent, m_root.name, info, reason))
    return false;
  if (S_ISLNK(info.st_mode)) {
    m_link = true;
    m_linkTarget = leadsTo(QFile::encodeName(m_path));
    m_linkDev = info.st_dev;
    m_linkIno = info.st_ino;
    return true;
  }
  if (!S_ISDIR(info.st_mode)) {
    *reason = tr("%1 is no folder").arg(native(m_path));
    return false;
  }
  return listFolder(parent, m_root, reason);
}

bool LocalTreeRemoval::listFolder(int parent, Folder& folder, QString* reason)
{
  const Handle fd(openFolder(parent, folder, reason));
  if (fd.fd() < 0)
    return false;
  struct stat info;
  if (::fstat(fd.fd(), &info) != 0) {
    *reason = tr("%1 cannot be read: %2").arg(native(folder.path), qt_error_string(errno));
    return false;
  }
  folder.dev = info.st_dev;
  folder.ino = info.st_ino;
  if (!listEntries(fd.fd(), folder, reason))
    return false;
  for (Folder& sub : folder.folders)
    if (!listFolder(fd.fd(), sub, reason))
      return false;
  return true;
}

// Read by the system's own calls: a folder that cannot be read must fail
// the listing, not look empty.
// An entry counts as hidden when its name hides it or it lies in a hidden
// folder: either way the pane does not show it.
bool LocalTreeRemoval::listEntries(int fd, Folder& folder, QString* reason)
{
  const int own = ::dup(fd);
  DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
  if (!dir) {
    if (own >= 0)
      ::close(own);
    *reason =
        tr("the folder %1 cannot be read: %2").arg(native(folder.path), qt_error_string(errno));
    return false;
  }
  bool ok = true;
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    const QByteArray name(item->d_name);
    if (name == "." || name == "..")
      continue;
    struct stat info;
    if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      *reason =
          tr("%1 cannot be read: %2").arg(native(below(folder.path, name)), qt_error_string(errno));
      ok = false;
      break;
    }
    if (!removable(fd, folder.path, name, info, reason)) {
      ok = false;
      break;
    }
    // A drive mounted inside the tree is another disk's, not part of it.
    if (S_ISDIR(info.st_mode) && info.st_dev != folder.dev) {
      *reason =
          tr("%1 is where another file system is mounted").arg(native(below(folder.path, name)));
      ok = false;
      break;
    }
    // A name that is no valid UTF-8 no listing of this program shows.
    const bool unseen = folder.hidden || name.startsWith('.') || !UndecodableName::isValid(name);
    m_hidden += unseen ? 1 : 0;
    ++m_count;
    // The size is not known before the walk ends: the figure stays at 0.
    if (!goOn(0, 0, reason)) {
      ok = false;
      break;
    }
    if (S_ISDIR(info.st_mode))
      folder.folders << Folder{name, below(folder.path, name), 0, 0, unseen, {}, {}};
    else
      folder.files << name;
    errno = 0;
  }
  if (ok && errno != 0) {
    *reason =
        tr("the folder %1 cannot be read: %2").arg(native(folder.path), qt_error_string(errno));
    ok = false;
  }
  ::closedir(dir);
  return ok;
}

// An entry goes when its folder may be changed and, in a folder that keeps
// other users' entries (the sticky bit), when it is this user's; a file
// marked immutable or append-only never goes, not even for the superuser.
bool LocalTreeRemoval::removable(int folder, const QString& folderPath, const QByteArray& name,
                                 const struct stat& info, QString* reason) const
{
  const QString path = below(folderPath, name);
  if (::faccessat(folder, ".", W_OK | X_OK, 0) != 0) {
    *reason = tr("%1 cannot be removed: the folder %2 is write-protected (%3)")
                  .arg(native(path), native(folderPath), qt_error_string(errno));
    return false;
  }
  // A link has no such marks; asking would ask of what it points at.
  if (!S_ISLNK(info.st_mode) && ::faccessat(folder, name.constData(), W_OK, 0) != 0 &&
      errno == EPERM) {
    *reason = tr("%1 cannot be removed: it is marked as not to be changed").arg(native(path));
    return false;
  }
  struct stat holder;
  const uid_t me = ::geteuid();
  if (::fstat(folder, &holder) == 0 && (holder.st_mode & S_ISVTX) && me != 0 &&
      holder.st_uid != me && info.st_uid != me) {
    *reason = tr("%1 cannot be removed: it belongs to another user").arg(native(path));
    return false;
  }
  return true;
}

// The folder listed, or none: a link or another folder put in its place
// since is not entered.
int LocalTreeRemoval::openFolder(int parent, const Folder& folder, QString* reason) const
{
  const int fd = ::openat(parent, folder.name.constData(), FolderFlags);
  if (fd < 0) {
    *reason = errno == ELOOP || errno == ENOTDIR
                  ? tr("%1 has been replaced by a link or a file").arg(native(folder.path))
                  : tr("%1 cannot be read: %2").arg(native(folder.path), qt_error_string(errno));
    return -1;
  }
  struct stat info;
  if (folder.ino != 0 &&
      (::fstat(fd, &info) != 0 || info.st_dev != folder.dev || info.st_ino != folder.ino)) {
    ::close(fd);
    *reason = tr("%1 has been replaced by another folder").arg(native(folder.path));
    return -1;
  }
  return fd;
}

bool LocalTreeRemoval::remove(QString* reason)
{
  m_removed = 0;
  beginPass();
  const Handle parent(openParent(reason));
  if (parent.fd() < 0)
    return false;
  return m_link ? removeLink(parent.fd(), reason) : removeFolder(parent.fd(), m_root, reason);
}

bool LocalTreeRemoval::removeFolder(int parent, const Folder& folder, QString* reason)
{
  {
    const Handle fd(openFolder(parent, folder, reason));
    if (fd.fd() < 0)
      return false;
    for (const QByteArray& name : folder.files) {
      if (!goOn(m_removed, m_count + 1, reason))
        return false;
      if (::unlinkat(fd.fd(), name.constData(), 0) != 0) {
        *reason = tr("%1 cannot be removed: %2")
                      .arg(native(below(folder.path, name)), qt_error_string(errno));
        return false;
      }
      ++m_removed;
    }
    for (const Folder& sub : folder.folders)
      if (!removeFolder(fd.fd(), sub, reason))
        return false;
  }
  if (!goOn(m_removed, m_count + 1, reason))
    return false;
  if (::unlinkat(parent, folder.name.constData(), AT_REMOVEDIR) != 0) {
    *reason = tr("%1 cannot be removed: %2").arg(native(folder.path), qt_error_string(errno));
    return false;
  }
  ++m_removed;
  return true;
}

QString LocalTreeRemoval::leadsTo(const QByteArray& link)
{
  QByteArray target(PATH_MAX, Qt::Uninitialized);
  const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
  if (length < 0)
    return QString();
  const QString folder = QFileInfo(QFile::decodeName(link)).path();
  return QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(target.left(length))));
}

// The link the user was asked about, and nothing put in its place since.
bool LocalTreeRemoval::removeLink(int parent, QString* reason)
{
  struct stat info;
  if (::fstatat(parent, m_root.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(info.st_mode) || info.st_dev != m_linkDev || info.st_ino != m_linkIno) {
    *reason = tr("%1 has been replaced since it was listed").arg(native(m_path));
    return false;
  }
  if (::unlinkat(parent, m_root.name.constData(), 0) != 0) {
    *reason = tr("%1 cannot be removed: %2").arg(native(m_path), qt_error_string(errno));
    return false;
  }
  m_removed = 1;
  return true;
}

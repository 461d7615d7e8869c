#include "base/checkedsavefile.h"

#include "base/leftoversweep.h"
#include "base/owntempfile.h"
#include "base/readablefile.h"
#include "base/tracer.h"
#include "base/writeprotection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const qint64 WriteBehindStretch = 8 << 20;
// Links followed to the file a target names, as far as the system follows them.
const int MaxLinkDepth = 40;
const int NewFileMode = 0666;
// An old target's permissions are given once the file holds them; until
// then only the owner may read what is written.
const int PrivateMode = 0600;

QByteArray local(const QString& path)
{
  return QFile::encodeName(path);
}

bool renamed(const QString& from, const QString& to)
{
  return ::rename(local(from).constData(), local(to).constData()) == 0;
}

} // namespace

CheckedSaveFile::CheckedSaveFile(const QString& target)
    : m_target(target)
{
}

CheckedSaveFile::~CheckedSaveFile()
{
  drop();
}

bool CheckedSaveFile::open()
{
  drop();
  m_end = 0;
  m_length = 0;
  m_writtenBack = 0;
  m_finished = false;
  m_failed = false;
  m_reason.clear();
  m_otherNames = 0;
  m_path = linkedFile(m_target);
  // What stands in the target's place and is no file stays as it is.
  const QString noFile = notAFile(m_target);
  if (!noFile.isEmpty())
    return failWith(noFile);
  // A protected file, or a folder, is left as the user made it: nothing is
  // written there, not even what an ended run left.
  const WriteProtection::Kind protection = WriteProtection::of(m_path);
  if (protection != WriteProtection::None)
    return failWith(WriteProtection::reason(protection));
  LeftoverSweep::sweep(folder());
  struct stat old;
  const bool replacing = ::stat(local(m_path).constData(), &old) == 0;
  // Taken before a pair's mark gives the old file a name more.
  if (replacing)
    m_otherNames = qint64(old.st_nlink) - 1;
  const int mode = replacing ? PrivateMode : NewFileMode;
  m_fd = ::open(local(folder()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR))
    m_fd = OwnTempFile::create(folder(), prefix(), mode, &m_named);
  if (m_fd < 0)
    return fail(errno);
  if (replacing && ::fchmod(m_fd, old.st_mode & 07777) != 0)
    return fail(errno);
  return true;
}

bool CheckedSaveFile::write(const char* data, qint64 count)
{
  if (m_failed || m_fd < 0 || m_finished)
    return fail(EBADF);
  while (count > 0) {
    const ssize_t n = ::pwrite(m_fd, data, size_t(count), off_t(m_end));
    if (n < 0 && errno == EINTR)
      continue;
    // A write that takes nothing says no more: the disk is full.
    if (n <= 0)
      return fail(n == 0 ? ENOSPC : errno);
    data += n;
    count -= n;
    m_end += n;
  }
  m_length = qMax(m_length, m_end);
  return true;
}

bool CheckedSaveFile::skip(qint64 count)
{
  if (m_failed || m_fd < 0 || m_finished)
    return fail(EBADF);
  if (count < 0)
    return fail(EINVAL);
  m_end += count;
  return true;
}

bool CheckedSaveFile::writeBehind()
{
  if (m_failed || m_fd < 0 || m_finished)
    return fail(EBADF);
#ifdef Q_OS_LINUX
  if (m_length - m_writtenBack < WriteBehindStretch)
    return true;
  if (sync_file_range(m_fd, m_writtenBack, m_length - m_writtenBack, SYNC_FILE_RANGE_WRITE) != 0)
    return fail(errno);
  m_writtenBack = m_length;
#endif
  return true;
}

bool CheckedSaveFile::finish()
{
  if (m_failed || m_fd < 0)
    return fail(EBADF);
  if (m_finished)
    return true;
  // A skip at the end leaves the file short of its length until it is set.
  if (m_length < m_end && ::ftruncate(m_fd, m_end) != 0)
    return fail(errno);
  m_length = m_end;
  if (::fsync(m_fd) != 0)
    return fail(errno);
  m_finished = true;
  return true;
}

bool CheckedSaveFile::commit()
{
  if (!finish() || !nameBeside() || !putInPlace())
    return false;
  tellOwnFile();
  return true;
}

bool CheckedSaveFile::commitBoth(CheckedSaveFile& first, CheckedSaveFile& second, QString* failure)
{
  auto failed = [&](const CheckedSaveFile& cause) {
    *failure = cause.failureText();
    first.drop();
    second.drop();
    return false;
  };
  if (!first.finish())
    return failed(first);
  if (!second.finish())
    return failed(second);
  if (!first.nameBeside())
    return failed(first);
  if (!second.nameBeside())
    return failed(second);
  // Until the second file is in place, the pair is marked beside the first
  // target: its old file keeps a second name, and so does the new one, so
  // that a failure here, or the next sweep after a kill, puts the old one
  // back while the new one still stands there. A file system without links
  // keeps no mark: there a failure of the second leaves the first new.
  const bool hadOld = QFileInfo::exists(first.m_path);
  OwnTempFile::PairMark mark;
  const bool marked = OwnTempFile::markPair(hadOld ? first.m_path : QString(), first.m_named,
                                            first.folder(), first.prefix(), second.m_named, &mark);
  const int markError = marked ? 0 : errno;
  if (!marked && markError != EPERM && markError != EOPNOTSUPP) {
    first.fail(markError);
    return failed(first);
  }
  // Without a record only the next write into the folder finds the mark.
  const QString record = marked ? OwnTempFile::record(mark.newFile) : QString();
  const auto unmark = [&] {
    if (marked && OwnTempFile::unmarkPair(mark) && !record.isEmpty())
      OwnTempFile::remove(record);
  };
  if (!first.putInPlace()) {
    unmark();
    return failed(first);
  }
  if (!second.putInPlace()) {
    *failure = second.failureText();
    // What cannot be put back now stays marked, with the second file
    // waiting, for the sweep after this process has ended.
    if (first.takeBack(mark.oldFile, hadOld, markError) || !marked) {
      second.drop();
      unmark();
    } else {
      second.m_named.clear();
    }
    return false;
  }
  unmark();
  first.tellOwnFile();
  second.tellOwnFile();
  return true;
}

// Puts back what the target held before this file took its place: the old
// file marked under another name, or no file at all. Only this file is
// taken back: one that another program put there meanwhile stays.
bool CheckedSaveFile::takeBack(const QString& oldFile, bool hadOld, int markError) const
{
  struct stat there;
  if (::lstat(local(m_path).constData(), &there) != 0 || there.st_dev != m_dev ||
      there.st_ino != m_ino)
    return true;
  int error = markError;
  if (hadOld) {
    if (!oldFile.isEmpty()) {
      if (renamed(oldFile, m_path))
        return true;
      error = errno;
    }
  } else {
    if (::unlink(local(m_path).constData()) == 0)
      return true;
    error = errno;
  }
  trace(TraceError,
        QCoreApplication::translate("CheckedSaveFile", "Cannot put the old %1 back: %2.")
            .arg(QDir::toNativeSeparators(m_target), qt_error_string(error)));
  return false;
}

void CheckedSaveFile::cancel()
{
  drop();
  m_failed = true;
}

QString CheckedSaveFile::failureText() const
{
  return failureText(m_target, m_reason);
}

QString CheckedSaveFile::failureText(const QString& file, const QString& reason)
{
  return QCoreApplication::translate("CheckedSaveFile", "Cannot write %1: %2.")
      .arg(QDir::toNativeSeparators(file), reason);
}

QString CheckedSaveFile::notAFile(const QString& target)
{
  const QString path = linkedFile(target);
  if (QFileInfo(path).isSymLink())
    return qt_error_string(ELOOP);
  struct stat entry;
  if (::stat(local(path).constData(), &entry) != 0)
    return QString();
  return ReadableFile::kindReason(entry.st_mode);
}

// A target that is a link is written where the link leads, and the link stays.
QString CheckedSaveFile::linkedFile(const QString& target)
{
  QFileInfo info(target);
  for (int depth = 0; depth < MaxLinkDepth && info.isSymLink(); ++depth)
    info.setFile(info.symLinkTarget());
  return info.isSymLink() ? target : info.filePath();
}

bool CheckedSaveFile::fail(int error)
{
  return failWith(qt_error_string(error));
}

bool CheckedSaveFile::failWith(const QString& reason)
{
  if (!m_failed)
    m_reason = reason;
  drop();
  m_failed = true;
  return false;
}

void CheckedSaveFile::drop()
{
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  if (!m_named.isEmpty())
    OwnTempFile::remove(m_named);
  m_named.clear();
}

// The finished file gets a name of ours beside its target (an unnamed file
// cannot take a target's place), and its descriptor is closed first: a
// close that fails keeps the old target.
bool CheckedSaveFile::nameBeside()
{
  if (m_named.isEmpty()) {
    m_named = OwnTempFile::link("/proc/self/fd/" + QString::number(m_fd), folder(), prefix());
    if (m_named.isEmpty())
      return fail(errno);
  }
  struct stat own;
  if (::fstat(m_fd, &own) != 0)
    return fail(errno);
  m_dev = own.st_dev;
  m_ino = own.st_ino;
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0)
    return fail(errno);
  return true;
}

// The file is asked again for its mode: the user may have protected it
// while this one was written.
bool CheckedSaveFile::putInPlace()
{
  if (WriteProtection::of(m_path) == WriteProtection::File)
    return failWith(WriteProtection::reason(WriteProtection::File));
  if (!renamed(m_named, m_path))
    return fail(errno);
  m_named.clear();
  return true;
}

// The other names of a hard-linked file keep its old bytes: writing the new
// ones in place would lose the file to a failure half-way, so the name
// written gets a file of its own, and the user is told which.
void CheckedSaveFile::tellOwnFile() const
{
  if (m_otherNames < 1)
    return;
  const QString file = QDir::toNativeSeparators(m_target);
  const QString text =
      m_otherNames == 1
          ? QCoreApplication::translate("CheckedSaveFile",
                                        "%1 had another name (a hard link), which keeps the old "
                                        "content: %1 is a file of its own now.")
                .arg(file)
          : QCoreApplication::translate("CheckedSaveFile",
                                        "%1 had %2 other names (hard links), which keep the old "
                                        "content: %1 is a file of its own now.")
                .arg(file)
                .arg(m_otherNames);
  trace(TraceWarning, text);
}

QString CheckedSaveFile::folder() const
{
  return QFileInfo(m_path).absolutePath();
}

QString CheckedSaveFile::prefix() const
{
  return QFileInfo(m_path).fileName() + '.';
}

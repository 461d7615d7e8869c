#include "frame/owntempfile.h"

#include "frame/tracer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const char Mark[] = "zintara-";
const int TailLength = 6;
// Names tried before giving up: a clash of six random characters is rare.
const int Attempts = 100;

QString freshPath(const QString& folder, const QString& prefix)
{
  static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString tail;
  for (int k = 0; k < TailLength; ++k)
    tail +=
        QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)]);
  return folder + '/' + prefix + Mark + QString::number(::getpid()) + '-' + tail;
}

// Only a process that is gone leaves its files: a running one, ours or
// another program's under a reused number, keeps them.
bool processEnded(qint64 pid)
{
  return pid > 0 && pid <= INT_MAX && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

int OwnTempFile::create(const QString& folder, const QString& prefix, int mode, QString* path)
{
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate = freshPath(folder, prefix);
    const int fd = ::open(QFile::encodeName(candidate).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *path = candidate;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

QString OwnTempFile::link(const QString& path, const QString& folder, const QString& prefix)
{
  const QByteArray from = QFile::encodeName(path);
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate = freshPath(folder, prefix);
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(candidate).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
      return candidate;
    if (errno != EEXIST)
      return QString();
  }
  return QString();
}

void OwnTempFile::removeLeftovers(const QString& folder, const QStringList& prefixes)
{
  QStringList forms;
  for (const QString& prefix : prefixes)
    forms << QRegularExpression::escape(prefix);
  const QRegularExpression form("^(?:" + forms.join('|') + ")" + Mark +
                                "([0-9]{1,10})-[A-Za-z0-9]{" + QString::number(TailLength) + "}$");
  const QDir dir(folder);
  const QStringList names =
      dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
  for (const QString& name : names) {
    const QRegularExpressionMatch match = form.match(name);
    if (match.hasMatch() && processEnded(match.captured(1).toLongLong()))
      remove(dir.filePath(name));
  }
}

bool OwnTempFile::remove(const QString& path)
{
  if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
    return true;
  const int reason = errno;
  trace(TraceWarning,
        QCoreApplication::translate("OwnTempFile", "Cannot remove the leftover file %1: %2.")
            .arg(QDir::toNativeSeparators(path), qt_error_string(reason)));
  return false;
}

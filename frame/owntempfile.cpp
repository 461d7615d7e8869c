/*
 * Makes, recognises and removes this program's short-lived files, all named by the one pattern
 * that path() writes and parse() reads. create(), link() and record() draw a fresh random tail and
 * retry while the name is taken, up to Attempts times, stopping at once on any other error.
 * markPair() makes the partner link before the second name, and removes the link when that name
 * fails; unmarkPair() derives the link's name from the mark.
 */
#include "frame/owntempfile.h"

#include "frame/tracer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char Mark[] = "zintara-";
const int TailLength = 6;
// Names tried before giving up: a clash of six random characters is rare.
const int Attempts = 100;

// kindWord() writes a kind's word into a name, and parse() maps a word read back to its kind;
// Plain has no row, so it puts no word in a name.
const struct
{
  OwnTempFile::Kind kind;
  const char* word;
} KindWords[] = {{OwnTempFile::Kind::OldFile, "old-"},
                 {OwnTempFile::Kind::NewFile, "new-"},
                 {OwnTempFile::Kind::Partner, "with-"},
                 {OwnTempFile::Kind::Record, "pair-"}};

QString kindWord(OwnTempFile::Kind kind)
{
  for (const auto& k : KindWords)
    if (k.kind == kind)
      return k.word;
  return QString();
}

QString freshTail()
{
  static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString tail;
  for (int k = 0; k < TailLength; ++k)
    tail +=
        QLatin1Char(characters[QRandomGenerator::global()->bounded(int(sizeof characters) - 1)]);
  return tail;
}

OwnTempFile::Name ownName(const QString& prefix, OwnTempFile::Kind kind, const QString& tail)
{
  return {kind, prefix, ::getpid(), tail};
}

QByteArray local(const QString& path)
{
  return QFile::encodeName(path);
}

QString absolute(const QString& path)
{
  return QFileInfo(path).absoluteFilePath();
}

} // namespace

bool OwnTempFile::parse(const QString& fileName, Name* name)
{
  // The pattern is anchored at both ends: the prefix is empty or ends in a dot, the kind word is
  // optional, the pid has one to ten digits and the tail has exactly TailLength characters.
  static const QRegularExpression form(
      QString("^((?:.+\\.)?)%1(?:(old|new|with|pair)-)?([0-9]{1,10})-([A-Za-z0-9]{%2})$")
          .arg(Mark)
          .arg(TailLength));
  const QRegularExpressionMatch match = form.match(fileName);
  if (!match.hasMatch())
    return false;
  name->kind = Kind::Plain;
  for (const auto& k : KindWords)
    if (match.captured(2) + '-' == k.word)
      name->kind = k.kind;
  name->prefix = match.captured(1);
  name->pid = match.captured(3).toLongLong();
  name->tail = match.captured(4);
  return true;
}

QString OwnTempFile::path(const QString& folder, const Name& name)
{
  return folder + '/' + name.prefix + Mark + kindWord(name.kind) + QString::number(name.pid) + '-' +
         name.tail;
}

int OwnTempFile::create(const QString& folder, const QString& prefix, int mode, QString* path)
{
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate = OwnTempFile::path(folder, ownName(prefix, Kind::Plain, freshTail()));
    const int fd =
        ::open(local(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *path = candidate;
      return fd;
    }
    // Only a clash is cured by another name, so any other error ends the tries with errno as open
    // set it.
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

QString OwnTempFile::link(const QString& path, const QString& folder, const QString& prefix)
{
  const QByteArray from = local(path);
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate = OwnTempFile::path(folder, ownName(prefix, Kind::Plain, freshTail()));
    // AT_SYMLINK_FOLLOW links the file that a link leads to, which lets a "/proc/self/fd/N" path
    // give a name to an open file.
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, local(candidate).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
      return candidate;
    if (errno != EEXIST)
      return QString();
  }
  return QString();
}

QString OwnTempFile::markPair(const QString& path, const QString& folder, const QString& prefix,
                              Kind kind, const QString& partner)
{
  Name second;
  if (!parse(QFileInfo(partner).fileName(), &second)) {
    errno = EINVAL;
    return QString();
  }
  // The link to the partner comes first, so that a mark never stands without it.
  const QString with = OwnTempFile::path(folder, ownName(prefix, Kind::Partner, second.tail));
  if (::symlink(local(absolute(partner)).constData(), local(with).constData()) != 0)
    return QString();
  const QString mark = OwnTempFile::path(folder, ownName(prefix, kind, second.tail));
  if (::linkat(AT_FDCWD, local(path).constData(), AT_FDCWD, local(mark).constData(),
               AT_SYMLINK_FOLLOW) != 0) {
    // errno is saved because remove() unlinks and traces, and either may change it.
    const int reason = errno;
    remove(with);
    errno = reason;
    return QString();
  }
  return mark;
}

bool OwnTempFile::unmarkPair(const QString& mark)
{
  Name name;
  if (!parse(QFileInfo(mark).fileName(), &name))
    return false;
  // The link's name is the mark's own name with its kind changed, so a mark left by another
  // process still finds its link.
  name.kind = Kind::Partner;
  // This is taken first, so the link's removal runs whatever the mark's removal gave.
  const bool markGone = remove(mark);
  return remove(path(QFileInfo(mark).path(), name)) && markGone;
}

QString OwnTempFile::record(const QString& mark)
{
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const QString candidate =
        OwnTempFile::path(QDir::tempPath(), ownName(QString(), Kind::Record, freshTail()));
    if (::symlink(local(absolute(mark)).constData(), local(candidate).constData()) == 0)
      return candidate;
    if (errno != EEXIST)
      return QString();
  }
  return QString();
}

bool OwnTempFile::remove(const QString& path)
{
  // A file that is already gone counts as removed.
  if (::unlink(local(path).constData()) == 0 || errno == ENOENT)
    return true;
  const int reason = errno;
  trace(TraceWarning,
        QCoreApplication::translate("OwnTempFile", "Cannot remove the leftover file %1: %2.")
            .arg(QDir::toNativeSeparators(path), qt_error_string(reason)));
  return false;
}

#include "base/leftoversweep.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Kind = OwnTempFile::Kind;

QByteArray local(const QString& path)
{
  return QFile::encodeName(path);
}

// A running process, ours or another program's under a reused number,
// keeps its files.
bool processEnded(qint64 pid)
{
  return pid > 0 && pid <= INT_MAX && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Only a run that is gone leaves its files: one on this machine whose
// process has ended, or one of an earlier boot of this machine. A run
// elsewhere (another machine, or a container, that shares the folder) may
// still be at work, whatever its number says here.
bool runEnded(const OwnTempFile::Name& name)
{
  const OwnTempFile::Origin& here = OwnTempFile::here();
  if (!here.complete || name.origin.host != here.host)
    return false;
  if (name.origin.boot != here.boot)
    return true;
  return name.origin.space == here.space && processEnded(name.pid);
}

bool sameRun(const OwnTempFile::Name& a, const OwnTempFile::Name& b)
{
  return a.pid == b.pid && a.origin.host == b.origin.host && a.origin.boot == b.origin.boot &&
         a.origin.space == b.origin.space;
}

bool isMark(Kind kind)
{
  return kind == Kind::OldFile || kind == Kind::NewFile;
}

// What a link of ours names; empty for anything else.
QString linkTarget(const QString& path)
{
  char target[PATH_MAX];
  const ssize_t length = ::readlink(local(path).constData(), target, sizeof target);
  if (length <= 0 || length >= ssize_t(sizeof target))
    return QString();
  return QFile::decodeName(QByteArray(target, int(length)));
}

// The file a name of ours with a prefix stands beside: its folder and its
// prefix without the '.'.
QString targetOf(const QString& path)
{
  OwnTempFile::Name name;
  OwnTempFile::parse(QFileInfo(path).fileName(), &name);
  return QFileInfo(path).path() + '/' + name.prefix.chopped(1);
}

bool sameFile(const QString& a, const QString& b)
{
  struct stat first;
  struct stat second;
  return ::lstat(local(a).constData(), &first) == 0 &&
         ::lstat(local(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

QString native(const QString& path)
{
  return QDir::toNativeSeparators(path);
}

} // namespace

void LeftoverSweep::sweep(const QString& folder)
{
  LeftoverSweep(folder).run(true);
}

LeftoverSweep::LeftoverSweep(const QString& folder)
    : m_folder(QDir(folder).absolutePath())
{
  const QDir dir(m_folder);
  // A link whose file has gone is listed among the system entries.
  const QStringList names =
      dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  const uid_t user = ::geteuid();
  for (const QString& fileName : names) {
    Entry entry;
    if (!OwnTempFile::parse(fileName, &entry.name))
      continue;
    entry.path = dir.filePath(fileName);
    struct stat info;
    if (::lstat(local(entry.path).constData(), &info) != 0 || info.st_uid != user ||
        !runEnded(entry.name))
      continue;
    // The pair's links are links, every other name of ours a plain file:
    // anything else that bears such a name is none of ours.
    const bool link = entry.name.kind == Kind::Partner || entry.name.kind == Kind::Record;
    if (link ? S_ISLNK(info.st_mode) : S_ISREG(info.st_mode)) {
      m_entries << entry;
      m_found << entry.path;
    }
  }
}

void LeftoverSweep::run(bool followRecords)
{
  resolvePairs();
  removeRest();
  if (followRecords)
    this->followRecords();
}

// A pair's marks whose partner still waits beside its own target tell of a
// run that ended between the two renames, or before them: the first target
// is put back as it was. Marks without one are what a finished pair left.
void LeftoverSweep::resolvePairs()
{
  for (const Entry& mark : std::as_const(m_entries)) {
    if (!isMark(mark.name.kind) || m_passed.contains(mark.path))
      continue;
    const Marks marks = marksOf(mark);
    m_passed << marks.newFile << marks.oldFile << marks.partnerLink;
    const QString partner = waitingPartner(mark, marks.partnerLink);
    m_passed << partner;
    // What cannot be put back stays for the next sweep to try again.
    if (!partner.isEmpty() && !undoPair(marks, targetOf(mark.path), partner))
      continue;
    for (const QString& path : {partner, marks.oldFile, marks.newFile, marks.partnerLink})
      if (!path.isEmpty())
        removeLeftover(path);
  }
}

// The marks of mark's pair that this sweep found.
LeftoverSweep::Marks LeftoverSweep::marksOf(const Entry& mark) const
{
  const auto found = [&](Kind kind) {
    OwnTempFile::Name name = mark.name;
    name.kind = kind;
    const QString path = OwnTempFile::path(m_folder, name);
    return m_found.contains(path) ? path : QString();
  };
  return {found(Kind::NewFile), found(Kind::OldFile), found(Kind::Partner)};
}

// The second file of the mark's pair, when it still waits under the name
// the pair's link gives; empty when it has taken its place.
QString LeftoverSweep::waitingPartner(const Entry& mark, const QString& with) const
{
  const QString partner = with.isEmpty() ? QString() : linkTarget(with);
  OwnTempFile::Name name;
  struct stat info;
  if (mark.name.prefix.isEmpty() || !OwnTempFile::parse(QFileInfo(partner).fileName(), &name) ||
      name.kind != Kind::Plain || name.prefix.isEmpty() || !sameRun(name, mark.name) ||
      name.tail != mark.name.tail || ::lstat(local(partner).constData(), &info) != 0 ||
      !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
    return QString();
  return partner;
}

// Only the file the ended run put in the first target's place is taken
// back; one that took its place since, or its removal, stays.
bool LeftoverSweep::undoPair(const Marks& marks, const QString& first, const QString& partner)
{
  const QString other = targetOf(partner);
  const bool hadOld = !marks.oldFile.isEmpty();
  // The old file never left: there is nothing to undo.
  if (hadOld && sameFile(marks.oldFile, first))
    return true;
  if (marks.newFile.isEmpty() || !sameFile(marks.newFile, first)) {
    struct stat there;
    if (hadOld || ::lstat(local(first).constData(), &there) == 0)
      trace(TraceWarning, QCoreApplication::translate(
                              "LeftoverSweep", "The write of %1 and %2 was cut short, and %1 was "
                                               "changed since: both stay as they are.")
                              .arg(native(first), native(other)));
    return true;
  }
  int error = 0;
  if (hadOld ? ::rename(local(marks.oldFile).constData(), local(first).constData()) != 0
             : ::unlink(local(first).constData()) != 0)
    error = errno;
  // Another program window's sweep may have put it back meanwhile.
  if (error == ENOENT)
    return true;
  if (error != 0) {
    trace(TraceError,
          QCoreApplication::translate("LeftoverSweep",
                                      "%1 does not match %2: their write was cut short, and %1 "
                                      "cannot be put back as it was: %3.")
              .arg(native(first), native(other), qt_error_string(error)));
    return false;
  }
  trace(TraceWarning,
        QCoreApplication::translate(
            "LeftoverSweep", "The write of %1 and %2 was cut short: %1 is put back as it was.")
            .arg(native(first), native(other)));
  return true;
}

// Files on their way that never arrived, and links of pairs whose mark has gone.
void LeftoverSweep::removeRest()
{
  for (const Entry& entry : std::as_const(m_entries))
    if (!m_passed.contains(entry.path) &&
        (entry.name.kind == Kind::Plain || entry.name.kind == Kind::Partner))
      removeLeftover(entry.path);
}

// A record stays until its mark has gone, so that a pair that could not be
// put back is tried again at the next start.
void LeftoverSweep::followRecords()
{
  for (const Entry& record : std::as_const(m_entries)) {
    if (record.name.kind != Kind::Record || !record.name.prefix.isEmpty())
      continue;
    const QString mark = linkTarget(record.path);
    OwnTempFile::Name name;
    if (OwnTempFile::parse(QFileInfo(mark).fileName(), &name) && isMark(name.kind) &&
        sameRun(name, record.name)) {
      const QString folder = QFileInfo(mark).absolutePath();
      if (folder != m_folder)
        LeftoverSweep(folder).run(false);
      struct stat info;
      if (::lstat(local(mark).constData(), &info) == 0 || errno != ENOENT)
        continue;
    }
    removeLeftover(record.path);
  }
}

// Every file the sweep removes is named in the log.
void LeftoverSweep::removeLeftover(const QString& path)
{
  bool removed = false;
  if (OwnTempFile::remove(path, &removed) && removed)
    trace(TraceInfo, QCoreApplication::translate(
                         "LeftoverSweep", "Removed %1, left behind by a run of this program that "
                                          "has ended.")
                         .arg(native(path)));
}

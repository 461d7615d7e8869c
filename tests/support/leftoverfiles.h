#ifndef LEFTOVERFILES_H
#define LEFTOVERFILES_H

#include "base/owntempfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// What a killed run leaves: files named as the program names its files
// for a moment, with the number of a process that has ended.
namespace LeftoverFiles {

// The number of a process that has ended, as a killed run's has.
inline pid_t endedProcess()
{
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Gives a file to another user, as one who shares the folder left it;
// false where this user may not (only the superuser may).
inline bool giveToAnotherUser(const QString& path)
{
  const uid_t nobody = 65534;
  return ::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
}

// The name a run of process pid, on the machine, boot and space of
// process numbers of origin (this process's by default), gives a plain
// file of its with prefix.
inline QString name(const QString& prefix, qint64 pid,
                    const OwnTempFile::Origin& origin = OwnTempFile::here())
{
  OwnTempFile::Name name;
  name.prefix = prefix;
  name.origin = origin;
  name.pid = pid;
  name.tail = "Ab12Cd34Ef56";
  return QFileInfo(OwnTempFile::path(QString(), name)).fileName();
}

// What a run killed while it wrote leaves in folder: a plain file of its
// for each prefix, made by a process that then ends; their names.
inline QStringList leftByKilledRun(const QString& folder, const QStringList& prefixes)
{
  const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  const pid_t child = fork();
  if (child == 0) {
    for (const QString& prefix : prefixes) {
      QString path;
      const int fd = OwnTempFile::create(folder, prefix, 0600, &path);
      if (fd < 0 || ::write(fd, "bytes", 5) != 5)
        _exit(1);
    }
    _exit(0);
  }
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return {};
  QStringList made = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& old : before)
    made.removeAll(old);
  return made;
}

// Besides the outputs, the folder holds at most the one second name of an
// old file (or the link that marks it) whose removal failed after a commit,
// and only when a warning told it.
inline void onlyToldLeftover(const QString& folder, const QStringList& outputs,
                             const QStringList& warnings)
{
  QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& output : outputs)
    others.removeAll(output);
  QVERIFY2(others.size() <= 1, qPrintable(others.join(", ")));
  for (const QString& other : others)
    QVERIFY2(warnings.filter(other).size() == 1, qPrintable(other));
}

} // namespace LeftoverFiles

#endif

#ifndef LEFTOVERFILES_H
#define LEFTOVERFILES_H

#include <QDir>
#include <QFile>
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

// prefix + "zintara-<pid>-<tail>", the program's form with a six-character tail.
inline QString name(const QString& prefix, qint64 pid, const QString& tail = "Ab12Cd")
{
  return prefix + "zintara-" + QString::number(pid) + "-" + tail;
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

#ifndef LEFTOVERFILES_H
#define LEFTOVERFILES_H

#include <QString>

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

// prefix + "zintara-<pid>-<tail>", the program's form with a six-character tail.
inline QString name(const QString& prefix, qint64 pid, const QString& tail = "Ab12Cd")
{
  return prefix + "zintara-" + QString::number(pid) + "-" + tail;
}

} // namespace LeftoverFiles

#endif

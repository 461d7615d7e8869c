#ifndef DIEWITHPARENT_H
#define DIEWITHPARENT_H

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// A process a test starts (a simulated instrument, a second copy of the
// test) is killed with the test, also when the run's time-out kills the
// test at once, where no destructor runs: none is left behind to hold ports
// and folders or to answer the next run's tests.
inline void dieWithParent(QProcess& process)
{
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have died before the line above.
    if (::getppid() != parent)
      ::_exit(1);
  });
}

// The test itself dies with whatever runs it (the reversed runs go through
// a script that the time-out kills): its own children then follow it.
inline void dieWithRunner()
{
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

#endif

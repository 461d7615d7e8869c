#ifndef JOBOUTCOME_H
#define JOBOUTCOME_H

#include <QStringList>

// How a tool's job ended, as its window shows it: a value the job's run
// returns, so that no line logged by anything else can land in its message.
struct JobOutcome
{
  enum State { Done, Cancelled, Failed };

  State state = Failed;
  // The errors the job logged, in their order: why it failed (a cancelled
  // job's own abort line among them).
  QStringList reasons;

  bool done() const { return state == Done; }
  bool failed() const { return state == Failed; }
};

#endif

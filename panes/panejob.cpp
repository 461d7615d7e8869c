/*
 * Each Running guard raises one shared counter while it lives; running() is true while any guard
 * exists.
 */
#include "panes/panejob.h"

namespace {

int runningJobs = 0;

} // namespace

PaneJob::Running::Running()
{
  ++runningJobs;
}

PaneJob::Running::~Running()
{
  --runningJobs;
}

bool PaneJob::running()
{
  return runningJobs > 0;
}

QString PaneJob::busyText()
{
  return tr("A file operation of a pane is under way: wait until it ends, or cancel it.");
}

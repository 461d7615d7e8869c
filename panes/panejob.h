#ifndef PANEJOB_H
#define PANEJOB_H

#include <QCoreApplication>
#include <QString>

// The file panes' jobs on local files (a copy to or from an instrument, the
// removal of a local folder) run on the GUI thread and let its events run.
// Whatever the user reaches meanwhile in either pane (a second command, a
// drag or drop, a tool on an entry, a source box), a change of the
// instrument list or the main window's close would start inside the job,
// on the files it is working on or holding its Cancel: it is refused while
// one runs, with the line that says so.
class PaneJob
{
  Q_DECLARE_TR_FUNCTIONS(PaneJob)
public:
  // Held for the whole job, its questions included.
  class Running
  {
  public:
    Running();
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
  };

  static bool running();
  // "A file operation of a pane is under way: wait until it ends, or cancel it."
  static QString busyText();
};

#endif

#ifndef MODULEACTION_H
#define MODULEACTION_H

#include <QString>

class DlgBase;
class QAction;

// One action and the tool it opens; the action belongs to its menu or parent.
// The menu bar and the file panes' context menus both use it.
struct ModuleAction
{
  QAction* action;
  DlgBase* module;

  // The three questions asked of a tool for a selected path (a folder's path
  // ends with "/"); every question is asked, whatever the earlier answers.
  static bool offers(DlgBase* module, const QString& path, bool local);
};

#endif

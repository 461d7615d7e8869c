/*
 * Asks a tool whether it is offered for a selected path in a pane.
 */
#include "frame/moduleaction.h"

#include "frame/dlgbase.h"

bool ModuleAction::offers(DlgBase* module, const QString& path, bool local)
{
  const bool isFile = !path.endsWith('/');
  const bool available = module->isAvailable(local);
  const bool accepted = module->acceptsSelection(isFile);
  bool typeOk = true;
  if (isFile)
    typeOk = module->acceptsType(path.toUpper().section('.', -1));
  return available && accepted && typeOk;
}

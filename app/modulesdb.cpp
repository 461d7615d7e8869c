/*
 * The constructor fixes the tools' order, and that order is kept everywhere: menu entries,
 * settings reads and writes, hiding and closing all go through m_modules in turn. buildMenus runs
 * once and records each entry with its tool. select stores the pane's selection and enables each
 * entry for it. A triggered entry later hands that stored selection to its tool, so an entry
 * chosen before any select call passes an empty path.
 */
#include "app/modulesdb.h"

#include "base/tracer.h"
#include "composer/dlgcomposer.h"
#include "frame/stepnotice.h"
#include "import/dlgspaimport.h"
#include "import/dlgwvfromdata.h"
#include "import/dlgwvfrommat.h"
#include "import/dlgwvfromriq.h"
#include "import/dlgwvfromwav.h"
#include "panes/panejob.h"
#include "tools/dlgfilter.h"
#include "tools/dlgpolar.h"
#include "tools/dlgresample.h"
#include "tools/dlgwraparound.h"
#include "tools/dlgwvcreate.h"
#include "viewers/dlginfo.h"
#include "viewers/dlgmarker.h"
#include "viewers/dlgrescale.h"
#include "viewers/dlgview.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

ModulesDb::ModulesDb()
    : m_analyzerImport(new DlgSpaImport)
{
  // m_analyzerImport is put into the list as well, so the destructor's loop deletes it with the
  // rest and it must not be deleted on its own.
  m_modules << new DlgInfo << new DlgView << new DlgWvCreate << new DlgWvFromData
            << new DlgWvFromMat << new DlgWvFromRiq << new DlgWvFromWav << m_analyzerImport
            << new DlgResample << new DlgFilter << new DlgRescale << new DlgMarker << new DlgPolar
            << new DlgComposer << new DlgWrapAround;
}

ModulesDb::~ModulesDb()
{
  for (DlgBase* module : m_modules)
    delete module;
}

void ModulesDb::buildMenus(QMenuBar* menuBar)
{
  // A second call adds no duplicate entries, and a null menu bar leaves nothing to build.
  if (!menuBar || !m_menuActions.isEmpty())
    return;
  for (DlgBase* module : m_modules) {
    QString path = module->descriptor().menuPath;
    // A path such as "/Tools/Resample" becomes "Tools" and "Resample". A path with fewer than two
    // parts, or with an empty one, gets no entry, and parts past the second are ignored.
    if (path.startsWith('/'))
      path.remove(0, 1);
    const QStringList parts = path.split('/');
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
      continue;
    QMenu* menu = nullptr;
    // Menus are matched by title, so tools sharing a first part share one menu, and a menu the bar
    // already has is reused rather than added twice.
    const QList<QMenu*> menus = menuBar->findChildren<QMenu*>();
    for (QMenu* m : menus) {
      if (m->title() == parts[0]) {
        menu = m;
        break;
      }
    }
    if (!menu)
      menu = menuBar->addMenu(parts[0]);
    QAction* action = menu->addAction(parts[1]);
    menu->setToolTipsVisible(true);
    action->setStatusTip(module->selectionHint());
    m_menuActions.append(ModuleAction{action, module});
    connect(action, &QAction::triggered, this, &ModulesDb::menuActionTriggered);
  }
}

void ModulesDb::select(const QString& path, bool local)
{
  trace(TraceDebug, QString("Selecting %1: %2.").arg(local ? "LOCAL" : "REMOTE", path));
  m_selection = path;
  for (const ModuleAction& entry : m_menuActions) {
    const bool offered = offers(entry.module, path, local);
    // The stored selection is what a later trigger passes to the tool, whatever this entry's
    // state.
    entry.action->setEnabled(offered);
    // A greyed entry says what it waits for; an empty tip is the entry's text.
    entry.action->setToolTip(offered ? QString() : entry.module->selectionHint());
  }
}

QList<ModuleAction> ModulesDb::createActions(QObject* parent) const
{
  QList<ModuleAction> actions;
  for (DlgBase* module : m_modules)
    actions.append(ModuleAction{new QAction(module->descriptor().title, parent), module});
  return actions;
}

void ModulesDb::menuActionTriggered()
{
  // A direct call, with no sending action, does nothing.
  QAction* action = qobject_cast<QAction*>(sender());
  if (!action)
    return;
  for (const ModuleAction& entry : m_menuActions) {
    if (entry.action != action)
      continue;
    trace(TraceDebug, QString("Invoking %1.").arg(entry.module->descriptor().title));
    // The entry chosen may lie in the tree a pane job is working on.
    if (PaneJob::running()) {
      trace(TraceError, PaneJob::busyText());
      return;
    }
    const StepNotice notice(entry.module);
    // Read before invoke, so a tool already at work when chosen is not also reported as failing to
    // start.
    const bool busy = entry.module->isBusy();
    // A tool at work, or one that refused with its own reason, has said enough.
    if (!entry.module->invoke(m_selection) && !busy && notice.errors().isEmpty())
      trace(TraceError, "Cannot initialize module.");
    return;
  }
}

void ModulesDb::writeSettings(QSettings& settings)
{
  for (DlgBase* module : m_modules)
    module->writeSettings(settings);
}

void ModulesDb::readSettings(QSettings& settings)
{
  for (DlgBase* module : m_modules)
    module->readSettings(settings);
}

bool ModulesDb::closeAll()
{
  for (DlgBase* module : m_modules)
    if (!module->closeUnlessBusy())
      return false;
  return true;
}

void ModulesDb::hideAll()
{
  for (DlgBase* module : m_modules)
    module->hide();
}

void ModulesDb::stayAbove(QWidget* window)
{
  for (DlgBase* module : m_modules)
    module->setParent(window, module->windowFlags());
}

void ModulesDb::updateInstruments(const QList<InstrRecord*>& list)
{
  m_analyzerImport->setInstrumentList(list);
}

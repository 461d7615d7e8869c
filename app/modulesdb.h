#ifndef MODULESDB_H
#define MODULESDB_H

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include "frame/moduleaction.h"

class DlgBase;
class DlgSpaImport;
class InstrRecord;
class QMenuBar;
class QWidget;

// Owns the tool dialogs, puts them into the menus at their menu
// paths, and enables and opens them for the panes' selection.
class ModulesDb : public QObject
{
  Q_OBJECT
public:
  ModulesDb();
  ~ModulesDb() override;

  void buildMenus(QMenuBar* menuBar);
  void select(const QString& path, bool local);
  QList<ModuleAction> createActions(QObject* parent) const;
  const QList<DlgBase*>& modules() const { return m_modules; }

  void writeSettings(QSettings& settings);
  void readSettings(QSettings& settings);
  // Closes the tools in list order; false at the first that stays open.
  bool closeAll();
  void hideAll();
  // The tools become child windows of window (still windows of their own),
  // so that the window manager keeps them, and what they show over them,
  // above it.
  void stayAbove(QWidget* window);
  // Hands the instrument list to the one tool that takes it.
  void updateInstruments(const QList<InstrRecord*>& list);

  // The three questions a pane asks of a tool for a selected path.
  static bool offers(DlgBase* module, const QString& path, bool local)
  {
    return ModuleAction::offers(module, path, local);
  }

private slots:
  void menuActionTriggered();

private:
  QList<DlgBase*> m_modules;
  // The one tool that takes the instrument list.
  DlgSpaImport* m_analyzerImport;
  QString m_selection;
  QList<ModuleAction> m_menuActions;
};

#endif

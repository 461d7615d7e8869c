#ifndef MAINWINDOWTESTING_H
#define MAINWINDOWTESTING_H

#include "app/mainwindow.h"
#include "base/settingsstore.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

// Closes a window as the user would, then deletes it as the program does
// once its event loop has returned.
inline void closeWindow(MainWindow* w)
{
  QPointer<MainWindow> guard(w);
  QVERIFY(w->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!guard.isNull());
  delete w;
}

// Deletes every program window a function left standing: a failed check
// returns before the function's own close, and a window left open would
// take the next functions' log lines.
inline void deleteLeftWindows()
{
  QList<QPointer<MainWindow>> left;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<MainWindow*>(top))
      left << w;
  for (const QPointer<MainWindow>& w : left)
    delete w.data();
}

// The lines of the window's log list, oldest first.
inline QStringList logTexts(MainWindow* w)
{
  QStringList texts;
  for (int i = 0; i < w->lw_log->count(); ++i)
    texts << w->lw_log->item(i)->text();
  return texts;
}

// The resources of the instrument list as the program's settings file
// holds it.
inline QStringList storedResources()
{
  const auto s = SettingsStore::program();
  QStringList resources;
  for (int k = 0;; ++k) {
    const QString resource = s->value("InstrConfig/instr" + QString::number(k)).toString();
    if (resource.isEmpty())
      return resources;
    resources << resource;
  }
}

#endif

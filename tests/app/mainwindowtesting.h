#ifndef MAINWINDOWTESTING_H
#define MAINWINDOWTESTING_H

#include "app/mainwindow.h"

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

// The lines of the window's log list, oldest first.
inline QStringList logTexts(MainWindow* w)
{
  QStringList texts;
  for (int i = 0; i < w->lw_log->count(); ++i)
    texts << w->lw_log->item(i)->text();
  return texts;
}

#endif

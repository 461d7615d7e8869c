#ifndef MAINWINDOWTESTING_H
#define MAINWINDOWTESTING_H

#include "mainwindow.h"

#include <QPointer>
#include <QTest>

// Closes a window as the user would; it deletes itself on close.
inline void closeWindow(MainWindow* w)
{
  QPointer<MainWindow> guard(w);
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(guard.isNull());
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

#ifndef DIALOGFIXTURES_H
#define DIALOGFIXTURES_H

#include "qtnumericedit.h"

#include <QTest>
#include <QWidget>

// Finds a widget of a dialog's form by its name; a missing one ends the test
// run, as every later step would be meaningless.
template <typename T> T* child(QWidget* d, const char* name)
{
  T* w = d->findChild<T*>(name);
  if (!w)
    qFatal("no widget %s", name);
  return w;
}

inline QtNumericEdit* field(QWidget* d, const char* name)
{
  return child<QtNumericEdit>(d, name);
}

// Types into a numeric field as a user does and commits with Return.
inline void type(QWidget* d, const char* name, const QString& text)
{
  QtNumericEdit* f = field(d, name);
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, text);
  QTest::keyClick(f, Qt::Key_Return);
}

// Presses and releases a button, as a user's click does.
inline void press(QWidget* d, const char* name)
{
  QWidget* button = child<QWidget>(d, name);
  QTest::mousePress(button, Qt::LeftButton);
  QTest::mouseRelease(button, Qt::LeftButton);
}

#endif

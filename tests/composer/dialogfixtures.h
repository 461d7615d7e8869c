#ifndef DIALOGFIXTURES_H
#define DIALOGFIXTURES_H

#include "tests/support/formlookup.h"

#include <QTest>
#include <QWidget>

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

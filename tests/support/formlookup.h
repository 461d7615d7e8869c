#ifndef FORMLOOKUP_H
#define FORMLOOKUP_H

#include "frame/qtnumericedit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest/QTest>

// Finds a widget of a dialog's form by its object name; a missing one ends
// the test run, as every later step would be meaningless.
template <class T> T* child(QObject* dialog, const char* name)
{
  T* w = dialog->findChild<T*>(name);
  if (!w)
    qFatal("missing widget %s", name);
  return w;
}

template <class T> T* child(QObject& dialog, const char* name)
{
  return child<T>(&dialog, name);
}

inline QtNumericEdit* field(QObject* dialog, const char* name)
{
  return child<QtNumericEdit>(dialog, name);
}

inline QtNumericEdit* field(QObject& dialog, const char* name)
{
  return field(&dialog, name);
}

// The text a label or a line edit shows.
inline QString text(QObject* dialog, const char* name)
{
  QWidget* w = child<QWidget>(dialog, name);
  if (auto* label = qobject_cast<QLabel*>(w))
    return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    return edit->text();
  qFatal("widget %s shows no text", name);
}

inline QString text(QObject& dialog, const char* name)
{
  return text(&dialog, name);
}

// Types text as the keyboard sends it: characters beyond ASCII (full-width
// digits from an input method) come as key events carrying their text.
inline void keyText(QWidget* widget, const QString& text)
{
  for (QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(widget, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

inline void click(QObject* dialog, const char* name)
{
  child<QAbstractButton>(dialog, name)->click();
}

inline void click(QObject& dialog, const char* name)
{
  click(&dialog, name);
}

// The page a wizard tool shows.
inline int page(QObject* dialog)
{
  return child<QStackedWidget>(dialog, "sw_assist")->currentIndex();
}

// The form's name of the page a wizard tool shows.
inline QString pageName(QObject* dialog)
{
  return child<QStackedWidget>(dialog, "sw_assist")->currentWidget()->objectName();
}

// What a tool's status pane reports.
inline QString statusText(QObject* dialog)
{
  return child<QTextEdit>(dialog, "te_result")->toPlainText();
}

inline QString statusText(QObject& dialog)
{
  return statusText(&dialog);
}

#endif

#ifndef MIDJOBUSER_H
#define MIDJOBUSER_H

#include "base/progressloop.h"
#include "frame/dlgbase.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTextEdit>

// What a user tries at the first look of a tool's job, where the progress
// loop's hook runs (on the GUI thread, the job waiting): notes the window's
// controls that are still enabled, clicks every button of the window,
// sends Escape, invokes the tool again and closes its window. A job started
// by any of them reaches a look of its own, and so this hook again: a
// second job.
class MidJobUser
{
public:
  MidJobUser(DlgBase* tool, QString path)
      : m_tool(tool)
      , m_path(std::move(path))
  {
    ProgressLoop::setEventHook([this] { act(); });
  }
  ~MidJobUser() { ProgressLoop::setEventHook(nullptr); }
  MidJobUser(const MidJobUser&) = delete;
  MidJobUser& operator=(const MidJobUser&) = delete;

  int visits = 0;
  bool secondJob = false;
  // The controls the user could still work mid-job, by name.
  QStringList offered;
  bool busy = false;
  bool reopened = false;
  bool closed = false;

private:
  bool isControl(const QWidget* widget) const
  {
    if (widget->window() != m_tool || !widget->isEnabled())
      return false;
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
      return !text->isReadOnly();
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || widget->inherits("CWidgetBase");
  }

  void act()
  {
    if (m_inside) {
      secondJob = true;
      return;
    }
    if (visits++ > 0)
      return;
    m_inside = true;
    busy = m_tool->isBusy();
    for (QWidget* widget : m_tool->findChildren<QWidget*>())
      if (isControl(widget))
        offered << widget->objectName();
    for (QAbstractButton* button : m_tool->findChildren<QAbstractButton*>())
      if (button->window() == m_tool)
        QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(m_tool, Qt::Key_Escape);
    reopened = m_tool->invoke(m_path);
    closed = m_tool->close();
    m_inside = false;
  }

  DlgBase* m_tool;
  QString m_path;
  bool m_inside = false;
};

#endif

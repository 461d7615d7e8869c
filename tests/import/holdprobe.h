#ifndef HOLDPROBE_H
#define HOLDPROBE_H

#include "base/progressloop.h"
#include "frame/dlgbase.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

// What a user does from inside an import's run, once, at the first look of
// its job after `shown` stands on the status page: presses every button of
// the window, invokes the tool again, closes it and sends Escape. The hold
// covers them all when each was refused and the window stayed on its status
// page; a run they started would reach a loop of its own, and so this hook
// again.
class HoldProbe
{
public:
  HoldProbe(DlgBase* wizard, QString shown, QString path)
      : m_wizard(wizard)
      , m_shown(std::move(shown))
      , m_path(std::move(path))
  {
    ProgressLoop::setEventHook([this] { meddle(); });
  }
  ~HoldProbe() { ProgressLoop::setEventHook(nullptr); }
  HoldProbe(const HoldProbe&) = delete;
  HoldProbe& operator=(const HoldProbe&) = delete;

  int visits = 0;
  bool secondRun = false;
  bool held = true;

private:
  void meddle()
  {
    if (m_inside) {
      secondRun = true;
      return;
    }
    if (visits > 0 ||
        !m_wizard->findChild<QTextEdit*>("te_result")->toPlainText().contains(m_shown))
      return;
    m_inside = true;
    ++visits;
    held = m_wizard->isBusy();
    for (QAbstractButton* button : m_wizard->findChildren<QAbstractButton*>())
      if (button->window() == m_wizard)
        button->click();
    held = held && !m_wizard->invoke(m_path);
    held = held && !m_wizard->close();
    QTest::keyClick(m_wizard, Qt::Key_Escape);
    held = held && m_wizard->isVisible() && m_wizard->isBusy() &&
           m_wizard->findChild<QStackedWidget*>("sw_assist")->currentWidget()->objectName() ==
               "page_5";
    m_inside = false;
  }

  DlgBase* m_wizard;
  const QString m_shown;
  const QString m_path;
  bool m_inside = false;
};

#endif

#ifndef MIDJOB_H
#define MIDJOB_H

#include "base/progressloop.h"
#include "frame/dlgbase.h"
#include "frame/qtprogressdialog.h"

#include <QAbstractButton>
#include <QStringList>
#include <QTest>
#include <QTextEdit>

#include <functional>

// Acts as the user at a known point of a tool's job, which runs on a thread
// of its own, without depending on how long anything takes: once the
// status pane shows a text (the show of a step, on the GUI thread), either
// at once or at the job's first look after it. The job waits at each of its
// looks until the GUI thread has run the hook, so a step taken at once
// lands before the next pass's first look: between two passes.
class AtStep
{
public:
  enum When { AtShow, AtNextLook };

  AtStep(QTextEdit* pane, const QString& text, When when, std::function<void()> step)
      : m_step(std::move(step))
  {
    ProgressLoop::setEventHook([this] {
      if (m_shown && !m_done)
        act();
    });
    m_shownLink = QObject::connect(pane, &QTextEdit::textChanged, pane, [=] {
      if (m_shown || !pane->toPlainText().contains(text))
        return;
      m_shown = true;
      if (when == AtShow)
        act();
    });
  }
  ~AtStep()
  {
    QObject::disconnect(m_shownLink);
    ProgressLoop::setEventHook(nullptr);
  }
  AtStep(const AtStep&) = delete;
  AtStep& operator=(const AtStep&) = delete;

  bool happened() const { return m_done; }

private:
  void act()
  {
    m_done = true;
    m_step();
  }

  std::function<void()> m_step;
  QMetaObject::Connection m_shownLink;
  bool m_shown = false;
  bool m_done = false;
};

// The user's Cancel in the tool's progress window.
inline void cancelJob(DlgBase* tool)
{
  auto* progress = tool->findChild<QtProgressDialog*>();
  QVERIFY(progress);
  emit progress->canceled();
}

// What the user tries from inside a job: the named buttons (Run, the
// choosers) clicked, the tool invoked from the registry again, Escape and
// the window's close. The hold refuses each; what got through is kept.
struct EntryAttempts
{
  bool made = false;
  bool busy = false;
  // The named buttons that were there to click.
  QStringList enabled;
  bool invoked = false;
  bool closed = false;

  void make(DlgBase* tool, const QStringList& buttons, const QString& path)
  {
    made = true;
    busy = tool->isBusy();
    for (const QString& name : buttons) {
      auto* button = tool->findChild<QAbstractButton*>(name);
      if (!button || button->isEnabled())
        enabled << name;
      if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    }
    invoked = tool->invoke(path);
    QTest::keyClick(tool, Qt::Key_Escape);
    closed = tool->close() || !tool->isVisible();
  }

  // Every attempt refused while the job was at work.
  bool allRefused() const { return made && busy && enabled.isEmpty() && !invoked && !closed; }
};

#endif

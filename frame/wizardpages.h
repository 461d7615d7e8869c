#ifndef WIZARDPAGES_H
#define WIZARDPAGES_H

#include <QObject>
#include <QString>

class QAbstractButton;
class QStackedWidget;
class QWidget;

// The paging of every wizard: its pages shown by name, the buttons that go
// back and on, and two rules written once for all of them.
//
// A page turn never hands a click meant for the page before to a button of
// the new one: the rest of a double click whose first click turned the page,
// and any press within the double-click interval after a turn, are dropped
// at the buttons of the new page (a page's button often stands where the
// turning button stood: ">>" then "Run").
//
// A run shows the status page, whose way back returns to the page of Run
// with every value the user typed, whatever the run's outcome (a refusal, a
// "No" to a question, a failure).
class WizardPages : public QObject
{
  Q_OBJECT
public:
  explicit WizardPages(QStackedWidget* stack);
  ~WizardPages() override;

  // The page of the stack with that object name.
  QWidget* page(const QString& name) const;
  void show(const QString& name);
  void show(QWidget* page);
  QWidget* current() const;

  // A button that only turns to a page.
  void back(QAbstractButton* button, const QString& name);
  // The page that holds Run and the page that shows how a run went; the
  // status page's back button returns to the former.
  void setRunPages(const QString& runPage, const QString& statusPage, QAbstractButton* back);
  // Shows the status page of a run.
  void beginRun();
  // Back to the page of Run (a declined question shows it at once: nothing
  // ran).
  void returnFromRun();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // A button of the shown page, which a click meant for the page before
  // must not reach.
  bool onShownPage(QObject* watched) const;
  void turned();

  QStackedWidget* m_stack;
  QString m_runPage;
  QString m_statusPage;
  // Counts the page turns, so that the second half of a double click can
  // tell whether the page turned after its first press.
  quint64 m_turns = 0;
  quint64 m_turnsAtPress = 0;
  // The time of the last mouse event seen and of the last turn, in the
  // events' own clock, which the double click is measured in too.
  quint64 m_lastStamp = 0;
  quint64 m_turnStamp = 0;
  bool m_turnStamped = false;
};

#endif

/*
 * Pages a QStackedWidget by object name and filters mouse events application-wide, to drop clicks
 * that straddle a page turn. Each currentChanged counts a turn and stamps it with the time of the
 * last mouse event the filter saw. The filter compares later presses with that stamp, and double
 * clicks with the turn count taken at their press.
 */
#include "frame/wizardpages.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleHints>

// The stack is the parent, so this object goes with it; the destructor takes the application-wide
// filter off again.
WizardPages::WizardPages(QStackedWidget* stack)
    : QObject(stack)
    , m_stack(stack)
{
  connect(stack, &QStackedWidget::currentChanged, this, &WizardPages::turned);
  // The click lands on whichever widget stands under the pointer; only the
  // application sees it before that widget does.
  QCoreApplication::instance()->installEventFilter(this);
}

WizardPages::~WizardPages()
{
  QCoreApplication::instance()->removeEventFilter(this);
}

QWidget* WizardPages::page(const QString& name) const
{
  // This is a linear search: with two pages of one name, the first wins. An unknown name gives
  // null, which show ignores.
  for (int k = 0; k < m_stack->count(); ++k)
    if (m_stack->widget(k)->objectName() == name)
      return m_stack->widget(k);
  return nullptr;
}

void WizardPages::show(const QString& name)
{
  show(page(name));
}

void WizardPages::show(QWidget* page)
{
  if (page)
    m_stack->setCurrentWidget(page);
}

QWidget* WizardPages::current() const
{
  return m_stack->currentWidget();
}

void WizardPages::back(QAbstractButton* button, const QString& name)
{
  connect(button, &QAbstractButton::clicked, this, [this, name] { show(name); });
}

void WizardPages::setRunPages(const QString& runPage, const QString& statusPage,
                              QAbstractButton* back)
{
  m_runPage = runPage;
  m_statusPage = statusPage;
  connect(back, &QAbstractButton::clicked, this, &WizardPages::returnFromRun);
}

void WizardPages::beginRun()
{
  show(m_statusPage);
}

void WizardPages::returnFromRun()
{
  show(m_runPage);
}

void WizardPages::turned()
{
  ++m_turns;
  // A turn has no mouse time of its own, so it takes the stamp of the last mouse event filtered;
  // later stamps can then be subtracted from it.
  m_turnStamp = m_lastStamp;
  m_turnStamped = true;
}

bool WizardPages::onShownPage(QObject* watched) const
{
  auto* button = qobject_cast<QAbstractButton*>(watched);
  return button && m_stack->currentWidget() && m_stack->currentWidget()->isAncestorOf(button);
}

bool WizardPages::eventFilter(QObject* watched, QEvent* event)
{
  const QEvent::Type type = event->type();
  if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
       type != QEvent::MouseButtonRelease) ||
      !watched->isWidgetType())
    return false;
  const quint64 stamp = static_cast<QMouseEvent*>(event)->timestamp();
  const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // Measured in the events' own time, as the double click itself is.
  const bool withinTurn = m_turnStamped && stamp >= m_turnStamp && stamp - m_turnStamp < interval;
  bool drop = false;
  if (type == QEvent::MouseButtonDblClick)
    drop = m_turns != m_turnsAtPress && onShownPage(watched);
  else if (type == QEvent::MouseButtonPress)
    drop = withinTurn && onShownPage(watched);
  // Only a press that passes records the turn count, so the double click of a dropped press still
  // compares against an earlier press.
  if (type == QEvent::MouseButtonPress && !drop)
    m_turnsAtPress = m_turns;
  m_lastStamp = stamp;
  // Every mouse event that reaches this line updates the last stamp, even a dropped one; returning
  // true consumes the event before the widget sees it.
  return drop;
}

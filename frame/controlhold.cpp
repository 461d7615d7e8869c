#include "frame/controlhold.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// setEnabled(true) on a control held by its own attribute clears that
// attribute: the control would be usable while the work runs. The work's
// wish is recorded all the same, and takes effect at the end of the hold.
class HeldKeeper : public QObject
{
public:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::EnabledChange) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isEnabled()) {
        widget->setAttribute(Qt::WA_Disabled, true);
        widget->update();
      }
    }
    return false;
  }
};

bool isReadOnlyText(const QWidget* widget)
{
  if (auto* text = qobject_cast<const QTextEdit*>(widget))
    return text->isReadOnly();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(widget))
    return text->isReadOnly();
  return false;
}

QList<QWidget*> childWidgets(QWidget* parent)
{
  QList<QWidget*> out;
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow())
      out.append(child);
  return out;
}

} // namespace

ControlHold::ControlHold(QWidget* window, const QList<QPointer<QWidget>>& live)
    : m_window(window)
    , m_focus(window->focusWidget())
    , m_keeper(std::make_unique<HeldKeeper>())
{
  for (const QPointer<QWidget>& widget : live)
    if (widget)
      m_live.append(widget);
  // A log that the work writes stays readable and scrollable.
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (isReadOnlyText(widget) && widget->window() == window)
      m_live.append(widget);
  holdChildren(window);
}

ControlHold::~ControlHold()
{
  m_keeper.reset();
  for (auto held = m_held.rbegin(); held != m_held.rend(); ++held) {
    QWidget* widget = held->widget;
    if (!widget)
      continue;
    if (held->part) {
      // A part the work has enabled meanwhile keeps that state.
      if (widget->testAttribute(Qt::WA_ForceDisabled))
        widget->setEnabled(held->wasEnabled);
    } else {
      // The control's own state is the one the work left it in.
      widget->setEnabled(!widget->testAttribute(Qt::WA_ForceDisabled));
      widget->update();
    }
  }
  if (m_focus && m_focus->isEnabled() && m_focus->window() == m_window)
    m_focus->setFocus();
}

void ControlHold::holdChildren(QWidget* parent)
{
  for (QWidget* child : childWidgets(parent)) {
    if (isLive(child))
      continue;
    if (holdsLive(child))
      holdChildren(child);
    else
      hold(child);
  }
}

void ControlHold::hold(QWidget* widget)
{
  if (!childWidgets(widget).isEmpty()) {
    m_held.push_back({widget, true, !widget->testAttribute(Qt::WA_ForceDisabled)});
    widget->setEnabled(false);
    return;
  }
  // Only the effective state: setEnabled() still records what the work
  // wants of the control, and takes effect at the end of the hold. A
  // control disabled now is held too: the work may enable it meanwhile.
  m_held.push_back({widget, false, true});
  widget->setAttribute(Qt::WA_Disabled, true);
  widget->installEventFilter(m_keeper.get());
  widget->update();
}

bool ControlHold::isLive(const QWidget* widget) const
{
  return m_live.contains(widget);
}

bool ControlHold::holdsLive(const QWidget* widget) const
{
  for (const QWidget* live : m_live)
    if (widget->isAncestorOf(live))
      return true;
  return false;
}

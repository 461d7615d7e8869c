#include "frame/controlhold.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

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
  // wants of the control, and takes effect at the end of the hold.
  if (widget->testAttribute(Qt::WA_Disabled))
    return;
  m_held.push_back({widget, false, true});
  widget->setAttribute(Qt::WA_Disabled, true);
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

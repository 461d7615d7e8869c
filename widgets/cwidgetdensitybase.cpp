/*
 * Adds what the density displays share on top of the display base: a context menu of density
 * colour schemes and the pointer state behind the readouts. Choosing a scheme goes through the
 * col_ slots to setScheme, which calls the subclass's schemeChanged hook before repainting. The
 * press, release and move handlers keep m_pointerX, m_pointerY and m_pressed for subclasses to
 * paint from.
 */
#include "widgets/cwidgetdensitybase.h"

#include "frame/userprompt.h"
#include "widgets/densitycolors.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

CWidgetDensityBase::CWidgetDensityBase(QWidget* parent)
    : CWidgetBase(parent)
    , m_scheme(0)
    , m_pointerX(0)
    , m_pointerY(0)
    , m_pressed(false)
{
  setAttribute(Qt::WA_MouseTracking);
  setFocusPolicy(Qt::StrongFocus);
  // Actions are added in scheme index order, and contextMenuEvent turns the chosen action's
  // position back into that index.
  m_menu = new QMenu(this);
  for (int k = 0; k < DensityColors::kSchemeCount; ++k)
    m_menu->addAction(DensityColors::schemeName(k));
}

void CWidgetDensityBase::col_rainbow()
{
  setScheme(0);
}

void CWidgetDensityBase::col_blackwhite()
{
  setScheme(1);
}

void CWidgetDensityBase::col_blue()
{
  setScheme(2);
}

void CWidgetDensityBase::col_noise()
{
  setScheme(3);
}

void CWidgetDensityBase::setScheme(int scheme)
{
  m_scheme = scheme;
  schemeChanged();
  update();
}

bool CWidgetDensityBase::offersSchemes() const
{
  return true;
}

void CWidgetDensityBase::contextMenuEvent(QContextMenuEvent* event)
{
  if (!offersSchemes())
    return;
  // The table order must match the menu: position k calls the slot for scheme k.
  void (CWidgetDensityBase::*const schemeSlots[])() = {
      &CWidgetDensityBase::col_rainbow, &CWidgetDensityBase::col_blackwhite,
      &CWidgetDensityBase::col_blue, &CWidgetDensityBase::col_noise};
  QAction* chosen = UserPrompt::execMenu(m_menu, event->globalPos());
  // Dismissing the menu gives no action and changes nothing.
  const int scheme = chosen ? int(m_menu->actions().indexOf(chosen)) : -1;
  if (scheme >= 0)
    (this->*schemeSlots[scheme])();
}

void CWidgetDensityBase::mousePressEvent(QMouseEvent* event)
{
  // Any button moves the pointer, but only the left one turns the readout on.
  m_pressed = event->button() == Qt::LeftButton;
  m_pointerX = event->position().toPoint().x();
  m_pointerY = event->position().toPoint().y();
  update();
}

void CWidgetDensityBase::mouseReleaseEvent(QMouseEvent*)
{
  m_pressed = false;
  update();
}

void CWidgetDensityBase::mouseMoveEvent(QMouseEvent* event)
{
  m_pointerX = event->position().toPoint().x();
  m_pointerY = event->position().toPoint().y();
  // With no button held, a move only updates the position and does not repaint.
  if (m_pressed)
    update();
}

#ifndef CWIDGETDENSITYBASE_H
#define CWIDGETDENSITYBASE_H

#include "widgets/cwidgetbase.h"

class QMenu;

// What the constellation and the spectrum display share: the choice of one
// of the four density colour schemes from a context menu, and the pointer
// position with the left button state for their read-outs.
class CWidgetDensityBase : public CWidgetBase
{
  Q_OBJECT
public:
  explicit CWidgetDensityBase(QWidget* parent);

protected slots:
  void col_rainbow();
  void col_blackwhite();
  void col_blue();
  void col_noise();

protected:
  // Whether the context menu opens now; true unless a display says otherwise.
  virtual bool offersSchemes() const;
  // Called after the scheme changed, before the repaint is scheduled.
  virtual void schemeChanged() = 0;

  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  QMenu* m_menu;
  int m_scheme;
  int m_pointerX;
  int m_pointerY;
  bool m_pressed;

private:
  void setScheme(int scheme);
};

#endif

#ifndef CWIDGETCONSTELLATION_H
#define CWIDGETCONSTELLATION_H

#include "cwidgetbase.h"

#include <QList>

class QMenu;

// I/Q samples as a constellation over +-1.0 of full scale: single samples up
// to 500, above that a 51 x 51 density map on a logarithmic colour scale.
// Holding the left button shows the I, Q and power under the pointer.
class CWidgetConstellation : public CWidgetBase
{
  Q_OBJECT
public:
  explicit CWidgetConstellation(QWidget* parent);

  void setData(QList<CWidgetBase::IQData> data);
  // Paints into target of another painter, or the whole widget when null.
  void draw(QPainter* painter, const QRect* target = nullptr);

public slots:
  void clear();

private slots:
  void col_rainbow();
  void col_blackwhite();
  void col_blue();
  void col_noise();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  static const int kCells = 51;
  static const int kMaxSingleSamples = 500;

  void setScheme(int scheme);
  void rebuildGrid();
  QColor densityColor(double v) const;
  void drawReadout(QPainter* painter, const QRect& plot);

  QList<CWidgetBase::IQData> m_data;
  bool m_dirty;
  double m_grid[kCells * kCells];
  int m_sampleCount;
  double m_scaleI;
  double m_scaleQ;
  QMenu* m_menu;
  int m_pointerX;
  int m_pointerY;
  bool m_pressed;
  int m_scheme;
};

#endif

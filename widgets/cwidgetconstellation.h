#ifndef CWIDGETCONSTELLATION_H
#define CWIDGETCONSTELLATION_H

#include "widgets/cwidgetdensitybase.h"

#include <QList>

// I/Q samples as a constellation over +-1.0 of full scale: single samples up
// to 500, above that a 51 x 51 density map on a logarithmic colour scale.
// Holding the left button shows the I, Q and power under the pointer.
class CWidgetConstellation : public CWidgetDensityBase
{
  Q_OBJECT
public:
  explicit CWidgetConstellation(QWidget* parent);

  // What the viewers, the tools and the imports use.
  void setData(QList<IQData> data);

public slots:
  void clear();

protected:
  void schemeChanged() override;
  void paintEvent(QPaintEvent* event) override;

private:
  static const int kCells = 51;
  static const int kMaxSingleSamples = 500;

  // Paints into target of another painter, or the whole widget when null.
  void draw(QPainter* painter, const QRect* target = nullptr);

  void rebuildGrid();
  QColor densityColor(double v) const;
  QRect squarePlot(const QRect& area) const;
  void drawReadout(QPainter* painter, const QRect& plot);

  QList<IQData> m_data;
  bool m_dirty;
  double m_grid[kCells * kCells];
  int m_sampleCount;
  double m_scaleI;
  double m_scaleQ;
};

#endif

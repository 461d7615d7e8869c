#ifndef QTCOLORTRIANGLE_H
#define QTCOLORTRIANGLE_H

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

// A colour picker: a ring of hues around a triangle whose corners are the
// full colour of the chosen hue, black and white. Dragging on the ring turns
// the hue, dragging in the triangle picks saturation and value, and the arrow
// keys step hue, value and saturation.
class QtColorTriangle : public QWidget
{
  Q_OBJECT
public:
  explicit QtColorTriangle(QWidget* parent = nullptr);

  // What the colours dialog and the layouts use.
  QSize sizeHint() const override;
  int heightForWidth(int w) const override;

signals:
  void colorChanged(QColor col);

public slots:
  void setColor(QColor col);

public:
  // The colour picked, as the tests read it.
  QColor color() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void layoutTriangle();
  void setAnglesFromHue(int hue);
  bool turnToPointer(const QPointF& pos);
  void emitThrottled();
  double angleAt(const QPointF& pos) const;
  QPointF pointFromColor(const QColor& c) const;
  QColor colorFromPoint(const QPointF& p) const;
  QPointF movePointToTriangle(double x, double y) const;
  void buildBackground();
  void fillTriangle(QImage& image, const QPoint& origin) const;

  QImage m_background;
  double m_a = 0.0;
  double m_b = 0.0;
  double m_c = 0.0;
  QPointF m_pa;
  QPointF m_pb;
  QPointF m_pc;
  QPointF m_hueSelector;
  QColor m_color;
  int m_hue = 0;
  bool m_mustRedraw = true;
  int m_penWidth = 0;
  int m_selectorSize = 0;
  int m_outerRadius = 0;
  QPointF m_centre;
  QPointF m_selector;
  int m_mode = 0;
};

#endif

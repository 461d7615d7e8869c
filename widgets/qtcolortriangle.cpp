/*
 * Draws and drives a colour picker made of a hue ring around a triangle. setColor and a ring drag
 * set three corner angles, layoutTriangle turns them and the contents rectangle into corner
 * points, radii and selector positions, and the mouse handlers map pointer positions back to
 * colours through movePointToTriangle and colorFromPoint. Painting copies a cached ring image,
 * rebuilt only after a resize or a change of the palette's Mid brush, and fills the triangle row
 * by row into that copy. The move-throttle clock and the last background brush are function
 * statics shared by every instance of the widget.
 */
#include "widgets/qtcolortriangle.h"

#include <QConicalGradient>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const double kTwoPi = 2.0 * M_PI;

// One corner of the triangle while colours are interpolated.
struct ColorVertex
{
  double r, g, b;
  QPointF point;

  ColorVertex(const QColor& c, const QPointF& p)
      : r(c.red())
      , g(c.green())
      , b(c.blue())
      , point(p)
  {
  }
  ColorVertex()
      : r(0)
      , g(0)
      , b(0)
  {
  }
};

// Takes off at most one turn, which is enough because every caller passes an angle below 4π;
// exactly 2π is left as it is.
double reduced(double angle)
{
  return angle > kTwoPi ? angle - kTwoPi : angle;
}

QPointF onCircle(const QPointF& centre, double angle, double radius)
{
  // Subtracting the sine accounts for screen y growing downwards, so angles run anticlockwise on
  // screen from the positive x axis.
  return QPointF(centre.x() + std::cos(angle) * radius, centre.y() - std::sin(angle) * radius);
}

int hueFromAngle(double a)
{
  // Hue 0 sits at angle π/2, the top, and hue rises clockwise: a = π gives rel = π/2 and hue 270,
  // while a = π/2 gives 360, which is why callers take m_hue % 360.
  double rel = a - M_PI / 2.0;
  if (rel < 0)
    rel += kTwoPi;
  return 360 - static_cast<int>(rel * 360.0 / kTwoPi);
}

// The point of an edge at height y, with its colour interpolated in y.
ColorVertex edgeAt(const ColorVertex& from, const ColorVertex& to, double y)
{
  const double height = to.point.y() - from.point.y();
  // An edge less than one pixel tall would divide by a near-zero height, so the start corner's
  // colour and x are used instead.
  if (std::floor(height) == 0.0)
    return ColorVertex(QColor(int(from.r), int(from.g), int(from.b)), QPointF(from.point.x(), y));
  const double t = (y - from.point.y()) / height;
  ColorVertex v;
  v.r = from.r + (to.r - from.r) * t;
  v.g = from.g + (to.g - from.g) * t;
  v.b = from.b + (to.b - from.b) * t;
  v.point = QPointF(from.point.x() + (to.point.x() - from.point.x()) * t, y);
  return v;
}

// The two ends of the triangle's row at height y: left first.
void rowEnds(const ColorVertex (&sorted)[3], double y, ColorVertex* left, ColorVertex* right)
{
  const ColorVertex& top = sorted[0];
  const ColorVertex& mid = sorted[1];
  const ColorVertex& bottom = sorted[2];
  // Expects corners in ascending y as sortByY leaves them; the top-to-bottom edge covers every
  // row, and the other end lies on the top-to-middle edge above the middle corner and on the
  // middle-to-bottom edge from it down.
  ColorVertex longEdge = edgeAt(top, bottom, y);
  ColorVertex shortEdge = y < mid.point.y() ? edgeAt(top, mid, y) : edgeAt(mid, bottom, y);
  if (longEdge.point.x() <= shortEdge.point.x()) {
    *left = longEdge;
    *right = shortEdge;
  } else {
    *left = shortEdge;
    *right = longEdge;
  }
}

int channel(double value)
{
  // Floors, then clamps to 0..255: 255.7 gives 255 and -0.2 gives 0.
  return qBound(0, static_cast<int>(std::floor(value)), 255);
}

QColor across(const ColorVertex& left, const ColorVertex& right, double x)
{
  const double width = right.point.x() - left.point.x();
  double t = 0.5;
  if (width != 0.0)
    t = (x - left.point.x()) / width;
  return QColor(channel(left.r + (right.r - left.r) * t), channel(left.g + (right.g - left.g) * t),
                channel(left.b + (right.b - left.b) * t));
}

void sortByY(ColorVertex (&v)[3])
{
  std::sort(std::begin(v), std::end(v),
            [](const ColorVertex& p, const ColorVertex& q) { return p.point.y() < q.point.y(); });
}

bool sameColour(const QColor& p, const QColor& q)
{
  // Compares packed 8-bit RGBA, so the same colour held as HSV and as RGB counts as equal.
  return p.rgba() == q.rgba();
}

QColor selectorPen(const QColor& under)
{
  const int luminance = 30 * under.red() + 59 * under.green() + 11 * under.blue();
  // The weights add up to 100, so 12800 is a grey level of 128: a white pen over darker colours,
  // black over lighter ones.
  return luminance <= 12800 ? Qt::white : Qt::black;
}

// Move emissions of every picker share one clock, so a drag reports at most
// every 200 ms.
QElapsedTimer& moveClock()
{
  // A function static, started on first use and shared by every widget instance.
  static QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  return clock;
}

QBrush& lastBackgroundBrush()
{
  static QBrush brush;
  return brush;
}

double cross(const QPointF& u, const QPointF& v)
{
  return u.x() * v.y() - u.y() * v.x();
}

} // namespace

QtColorTriangle::QtColorTriangle(QWidget* parent)
    : QWidget(parent)
    , m_background(100, 100, QImage::Format_RGB32)
{
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  setFocusPolicy(Qt::StrongFocus);
  // m_color starts as an invalid QColor, so this first call never meets setColor's early return.
  setColor(QColor::fromHsv(76, 184, 206));
}

QColor QtColorTriangle::color() const
{
  return m_color;
}

QSize QtColorTriangle::sizeHint() const
{
  return QSize(100, 100);
}

int QtColorTriangle::heightForWidth(int w) const
{
  return w;
}

void QtColorTriangle::setColor(QColor col)
{
  if (col == m_color)
    return;
  m_color = col;
  // Greys report hue -1; keeping the previous m_hue leaves the triangle turned where it was.
  if (m_color.hsvHue() != -1)
    m_hue = m_color.hsvHue();
  setAnglesFromHue(m_hue);
  layoutTriangle();
  update();
  emit colorChanged(m_color);
}

void QtColorTriangle::setAnglesFromHue(int hue)
{
  // Hue 0 gives 2π + π/2, reduced to π/2, so the full-hue corner sits at the top; the black and
  // white corners follow at 120° steps.
  m_a = reduced((360 - hue) * kTwoPi / 360.0 + M_PI / 2.0);
  m_b = reduced(m_a + kTwoPi / 3.0);
  m_c = reduced(m_b + kTwoPi / 3.0);
}

void QtColorTriangle::layoutTriangle()
{
  int x1, y1, x2, y2;
  contentsRect().getCoords(&x1, &y1, &x2, &y2);
  m_outerRadius = qMax(0, qMin((x2 - x1) / 2, (y2 - y1) / 2));
  m_centre = QPointF((x1 + x2) / 2, (y1 + y2) / 2);
  const int r = m_outerRadius;
  m_penWidth = static_cast<int>(std::floor(r / 50.0));
  m_selectorSize = static_cast<int>(std::floor(r / 12.5));
  // The triangle's corners lie on the ring's inner edge at 0.8 r, and the hue selector sits
  // mid-ring at 0.9 r; for r = 100 the pen is 2 and the selector 8 pixels.
  const double triangleRadius = r - r / 5.0;
  m_pa = onCircle(m_centre, m_a, triangleRadius);
  m_pb = onCircle(m_centre, m_b, triangleRadius);
  m_pc = onCircle(m_centre, m_c, triangleRadius);
  m_hueSelector = onCircle(m_centre, m_a, r - r / 10.0);
  m_selector = pointFromColor(m_color);
}

void QtColorTriangle::resizeEvent(QResizeEvent*)
{
  layoutTriangle();
  m_mustRedraw = true;
  update();
}

double QtColorTriangle::angleAt(const QPointF& pos) const
{
  const double dx = pos.x() - m_centre.x();
  const double dy = pos.y() - m_centre.y();
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d == 0.0)
    return 0.0;
  // acos gives 0..π; points below the centre (dy > 0 on screen) are mirrored into π..2π, giving an
  // anticlockwise angle, and the centre itself gives 0.
  const double theta = std::acos(dx / d);
  return dy > 0 ? kTwoPi - theta : theta;
}

QPointF QtColorTriangle::pointFromColor(const QColor& c) const
{
  // Black and white have no defined hue or saturation, so they map straight to their corners.
  if (sameColour(c, Qt::black))
    return m_pb;
  if (sameColour(c, Qt::white))
    return m_pc;
  const double s = c.hsvSaturation();
  const double v = c.value();
  // p1 lies on the hue-to-black edge and p2 on the black-to-white edge, both placed by value; p3
  // lies on the hue-to-white edge, placed by saturation. For v = 255 the value line runs from m_pa
  // to m_pc.
  const QPointF p1 = m_pa + (m_pb - m_pa) * (255.0 - v) / 255.0;
  const QPointF p2 = m_pb + (m_pc - m_pb) * v / 255.0;
  const QPointF p3 = m_pa + (m_pc - m_pa) * (255.0 - s) / 255.0;
  // Where the line of equal value meets the line of equal saturation.
  const QPointF d1 = p2 - p1;
  const QPointF d2 = m_pb - p3;
  const double det = cross(d1, d2);
  if (det == 0.0)
    return p1;
  const double t = cross(p3 - p1, d2) / det;
  return p1 + d1 * t;
}

QColor QtColorTriangle::colorFromPoint(const QPointF& p) const
{
  // The same corner colours as fillTriangle, so a point reads back the colour painted under it.
  ColorVertex v[3] = {ColorVertex(QColor::fromHsv(m_hue % 360, 255, 255), m_pa),
                      ColorVertex(Qt::black, m_pb), ColorVertex(Qt::white, m_pc)};
  sortByY(v);
  ColorVertex left, right;
  rowEnds(v, p.y(), &left, &right);
  if (left.point.x() == right.point.x()) {
    return QColor(channel((left.r + right.r) / 2), channel((left.g + right.g) / 2),
                  channel((left.b + right.b) / 2));
  }
  return across(left, right, p.x());
}

QPointF QtColorTriangle::movePointToTriangle(double x, double y) const
{
  const QPointF p(x, y);
  const double angle = angleAt(p);
  struct Side
  {
    double fromAngle, toAngle;
    QPointF from, to;
  };
  const Side sides[3] = {{m_a, m_b, m_pa, m_pb}, {m_b, m_c, m_pb, m_pc}, {m_c, m_a, m_pc, m_pa}};
  const Side* side = &sides[2];
  for (const Side& s : sides) {
    // Span and offset are wrapped into 0..2π so a side crossing angle 0 still matches: from 5.5 to
    // 1.0 gives a span of 1.0 − 5.5 + 2π ≈ 1.78.
    double span = s.toAngle - s.fromAngle;
    double rel = angle - s.fromAngle;
    if (span < 0)
      span += kTwoPi;
    if (rel < 0)
      rel += kTwoPi;
    if (rel <= span) {
      side = &s;
      break;
    }
  }
  const QPointF edge = side->to - side->from;
  const double inner = cross(edge, m_centre - side->from);
  const double here = cross(edge, p - side->from);
  // A point on the centre's side of the edge, or on the edge, is inside and is returned unchanged.
  if ((inner >= 0) == (here >= 0))
    return p;
  const double lengthSquared = edge.x() * edge.x() + edge.y() * edge.y();
  if (lengthSquared == 0.0)
    return side->from;
  // Otherwise the point is projected onto the edge, with t clamped so it lands on a corner below 0
  // or above 1.
  const double t = QPointF::dotProduct(p - side->from, edge) / lengthSquared;
  if (t < 0)
    return side->from;
  if (t > 1)
    return side->to;
  return side->from + edge * t;
}

bool QtColorTriangle::turnToPointer(const QPointF& pos)
{
  m_a = angleAt(pos);
  m_b = reduced(m_a + kTwoPi / 3.0);
  m_c = reduced(m_b + kTwoPi / 3.0);
  m_hue = hueFromAngle(m_a);
  const bool hueChanged = m_hue % 360 != m_color.hsvHue();
  if (hueChanged)
    m_color = QColor::fromHsv(m_hue % 360, m_color.hsvSaturation(), m_color.value());
  layoutTriangle();
  return hueChanged;
}

void QtColorTriangle::emitThrottled()
{
  QElapsedTimer& clock = moveClock();
  // Emits only when more than 200 ms have passed since the shared clock last restarted; moves in
  // between emit nothing, and mouseReleaseEvent sends the final colour.
  if (clock.elapsed() > 200) {
    clock.restart();
    emit colorChanged(m_color);
  }
}

void QtColorTriangle::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  const QPointF pos = event->position();
  const double dx = pos.x() - m_centre.x();
  const double dy = pos.y() - m_centre.y();
  const int r = m_outerRadius;
  // r - r/5 in integers is the ring's inner radius: for r = 100, a press more than 80 pixels from
  // the centre starts a hue drag (mode 1), any other a triangle drag (mode 2).
  if (std::sqrt(dx * dx + dy * dy) > r - r / 5) {
    m_mode = 1;
    const bool hueChanged = turnToPointer(pos);
    emit colorChanged(m_color);
    if (hueChanged)
      emit colorChanged(m_color);
  } else {
    m_mode = 2;
    m_selector = movePointToTriangle(pos.x(), pos.y());
    const QColor k = colorFromPoint(m_selector);
    if (!sameColour(k, m_color)) {
      m_color = k;
      emit colorChanged(m_color);
    }
  }
  update();
}

void QtColorTriangle::mouseMoveEvent(QMouseEvent* event)
{
  // buttons() reports the buttons held during the move, which button() does not for move events.
  if (!(event->buttons() & Qt::LeftButton))
    return;
  const QPointF pos = event->position();
  if (m_mode == 1) {
    if (!turnToPointer(pos)) {
      update();
      return;
    }
  } else {
    m_selector = movePointToTriangle(pos.x(), pos.y());
    const QColor k = colorFromPoint(m_selector);
    if (sameColour(k, m_color)) {
      update();
      return;
    }
    // Saturation and value come from the point but the hue from m_hue, so the triangle keeps its
    // hue even where the point reads as grey.
    m_color = QColor::fromHsv(m_hue % 360, k.hsvSaturation(), k.value());
  }
  emitThrottled();
  update();
}

void QtColorTriangle::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton)
    return;
  // The last colour of a drag always reaches the listeners.
  emit colorChanged(m_color);
  m_mode = 0;
}

void QtColorTriangle::keyPressEvent(QKeyEvent* event)
{
  int hue = m_hue;
  int s = m_color.hsvSaturation();
  int v = m_color.value();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
  // Left and Right step hue, wrapping within 0..359; Up lowers and Down raises value, or
  // saturation with Shift, by 5 within 0..255; any other key changes nothing.
  case Qt::Key_Left:
    hue = hue - 1 < 0 ? 359 : hue - 1;
    break;
  case Qt::Key_Right:
    hue = hue + 1 > 359 ? 0 : hue + 1;
    break;
  case Qt::Key_Up:
    if (shift)
      s = s <= 5 ? 0 : s - 5;
    else
      v = v <= 5 ? 0 : v - 5;
    break;
  case Qt::Key_Down:
    if (shift)
      s = s >= 250 ? 255 : s + 5;
    else
      v = v >= 250 ? 255 : v + 5;
    break;
  default:
    return;
  }
  // After a ring drag m_hue can be 360; Up or Down leaves it there, and it is clamped to 359 here.
  m_hue = qMin(hue, 359);
  setColor(QColor::fromHsv(m_hue, s, v));
}

void QtColorTriangle::buildBackground()
{
  const QRect area = contentsRect();
  const QBrush brush = palette().brush(QPalette::Mid);
  // At least 1 × 1, so an empty contents rectangle still gives a paintable image.
  m_background = QImage(area.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&m_background);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(m_background.rect(), brush);

  const QPointF centre = m_centre - area.topLeft();
  const int outer = m_outerRadius;
  const int inner = outer - outer / 5;
  QConicalGradient gradient(centre, 90);
  // Stops every 0.1 from 90° with hue 360 − 360t, so red is at the top and hue rises clockwise,
  // matching hueFromAngle.
  for (double t = 0.0; t <= 1.0; t += 0.1)
    gradient.setColorAt(t, QColor::fromHsv(static_cast<int>(360 - 360 * t) % 360, 255, 255));

  const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer + 1, 2 * outer + 1);
  const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner + 1, 2 * inner + 1);
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(outerRect);
  ring.addEllipse(innerRect);
  p.setClipPath(ring);
  p.fillRect(m_background.rect(), gradient);

  // Shading along both edges of the ring gives it some depth.
  const double penWidth = m_background.width() / 400.0;
  // Qt arc angles are in sixteenths of a degree: 5760 is a full turn, 1440 is 90°, and each
  // 20-unit arc covers 1.25°, stepping clockwise from the top.
  for (int k = 0; k <= 5760; k += 20) {
    const int start = 1440 - k;
    // i follows a cosine over the turn, 255 at k = 1800 and 0 at k = 4680; the inner edge uses 255
    // − i where the outer uses i.
    const int i = static_cast<int>((std::cos((k - 1800) / 5760.0 * kTwoPi) * 0.5 + 0.5) * 255);
    const int h = static_cast<int>(k / 5760.0 * 360) % 360;
    p.setPen(QPen(QColor::fromHsv(h, (255 - i) / 2 + 128, 255 - (255 - i) / 4), penWidth));
    p.drawArc(innerRect, start, 20);
    p.setPen(QPen(QColor::fromHsv(h, i / 2 + 128, 255 - i / 4), penWidth));
    p.drawArc(outerRect, start, 20);
  }
  lastBackgroundBrush() = brush;
  m_mustRedraw = false;
}

void QtColorTriangle::fillTriangle(QImage& image, const QPoint& origin) const
{
  ColorVertex v[3] = {ColorVertex(QColor::fromHsv(m_hue % 360, 255, 255), m_pa - origin),
                      ColorVertex(Qt::black, m_pb - origin), ColorVertex(Qt::white, m_pc - origin)};
  sortByY(v);
  // Rows are worked out one at a time, so the height of the widget sets no
  // limit on the rows that can be filled.
  const int firstRow = qMax(0, static_cast<int>(std::ceil(v[0].point.y())));
  const int lastRow = qMin(image.height() - 1, static_cast<int>(std::floor(v[2].point.y())));
  for (int y = firstRow; y <= lastRow; ++y) {
    ColorVertex left, right;
    rowEnds(v, y, &left, &right);
    const int x1 = qMax(0, static_cast<int>(std::ceil(left.point.x())));
    const int x2 = qMin(image.width() - 1, static_cast<int>(std::floor(right.point.x())));
    // Writing QRgb words straight into the row relies on the background, and so its copy, being
    // Format_RGB32.
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = x1; x <= x2; ++x)
      line[x] = across(left, right, x).rgb();
  }
}

void QtColorTriangle::paintEvent(QPaintEvent* event)
{
  const QRect area = contentsRect();
  QPainter widgetPainter(this);
  widgetPainter.setClipRegion(event->region().intersected(area));
  // The brush comparison catches palette changes, including ones made after another instance last
  // built its image.
  if (m_mustRedraw || palette().brush(QPalette::Mid) != lastBackgroundBrush())
    buildBackground();

  QImage frame = m_background.copy();
  const QPoint origin = area.topLeft();
  fillTriangle(frame, origin);

  QPainter p(&frame);
  p.setRenderHint(QPainter::Antialiasing);
  QPen sidePen(QColor(0, 0, 0, 128));
  sidePen.setCosmetic(true);
  p.setPen(sidePen);
  const QPointF corners[3] = {m_pa - origin, m_pb - origin, m_pc - origin};
  p.drawPolygon(corners, 3);

  const double half = m_selectorSize / 2.0;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(selectorPen(QColor::fromHsv(m_hue % 360, 255, 255)), m_penWidth));
  p.drawEllipse(m_hueSelector - origin, half, half);
  p.setPen(QPen(selectorPen(m_color), m_penWidth));
  p.drawEllipse(m_selector - origin, half, half);
  p.end();

  widgetPainter.drawImage(origin, frame);
}

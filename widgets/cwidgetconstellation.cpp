/*
 * Draws I/Q samples on a square plane spanning -1 to +1 of full scale, painted by draw from
 * paintEvent. Up to 500 samples are drawn as one square each. Above that, rebuildGrid counts them
 * into a 51 x 51 grid normalised to the fullest cell, and densityColor maps each cell through the
 * base's current scheme on a logarithmic scale. The grid is rebuilt lazily: setData, clear and
 * schemeChanged only set m_dirty, and the next paint rebuilds it. A frame, axes, diagonals and two
 * circles are drawn over the samples, and the pressed pointer position kept by the base drives a
 * readout box.
 */
#include "widgets/cwidgetconstellation.h"

#include "widgets/colorset.h"
#include "widgets/densitycolors.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

CWidgetConstellation::CWidgetConstellation(QWidget* parent)
    : CWidgetDensityBase(parent)
    , m_dirty(true)
    , m_sampleCount(0)
    , m_scaleI(1.0)
    , m_scaleQ(1.0)
{
  // Zero margins let the square plane take the widget's full shorter side.
  m_marginTop = m_marginBottom = m_marginLeft = m_marginRight = 0;
  clear();
}

void CWidgetConstellation::setData(QList<IQData> data)
{
  m_data = data;
  m_sampleCount = int(m_data.size());
  // Only marks the grid stale; counting waits for the next paint, and happens only when the count
  // exceeds the single-sample limit.
  m_dirty = true;
  update();
}

void CWidgetConstellation::clear()
{
  m_data.clear();
  std::fill(m_grid, m_grid + kCells * kCells, 0.0);
  m_sampleCount = 0;
  m_dirty = true;
  update();
}

void CWidgetConstellation::schemeChanged()
{
  // No repaint here, because setScheme in the base calls update right after this hook.
  m_dirty = true;
}

void CWidgetConstellation::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  draw(&painter);
}

// Counts the samples per cell, normalised to the fullest cell. A sample off
// the plane, or with a part that is not a number, fails the range test and
// is not counted.
void CWidgetConstellation::rebuildGrid()
{
  std::fill(m_grid, m_grid + kCells * kCells, 0.0);
  for (const IQData& s : std::as_const(m_data)) {
    const double x = s.i / m_scaleI;
    const double y = s.q / m_scaleQ;
    if (!(x >= -1.0 && x <= 1.0 && y >= -1.0 && y <= 1.0))
      continue;
    // int() truncates toward zero, so x = -1 lands in cell 0 and x = 1 in cell 50. Both 0.03 and
    // -0.03 land in cell 25, which therefore covers just under 0.04 either side of zero.
    const int a = 25 + int(25.0 * x);
    const int b = 25 + int(25.0 * y);
    m_grid[a * kCells + b] += 1.0;
  }
  // An empty list, or one with every sample off the plane, leaves the largest cell at 0; the grid
  // then stays all zeros rather than being divided by zero.
  const double largest = *std::max_element(m_grid, m_grid + kCells * kCells);
  if (largest > 0.0)
    for (double& cell : m_grid)
      cell /= largest;
  m_dirty = false;
}

QColor CWidgetConstellation::densityColor(double v) const
{
  // The clamp keeps log10 finite for empty cells. The scale position runs from 0 at 1e-4 of the
  // fullest cell to 4 at the fullest, so a cell with 1% of the peak count sits at 2.
  v = qBound(0.0001, v, 1.0);
  return DensityColors::at(m_scheme, std::log10(v) + 4.0);
}

void CWidgetConstellation::draw(QPainter* painter, const QRect* target)
{
  const QRect area = target ? *target : rect();
  const QRect plot = squarePlot(area);
  const double pw = plot.width();
  const double ph = plot.height();
  const double cellW = pw / 50.0;
  const double cellH = ph / 50.0;

  // When painting into another painter the drawing is confined to target; the widget's own paint
  // needs no clip.
  if (target)
    painter->setClipRect(area);
  else
    painter->setClipping(false);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->setFont(m_smallFont);
  painter->fillRect(area, paintColor(ColorSet::PanelBackground));
  // Sample squares at the edge are cut off at the plane's border.
  painter->setClipRect(plot);

  if (m_sampleCount > kMaxSingleSamples) {
    if (m_dirty)
      rebuildGrid();
    for (int a = 0; a < kCells; ++a)
      for (int b = 0; b < kCells; ++b) {
        // Cell a is centred at a/50 of the width, so the outer cells lie half outside the plane
        // and are clipped. Q counts upward on screen, hence 50 - b.
        const QPointF centre(plot.x() + pw * a / 50.0, plot.y() + ph * (50 - b) / 50.0);
        painter->fillRect(QRectF(centre.x() - cellW / 2, centre.y() - cellH / 2, cellW, cellH),
                          densityColor(m_grid[a * kCells + b]));
      }
  } else {
    const QColor sampleColour = paintColor(ColorSet::AverageTrace);
    for (const IQData& s : std::as_const(m_data)) {
      // Single samples use the same mapping: with scale 1, I = 0 sits in the middle and Q = +1 on
      // the top edge.
      const QPointF centre(plot.x() + pw / (2 * m_scaleI) * (m_scaleI + s.i),
                           plot.y() + ph / (2 * m_scaleQ) * (m_scaleQ - s.q));
      painter->fillRect(QRectF(centre.x() - cellW / 2, centre.y() - cellH / 2, cellW, cellH),
                        sampleColour);
    }
  }

  // The clip is widened again so the 2-pixel frame line is drawn on both sides of the plane's
  // edge.
  if (target)
    painter->setClipRect(area);
  else
    painter->setClipping(false);
  QFont font = painter->font();
  font.setWeight(QFont::Normal);
  painter->setFont(font);

  QColor overlay = paintColor(ColorSet::GridLines);
  overlay.setAlpha(100);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(overlay, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->drawRect(plot.x(), plot.y(), plot.width(), plot.height());
  painter->setPen(QPen(overlay, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const int left = plot.x();
  const int top = plot.y();
  const int right = left + plot.width();
  const int bottom = top + plot.height();
  const int hw = (right - left) / 2;
  const int hh = (bottom - top) / 2;
  const int cx = left + hw;
  const int cy = top + hh;
  painter->drawLine(cx, top, cx, bottom);
  painter->drawLine(left, cy, right, cy);
  painter->drawLine(left, top, right, bottom);
  painter->drawLine(left, bottom, right, top);
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->drawEllipse(QPoint(cx, cy), hw, hh);
  // The inner circle at 0.707 of full scale is where the readout shows about -3.0 dB.
  painter->drawEllipse(QPoint(cx, cy), int(hw * 0.707), int(hh * 0.707));
  painter->setRenderHint(QPainter::Antialiasing, false);

  // The readout appears only while the left button is held with the pointer inside the plane.
  if (m_pressed && m_pointerX >= left && m_pointerX <= right && m_pointerY >= top &&
      m_pointerY <= bottom)
    drawReadout(painter, plot);
}

// I and Q have the same scale, so the plane is the largest square that fits
// inside the margins, centred: a circle stays a circle in a wide widget.
QRect CWidgetConstellation::squarePlot(const QRect& area) const
{
  const QRect inner(area.x() + m_marginLeft, area.y() + m_marginTop,
                    area.width() - m_marginLeft - m_marginRight,
                    area.height() - m_marginTop - m_marginBottom);
  // Example: a 400 x 300 area with zero margins gives a 300-pixel square starting 50 pixels in;
  // negative sizes clamp to an empty square.
  const int side = std::max(0, std::min(inner.width(), inner.height()));
  return QRect(inner.x() + (inner.width() - side) / 2, inner.y() + (inner.height() - side) / 2,
               side, side);
}

void CWidgetConstellation::drawReadout(QPainter* painter, const QRect& plot)
{
  const QFontMetrics metrics(painter->font());
  const QSize line = metrics.size(Qt::TextSingleLine, QStringLiteral(" Q -Q.QQQ V"));
  const int w = line.width();
  // Three text lines plus half a line of padding.
  const int bh = int(line.height() * 3.5);
  const int px = m_pointerX;
  const int py = m_pointerY;
  // The box and its leader line go toward the plane's centre, so the box opens away from the
  // nearest edges.
  const bool leftHalf = px < plot.x() + plot.width() / 2;
  const bool upperHalf = py < plot.y() + plot.height() / 2;
  const int boxLeft = leftHalf ? px + bh : px - w - bh;
  const int boxTop = upperHalf ? py : py - bh;

  // The pointer position in full-scale units: -1 at the left and bottom edges, +1 at the right and
  // top.
  const double i = 2.0 * (px - plot.x()) / plot.width() - 1.0;
  const double q = 1.0 - 2.0 * (py - plot.y()) / plot.height();

  painter->setBrush(paintColor(ColorSet::AppBackgroundText));
  painter->setPen(QPen(paintColor(ColorSet::TriggerSymbol), 1.0));
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QRect box(boxLeft, boxTop, w, bh);
  painter->drawRoundedRect(box, 5, 5, Qt::RelativeSize);
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->drawLine(px, py, leftHalf ? px + bh : px - bh, upperHalf ? py + bh : py - bh);

  // Amplitude in dB of full scale. The tiny addend keeps log10 finite at the centre, and the
  // result never goes below -99.9. Example: I = Q = 0.5 gives magnitude 0.707 and -3.0 dB.
  const double power = std::max(-99.9, 20.0 * std::log10(std::sqrt(i * i + q * q) + 1e-32));
  painter->setPen(paintColor(ColorSet::AppText));
  painter->drawText(box, Qt::AlignCenter,
                    QString("I %1 V\n").arg(i, 1, 'f', 3, ' ') +
                        QString("Q %1 V\n").arg(q, 1, 'f', 3, ' ') +
                        QString("P %1 dB").arg(power, 2, 'f', 1, ' '));
}

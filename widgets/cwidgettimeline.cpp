/*
 * A ruler that maps sample positions of a waveform onto its inner width and turns pointer
 * positions back into fractions of that width. The setters only store the total, the shown window
 * and two markers. paintEvent reads them to draw either the line or the highlighted band, then the
 * translucent window and the marker dots. Pointer handling runs only after setScaleMode turns
 * interaction on. A move emits state_xpos when the hover state changes and mouse_xpos while over
 * the ruler, and a left press emits set_xpos.
 */
#include "widgets/cwidgettimeline.h"

#include "widgets/colorset.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// Square caps make a 3-pixel pen draw drawPoint as a small square dot.
QPen solidPen(const QColor& colour, double width)
{
  return QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

CWidgetTimeline::CWidgetTimeline(QWidget* parent)
    : CWidgetBase(parent)
    , m_total(1.0)
    , m_viewStart(0.0)
    , m_viewLength(1.0)
    , m_hover(false)
    , m_interactive(false)
    , m_pointerFraction(0.0)
    , m_pointerX(0)
    , m_colorRole(ColorSet::PanelBackground)
    , m_markerPositions{0.0, 0.0}
    , m_markerVisible{false, false}
{
  m_marginLeft = m_marginRight = 5;
  m_marginTop = m_marginBottom = 2;
  // Mouse tracking delivers moves with no button held, so hovering alone moves the pointer.
  setAttribute(Qt::WA_MouseTracking);
  setFocusPolicy(Qt::StrongFocus);
}

void CWidgetTimeline::setColorRole(int role)
{
  m_colorRole = role;
}

void CWidgetTimeline::setTotal(double samples)
{
  // Non-positive totals are ignored, which keeps the divisor in rulerX and paintEvent above zero.
  if (samples > 0.0)
    m_total = samples;
}

void CWidgetTimeline::setViewStart(double sample)
{
  if (sample >= 0.0)
    m_viewStart = sample;
}

void CWidgetTimeline::setViewLength(double samples)
{
  if (samples >= 0.0)
    m_viewLength = samples;
}

void CWidgetTimeline::setScaleMode(bool on)
{
  m_interactive = on;
  // state_xpos is emitted on every call, even when the hover state does not change.
  if (!on)
    m_hover = false;
  emit state_xpos(m_hover);
}

void CWidgetTimeline::setMarker(int which, double position, bool visible)
{
  if (which != 0 && which != 1)
    return;
  m_markerPositions[which] = position;
  m_markerVisible[which] = visible;
}

int CWidgetTimeline::centreLine() const
{
  // Example: height 20 with margins of 2 gives 2 + 16 / 2 = 10.
  return m_marginTop + (height() - m_marginTop - m_marginBottom) / 2;
}

int CWidgetTimeline::innerWidth() const
{
  return width() - m_marginLeft - m_marginRight;
}

int CWidgetTimeline::rulerX(double sample) const
{
  // Adding 0.5 before trunc rounds to the nearest pixel for non-negative samples. With width 110
  // (inner 100) and total 1000, sample 250 lands at 5 + 25 = 30.
  return m_marginLeft + int(std::trunc(innerWidth() * sample / m_total + 0.5));
}

bool CWidgetTimeline::onRuler(const QPoint& pos) const
{
  // The whole height of the thin ruler takes the pointer: a line three
  // pixels high is a target a hand misses.
  return pos.x() >= m_marginLeft && pos.x() <= width() - m_marginRight && pos.y() >= 0 &&
         pos.y() < height();
}

double CWidgetTimeline::fractionAt(int x) const
{
  // onRuler keeps x within the inner span, so results run from 0.0 at the left margin to 1.0 at
  // the right. With width 110, x = 55 gives 50 / 100 = 0.5.
  return double(x - m_marginLeft) / (width() - m_marginRight - m_marginLeft);
}

void CWidgetTimeline::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint pos = event->position().toPoint();
  m_pointerX = pos.x();
  const bool wasHover = m_hover;
  // Hover is cleared first, so a move with interaction off leaves it false.
  m_hover = false;
  if (!m_interactive)
    return;
  m_hover = onRuler(pos);
  if (m_hover != wasHover) {
    emit state_xpos(m_hover);
    update();
  }
  if (m_hover) {
    m_pointerFraction = fractionAt(pos.x());
    emit mouse_xpos(m_pointerFraction);
    update();
  }
}

void CWidgetTimeline::mousePressEvent(QMouseEvent* event)
{
  // The press itself tells where: no move need come before it.
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && m_interactive && onRuler(pos)) {
    m_pointerX = pos.x();
    m_pointerFraction = fractionAt(pos.x());
    emit set_xpos(m_pointerFraction);
  }
}

void CWidgetTimeline::leaveEvent(QEvent*)
{
  if (!m_hover)
    return;
  m_hover = false;
  emit state_xpos(false);
  update();
}

void CWidgetTimeline::paintEvent(QPaintEvent* event)
{
  QPainter painter(this);
  painter.setClipRect(event->rect());
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(m_smallFont);
  const QColor background = paintColor(m_colorRole);
  painter.fillRect(rect(), background);

  const int w = width();
  const int h = height();
  const int inner = innerWidth();
  const int mid = centreLine();
  const int viewX = m_marginLeft + int(std::trunc(m_viewStart * inner / m_total + 0.5));
  // The window is at least 2 pixels wide. With inner 100, length 5 of 1000 gives trunc(1.0) = 1,
  // which is raised to 2.
  const int viewWidth = qMax(2, int(std::trunc(0.5 + inner * m_viewLength / m_total)));

  if (!(m_hover && m_interactive)) {
    QColor line = paintColor(ColorSet::GridLines);
    line.setAlpha(100);
    painter.setPen(solidPen(line, 1.0));
    painter.drawLine(m_marginLeft, mid, w - m_marginRight, mid);
  } else {
    // A 5-pixel band centred on the line fades from the background into the selection colour and
    // back.
    QLinearGradient band(m_marginLeft, mid - 2, m_marginLeft, mid + 3);
    band.setColorAt(0.0, background);
    band.setColorAt(0.5, paintColor(ColorSet::AppSelection));
    band.setColorAt(1.0, background);
    painter.fillRect(QRect(m_marginLeft, mid - 2, inner, 5), band);
    painter.setPen(solidPen(paintColor(ColorSet::CursorLine), 3.0));
    painter.drawPoint(m_pointerX, h / 2);
  }

  QColor window = paintColor(ColorSet::TriggerSymbol);
  window.setAlpha(150);
  painter.fillRect(QRect(viewX, m_marginTop, viewWidth, h - m_marginTop - m_marginBottom), window);

  painter.setPen(solidPen(paintColor(ColorSet::PrimaryMarker), 3.0));
  for (int k = 0; k < 2; ++k)
    if (m_markerVisible[k])
      painter.drawPoint(rulerX(m_markerPositions[k]), h / 2);
}

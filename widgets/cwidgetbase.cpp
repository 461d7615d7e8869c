/*
 * Gives the display widgets their shared setup and painting helpers. The constructor takes the
 * display fonts and their letter heights from ColorSet, derives the line height and margins from
 * them, and caches the role colours through setFixedColors. Later scheme changes reach the cached
 * fields only when setFixedColors runs again, while paintColor reads the scheme at every call.
 * Power values go through toDbm, toDbmArray and powerText according to m_linear, and the box
 * helpers lay boxes out left to right by returning the next free left edge. niceStepUp and
 * niceStepDown give 1-2-5 axis steps.
 */
#include "widgets/cwidgetbase.h"

#include "widgets/colorset.h"

#include <QPainter>
#include <QPolygon>
#include <QTextOption>

#include <algorithm>
#include <cmath>

CWidgetBase::CWidgetBase(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_textHeight(0)
    , m_titleTextHeight(0)
    , m_linear(false)
    , m_fixedColors(false)
{
  // The large font's letter height sizes the label box titles; the small font's sizes the box rows
  // and the bottom margin.
  m_largeFont = ColorSet::displayFont(ColorSet::FontLarge, &m_titleTextHeight);
  m_mediumFont = ColorSet::displayFont(ColorSet::FontMedium);
  m_smallFont = ColorSet::displayFont(ColorSet::FontSmall, &m_textHeight);
  // A text row is two letter heights tall, so the bottom margin leaves room for six such rows.
  m_lineHeight = 2 * m_textHeight;
  m_marginTop = 20;
  m_marginBottom = 12 * m_textHeight;
  m_marginLeft = 20;
  m_marginRight = 20;
  // Fills the cached colour fields from the current scheme with the fixed palette off; a display
  // that needs plain colours calls this again with true.
  setFixedColors(false);
  // A display normally fills the page it is created on; without a page it
  // takes its default size and stays hidden until its owner shows it.
  if (parent) {
    resize(parent->size());
    show();
  } else {
    resize(defaultSize());
  }
  setAttribute(Qt::WA_MouseTracking);
}

CWidgetBase::~CWidgetBase() = default;

void CWidgetBase::setFixedColors(bool on)
{
  m_fixedColors = on;
  // A short-lived accessor carries the fixed-palette switch, while the colours come from the
  // process-wide scheme, so these fields are a snapshot of the scheme as it is now.
  ColorSet colours;
  colours.setFixedPalette(on);
  m_backgroundColor = colours.color(ColorSet::PanelBackground, true);
  m_textboxColor = colours.color(ColorSet::TextboxBackground, true);
  m_markedColor = colours.color(ColorSet::MarkedBackground, true);
  m_gridColor = colours.color(ColorSet::GridLines, true);
  m_triggerColor = colours.color(ColorSet::TriggerSymbol, true);
  m_textColor = colours.color(ColorSet::Text, true);
  // The twelve trace colours are the consecutive roles AverageTrace through Ref4 (11 to 22), so
  // the role numbers must stay contiguous there.
  for (int k = 0; k < 12; ++k)
    m_traceColors[k] = colours.color(ColorSet::AverageTrace + k, true);
  m_cursorColor = colours.color(ColorSet::CursorLine, true);
  m_primaryMarkerColor = colours.color(ColorSet::PrimaryMarker, true);
  m_secondaryMarkerColor = colours.color(ColorSet::SecondaryMarker, true);
}

QString CWidgetBase::powerText(double value, bool relative) const
{
  // Relative values get a trailing space where absolute ones get dBm, so both texts have the same
  // width.
  if (!m_linear)
    return QString::asprintf(relative ? "%6.2f dB " : "%6.2f dBm", value);
  struct Scale
  {
    double limit;
    double factor;
    const char* format;
  };
  // Largest unit first: the first limit that |value| reaches picks the unit, so 0.0025 W stops at
  // the 1e-3 row and prints as 2.500 mW, and -3e6 prints as -3.000 MW.
  static const Scale scales[] = {
      {1e9, 1e-9, "%7.3f GW"}, {1e6, 1e-6, "%7.3f MW"},   {1e3, 1e-3, "%7.3f kW"},
      {1.0, 1.0, "%7.3f W "},  {1e-3, 1e3, "%7.3f mW"},   {1e-6, 1e6, "%7.3f uW"},
      {1e-9, 1e9, "%7.3f nW"}, {1e-12, 1e12, "%7.3f pW"},
  };
  const double a = std::fabs(value);
  for (const Scale& s : scales)
    if (a >= s.limit)
      return QString::asprintf(s.format, value * s.factor);
  // Magnitudes under 1 pW print as a bare 0. This includes zero, and also NaN, which fails every
  // comparison.
  return QStringLiteral("  0");
}

QSize CWidgetBase::defaultSize() const
{
  return QSize(400, 300);
}

double CWidgetBase::toDbm(double watts) const
{
  if (m_linear)
    return watts;
  // Zero has no logarithm, so it maps to the -60 dBm floor. Otherwise 1 W gives 30 dBm and 1 mW
  // gives 0 dBm, and a negative input is taken by its magnitude.
  if (watts == 0.0)
    return -60.0;
  return 10.0 * std::log10(std::fabs(watts)) + 30.0;
}

void CWidgetBase::toDbmArray(double* out, double* in, int n) const
{
  if (n <= 0)
    return;
  if (m_linear) {
    std::copy(in, in + n, out);
    return;
  }
  // Leading zeros take the first non-zero power, so the trace does not start at a floor.
  int first = 0;
  while (first < n && in[first] == 0.0)
    ++first;
  // With no power at all every entry is at the floor; converting the floor
  // value as if it were a power would show +47.78 dBm.
  if (first == n) {
    std::fill(out, out + n, -60.0);
    return;
  }
  // A zero entry takes the last non-zero power before it and is written back into in, so the
  // caller's input buffer changes: {0, 0.001, 0, 1} becomes {0.001, 0.001, 0.001, 1} and out is
  // {0, 0, 0, 30}.
  double substitute = in[first];
  for (int k = 0; k < n; ++k) {
    if (in[k] == 0.0)
      in[k] = substitute;
    else
      substitute = in[k];
    out[k] = 10.0 * std::log10(std::fabs(in[k])) + 30.0;
  }
}

void CWidgetBase::drawMarkers(QPainter* painter, int x, int y, int kind, const QColor& colour,
                              bool baseAtPoint, int length, int halfWidth)
{
  // Kinds 0 to 3 put the tip at (x, y) with the base length pixels behind it; baseAtPoint shifts
  // the shape so that its base, not its tip, sits on the point.
  QPolygon shape;
  switch (kind) {
  case 0:
    if (baseAtPoint)
      y -= length;
    shape << QPoint(x, y) << QPoint(x - halfWidth, y + length) << QPoint(x + halfWidth, y + length);
    break;
  case 1:
    if (baseAtPoint)
      y += length;
    shape << QPoint(x, y) << QPoint(x - halfWidth, y - length) << QPoint(x + halfWidth, y - length);
    break;
  case 2:
    if (baseAtPoint)
      x += length;
    shape << QPoint(x, y) << QPoint(x - length, y - halfWidth) << QPoint(x - length, y + halfWidth);
    break;
  case 3:
    if (baseAtPoint)
      x -= length;
    shape << QPoint(x, y) << QPoint(x + length, y - halfWidth) << QPoint(x + length, y + halfWidth);
    break;
  case 4:
    // Two opposite triangles two pixels above and below the point; with baseAtPoint their bases
    // face each other across a 4-pixel gap.
    drawMarkers(painter, x, y - 2, 0, colour, baseAtPoint, length, halfWidth);
    drawMarkers(painter, x, y + 2, 1, colour, baseAtPoint, length, halfWidth);
    return;
  case 5:
    // Without baseAtPoint the tips face each other across a 4-pixel gap; with it the kinds swap,
    // so the bases sit by the point and the tips face outwards.
    drawMarkers(painter, x - 2, y, baseAtPoint ? 3 : 2, colour, baseAtPoint, length, halfWidth);
    drawMarkers(painter, x + 2, y, baseAtPoint ? 2 : 3, colour, baseAtPoint, length, halfWidth);
    return;
  case 6:
    shape << QPoint(x - length, y) << QPoint(x, y - halfWidth) << QPoint(x + length, y)
          << QPoint(x, y + halfWidth);
    break;
  default:
    // Unknown kinds draw nothing.
    return;
  }
  QColor fill = colour;
  // The diamond is filled at alpha 80 of 255, so what lies under it stays visible. Every shape's
  // outline is 20% lighter than the colour, and the painter keeps this pen and brush afterwards.
  if (kind == 6)
    fill.setAlpha(80);
  painter->setPen(QPen(colour.lighter(120), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setBrush(QBrush(fill, Qt::SolidPattern));
  painter->drawPolygon(shape);
}

int CWidgetBase::boxWidth(int longestRow) const
{
  // About two-thirds of a letter height per character plus 10 pixels of padding: with a 12-pixel
  // letter height, a 20-character row gives 2*12*20/3 + 10 = 170.
  return 2 * m_textHeight * longestRow / 3 + 10;
}

// A row's part before "|" is left-aligned, the part after it right-aligned.
void CWidgetBase::drawBoxRow(QPainter* painter, const QRect& row, const QString& text)
{
  if (text.isEmpty())
    return;
  const QRect inner = row.adjusted(5, 0, -5, 0);
  // section(1, 1) takes only the part between the first and a second '|', so text after a second
  // '|' is not drawn.
  painter->drawText(inner, text.section('|', 0, 0), QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
  if (text.contains('|'))
    painter->drawText(inner, text.section('|', 1, 1),
                      QTextOption(Qt::AlignRight | Qt::AlignVCenter));
}

int CWidgetBase::drawTextBox(QPainter* painter, int top, int left, const QString& row1,
                             const QString& row2, const QString& row3, const QString& row4,
                             int limit)
{
  const QString rows[4] = {row1, row2, row3, row4};
  int longest = 0;
  for (const QString& r : rows)
    longest = qMax(longest, int(r.length()));
  const int width = boxWidth(longest);
  // When the box would cross limit, nothing is drawn and left comes back unchanged, so the caller
  // can tell.
  if (left + width > limit)
    return left;
  painter->setOpacity(1.0);
  const QColor frame = paintColor(ColorSet::TextboxBackgroundFr);
  painter->setPen(QPen(frame, 2.0));
  painter->setBrush(frame);
  // The first row sits on a band in the frame colour, the three rows below it on the textbox
  // colour.
  painter->drawRect(QRect(left, top, width, m_lineHeight));
  painter->setPen(Qt::NoPen);
  painter->setBrush(m_textboxColor);
  painter->drawRect(QRect(left, top + m_lineHeight, width, 3 * m_lineHeight));
  painter->setPen(QPen(m_textColor, 1.0));
  painter->setBrush(Qt::NoBrush);
  for (int k = 0; k < 4; ++k)
    drawBoxRow(painter, QRect(left, top + k * m_lineHeight, width, m_lineHeight), rows[k]);
  // The next box starts one line height to the right of this one.
  return left + width + m_lineHeight;
}

int CWidgetBase::drawLabelBox(QPainter* painter, int top, int left, const QString& text,
                              const QString& title, int limit)
{
  // The title is measured by the large font's letter height with 20 pixels of padding, because it
  // is drawn 10 pixels in from each side.
  const int width =
      qMax(boxWidth(text.length()), 2 * m_titleTextHeight * int(title.length()) / 3 + 20);
  if (left + width > limit)
    return left;
  const QFont oldFont = painter->font();
  const int titleHeight = 2 * m_titleTextHeight;
  const QColor frame = paintColor(ColorSet::TextboxBackgroundFr);
  painter->setOpacity(1.0);
  painter->setPen(QPen(frame, 2.0));
  painter->setBrush(frame);
  painter->drawRect(QRect(left, top, width, titleHeight));
  painter->setPen(Qt::NoPen);
  painter->setBrush(m_textboxColor);
  painter->drawRect(QRect(left, top + titleHeight, width, m_lineHeight));
  painter->setPen(QPen(m_textColor, 1.0));
  painter->setBrush(Qt::NoBrush);
  painter->setFont(m_largeFont);
  painter->drawText(QRect(left + 10, top, width - 20, titleHeight), title,
                    QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
  // The caller's font is restored before the value row, which is drawn in whatever font the
  // painter had.
  painter->setFont(oldFont);
  drawBoxRow(painter, QRect(left, top + titleHeight, width, m_lineHeight), text);
  return left + width + m_lineHeight;
}

QColor CWidgetBase::paintColor(int role) const
{
  // Unlike the cached colour fields, this reads the scheme as it stands at each call.
  ColorSet colours;
  colours.setFixedPalette(m_fixedColors);
  return colours.color(role, true);
}

namespace {

// Splits |x| > 0 into mantissa 1 <= m < 10 and power of ten p.
void decade(double x, double& m, double& p)
{
  // Example: 0.003 gives log10 of -2.52 and floor -3, so p = 0.001 and m = 3.
  p = std::pow(10.0, std::floor(std::log10(x)));
  m = x / p;
  // log10 can land one decade off for values next to a power of ten.
  if (m >= 10.0) {
    p *= 10.0;
    m = x / p;
  } else if (m < 1.0) {
    p /= 10.0;
    m = x / p;
  }
}

} // namespace

double niceStepUp(double x)
{
  if (x == 0.0)
    return 0.0;
  if (x < 0.0)
    return -niceStepUp(-x);
  double m, p;
  decade(x, m, p);
  // The result lies above x on the 1-2-5 ladder: 1 gives 2, 2 gives 5, 3 gives 5 and 5 gives 10. A
  // negative x gives the negated result for -x.
  if (m < 2.0)
    return 2.0 * p;
  if (m < 5.0)
    return 5.0 * p;
  return 10.0 * p;
}

double niceStepDown(double x)
{
  if (x == 0.0)
    return 0.0;
  if (x < 0.0)
    return -niceStepDown(-x);
  double m, p;
  decade(x, m, p);
  // A mantissa above 5 gives 5, one above 2 gives 2, and anything else gives the power of ten
  // itself: 7 gives 5, 3 gives 2 and 1.5 gives 1.
  if (m > 5.0)
    return 5.0 * p;
  if (m > 2.0)
    return 2.0 * p;
  return p;
}

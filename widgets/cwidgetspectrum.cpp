/*
 * Shows the spectrum of a block of I/Q samples, either as an averaged trace (mode 0) or as a
 * colour image of successive spectra (mode 1). New data, a mode or scheme change, and a resize in
 * mode 1 mark the result stale. The next paint then calls transform, which analyses blocks of
 * kBins samples through analyseBlock and keeps the rows in m_rows across calls. It either averages
 * the rows into m_average or converts them to dB and renders m_image. draw lays out an Axis, draws
 * the trace or image, then the grid or level bar, and the frequency readout when m_pressed and
 * m_showReadout are set with the pointer inside the plot.
 */
#include "widgets/cwidgetspectrum.h"

#include "core/fftwindows.h"
#include "core/siprefix.h"
#include "widgets/colorset.h"
#include "widgets/densitycolors.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Width reserved at the plot's right for the level bar, in mode 1 only.
const int kLevelBarWidth = 30;
// Distance in samples between the starts of successive analysed blocks.
const int kHop = 256;
// Rows above the plot's bottom where the floor of the scale is drawn, clear
// of the frame line that covers the bottom.
const int kFloorInset = 3;

QPen solidPen(const QColor& colour, double width)
{
  return QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

// The frequency axis of one paint. With no usable half-span (clock or upper
// bound 0) the axis falls back to the plain -fs/2 ... fs/2 layout instead of
// dividing by zero.
struct CWidgetSpectrum::Axis
{
  int left, top, plotWidth, plotHeight, rightEdge;
  double fmax;   // half the shown span in Hz
  double offset; // centre frequency of the axis in Hz
  double scale;  // (clock / 2) / fmax: width of the analysed band on the axis
  int xc;        // column of zero frequency

  Axis(const QRect& area, int marginLeft, int marginRight, int marginTop, int marginBottom,
       int mode, double clock, bool fixedRange, double lower, double upper)
  {
    left = area.x() + marginLeft;
    top = area.y() + marginTop;
    rightEdge = area.x() + area.width() - marginRight;
    plotWidth = area.width() - marginLeft - marginRight - (mode == 1 ? kLevelBarWidth : 0);
    plotHeight = area.height() - marginTop - marginBottom;
    // With a 1 MHz clock and no fixed range, fmax is 500 kHz and scale is 1. With a fixed range of
    // lower 100 kHz and upper 250 kHz, fmax is 250 kHz and scale is 2. With h2 = 400 that puts xc
    // 160 px left of the centre.
    fmax = fixedRange ? upper : clock * 0.5;
    offset = fixedRange ? lower : 0.0;
    const bool usable = fmax > 0.0;
    scale = usable ? clock * 0.5 / fmax : 1.0;
    const int h2 = plotWidth / 2;
    // The axis is centred on offset, so a frequency g sits at
    // left + h2 + h2 (g - offset) / fmax, and the readout inverts exactly that.
    xc = left + h2 - (usable ? int(h2 * offset / fmax) : 0);
  }
};

CWidgetSpectrum::CWidgetSpectrum(QWidget* parent)
    : CWidgetDensityBase(parent)
    , m_mode(0)
    , m_dirty(true)
    , m_divisions(15)
    , m_range(150.0)
    , m_clock(1.0)
    , m_span(0.0)
    , m_fixedRange(false)
    , m_lower(0.0)
    , m_upper(1.0)
    , m_firstSample(-1)
    , m_showReadout(false)
    , m_imageRows(-1)
{
  // There are no margins, so the plot fills the whole area.
  m_marginTop = m_marginBottom = m_marginLeft = m_marginRight = 0;
  // renderImage draws nothing until the table holds 151 entries, so the table is built before any
  // paint.
  buildColorTable();
}

void CWidgetSpectrum::setData(QList<IQData> data)
{
  // Without a position, the block counts as starting at sample -1, so its first aligned block
  // starts at offset 1.
  setDataAt(data, -1);
}

void CWidgetSpectrum::setDataAt(QList<IQData> data, qint64 firstSample)
{
  // m_rows is kept. transform reuses rows whose absolute positions still fall inside the new
  // block, so firstSample must be the block's absolute position.
  m_data = data;
  m_firstSample = firstSample;
  m_dirty = true;
  update();
}

void CWidgetSpectrum::clear()
{
  // The row cache is dropped as well, so the next transform analyses everything again.
  m_data.clear();
  m_average.clear();
  m_dbRows.clear();
  m_rows.clear();
  m_dirty = true;
  update();
}

void CWidgetSpectrum::setMode(int mode)
{
  m_mode = mode;
  m_dirty = true;
  update();
}

void CWidgetSpectrum::setClock(double hz)
{
  // This setter and the others below only store the value for the next paint; none of them
  // schedules a repaint.
  m_clock = hz;
}

void CWidgetSpectrum::setFixedRange(bool on, double lower, double upper)
{
  m_fixedRange = on;
  // When the range is switched off, the previous bounds are kept for the next time it is switched
  // on.
  if (on) {
    m_lower = lower;
    m_upper = upper;
  }
}

void CWidgetSpectrum::setSpan(double hz)
{
  m_span = hz;
}

void CWidgetSpectrum::setShowReadout(bool on)
{
  m_showReadout = on;
}

void CWidgetSpectrum::schemeChanged()
{
  // The image, if shown, is re-rendered with the new colours at the next paint.
  buildColorTable();
  m_dirty = true;
}

bool CWidgetSpectrum::offersSchemes() const
{
  // The scheme menu only matters for the image, so it is offered only in mode 1.
  return m_mode == 1;
}

QColor CWidgetSpectrum::levelColor(int level) const
{
  level = qBound(-150, level, 0);
  // 0 dB maps to position 4 of the density colours and -150 dB to 0; -75 dB gives t = 0.5 and
  // position 2.0.
  const double t = level / -150.0;
  return DensityColors::at(m_scheme, (1.0 - t) * 4.0);
}

void CWidgetSpectrum::buildColorTable()
{
  m_colorTable.clear();
  // Entry k holds the colour for -k dB, so that renderImage can index the table by the negated
  // level.
  for (int k = 0; k <= 150; ++k)
    m_colorTable.append(levelColor(-k).rgb());
}

void CWidgetSpectrum::resizeEvent(QResizeEvent* event)
{
  // The image is rendered at plot size, so a resize makes it stale. The trace in mode 0 is scaled
  // at draw time instead.
  if (m_mode == 1)
    m_dirty = true;
  CWidgetBase::resizeEvent(event);
}

void CWidgetSpectrum::paintEvent(QPaintEvent* event)
{
  QPainter painter(this);
  painter.setClipRect(event->rect());
  draw(&painter, rect());
}

bool CWidgetSpectrum::analyseBlock(int offset, int length, SpectrumRow& row) const
{
  // A block shorter than the transform is windowed over its own length and
  // padded with zeros; dividing by that length keeps a tone at its level.
  IQData block[kBins] = {};
  IQData spectrum[kBins];
  std::copy(m_data.constBegin() + offset, m_data.constBegin() + offset + length, block);
  if (!applyWindow(block, length, OneMinusCosWindow) || !fftShifted(block, spectrum, kBins))
    return false;
  // Positions are absolute sample numbers, which lets transform match rows against a later block.
  row.position = m_firstSample + offset;
  row.values.resize(kBins);
  for (int m = 0; m < kBins; ++m)
    row.values[m] = std::hypot(spectrum[m].i, spectrum[m].q) * (1.0 / length);
  return true;
}

void CWidgetSpectrum::transform(int width, int height)
{
  const qint64 count = m_data.size();
  // Drops rows that end before the new block starts, and then rows that start at or past its end.
  while (!m_rows.isEmpty() &&
         m_rows.first().position + m_rows.first().values.size() < m_firstSample)
    m_rows.removeFirst();
  while (!m_rows.isEmpty() && m_rows.last().position >= m_firstSample + count)
    m_rows.removeLast();
  const qint64 cacheStart = m_rows.isEmpty() ? -1 : m_rows.first().position;
  const qint64 cacheEnd =
      m_rows.isEmpty() ? -1 : m_rows.last().position + m_rows.last().values.size();

  // The first block starts at an absolute multiple of 512, the rest follow
  // every 256 samples; a block is taken only when it ends before the last sample.
  qint64 offset = ((-m_firstSample) % 512 + 512) % 512;
  int frontIndex = 0;
  for (; offset + kBins < count; offset += kHop) {
    const qint64 p = m_firstSample + offset;
    // Starts from the first cached row up to a hop before the cache's end count as analysed
    // already.
    if (p > cacheStart - kHop && p < cacheEnd - kHop)
      continue;
    SpectrumRow row;
    // If the window or the transform fails, m_dirty stays set and the next paint tries again.
    if (!analyseBlock(int(offset), kBins, row))
      return;
    // New rows past the cache are appended. Rows before it are inserted at the front in ascending
    // order, so m_rows stays sorted by position, which the trimming loops above rely on.
    if (m_rows.isEmpty() || p >= cacheEnd - kHop)
      m_rows.append(row);
    else
      m_rows.insert(frontIndex++, row);
  }
  // A piece too short for an aligned block (a viewer zoomed in) is analysed
  // as one block from its start, kept apart from the cache of aligned rows.
  QList<SpectrumRow> shortPiece;
  if (m_rows.isEmpty() && count > 1) {
    SpectrumRow row;
    if (!analyseBlock(0, int(std::min<qint64>(count, kBins)), row))
      return;
    shortPiece.append(row);
  }
  const QList<SpectrumRow>& rows = shortPiece.isEmpty() ? m_rows : shortPiece;
  if (m_mode == 0) {
    computeAverage(rows);
  } else {
    m_dbRows = rows;
    for (SpectrumRow& row : m_dbRows)
      for (double& v : row.values)
        v = 20.0 * std::log10(v + 1e-32);
    renderImage(width, height);
  }
  m_dirty = false;
}

void CWidgetSpectrum::computeAverage(const QList<SpectrumRow>& rows)
{
  m_average.clear();
  if (rows.isEmpty())
    return;
  const double count = rows.size();
  QList<double> sum(kBins, 0.0);
  for (const SpectrumRow& row : rows)
    for (int m = 0; m < kBins && m < row.values.size(); ++m)
      sum[m] += row.values[m] / count;
  for (double& v : sum)
    v = 20.0 * std::log10(v + 1e-32);
  m_average = sum;
}

void CWidgetSpectrum::renderImage(int width, int height)
{
  m_image = QImage(qMax(1, width), qMax(1, height), QImage::Format_RGB32);
  // The background is the -150 dB colour; levels outside -149..0 leave it as it is.
  m_image.fill(m_colorTable.value(150));
  int n = int(m_dbRows.size());
  if (n == m_imageRows + 1)
    n = m_imageRows;
  else if (n != m_imageRows)
    m_imageRows = n;
  if (n < 1 || m_colorTable.size() < 151 || width < 1 || height < 1)
    return;
  QVector<int> bins(width);
  for (int x = 0; x < width; ++x)
    bins[x] = qMin(kBins - 1, int(double(x) / width * kBins));
  for (int y = 0; y < height; ++y) {
    // Rows are spread over the height with linear interpolation between neighbours. With a height
    // of 100 and 10 rows, y = 25 mixes rows 2 and 3 equally.
    const double t = double(y) / height * n;
    const int r0 = qMin(n - 1, int(t));
    const int r1 = qMin(n - 1, r0 + 1);
    const double f = t - std::floor(t);
    const QList<double>& v0 = m_dbRows.at(r0).values;
    const QList<double>& v1 = m_dbRows.at(r1).values;
    QRgb* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int b = bins[x];
      const int level = int(v1[b] * f + v0[b] * (1.0 - f));
      if (level >= -149 && level <= 0)
        line[x] = m_colorTable[-level];
    }
  }
}

void CWidgetSpectrum::draw(QPainter* painter, const QRect& area)
{
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->setFont(m_smallFont);
  painter->fillRect(area, paintColor(ColorSet::PanelBackground));
  const Axis axis(area, m_marginLeft, m_marginRight, m_marginTop, m_marginBottom, m_mode, m_clock,
                  m_fixedRange, m_lower, m_upper);
  // The caller's clip is saved and restored after the plot, so that the grid and level bar can
  // draw outside the plot clip.
  const QRegion outerClip = painter->clipRegion();
  const bool outerClipping = painter->hasClipping();
  painter->setClipRect(QRect(axis.left, axis.top, axis.rightEdge - axis.left, axis.plotHeight),
                       outerClipping ? Qt::IntersectClip : Qt::ReplaceClip);

  if (m_mode == 0) {
    if (m_span != 0.0 && axis.fmax != 0.0 && m_span <= axis.fmax) {
      // The span is shown centred on zero frequency; a span equal to fmax covers half the plot
      // width.
      const double bw = m_span / axis.fmax * (axis.plotWidth * 0.5);
      painter->fillRect(QRectF(axis.xc - bw, axis.top, 2 * bw, axis.plotHeight),
                        paintColor(ColorSet::AppSelection));
    }
    if (!m_data.isEmpty()) {
      if (m_dirty)
        transform(axis.plotWidth, axis.plotHeight);
      const int n = int(m_average.size());
      QPolygon trace;
      // Levels beyond the scale run along its edge: silence shows as a trace
      // on the floor, not as an empty grid.
      const int floor = axis.top + axis.plotHeight - kFloorInset;
      // Bin n/2 sits at xc, and the bins spread over plotWidth times scale. 0 dB is at the top and
      // -m_range at the bottom. With a range of 150 and a plot 300 px high, -60 dB lands 120 px
      // below the top.
      for (int m = 0; m < n; ++m)
        trace << QPoint(axis.xc + int(axis.plotWidth * axis.scale / n * (m - n / 2)),
                        std::min(floor, axis.top + int(axis.plotHeight / m_range *
                                                       std::clamp(-m_average[m], 0.0, m_range))));
      painter->setPen(solidPen(paintColor(ColorSet::AverageTrace), 1.0));
      painter->drawPolyline(trace);
    }
  } else if (!m_data.isEmpty()) {
    if (m_dirty)
      transform(axis.plotWidth, axis.plotHeight);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawImage(axis.left, axis.top, m_image);
  }

  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setClipRegion(outerClip);
  painter->setClipping(outerClipping);
  QFont font = painter->font();
  font.setWeight(QFont::Normal);
  painter->setFont(font);
  if (m_mode == 0)
    drawTraceGrid(painter, axis);
  else
    drawLevelBar(painter, axis);
  const int plotRight = m_mode == 0 ? axis.rightEdge : axis.rightEdge - kLevelBarWidth;
  if (m_pressed && m_showReadout && m_pointerX >= axis.left && m_pointerX <= plotRight &&
      m_pointerY >= axis.top && m_pointerY <= axis.top + axis.plotHeight)
    drawReadout(painter, axis);
}

void CWidgetSpectrum::drawTraceGrid(QPainter* painter, const Axis& axis)
{
  const QColor grid = paintColor(ColorSet::GridLines);
  QColor faint = grid;
  faint.setAlpha(100);
  const QPen framePen = solidPen(grid, 2.0);
  const QPen gridPen = solidPen(faint, 1.0);
  const int bottom = axis.top + axis.plotHeight;
  for (int i = 0; i <= m_divisions; ++i) {
    // The first and last lines are the frame and get the thicker pen.
    const int y = int(bottom - double(i) * axis.plotHeight / m_divisions + 0.5);
    painter->setPen(i == 0 || i == m_divisions ? framePen : gridPen);
    painter->drawLine(axis.left, y, axis.rightEdge, y);
  }
  for (int i = 0; i <= 20; ++i) {
    const int x = axis.left + i * axis.plotWidth / 20;
    painter->setPen(i == 0 || i == 20 ? framePen : gridPen);
    painter->drawLine(x, bottom, x, axis.top);
  }
  const QFontMetrics metrics(painter->font());
  const QRect label(axis.left + 5, axis.top + 5, metrics.horizontalAdvance(" QQ dB/div"),
                    int(metrics.height() * 1.5));
  painter->fillRect(label, paintColor(ColorSet::PanelBackground));
  painter->setPen(solidPen(grid, 1.0));
  // With the defaults, 150 dB over 15 divisions reads 10 dB/div.
  painter->drawText(label, Qt::AlignCenter,
                    QString("%1 dB/div").arg(m_range / m_divisions, 0, 'g', -1));
}

void CWidgetSpectrum::drawLevelBar(QPainter* painter, const Axis& axis)
{
  const int bottom = axis.top + axis.plotHeight;
  painter->setPen(solidPen(paintColor(ColorSet::GridLines), 1.0));
  for (int i = 1; i <= 20; ++i) {
    const int x = axis.left + i * axis.plotWidth / 20;
    painter->drawLine(x, bottom - 1, x, axis.top);
  }
  const int barLeft = axis.rightEdge - kLevelBarWidth;
  // Sixteen 10 dB steps run from 0 dB at the top to -150 dB at the bottom, matching the image's
  // colour scale.
  for (int i = 0; i < 16; ++i)
    painter->fillRect(
        QRect(barLeft, axis.top + i * axis.plotHeight / 16, kLevelBarWidth, axis.plotHeight / 16),
        levelColor(-10 * i));
  // A line in the background colour separates the bar from the image.
  painter->setPen(solidPen(paintColor(ColorSet::PanelBackground), 3.0));
  painter->drawLine(barLeft, axis.top, barLeft, bottom);
}

void CWidgetSpectrum::drawReadout(QPainter* painter, const Axis& axis)
{
  const double u = double(m_pointerX - axis.left) / axis.plotWidth;
  const double fmax = axis.fmax > 0.0 ? axis.fmax : m_clock * 0.5;
  // u = 0 reads offset - fmax and u = 1 reads offset + fmax. With a fixed range of 100 kHz and 250
  // kHz, the plot's centre reads 100 kHz.
  const double f = (2.0 * u - 1.0) * fmax + axis.offset;
  const QFontMetrics metrics(painter->font());
  const int w = metrics.horizontalAdvance(" -QQQ.QQQ XXX");
  const int h = int(metrics.height() * 1.5);
  const bool upperHalf = m_pointerY < axis.top + axis.plotHeight / 2;
  const bool leftHalf = m_pointerX < axis.left + axis.plotWidth / 2;
  // The box opens toward the plot's centre from the pointer, so it stays inside the plot in all
  // four quadrants. A leader line joins it to the pointer.
  const QRect box(leftHalf ? m_pointerX + h : m_pointerX - w - h,
                  upperHalf ? m_pointerY : m_pointerY - h, w, h);
  const QPoint leaderEnd(leftHalf ? m_pointerX + h : m_pointerX - h,
                         upperHalf ? m_pointerY + h : m_pointerY - h);
  painter->setBrush(paintColor(ColorSet::AppBackgroundText));
  painter->setPen(solidPen(paintColor(ColorSet::TriggerSymbol), 1.0));
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->drawRoundedRect(box, 5, 5, Qt::RelativeSize);
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->drawLine(QPoint(m_pointerX, m_pointerY), leaderEnd);
  painter->setPen(solidPen(paintColor(ColorSet::AppText), 1.0));
  painter->drawText(box, Qt::AlignCenter, formatWithSiPrefix(f, "Hz"));
}

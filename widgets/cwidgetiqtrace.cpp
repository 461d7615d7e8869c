#include "widgets/cwidgetiqtrace.h"

#include "core/siprefix.h"
#include "widgets/colorset.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The reduction's own constants: close to, but not exactly, pi and 2 pi.
const double kPi = 3.1415;
const double kTwoPi = 6.283;

// Maps a magnitude to a 0..1 lane value on a 100 dB scale. 1.0 gives 0 dB and 1.0, and 0.1 gives
// -20 dB and 0.8. A magnitude of 1e-5 or less, including zero and negatives, gives 0.
double dbValue(double magnitude)
{
  const double level = magnitude > 0.0 ? qBound(-100.0, 20.0 * std::log10(magnitude), 0.0) : -100.0;
  return level / 100.0 + 1.0;
}

// Returns parts + 1 grid values from 1 down to 0, top first; parts 4 gives 1, 0.75, 0.5, 0.25, 0.
// parts must be positive.
QList<double> evenFractions(int parts)
{
  QList<double> values;
  for (int k = parts; k >= 0; --k)
    values.append(double(k) / parts);
  return values;
}

// The order in which a lane's labels claim their place: both ends, then
// the middle of every stretch between labels already placed. A lane too low
// for all of them keeps an even, symmetric subset ("1.0", "0", "-1.0").
QList<int> labelPriority(int count)
{
  QList<int> order;
  if (count <= 0)
    return order;
  order << 0;
  if (count > 1)
    order << count - 1;
  // For 5 labels the order is 0, 4, then 2 from the stretch 0..4, then 1 and 3 from 0..2 and 2..4.
  // A stretch of neighbouring indices has no middle and is dropped, so the loop ends.
  QList<QPair<int, int>> stretches{{0, count - 1}};
  while (!stretches.isEmpty()) {
    QList<QPair<int, int>> next;
    for (const QPair<int, int>& s : std::as_const(stretches)) {
      if (s.second - s.first < 2)
        continue;
      const int middle = (s.first + s.second) / 2;
      order << middle;
      next << qMakePair(s.first, middle) << qMakePair(middle, s.second);
    }
    stretches = next;
  }
  return order;
}

} // namespace

// Pixel mapping of the plot for one paint.
struct CWidgetIQTrace::Geometry
{
  // Either the widget's rect or the target given to draw; every coordinate below is offset by its
  // origin.
  QRect area;
  int marginLeft, marginRight, marginTop, marginBottom;

  int usableHeight() const { return area.height() - marginTop - marginBottom; }
  int plotLeft() const { return area.x() + marginLeft; }
  int plotRight() const { return area.x() + area.width() - marginRight; }
  // Column 0 lands on plotLeft and column kColumns on plotRight, rounded to the nearest pixel. The
  // grid passes fractional columns for its ten divisions.
  int x(double column) const
  {
    const double width = area.width() - marginLeft - marginRight;
    return int(width / kColumns * column + 0.5) + area.x() + marginLeft;
  }
  int laneTop(const Lane& lane) const
  {
    return int(usableHeight() * lane.offset + 0.5) + area.y() + marginTop;
  }
  int laneBottom(const Lane& lane) const
  {
    return laneTop(lane) + int(lane.height * usableHeight() + 0.5);
  }
  // v = 0 is the lane's bottom value, 1 its top; both 10 pixels inside.
  int y(const Lane& lane, double v) const
  {
    // With a usable height of 220 and a lane height of 0.5, the lane spans 110 pixels and 90 of
    // them carry values. So v = 1 lands at laneTop + 10 and v = 0 at laneTop + 100.
    return int((lane.height * usableHeight() - 20.0) * (1.0 - v) + 0.5) +
           int(usableHeight() * lane.offset + 0.5) + area.y() + marginTop + 10;
  }
};

CWidgetIQTrace::CWidgetIQTrace(QWidget* parent)
    : CWidgetBase(parent)
    , m_dirty(true)
    , m_showMarkerLane(false)
    , m_view(0)
    , m_fewSamples(false)
    , m_markerSignalMask(0x0F)
    , m_showMarkerLines(false)
    , m_showRangeMarkers(false)
    , m_rangeMarker1(0)
    , m_rangeMarker2(0)
    , m_showCursor(false)
    , m_cursorValid(false)
    , m_cursor(0)
    , m_cursorSample(-1)
    , m_clock(0.0)
    , m_frequencyRange(0.0)
    , m_firstSample(-1)
    , m_lastSample(-1)
{
  // A zero count marks a column as empty, and every drawer skips such columns.
  std::fill(m_columns, m_columns + kColumns, Column{});
  // Mouse tracking is switched on; only presses and the wheel are handled here.
  setAttribute(Qt::WA_MouseTracking);
  setFocusPolicy(Qt::StrongFocus);
  m_marginTop = m_marginBottom = m_marginLeft = m_marginRight = 1;
  // Builds the lanes for the I/Q view. It must follow the initialisation of m_showMarkerLane,
  // because the lane heights depend on it.
  setLayout(0);
  clear();
}

void CWidgetIQTrace::setData(QList<IQData> data)
{
  // Old marker bytes are dropped so that reduceColumns does not pair them with the new samples by
  // index.
  m_samples = data;
  m_markers.clear();
  m_dirty = true;
  // Resetting m_cursorSample lets setCursor report the same index again for the new data.
  m_cursorSample = -1;
  update();
}

void CWidgetIQTrace::setDataWithMarkers(QList<IQData> data, QList<char> markers)
{
  m_samples = data;
  // Markers are matched to samples by index; samples past the end of markers add no marker bits to
  // their column.
  m_markers = markers;
  m_dirty = true;
  m_cursorSample = -1;
  update();
}

void CWidgetIQTrace::clear()
{
  m_samples.clear();
  m_markers.clear();
  std::fill(m_columns, m_columns + kColumns, Column{});
  m_dirty = true;
  m_cursorSample = -1;
  update();
}

void CWidgetIQTrace::setLayout(int view)
{
  m_view = view;
  m_lanes.clear();
  const double h = m_showMarkerLane ? 2.0 / 3.0 : 1.0;
  if (view == 0)
    m_lanes << Lane{h / 2, 0.0} << Lane{h / 2, h / 2};
  else
    m_lanes << Lane{h, 0.0};
  if (m_showMarkerLane)
    m_lanes << Lane{1.0 - h, h};
}

void CWidgetIQTrace::setShowMarkerLane(bool on)
{
  m_showMarkerLane = on;
  // Rebuilds the lanes so that the new height split applies to the current view.
  setLayout(m_view);
}

void CWidgetIQTrace::setShowMarkerLines(bool on)
{
  // This setter and the ones below only store the value; it takes effect at the next paint, and
  // none of them schedules a repaint.
  m_showMarkerLines = on;
}

void CWidgetIQTrace::setShowRangeMarkers(bool on)
{
  m_showRangeMarkers = on;
}

void CWidgetIQTrace::setShowCursor(bool on)
{
  m_showCursor = on;
}

void CWidgetIQTrace::setMarkerSignalMask(uchar mask)
{
  m_markerSignalMask = mask;
}

void CWidgetIQTrace::setFrequencyRange(double hz)
{
  m_frequencyRange = hz;
}

void CWidgetIQTrace::setClock(double hz)
{
  m_clock = hz;
}

void CWidgetIQTrace::setFirstSample(qint64 sample)
{
  m_firstSample = sample;
}

void CWidgetIQTrace::setLastSample(qint64 sample)
{
  m_lastSample = sample;
}

int CWidgetIQTrace::columnPosition(int sampleIndex) const
{
  // Proportional mapping: with 1000 samples, sample 500 lands on column 256. Callers make sure
  // m_samples is not empty.
  return int(double(sampleIndex) / m_samples.size() * double(kColumns));
}

void CWidgetIQTrace::setMarker(int which, int sampleIndex)
{
  if (m_samples.isEmpty())
    return;
  // Only markers 1 and 2 exist; any other value of which is ignored. The positions are stored as
  // columns and are not recomputed when new data arrives.
  if (which == 1)
    m_rangeMarker1 = columnPosition(sampleIndex);
  else if (which == 2)
    m_rangeMarker2 = columnPosition(sampleIndex);
}

void CWidgetIQTrace::setCursor(int sampleIndex)
{
  if (m_samples.isEmpty())
    return;
  // An index out of range hides the cursor line but leaves m_cursorSample as it was.
  m_cursorValid = sampleIndex >= 0 && sampleIndex < m_samples.size();
  if (!m_cursorValid)
    return;
  // Each sample of new data is a new position, whatever column it shares
  // with the one reported before: the owner must hear of every move.
  if (sampleIndex == m_cursorSample)
    return;
  m_cursorSample = sampleIndex;
  m_cursor = columnPosition(sampleIndex);
  emit mouseZoomSet(sampleIndex);
  const IQData& s = m_samples.at(sampleIndex);
  emit mouseCsrData(sampleIndex, s.i, s.q);
}

void CWidgetIQTrace::mousePressEvent(QMouseEvent* event)
{
  const qsizetype count = m_samples.size();
  if (count == 0)
    return;
  const double plotWidth = width() - m_marginLeft - m_marginRight;
  // The plot width is shared evenly among the samples. With 200 samples over a 1000-pixel plot, a
  // press at m_marginLeft + 499 gives 99.8, which truncates to 99. A press left of the plot gives
  // a negative index, and one past the last sample gives an index too high; both are ignored.
  const double index = std::trunc((event->position().x() - m_marginLeft) / (plotWidth / count));
  if (index >= 0.0 && index < count)
    setCursor(int(index));
}

void CWidgetIQTrace::wheelEvent(QWheelEvent* event)
{
  // Only the vertical delta is read, and a zero delta counts as zoom out.
  if (event->angleDelta().y() > 0)
    emit zoom_in();
  else
    emit zoom_out();
  event->accept();
}

void CWidgetIQTrace::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  draw(&painter);
}

void CWidgetIQTrace::reduceColumns()
{
  std::fill(m_columns, m_columns + kColumns, Column{});
  const qsizetype n = m_samples.size();
  double previousWrapped = 0.0;
  for (qsizetype k = 0; k < n; ++k) {
    const IQData& s = m_samples.at(k);
    // The column is chosen by proportion. With fewer samples than columns, some columns stay
    // empty: 256 samples fill only the even columns.
    Column& c = m_columns[int(k * double(kColumns) / n)];
    const double m = std::sqrt(s.i * s.i + s.q * s.q);
    const double phase = m <= 1e-6 ? 0.0 : std::atan2(s.q, s.i);
    // The phase is moved into 0..2pi before differencing, and the step is then folded into
    // -pi..pi. Going from 6.2 to 0.1 gives -6.1, which becomes 0.183. The first sample has no
    // predecessor, so its step is 0.
    const double wrapped = phase < 0.0 ? phase + kTwoPi : phase;
    double step = k == 0 ? 0.0 : wrapped - previousWrapped;
    if (step > kPi)
      step -= kTwoPi;
    else if (step < -kPi)
      step += kTwoPi;
    previousWrapped = wrapped;
    const bool hasMarker = k < m_markers.size();
    const unsigned char marker = hasMarker ? static_cast<unsigned char>(m_markers.at(k)) : 0;
    if (c.count == 0) {
      c.minI = c.maxI = s.i;
      c.minQ = c.maxQ = s.q;
      c.minMagnitude = c.maxMagnitude = c.meanMagnitude = m;
      // phaseNear and phaseFar keep the sample phases closest to and farthest from zero, each with
      // its sign.
      c.phaseNear = c.phaseFar = phase;
      c.minStep = c.maxStep = step;
      if (hasMarker) {
        c.markersSet = marker;
        // Only the low four bits are used. markersSet gathers the bits set in any sample of the
        // column, and markersClear the bits clear in any sample.
        c.markersClear = marker ^ 15;
      }
    } else {
      c.minI = std::min(c.minI, s.i);
      c.maxI = std::max(c.maxI, s.i);
      c.minQ = std::min(c.minQ, s.q);
      c.maxQ = std::max(c.maxQ, s.q);
      c.minMagnitude = std::min(c.minMagnitude, m);
      c.maxMagnitude = std::max(c.maxMagnitude, m);
      // Running mean: weights the old mean by the samples already counted, then adds the new
      // magnitude.
      c.meanMagnitude = (m + c.count * c.meanMagnitude) / (c.count + 1);
      if (std::fabs(phase) < std::fabs(c.phaseNear))
        c.phaseNear = phase;
      if (std::fabs(phase) > std::fabs(c.phaseFar))
        c.phaseFar = phase;
      c.minStep = std::min(c.minStep, step);
      c.maxStep = std::max(c.maxStep, step);
      if (hasMarker) {
        c.markersSet |= marker;
        c.markersClear |= marker ^ 15;
      }
    }
    ++c.count;
  }
  m_dirty = false;
  // Below 250 samples, drawBand also marks each vertex as a dot.
  m_fewSamples = n < 250;
}

void CWidgetIQTrace::draw(QPainter* painter, const QRect* target)
{
  const Geometry g{target ? *target : rect(), m_marginLeft, m_marginRight, m_marginTop,
                   m_marginBottom};
  // With a target, painting is clipped to it; for the widget itself clipping is turned off. Both
  // paths then clip to the plot grown by one pixel, so the frame lines on its edges stay whole.
  if (target)
    painter->setClipRect(g.area);
  else
    painter->setClipping(false);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->setFont(m_smallFont);
  painter->fillRect(g.area, paintColor(ColorSet::PanelBackground));
  const QRect plot(g.plotLeft(), g.area.y() + m_marginTop, g.plotRight() - g.plotLeft(),
                   g.usableHeight());
  painter->setClipRect(plot.adjusted(-1, -1, 1, 1));
  if (m_samples.isEmpty())
    return;
  // Any non-empty block is reduced; a block of a few samples is shown as it is.
  if (m_dirty)
    reduceColumns();
  // Signal lanes come first in m_lanes and the marker lane last, as setLayout builds them.
  const int signalLanes = m_view == 0 ? 2 : 1;
  for (int k = 0; k < signalLanes; ++k)
    drawSignalLane(painter, g, m_lanes.at(k), k);
  if (m_showMarkerLane)
    drawMarkerLane(painter, g, m_lanes.last());
}

QStringList CWidgetIQTrace::frequencyLabels() const
{
  // The band's top edge is where a step of pi/r lands: half the frequency
  // range, or half the clock without a range, or half a cycle per sample.
  double top = 0.5;
  if (m_clock > 0.0)
    top = m_frequencyRange > 0.0 ? m_frequencyRange / 2.0 : m_clock / 2.0;
  const double step = top / 5.0;
  QStringList labels;
  for (int k = 5; k >= 1; --k)
    labels << formatWithSiPrefix(k * step, QString()).trimmed();
  // Eleven labels, top first, one for each line of evenFractions(10) that the default view uses.
  labels << "0";
  for (int k = 1; k <= 5; ++k)
    labels << "-" + formatWithSiPrefix(k * step, QString()).trimmed();
  return labels;
}

void CWidgetIQTrace::drawSignalLane(QPainter* painter, const Geometry& g, const Lane& lane,
                                    int laneIndex)
{
  QList<double> lines;
  QStringList labels;
  QList<double> labelValues;
  int role = ColorSet::Trace4;
  switch (m_view) {
  case 0:
    lines = {0.8535, 0.5, 0.1465};
    labels = QStringList{"1.0", "0.7", "0", "-0.7", "-1.0"};
    labelValues = {1.0, 0.8535, 0.5, 0.1465, 0.0};
    role = laneIndex == 0 ? ColorSet::PeakTrace : ColorSet::RandomTrace;
    break;
  case 1:
  case 2:
    lines = evenFractions(10);
    for (int k = 0; k <= 10; ++k)
      labels << (k == 0 ? QString("0 dB") : QString("-%1 dB").arg(10 * k));
    labelValues = lines;
    break;
  case 3:
    lines = evenFractions(10);
    for (int k = 10; k >= 0; --k)
      labels << QString::number(k / 10.0, 'f', 1);
    labelValues = lines;
    break;
  case 4:
    lines = evenFractions(4);
    labels = QStringList{"Pi", "Pi/2", "0", "-Pi/2", "-Pi"};
    labelValues = lines;
    role = ColorSet::Trace6;
    break;
  default:
    lines = evenFractions(10);
    labels = frequencyLabels();
    labelValues = lines;
    role = ColorSet::Trace7;
    break;
  }
  drawGrid(painter, g, lane, lines, labels, labelValues);

  // r scales the phase step so that a step of pi/r reaches the lane's top. For example, a 1 MHz
  // clock with a 250 kHz range gives r = 4, and the top label reads 125 kHz.
  const double r = m_clock > 0.0 && m_frequencyRange > 0.0 ? m_clock / m_frequencyRange : 1.0;
  auto values = [&](const Column& c, double& upper, double& lower) {
    switch (m_view) {
    case 0:
      upper = 0.5 * (laneIndex == 0 ? c.maxI : c.maxQ) + 0.5;
      lower = 0.5 * (laneIndex == 0 ? c.minI : c.minQ) + 0.5;
      break;
    case 1:
      upper = dbValue(c.maxMagnitude);
      lower = dbValue(c.minMagnitude);
      break;
    case 2:
      upper = lower = dbValue(c.meanMagnitude);
      break;
    case 3:
      upper = lower = c.meanMagnitude;
      break;
    case 4:
      // Phase in -pi..pi is mapped onto 0..1, with -pi at the bottom and pi at the top.
      upper = (c.phaseFar / kPi + 1.0) * 0.5;
      lower = (c.phaseNear / kPi + 1.0) * 0.5;
      break;
    default:
      upper = (c.maxStep * r / kPi + 1.0) * 0.5;
      lower = (c.minStep * r / kPi + 1.0) * 0.5;
      break;
    }
  };
  QPolygon upperPath, lowerPath;
  for (int c = 0; c < kColumns; ++c) {
    if (m_columns[c].count == 0)
      continue;
    double upper, lower;
    values(m_columns[c], upper, lower);
    // A value beyond the axis shows at its edge, not over the lane beside it.
    upper = std::clamp(upper, 0.0, 1.0);
    lower = std::clamp(lower, 0.0, 1.0);
    upperPath << QPoint(g.x(c), g.y(lane, upper));
    // The upper edge runs left to right and the lower edge is prepended, so it runs right to left.
    // Joined, they close one polygon around the band.
    lowerPath.prepend(QPoint(g.x(c), g.y(lane, lower)));
  }
  drawBand(painter, upperPath + lowerPath, role);
  drawVerticalLines(painter, g, lane);
}

void CWidgetIQTrace::drawMarkerLane(QPainter* painter, const Geometry& g, const Lane& lane)
{
  const QList<double> lines = evenFractions(4);
  drawGrid(painter, g, lane, lines, QStringList{"M1", "M2", "M3", "M4"},
           QList<double>{0.875, 0.625, 0.375, 0.125});
  for (int bit = 0; bit < 4; ++bit) {
    if (!(m_markerSignalMask & (1 << bit)))
      continue;
    // Each bit gets its own quarter of the lane, bit 0 at the top and bit 3 at the bottom. Its
    // trace rises by 0.1 when the bit is set.
    const double low = (3 - bit) * 0.25;
    const double high = low + 0.1;
    QPolygon upperPath, lowerPath;
    int previousUpper = -1, previousLower = -1;
    for (int c = 0; c < kColumns; ++c) {
      const Column& column = m_columns[c];
      if (column.count == 0)
        continue;
      const int x = g.x(c);
      // The upper edge reaches high if any sample in the column had the bit set. The lower edge
      // stays at low if any sample had it clear, so a column holding both states fills the whole
      // span.
      const int upper = g.y(lane, column.markersSet & (1 << bit) ? high : low);
      const int lower = g.y(lane, column.markersClear & (1 << bit) ? low : high);
      // Adding a point at the previous level on the new x turns each change into a square step
      // instead of a slope.
      if (previousUpper >= 0 && upper != previousUpper)
        upperPath << QPoint(x, previousUpper);
      upperPath << QPoint(x, upper);
      if (previousLower >= 0 && lower != previousLower)
        lowerPath.prepend(QPoint(x, previousLower));
      lowerPath.prepend(QPoint(x, lower));
      previousUpper = upper;
      previousLower = lower;
    }
    drawBand(painter, upperPath + lowerPath, ColorSet::AverageTrace);
  }
  if (m_showMarkerLines)
    drawVerticalLines(painter, g, lane);
}

void CWidgetIQTrace::drawGrid(QPainter* painter, const Geometry& g, const Lane& lane,
                              const QList<double>& lines, const QStringList& labels,
                              const QList<double>& labelValues)
{
  QColor colour = paintColor(ColorSet::GridLines);
  colour.setAlpha(100);
  const int left = g.plotLeft();
  const int right = g.plotRight();
  const int top = g.laneTop(lane);
  const int bottom = g.laneBottom(lane);
  painter->setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->drawLine(left, top, right, top);
  painter->drawLine(left, bottom, right, bottom);
  // The lane's top and bottom lines are 2 px wide; the value lines and the ten time divisions are
  // 1 px.
  painter->setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  for (double v : lines) {
    const int y = g.y(lane, v);
    painter->drawLine(left, y, right, y);
  }
  for (int k = 0; k <= 10; ++k) {
    const int x = g.x(k * kColumns / 10.0);
    painter->drawLine(x, top, x, bottom);
  }
  const int labelHeight = m_lineHeight;
  // A label whose text would overlap one already placed is left out.
  const int textHeight = painter->fontMetrics().height();
  QList<int> placed;
  for (int k : labelPriority(int(std::min(labels.size(), labelValues.size())))) {
    const int y = g.y(lane, labelValues[k]);
    if (std::any_of(placed.cbegin(), placed.cend(),
                    [y, textHeight](int other) { return std::abs(other - y) < textHeight; }))
      continue;
    placed << y;
    painter->drawText(QRect(left + 3, y - labelHeight / 2, right - left, labelHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, labels[k]);
  }
  // Sample numbers count from 0; -1 stands for none given.
  if (m_firstSample >= 0 && m_lastSample >= 0) {
    // Integer division: samples 0 to 999 show 99/div.
    const qint64 perDivision = (m_lastSample - m_firstSample) / 10;
    painter->drawText(QRect(left, bottom - labelHeight - 2, right - left - 3, labelHeight),
                      Qt::AlignRight | Qt::AlignVCenter, QString("%1/div").arg(perDivision));
  }
}

void CWidgetIQTrace::drawBand(QPainter* painter, const QPolygon& band, int role)
{
  if (band.isEmpty())
    return;
  QColor colour = paintColor(role);
  colour.setAlpha(150);
  painter->setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setBrush(colour);
  painter->drawPolygon(band);
  painter->setBrush(Qt::NoBrush);
  // With few samples, every vertex is drawn as a 3 px dot in a lighter shade, so that single
  // samples stand out.
  if (m_fewSamples) {
    painter->setPen(
        QPen(paintColor(role).lighter(150), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawPoints(band);
  }
}

void CWidgetIQTrace::drawVerticalLines(QPainter* painter, const Geometry& g, const Lane& lane)
{
  // Cursor and marker lines span from 5% to 95% of the lane's value range.
  const int top = g.y(lane, 0.95);
  const int bottom = g.y(lane, 0.05);
  // A position equal to kColumns still counts as visible; it lands on the plot's right edge.
  auto visible = [](int position) { return position >= 0 && position <= kColumns; };
  if (m_showCursor && m_cursorValid && visible(m_cursor)) {
    painter->setPen(QPen(paintColor(ColorSet::TriggerSymbol), 1.0));
    const int x = g.x(m_cursor);
    painter->drawLine(x, top, x, bottom);
  }
  if (!m_showRangeMarkers)
    return;
  painter->setPen(QPen(paintColor(ColorSet::PrimaryMarker), 1.0));
  // Each marker is paired with the other, so the short ticks at both ends point toward the other
  // marker and the pair brackets the range. When the two markers coincide, no ticks are drawn.
  const int markers[2][2] = {{m_rangeMarker1, m_rangeMarker2}, {m_rangeMarker2, m_rangeMarker1}};
  for (const auto& pair : markers) {
    if (!visible(pair[0]))
      continue;
    const int x = g.x(pair[0]);
    painter->drawLine(x, top, x, bottom);
    const int tick = pair[1] > pair[0] ? 3 : pair[1] < pair[0] ? -3 : 0;
    if (tick != 0) {
      painter->drawLine(x, top, x + tick, top);
      painter->drawLine(x, bottom, x + tick, bottom);
    }
  }
}

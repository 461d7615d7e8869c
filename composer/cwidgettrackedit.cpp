/*
 * Draws the composition's tracks as rows of segment boxes on a time axis, and lets the user place
 * a cursor, zoom and switch tracks on or off. The view is a span of seconds that the setup's clock
 * turns into target samples; xOfSample and sampleAt map those samples to pixels along the axis
 * right of the track headers and back. A press records which track and header box was hit, and the
 * release toggles that flag and reselects segments at the cursor. Painting draws headers, ruler,
 * segment boxes (wrapped parts hatched), and last the border and cursor lines.
 */
#include "composer/cwidgettrackedit.h"

#include "base/tracer.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "widgets/colorset.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <QtMath>

namespace {

const int headerWidth = 40;    // enable box area from the left margin
const int selectRight = 60;    // end of the select box area
const int axisOffset = 80;     // time axis starts this far right of the margin
const int rowReserve = 70;     // height kept for the header band and ruler
const int firstRowOffset = 20; // header band above the first row
const int rulerGap = 10;
// Ticks across the ruler; the loop draws one more line than this, so both ends get a tick.
const int rulerTicks = 100;
const int labelledTick = 10; // every tenth tick carries a label
const int markWidth = 30;    // boxes from this width show marks and flags
const int textWidth = 50;    // boxes from this width show their texts
const double microseconds = 1e6;
const qint64 smallestSpan = 10; // µs; no zoom-in below this
const int lighterFactor = 130;

// Colour roles handed to paintColor.
const int roleReadingsBackground = 3;
const int roleReadingsForeground = 4;
const int roleGrid = 5;
const int roleCursor = 6;
const int roleBorder = 8;
const int roleTextBackground = 28;
const int roleSelection = 29;
const int roleText = ColorSet::AppText;
const int roleDisabledText = ColorSet::AppTextDisabled;

// Marker kinds and size handed to drawMarkers.
const int markerFadeIn = 3;
const int markerFadeOut = 2;
const int markerLength = 5;

// A selected track's select box shows a check mark, as a check box would.
void drawCheckMark(QPainter& p, const QPoint& centre, const QColor& colour)
{
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Three points centred on the box: a short stroke down to the right, then a long one up to the
  // right.
  const QPoint tick[] = {centre + QPoint(-5, 0), centre + QPoint(-2, 3), centre + QPoint(5, -4)};
  p.drawPolyline(tick, 3);
  p.restore();
}

} // namespace

CWidgetTrackEdit::CWidgetTrackEdit(QWidget* parent)
    : CWidgetBase(parent)
{
  m_marginLeft = 5;
  m_marginRight = 5;
  m_marginTop = 2;
  m_marginBottom = 2;
  setFocusPolicy(Qt::StrongFocus);
  buildMenu();
  // An empty composition's target is already what adjusting would give it
  // (1 MHz, no length); adjusting would only log, at every start of the
  // program, that nothing can be determined.
  m_setup.addTrack();
  emit targetChanged();
  m_viewStart = 0.0;
  m_viewEnd = initialViewEnd;
}

void CWidgetTrackEdit::buildMenu()
{
  m_menu = new QMenu(this);
  QMenu* info = m_menu->addMenu(tr("Center Information"));
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  const struct
  {
    const char* text;
    void (CWidgetTrackEdit::*slot)();
  } items[] = {
      {"Used Samples", &CWidgetTrackEdit::info_samples},
      {"Play Time", &CWidgetTrackEdit::info_playtime},
      {"Clock Rate", &CWidgetTrackEdit::info_clock},
      {"First Sample", &CWidgetTrackEdit::info_start},
      {"Frequency Offset", &CWidgetTrackEdit::info_freq},
      {"Attenuation", &CWidgetTrackEdit::info_lev},
      {"Start Sample", &CWidgetTrackEdit::info_targetstart},
      {"Start Time", &CWidgetTrackEdit::info_targetstarttime},
  };
  for (const auto& item : items) {
    QAction* a = info->addAction(tr(item.text));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, item.slot);
  }
  // Starts with the first entry checked; setChecked does not emit triggered, so no info slot runs
  // here.
  group->actions().first()->setChecked(true);
  QMenu* zoom = m_menu->addMenu(tr("Zoom"));
  connect(zoom->addAction(tr("To Beginning")), &QAction::triggered, this,
          &CWidgetTrackEdit::moveStart);
  connect(zoom->addAction(tr("To End")), &QAction::triggered, this, &CWidgetTrackEdit::moveEnd);
  connect(zoom->addAction(tr("Fit All")), &QAction::triggered, this, &CWidgetTrackEdit::zoomFit);
  connect(zoom->addAction(tr("In")), &QAction::triggered, this, &CWidgetTrackEdit::zoomIn);
  connect(zoom->addAction(tr("Out")), &QAction::triggered, this, &CWidgetTrackEdit::zoomOut);
  connect(m_menu->addAction(tr("Set End to Cursor")), &QAction::triggered, this,
          &CWidgetTrackEdit::set_wvend);
}

void CWidgetTrackEdit::setDefaultTargetFile(const QString& fileName)
{
  m_setup.target().sName = fileName;
}

void CWidgetTrackEdit::setView(double start, double end)
{
  m_viewStart = start;
  m_viewEnd = end;
  update();
}

void CWidgetTrackEdit::setInfoItem(int item)
{
  m_infoItem = item;
  update();
}

CWidgetTrackEdit::Row CWidgetTrackEdit::rows() const
{
  Row r;
  r.count = m_setup.trackCount();
  // The height left after margins and reserve is split evenly, and the remainder is left unused at
  // the bottom. Example: height 470, margins 2 and 2, reserve 70 and 4 tracks give rows of 99 px.
  r.height = r.count > 0 ? (height() - m_marginTop - m_marginBottom - rowReserve) / r.count : 0;
  r.top = m_marginTop + firstRowOffset;
  return r;
}

int CWidgetTrackEdit::axisLeft() const
{
  return m_marginLeft + axisOffset;
}

int CWidgetTrackEdit::axisLength() const
{
  return width() - m_marginRight - axisLeft();
}

bool CWidgetTrackEdit::visibleSamples(qint64* s0, qint64* s1) const
{
  *s0 = m_setup.timeToSample(m_viewStart);
  *s1 = m_setup.timeToSample(m_viewEnd);
  // A negative result means a view time could not be turned into a sample; callers then draw or
  // hit-test nothing.
  return *s0 >= 0 && *s1 >= 0;
}

int CWidgetTrackEdit::xOfSample(qint64 sample) const
{
  qint64 s0, s1;
  // An empty or reversed view maps every sample to the axis start instead of dividing by zero.
  if (!visibleSamples(&s0, &s1) || s1 <= s0)
    return axisLeft();
  // A linear map: with samples 0..1000 over a 500 px axis, sample 250 lands 125 px right of
  // axisLeft.
  return axisLeft() + int(std::trunc(double(sample - s0) * axisLength() / double(s1 - s0)));
}

qint64 CWidgetTrackEdit::sampleAt(int x) const
{
  qint64 s0, s1;
  if (!visibleSamples(&s0, &s1))
    return -1;
  // The inverse of xOfSample, truncated; a click left of the axis would give a negative sample,
  // which is clamped to 0.
  const qint64 s = s0 + qint64(std::trunc(double(x - axisLeft()) / axisLength() * double(s1 - s0)));
  return qMax<qint64>(s, 0);
}

int CWidgetTrackEdit::trackAt(const QPoint& pos) const
{
  const Row r = rows();
  // Rows cover r.top through r.top + count * height inclusive; the bottom edge computes to index
  // count, which is rejected below.
  if (r.count == 0 || r.height <= 0 || pos.y() < r.top || pos.y() > r.top + r.count * r.height)
    return -1;
  const int k = (pos.y() - r.top) / r.height;
  return k < r.count ? k : -1;
}

int CWidgetTrackEdit::segmentIndexAt(const QPoint& pos, int* track) const
{
  *track = trackAt(pos);
  if (*track < 0 || pos.x() < axisLeft() || pos.x() > width() - m_marginRight)
    return -1;
  const qint64 s = sampleAt(pos.x());
  if (s < 0)
    return -1;
  // The lookup runs on a copy of the setup, and the hit pointer is matched against that same
  // copy's segments, so only the index leaves it.
  ComposerSetup probe = m_setup;
  const ComposerSegment* hit = probe.segmentAt(*track, s);
  for (int j = 0; hit && j < probe.segmentCount(*track); ++j)
    if (probe.segment(*track, j) == hit)
      return j;
  return -1;
}

void CWidgetTrackEdit::emitCursor()
{
  emit mouse_xcsr(m_cursor, m_setup.sampleToTime(m_cursor));
}

void CWidgetTrackEdit::setCsrSample(double sample)
{
  m_cursor = ComposerSetup::truncSample(sample);
  update();
  emitCursor();
}

void CWidgetTrackEdit::setCsrTime(double seconds)
{
  m_cursor = m_setup.timeToSample(seconds);
  update();
  // The cursor stands on a sample: the readout shows that sample's time,
  // not the one typed between two.
  const bool timed = m_cursor >= 0 && m_setup.targetClock() > 0;
  // Without a sample or a clock, the typed seconds are echoed unchanged.
  emit mouse_xcsr(m_cursor, timed ? m_setup.sampleToTime(m_cursor) : seconds);
}

void CWidgetTrackEdit::setCsrBegin()
{
  setCsrSample(0);
}

void CWidgetTrackEdit::setCsrEnd()
{
  // The target's last sample: with 1000 samples the cursor goes to 999, and an empty target gives
  // -1.
  setCsrSample(double(m_setup.target().lSamples - 1));
}

void CWidgetTrackEdit::zoomIn()
{
  zoomStep(true);
}

void CWidgetTrackEdit::zoomOut()
{
  zoomStep(false);
}

void CWidgetTrackEdit::zoomStep(bool in)
{
  // View times in whole microseconds, rounded.
  const qint64 a = qint64(m_viewStart * microseconds + 0.5);
  const qint64 b = qint64(m_viewEnd * microseconds + 0.5);
  if (a < 0 || b < 0) {
    trace(TraceError, "Invalid time range. Values must be > 0.");
    return;
  }
  const qint64 d = b - a;
  // A span of 10 µs or less is not narrowed further.
  if (in && d <= smallestSpan)
    return;
  // Only zooming out can meet a zero span here, and it grows to 1 µs.
  qint64 span = 1;
  if (d > 0) {
    // Splits the span into a mantissa and a power of ten and steps the mantissa along 1, 2, 5.
    // Zooming in takes the next lower step and zooming out the next higher. Example: 3000 µs is 3
    // × 10³, so in gives 2000 µs and out gives 5000 µs; 1000 µs zoomed in gives 500 µs.
    const int e = int(std::trunc(std::log10(double(d))));
    const double p = std::pow(10.0, e);
    double m = double(d) / p;
    if (in)
      m = m > 5 ? 5 : m > 2 ? 2 : m > 1 ? 1 : 0.5;
    else
      m = m < 1 ? 1 : m < 2 ? 2 : m < 5 ? 5 : 10;
    span = qint64(p * m);
  }
  const double seconds = double(span) / microseconds;
  const double c = m_setup.sampleToTime(m_cursor);
  // The view starts on the whole label step nearest to centring the cursor,
  // so the ruler reads round times wherever the cursor stands.
  const double pitch = seconds * labelledTick / rulerTicks;
  // Example: a 2 ms span gives a pitch of 0.2 ms, so a cursor at 5.33 ms starts the view at
  // round(4.33 / 0.2) × 0.2 = 4.4 ms. Near the beginning the start is clamped to 0.
  m_viewStart = qMax(0.0, std::round((c - seconds / 2) / pitch) * pitch);
  m_viewEnd = m_viewStart + seconds;
  trace(TraceDebug, QString(in ? "Zoom in -> %1 s." : "Zoom out -> %1 s.").arg(seconds));
  update();
}

void CWidgetTrackEdit::zoomFit()
{
  // Only with a positive target time; otherwise the view stays as it is.
  if (m_setup.targetTime() > 0)
    setView(0.0, m_setup.targetTime());
}

void CWidgetTrackEdit::moveStart()
{
  // Keeps the view's width and moves it to start at 0.
  setView(0.0, m_viewEnd - m_viewStart);
}

void CWidgetTrackEdit::moveEnd()
{
  const double end = m_setup.targetTime();
  if (!(end > 0))
    return;
  const double w = m_viewEnd - m_viewStart;
  // A target shorter than the view is shown from 0 at the same width rather than from a negative
  // start.
  if (end - w < 0)
    setView(0.0, w);
  else
    setView(end - w, end);
}

void CWidgetTrackEdit::mousePressEvent(QMouseEvent* event)
{
  // Clears the last press, so a release after a non-left or off-track press toggles nothing.
  m_pressedTrack = -1;
  m_enablePressed = false;
  m_selectPressed = false;
  if (event->button() != Qt::LeftButton)
    return;
  const int k = trackAt(event->pos());
  if (k < 0)
    return;
  m_pressedTrack = k;
  const int x = event->pos().x();
  const HeaderBox box = headerBoxAt(x);
  m_enablePressed = box == EnableBox;
  m_selectPressed = box == SelectBox;
  // A press in a header box is only recorded; the toggle happens on release.
  if (box != NoBox)
    return;
  const qint64 s = sampleAt(x);
  if (s < 0)
    return;
  m_cursor = s;
  // Ctrl is known either from the key events (m_controlHeld) or from the press's own modifiers.
  if (m_controlHeld || (event->modifiers() & Qt::ControlModifier))
    m_cursor = m_setup.snapPosition(m_cursor);
  emitCursor();
  update();
}

CWidgetTrackEdit::HeaderBox CWidgetTrackEdit::headerBoxAt(int x) const
{
  const int left = m_marginLeft;
  // The hit areas are a little wider than the painted boxes: x up to left + 40 is the enable box,
  // and left + 41..left + 60 is the select box.
  if (x >= left && x <= left + headerWidth)
    return EnableBox;
  if (x > left + headerWidth && x <= left + selectRight)
    return SelectBox;
  return NoBox;
}

// The two boxes look alike to a new user: each says what it switches.
QString CWidgetTrackEdit::headerToolTip(const QPoint& pos)
{
  const int k = trackAt(pos);
  if (k < 0)
    return QString();
  const ComposerTrack* t = m_setup.track(k);
  const QString name = QString("T%1").arg(k + 1);
  switch (headerBoxAt(pos.x())) {
  case EnableBox:
    return t->bEnable
               ? tr("%1 takes part in the composition. Click to leave it out.").arg(name)
               : tr("%1 is left out of the composition. Click to let it take part.").arg(name);
  case SelectBox:
    return t->bSelect ? tr("%1 is selected: Insert, Overwrite, Extract and Lift act on it. "
                           "Click to deselect it.")
                            .arg(name)
                      : tr("%1 is not selected. Click to select it for Insert, Overwrite, "
                           "Extract and Lift.")
                            .arg(name);
  case NoBox:
    break;
  }
  return QString();
}

bool CWidgetTrackEdit::event(QEvent* event)
{
  // Only tooltip events are handled here; all others go to the base class.
  if (event->type() != QEvent::ToolTip)
    return CWidgetBase::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString text = headerToolTip(help->pos());
  // Outside a header box any open tooltip is hidden; returning true still ends the event's
  // handling here.
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, this);
  }
  return true;
}

void CWidgetTrackEdit::mouseReleaseEvent(QMouseEvent*)
{
  // No track pressed, or the pressed index no longer names a track.
  if (m_pressedTrack < 0 || m_pressedTrack >= m_setup.trackCount())
    return;
  ComposerTrack* t = m_setup.track(m_pressedTrack);
  if (m_enablePressed)
    t->bEnable = !t->bEnable;
  if (m_selectPressed)
    t->bSelect = !t->bSelect;
  // Runs on every release, also after a click on the axis, so the selection follows the cursor the
  // press just set.
  m_setup.selectSegmentsAt(m_cursor);
  const bool toggled = m_enablePressed || m_selectPressed;
  m_pressedTrack = -1;
  m_enablePressed = false;
  m_selectPressed = false;
  update();
  // Only a toggle changes the composition; a cursor click emits nothing.
  if (toggled)
    emit compositionChanged();
}

void CWidgetTrackEdit::wheelEvent(QWheelEvent* event)
{
  // Any turn that is not upward zooms out, a purely horizontal one with y 0 included.
  if (event->angleDelta().y() > 0)
    zoomIn();
  else
    zoomOut();
  event->accept();
}

void CWidgetTrackEdit::keyPressEvent(QKeyEvent* event)
{
  // Kept for snapping in mousePressEvent.
  if (event->key() == Qt::Key_Control && isVisible())
    m_controlHeld = true;
  CWidgetBase::keyPressEvent(event);
}

void CWidgetTrackEdit::keyReleaseEvent(QKeyEvent* event)
{
  // Any key release clears it, not only a Ctrl release.
  m_controlHeld = false;
  CWidgetBase::keyReleaseEvent(event);
}

void CWidgetTrackEdit::enterEvent(QEnterEvent*)
{
  // Taking focus on entry lets Ctrl presses reach keyPressEvent without a click first.
  setFocus();
}

void CWidgetTrackEdit::contextMenuEvent(QContextMenuEvent* event)
{
  m_menu->popup(event->globalPos());
}

QString CWidgetTrackEdit::infoHeader(int item)
{
  // Indexed by the item number; an index out of range gives an empty header, which paintEvent then
  // leaves out.
  static const char* const headers[InfoItemCount] = {
      "Used Samples", "Clock Rate",   "Start Sample", "Frequency Offset",
      "Attenuation",  "Start Sample", "Start Time",   "Play Time"};
  if (item < 0 || item >= InfoItemCount)
    return QString();
  return tr(headers[item]);
}

QString CWidgetTrackEdit::infoText(const ComposerSegment& seg) const
{
  bool limited = false;
  switch (m_infoItem) {
  case InfoUsedSamples:
    return QString::number(seg.lUsed);
  case InfoClock:
    return formatWithSiPrefix(seg.dSrcClk, "Hz", ClockResolutionHz);
  case InfoStart:
    return QString::number(seg.lStart);
  case InfoFreq:
    // limited is filled but not shown here; paintFlagBoxes marks it.
    return formatWithSiPrefix(m_setup.adjustedFreqOffset(&seg, &limited), "Hz");
  case InfoLevel:
    return QString("%1 dB").arg(seg.dLOfs);
  case InfoTargetStart:
    // A sample number, shown whole as the other sample items are.
    return QString::number(seg.lTarget);
  case InfoTargetStartTime:
    return formatWithSiPrefix(m_setup.sampleToTime(seg.lTarget), "s");
  case InfoPlayTime:
    // The segment's length in target samples, shown as seconds.
    return formatWithSiPrefix(m_setup.sampleToTime(m_setup.targetSamples(&seg)), "s");
  default:
    return QString();
  }
}

void CWidgetTrackEdit::paintEvent(QPaintEvent* event)
{
  QPainter p(this);
  // The fill below covers the whole widget, cut down to the repainted area by this clip.
  p.setClipRect(event->rect());
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(m_smallFont);
  const Row r = rows();
  // Without tracks only the background is drawn.
  if (r.count == 0)
    return;
  paintTrackHeaders(p, r);
  paintRuler(p, r);
  const QString header = infoHeader(m_infoItem);
  if (!header.isEmpty()) {
    p.setPen(paintColor(roleText));
    p.drawText(QRect(axisLeft(), m_marginTop, axisLength(), r.top - m_marginTop),
               Qt::AlignRight | Qt::AlignVCenter, tr("Center Information: ") + header);
  }
  qint64 s0, s1;
  // Headers and ruler are drawn even when the view cannot be turned into samples; segments and
  // lines are not.
  if (!visibleSamples(&s0, &s1))
    return;
  for (int i = 0; i < r.count; ++i) {
    const ComposerTrack* t = m_setup.track(i);
    const int y = r.top + i * r.height;
    for (int j = 0; j < t->segmentCount(); ++j)
      paintSegment(p, t->segmentAt(j), y, r.height, s0, s1, false);
  }
  // Lines come last so the border and cursor lie over the segment boxes.
  paintLines(p, r, s0, s1);
}

void CWidgetTrackEdit::paintTrackHeaders(QPainter& p, const Row& r)
{
  const int left = m_marginLeft;
  const QColor grid = paintColor(roleGrid);
  const QColor selection = paintColor(roleSelection);
  const QColor background = paintColor(roleTextBackground);
  const QColor text = paintColor(roleText);
  const QColor disabledText = paintColor(roleDisabledText);
  for (int i = 0; i < r.count; ++i) {
    const ComposerTrack* t = m_setup.track(i);
    const int y = r.top + i * r.height;
    const QRect head(QPoint(left, y + 1), QPoint(left + 38, y + r.height - 2));
    p.setPen(grid);
    // The enable box is filled with the selection colour while the track takes part.
    p.setBrush(t->bEnable ? selection : background);
    p.drawRect(head);
    // Unlike the select box beside it: the name, dimmed while left out.
    p.setPen(t->bEnable ? text : disabledText);
    p.drawText(head, Qt::AlignCenter, QString("T%1").arg(i + 1));
    p.setPen(grid);
    p.setBrush(background);
    const QRect select(QPoint(left + 41, y + 1), QPoint(left + 58, y + r.height - 2));
    p.drawRect(select);
    if (t->bSelect)
      drawCheckMark(p, select.center(), text);
    p.setPen(grid);
    p.setBrush(background);
    // The row's frame along the axis, which the segment boxes are drawn into afterwards.
    p.drawRect(QRect(QPoint(axisLeft(), y), QPoint(width() - m_marginRight - 1, y + r.height - 1)));
  }
}

void CWidgetTrackEdit::paintRuler(QPainter& p, const Row& r)
{
  const double span = m_viewEnd - m_viewStart;
  if (!(span > 0))
    return;
  // The ruler sits below the last row.
  const int yr = r.top + r.count * r.height + rulerGap;
  const int xa = axisLeft();
  const int a = axisLength();
  const QColor grid = paintColor(roleGrid);
  const QColor text = paintColor(roleText);
  const double step = span / rulerTicks;
  double t = m_viewStart;
  QList<RulerLabel> labels;
  for (int i = 0; i <= rulerTicks; ++i, t += step) {
    // Example: a 1 s span over a 500 px axis puts tick 10, at 0.1 s, 50 px right of the axis
    // start.
    const int x = xa + int(std::trunc((t - m_viewStart) * a / span));
    p.setPen(grid);
    p.drawLine(x, yr, x, yr + 5);
    if (i % labelledTick != 0)
      continue;
    p.setPen(text);
    p.drawLine(x, yr, x, yr + 10);
    const QString label = formatWithSiPrefix(t, "s");
    // End labels face inward to stay within the axis: the first lies right of its tick, the last
    // left of it, the others centred.
    if (i == 0)
      labels.append({i, QRect(x, yr + 10, 50, 20), Qt::AlignLeft | Qt::AlignVCenter, label});
    else if (i == rulerTicks)
      labels.append({i, QRect(x - 50, yr + 10, 50, 20), Qt::AlignRight | Qt::AlignVCenter, label});
    else
      labels.append({i, QRect(x - 25, yr + 10, 50, 20), Qt::AlignCenter, label});
  }
  paintRulerLabels(p, labels);
}

void CWidgetTrackEdit::paintRulerLabels(QPainter& p, const QList<RulerLabel>& labels)
{
  // Every tenth tick is labelled when the texts fit; on a narrower ruler
  // every second, fifth or only the ends, so the labels stay evenly spaced:
  // never "90.0 ms100.0 ms", never a gap between two labels shown. The
  // labels come from left to right, each following its neighbour.
  const int gap = p.fontMetrics().horizontalAdvance(QLatin1Char(' '));
  const auto spaceOf = [&](const RulerLabel& l) {
    // Each text's extent is widened by a space on both sides, so neighbours need about two spaces
    // between them.
    return p.boundingRect(l.box, l.align, l.text).adjusted(-gap, 0, gap, 0);
  };
  QList<RulerLabel> shown;
  // Strides are tried in order and the first where no neighbours overlap is kept; if none fits,
  // the last stride leaves only ticks 0 and 100.
  for (const int stride : {labelledTick, 2 * labelledTick, 5 * labelledTick, rulerTicks}) {
    shown.clear();
    for (const RulerLabel& l : labels)
      if (l.tick % stride == 0)
        shown.append(l);
    bool fits = true;
    for (int k = 1; k < shown.size() && fits; ++k)
      fits = !spaceOf(shown[k - 1]).intersects(spaceOf(shown[k]));
    if (fits)
      break;
  }
  // Too narrow even for both ends: the start alone.
  if (shown.size() == 2 && spaceOf(shown[0]).intersects(spaceOf(shown[1])))
    shown.removeLast();
  p.setPen(paintColor(roleText));
  for (const RulerLabel& l : std::as_const(shown))
    p.drawText(l.box, l.align, l.text);
}

void CWidgetTrackEdit::paintLines(QPainter& p, const Row& r, qint64 s0, qint64 s1)
{
  const int top = r.top - 10;
  const int bottom = r.top + r.count * r.height + 10;
  p.setPen(paintColor(roleBorder));
  // The left border only when the view starts at sample 0.
  if (s0 == 0)
    p.drawLine(axisLeft(), top, axisLeft(), bottom);
  const qint64 end = m_setup.target().lSamples;
  // The output's end line, at lSamples, one past the last output sample.
  if (end >= s0 && end <= s1) {
    const int x = xOfSample(end);
    p.drawLine(x, top, x, bottom);
  }
  if (m_cursor >= s0 && m_cursor <= s1) {
    const int x = xOfSample(m_cursor);
    p.setPen(QPen(paintColor(roleCursor), 3));
    // The cursor spans only the rows, while the border lines reach 10 px beyond them.
    p.drawLine(x, r.top + 2, x, r.top + r.count * r.height - 2);
  }
}

void CWidgetTrackEdit::paintSegment(QPainter& p, const ComposerSegment& seg, int y, int h,
                                    qint64 s0, qint64 s1, bool wrapped)
{
  qint64 first, last;
  // Segments without borders, or with negative ones, are not drawn.
  if (!m_setup.segmentBorders(&seg, &first, &last) || first < 0 || last < 0)
    return;
  // n is the target length in samples; without a length nothing is drawn.
  const qint64 n = m_setup.timeToSample(m_setup.targetTime());
  if (n <= 0)
    return;
  auto shows = [s0, s1](qint64 a, qint64 b) {
    // Visible when either end lies in the view or the segment spans all of it.
    return (a >= s0 && a <= s1) || (b >= s0 && b <= s1) || (a < s0 && b > s1);
  };
  // A wrapping segment that passes the output's end is also drawn shifted back by n; wrapped =
  // true keeps the copy from wrapping again.
  if (!wrapped && seg.bWrap && last >= n && shows(first - n, last - n)) {
    ComposerSegment copy = seg;
    // Wholly past the end: the same box, moved back by n.
    if (first - n >= 0) {
      copy.lTarget = first - n;
    } else {
      // Only its tail crosses, so the copy keeps the last source samples. Example: n 1000, borders
      // 900..1099, a 500 kHz source and a 1 MHz target give used = trunc(99 × 0.5) = 49, starting
      // lUsed - 49 further in.
      const qint64 used =
          ComposerSetup::truncSample(double(last - n) * seg.dSrcClk / m_setup.targetClock());
      copy.lTarget = 0;
      copy.lStart += seg.lUsed - used;
      copy.lUsed = used;
      // Its fade-in began before the output's end; the loop plays on here.
      copy.dFadeIn = 0.0;
    }
    paintSegment(p, copy, y, h, s0, s1, true);
  }
  if (!shows(first, last))
    return;
  // Clipped to the view so the box never reaches past the axis.
  const int x1 = xOfSample(qMax(first, s0));
  const int x2 = xOfSample(qMin(last, s1));
  const int w = x2 - x1;
  QColor fill = paintColor(seg.bMissing ? roleBorder : roleReadingsBackground);
  if (seg.bSelected)
    fill = fill.lighter(lighterFactor);
  p.setPen(paintColor(roleGrid));
  p.setBrush(QBrush(fill, wrapped ? Qt::BDiagPattern : Qt::SolidPattern));
  // The right edge at x2 - 1 lets neighbouring boxes touch without overlapping.
  p.drawRect(QRect(QPoint(x1, y), QPoint(x2 - 1, y + h - 1)));
  if (w >= markWidth)
    paintSegmentMarks(p, seg, x1, x2, y, h);
  if (w >= textWidth) {
    p.setPen(paintColor(roleText));
    const int third = h / 3;
    // The file name without its folders goes in the top third, the chosen information in the
    // middle and the flags in the bottom third.
    p.drawText(QRect(x1, y, w, third), Qt::AlignCenter, seg.sName.section('/', -1));
    p.drawText(QRect(x1, y + third, w, third), Qt::AlignCenter, infoText(seg));
  }
  if (w >= markWidth)
    paintFlagBoxes(p, seg, x1, w, y, h);
}

void CWidgetTrackEdit::paintSegmentMarks(QPainter& p, const ComposerSegment& seg, int x1, int x2,
                                         int y, int h)
{
  const QColor grid = paintColor(roleGrid);
  p.setPen(Qt::NoPen);
  // Hatched strips at the inner edges mark a cut start or end.
  if (ComposerSetup::isCutAtStart(&seg)) {
    p.setBrush(QBrush(grid, Qt::BDiagPattern));
    p.drawRect(QRect(QPoint(x1 + 1, y + 2), QPoint(x1 + 4, y + h - 3)));
  }
  if (ComposerSetup::isCutAtEnd(&seg)) {
    p.setBrush(QBrush(grid, Qt::FDiagPattern));
    p.drawRect(QRect(QPoint(x2 - 5, y + 2), QPoint(x2 - 2, y + h - 3)));
  }
  if (seg.dFadeIn > 0)
    drawMarkers(&p, x1 + 1, y + h / 2, markerFadeIn, grid, false, markerLength, markerLength);
  if (seg.dFadeOut > 0)
    drawMarkers(&p, x2 - 1, y + h / 2, markerFadeOut, grid, false, markerLength, markerLength);
}

void CWidgetTrackEdit::paintFlagBoxes(QPainter& p, const ComposerSegment& seg, int x1, int w, int y,
                                      int h)
{
  QStringList flags;
  // "dF !" marks a frequency offset that adjustedFreqOffset limited.
  if (m_setup.clockDiffers(&seg))
    flags << "R";
  if (ComposerSetup::hasLevelOffset(&seg))
    flags << "dL";
  if (ComposerSetup::hasFreqOffset(&seg)) {
    bool limited = false;
    m_setup.adjustedFreqOffset(&seg, &limited);
    flags << (limited ? "dF !" : "dF");
  }
  if (flags.isEmpty())
    return;
  const QFontMetrics metrics(p.font());
  const int q = metrics.horizontalAdvance("QQQ");
  const int k = metrics.height();
  const int pitch = q + 2;
  // Each box is three Q's wide plus 2 px, and the row of boxes is centred in the segment box.
  int x = x1 + w / 2 - (flags.size() * pitch) / 2 + 1;
  // Centred in the bottom third: 2h/3 + h/6 is that third's middle.
  const int top = y + (2 * h) / 3 + h / 6 - k / 2;
  const QColor grid = paintColor(roleGrid);
  const QColor box = paintColor(roleReadingsForeground);
  const QColor text = paintColor(roleText);
  for (const QString& flag : flags) {
    const QRect r(x, top, q, k);
    p.setPen(grid);
    p.setBrush(box);
    p.drawRect(r);
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter, flag);
    x += pitch;
  }
}

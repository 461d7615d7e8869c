#include "viewers/markercursorpair.h"

#include "frame/qtnumericedit.h"
#include "viewers/waveformpager.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgettimeline.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

const double MaxSampleNumber = 4e9;
const double TimeStep = 1e-6;
const int TimeDecimals = 3;

} // namespace

MarkerCursorPair::MarkerCursorPair(QObject* parent, WaveformPager* pager, CWidgetIQTrace* trace,
                                   CWidgetTimeline* timeline, const Widgets& first,
                                   const Widgets& second, const Style& style)
    : QObject(parent)
    , m_pager(pager)
    , m_trace(trace)
    , m_timeline(timeline)
    , m_widgets{first, second}
    , m_style(style)
{
  for (int which = 0; which < 2; ++which) {
    setupFields(m_widgets[which]);
    connectCursor(which);
  }
}

void MarkerCursorPair::setupFields(const Widgets& w)
{
  w.sample->setLimitsEnabled(false);
  w.sample->setPrefixEnabled(false);
  w.sample->setWholeNumbers(true);
  w.sample->setMin(0.0);
  w.sample->setMax(MaxSampleNumber);
  w.sample->setStep(1.0);
  w.sample->setVal(0.0);
  w.time->setUnit("s");
  w.time->setLimitsEnabled(true);
  w.time->setPrefixEnabled(true);
  w.time->setMin(0.0);
  w.time->setMax(1.0);
  w.time->setStep(TimeStep);
  w.time->setDecimals(TimeDecimals);
  w.time->setVal(0.0);
}

void MarkerCursorPair::connectCursor(int which)
{
  const Widgets& w = m_widgets[which];
  connect(w.sample, &QtNumericEdit::valueUpdated, this,
          [this, which](double value) { moveTo(which, value); });
  connect(w.time, &QtNumericEdit::valueUpdated, this,
          [this, which](double seconds) { setFromTime(which, seconds); });
  connect(w.set, &QPushButton::clicked, this,
          [this, which] { m_widgets[which].sample->setVal(double(m_pager->cursor())); });
  connect(w.first, &QPushButton::clicked, this,
          [this, which] { m_widgets[which].sample->setVal(0.0); });
  connect(w.last, &QPushButton::clicked, this,
          [this, which] { m_widgets[which].sample->setVal(double(m_pager->sampleCount() - 1)); });
}

void MarkerCursorPair::fitTo(qint64 samples, double clock)
{
  for (int which = 0; which < 2; ++which) {
    const Widgets& w = m_widgets[which];
    {
      // A time clamped to the new range is no edit of the user's. The
      // latest time is the last sample's, as the sample field's limit.
      const QSignalBlocker quiet(w.time);
      w.time->setMax(double(samples - 1) / clock);
      w.time->setStep(1.0 / clock);
    }
    w.sample->setMax(double(samples - 1));
    // The time shown for the previous file's clock is no time of this file.
    showTime(which);
  }
}

void MarkerCursorPair::place(int which, double sampleNumber)
{
  m_widgets[which].sample->setVal(sampleNumber);
  moveTo(which, sampleNumber);
}

void MarkerCursorPair::showOnTrace()
{
  m_trace->setMarker(1, traceIndex(m_position[0]));
  m_trace->setMarker(2, traceIndex(m_position[1]));
}

int MarkerCursorPair::traceIndex(qint64 sample) const
{
  if (m_style.clampToPage)
    return m_pager->pageIndex(sample);
  // Off the page by more than a page draws nowhere either way; the bound keeps
  // the index and the trace's column within int on files of billions of samples.
  const qint64 size = m_pager->page().size();
  return int(std::clamp<qint64>(sample - m_pager->pageStart(), -size, 2 * size));
}

void MarkerCursorPair::moveTo(int which, double sampleNumber)
{
  const qint64 position = std::llround(sampleNumber);
  m_position[which] = position;
  if (m_style.cursorFollows)
    m_pager->setCursor(position);
  showTime(which);
  m_trace->setMarker(which + 1, traceIndex(position));
  m_timeline->setMarker(which, double(position), true);
  m_trace->update();
  m_timeline->update();
}

void MarkerCursorPair::showTime(int which)
{
  const double clock = m_pager->clock();
  QtNumericEdit* time = m_widgets[which].time;
  // The time field follows without moving the cursor back through its own handler.
  const QSignalBlocker quiet(time);
  time->setVal(clock > 0.0 ? double(m_position[which]) / clock : 0.0);
}

void MarkerCursorPair::setFromTime(int which, double seconds)
{
  // The inverse of the time shown for a sample number, so refreshing one
  // field from the other never moves the marker.
  m_widgets[which].sample->setVal(std::trunc(seconds * m_pager->clock() + 0.5));
}

/*
 * Checks the track editor widget of the composer by driving it with synthetic clicks, key presses,
 * wheel turns, tooltip requests and menu actions, then reading back the cursor, view range, track
 * flags and segment marks. Most tests build the same two-track layout through `twoTracks`, whose 1
 * MHz clock and 0 to 0.1 s view make one pixel stand for 100 samples, so expected samples follow
 * from pixel offsets past `axisLeft`. Drawing is checked either through grabbed pixel colours or
 * through the texts a `TextRecorder` device collects while the widget renders. Zoom tests measure
 * the view width with `span`, and ruler tests turn label text back into seconds with `secondsOf`.
 */
#include "composer/cwidgettrackedit.h"
#include "core/siprefix.h"
#include "tests/composer/trackeditfixture.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"
#include "tests/support/textrecorder.h"
#include "widgets/colorset.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

ComposerSegment segment(qint64 target, qint64 used)
{
  // Builds a segment of `used` samples at a 1 MHz source clock, placed at target sample `target`,
  // using all of its source samples (`lSamples` equals `lUsed`).
  ComposerSegment s;
  s.sName = "/data/tone.wv";
  s.lSamples = used;
  s.dSrcClk = 1e6;
  s.lUsed = used;
  s.lTarget = target;
  return s;
}

// Two tracks at 1 MHz: track 1 holds [0, 19999] and [20000, 39999], track 2
// holds [30000, 49999]. The view 0 .. 0.1 s maps 100 samples to a pixel.
void twoTracks(TrackEdit& w)
{
  // Track 2 is added first, because the segments below go into both tracks; `adjustTarget` then
  // derives the target length from them, 50000 samples here.
  ComposerSetup& s = w.setup();
  s.addTrack();
  s.track(0)->appendSegment(segment(0, 20000));
  s.track(0)->appendSegment(segment(20000, 20000));
  s.track(1)->appendSegment(segment(30000, 20000));
  s.adjustTarget();
  w.setView(0.0, 0.1);
}

qint64 span(const CWidgetTrackEdit& w)
{
  // Turns the view width in seconds into microseconds, rounding to the nearest whole: a 0.05 s
  // view gives 50000. At the 1 MHz clock of `twoTracks` that is also a sample count.
  return qint64((w.viewEnd() - w.viewStart()) * 1e6 + 0.5);
}

// The value of a ruler label such as "450.0 us".
double secondsOf(const QString& label)
{
  // `simplified` drops the leading padding the formatter may add, so "450.0 us" splits into a
  // number and a unit. A unit starting with n, u or m scales by 1e-9, 1e-6 or 1e-3; any other
  // unit, such as a plain "s", counts as seconds. Example: "450.0 us" gives 450 times 1e-6, that
  // is 4.5e-4.
  const QStringList parts = label.simplified().split(' ');
  const QString unit = parts.value(1);
  const double scale = unit.startsWith('n')   ? 1e-9
                       : unit.startsWith('u') ? 1e-6
                       : unit.startsWith('m') ? 1e-3
                                              : 1.0;
  return parts.value(0).toDouble() * scale;
}

void sendWheel(QWidget* w, int delta)
{
  // The wheel is turned at a fixed point inside the widget, and `sendEvent` delivers it at once,
  // so the view has changed when this returns. A positive delta turns the wheel away from the
  // user.
  const QPointF pos(500, 50);
  QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

} // namespace

class TestCWidgetTrackEdit : public QObject
{
  Q_OBJECT

private slots:
  void startsWithOneSelectedTrackAndTenthSecondView()
  {
    // Built at every start of the program: nothing to tell yet.
    TraceCapture log;
    // Constructing the widget must write nothing to the trace log.
    TrackEdit w;
    QCOMPARE(log.texts(), QStringList());
    const ComposerSetup c = w.composition();
    QCOMPARE(c.targetClock(), 1e6);
    QCOMPARE(c.target().dTime, 0.0);
    QCOMPARE(c.target().lSamples, qint64(0));
    QCOMPARE(c.trackCount(), 1);
    // A non-const copy is taken to read the first track's flags through `track(0)`.
    ComposerSetup copy = c;
    QVERIFY(copy.track(0)->bEnable && copy.track(0)->bSelect);
    QCOMPARE(w.viewStart(), 0.0);
    QCOMPARE(w.viewEnd(), 0.1);
    QCOMPARE(w.cursor(), qint64(0));
    QCOMPARE(w.focusPolicy(), Qt::StrongFocus);
  }

  void clickPlacesCursor_data()
  {
    QTest::addColumn<int>("x");
    QTest::addColumn<qint64>("sample");
    // At 100 samples per pixel, the offset from `axisLeft` times 100 is the sample: 500 pixels
    // give 50000, 999 pixels give 99900. A click left of the axis clamps to sample 0.
    QTest::newRow("axis start") << axisLeft << qint64(0);
    QTest::newRow("middle") << axisLeft + 500 << qint64(50000);
    QTest::newRow("last pixel") << axisLeft + 999 << qint64(99900);
    QTest::newRow("left of axis clamps to 0") << 70 << qint64(0);
  }
  void clickPlacesCursor()
  {
    QFETCH(int, x);
    QFETCH(qint64, sample);
    TrackEdit w;
    twoTracks(w);
    // The cursor starts at 77 so that the first row, whose sample is 0, still proves a move.
    w.setCsrSample(77);
    QSignalSpy spy(&w, &CWidgetTrackEdit::mouse_xcsr);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(1, x));
    QCOMPARE(w.cursor(), sample);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toLongLong(), sample);
    // The signal carries the sample and its time in seconds at the 1 MHz clock: 50000 gives 0.05.
    QCOMPARE(spy.at(0).at(1).toDouble(), double(sample) / 1e6);
  }

  void clickWhenViewStartsLater()
  {
    TrackEdit w;
    twoTracks(w);
    // A 10 ms view over 1000 pixels is 10 samples per pixel, so 250 pixels past the axis is 2500
    // samples after the view start at 50000, that is 52500.
    w.setView(0.05, 0.06);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 250));
    QCOMPARE(w.cursor(), qint64(52500));
  }

  void clickOutsideRowsOrWithRightButtonKeepsCursor()
  {
    TrackEdit w;
    twoTracks(w);
    w.setCsrSample(123);
    // A left click above the first row, a left click below the second row and a middle-button
    // press and release inside a row must all leave the cursor at 123.
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, rowTop + 2 * rowHeight + 5));
    QTest::mousePress(&w, Qt::MiddleButton, Qt::NoModifier, rowPoint(0, 500));
    QTest::mouseRelease(&w, Qt::MiddleButton, Qt::NoModifier, rowPoint(0, 500));
    QCOMPARE(w.cursor(), qint64(123));
  }

  void controlClickSnapsToBorder_data()
  {
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("secondSelected");
    QTest::addColumn<qint64>("sample");
    // 19500 lies nearest the border at 20000 of track 1.
    QTest::newRow("segment border") << axisLeft + 195 << true << qint64(20000);
    // 31000: 30000 (track 2) is nearest; with track 2 unselected its borders are no
    // candidates, and 40000 (end of track 1) is nearer than 20000.
    QTest::newRow("selected track border") << axisLeft + 310 << true << qint64(30000);
    // At sample 31000 with track 2 deselected, only track 1's borders count (0, 20000 and 40000),
    // and 40000 is nearer.
    QTest::newRow("unselected track ignored") << axisLeft + 310 << false << qint64(40000);
    // 48000 snaps to 50000, the end of the target; 4000 snaps to the start at 0.
    QTest::newRow("target end") << axisLeft + 480 << true << qint64(50000);
    QTest::newRow("start") << axisLeft + 40 << true << qint64(0);
  }
  void controlClickSnapsToBorder()
  {
    QFETCH(int, x);
    QFETCH(bool, secondSelected);
    QFETCH(qint64, sample);
    TrackEdit w;
    twoTracks(w);
    w.setup().track(1)->bSelect = secondSelected;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The mouse click carries no modifier, so any snapping comes only from the Control key pressed
    // here, and it ends with the release: the last click, made after the release, lands on the
    // plain 19500.
    QTest::keyPress(&w, Qt::Key_Control);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, x));
    QCOMPARE(w.cursor(), sample);
    QTest::keyRelease(&w, Qt::Key_Control);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 195));
    QCOMPARE(w.cursor(), qint64(19500));
  }

  // A segment whose borders cannot be computed leaves no nearest border:
  // the cursor goes where the user clicked.
  void controlClickWithoutBordersTakesTheClick()
  {
    TrackEdit w;
    twoTracks(w);
    ComposerSegment broken = segment(45000, 100);
    // A source clock of zero leaves this segment's borders without a value.
    broken.dSrcClk = 0.0;
    w.setup().track(0)->appendSegment(broken);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyPress(&w, Qt::Key_Control);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 195));
    QTest::keyRelease(&w, Qt::Key_Control);
    QCOMPARE(w.cursor(), qint64(19500));
  }

  void headerBoxesToggleFlags_data()
  {
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("select");
    // A header click in the enable box (x from 5 to 45) or in the select box (55 to 65) flips only
    // that flag of the row's track. It leaves the other track and the cursor at 500 as they were.
    QTest::newRow("enable box left edge") << 5 << false << true;
    QTest::newRow("enable box at L+40") << 45 << false << true;
    QTest::newRow("select box") << 55 << true << false;
    QTest::newRow("select box at L+60") << 65 << true << false;
  }
  void headerBoxesToggleFlags()
  {
    QFETCH(int, x);
    QFETCH(bool, enable);
    QFETCH(bool, select);
    TrackEdit w;
    twoTracks(w);
    w.setCsrSample(500);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(1, x));
    QCOMPARE(w.setup().track(1)->bEnable, enable);
    QCOMPARE(w.setup().track(1)->bSelect, select);
    QVERIFY(w.setup().track(0)->bEnable && w.setup().track(0)->bSelect);
    QCOMPARE(w.cursor(), qint64(500));
  }

  // The two boxes beside a track's name tell what they switch, and show
  // their state unlike each other: a dimmed name for a track left out, a
  // check mark for a selected one.
  void headerBoxesExplainThemselves_data()
  {
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("tip");
    QTest::newRow("enabled") << 20 << true
                             << "T2 takes part in the composition. Click to leave it out.";
    QTest::newRow("left out") << 20 << false
                              << "T2 is left out of the composition. Click to let it take part.";
    QTest::newRow("selected") << 55 << true
                              << "T2 is selected: Insert, Overwrite, Extract and Lift act on it. "
                                 "Click to deselect it.";
    QTest::newRow("not selected")
        << 55 << false
        << "T2 is not selected. Click to select it for Insert, Overwrite, "
           "Extract and Lift.";
    // The time axis has no tip. Its x is not below 45, so the test sets the select flag for this
    // row.
    QTest::newRow("time axis") << axisLeft + 100 << true << "";
  }
  void headerBoxesExplainThemselves()
  {
    QFETCH(int, x);
    QFETCH(bool, on);
    QFETCH(QString, tip);
    TrackEdit w;
    twoTracks(w);
    (x < 45 ? w.setup().track(1)->bEnable : w.setup().track(1)->bSelect) = on;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Any tip still shown from an earlier row is hidden first, so only this help event can make a
    // tip visible.
    QToolTip::hideText();
    const QPoint at = rowPoint(1, x);
    QHelpEvent help(QEvent::ToolTip, at, w.mapToGlobal(at));
    QApplication::sendEvent(&w, &help);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
    QToolTip::hideText();
  }

  void headerBoxesShowTheirState()
  {
    TrackEdit w;
    twoTracks(w);
    // Colours count as alike when their red, green and blue differences sum to under 24, which
    // lets smoothed edge pixels of text and marks match.
    const auto near = [](const QColor& a, const QColor& b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                 std::abs(a.blue() - b.blue()) <
             24;
    };
    // Scans every pixel of the box, edges included, and stops at the first one near the colour.
    const auto shows = [&](const QImage& shot, const QRect& box, const QColor& colour) {
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
          if (near(shot.pixelColor(x, y), colour))
            return true;
      return false;
    };
    const QColor text = ColorSet::roleColor(30, true);
    const QColor dimmed = ColorSet::roleColor(31, true);
    // Both boxes lie in the second row, which shows track 2's name and its select box; the name
    // box must show the text colour and never the dimmed one.
    const QRect name(6, rowTop + rowHeight + 30, 36, 40);
    const QRect select(47, rowTop + rowHeight + 30, 16, 40);
    QImage shot = w.grab().toImage();
    QVERIFY(shows(shot, name, text));
    QVERIFY(!shows(shot, name, dimmed));
    QVERIFY(shows(shot, select, text));
    w.setup().track(1)->bEnable = false;
    w.setup().track(1)->bSelect = false;
    shot = w.grab().toImage();
    QVERIFY(shows(shot, name, dimmed));
    // Once track 2 is left out and deselected, its name is dimmed and the select box shows no
    // text-coloured mark.
    QVERIFY(!shows(shot, select, text));
  }

  void releaseMarksSegmentsUnderCursorInSelectedTracks()
  {
    TrackEdit w;
    twoTracks(w);
    // The click lands at sample 35000. The release marks each segment in a selected track that
    // holds that sample: track 1's second segment [20000, 39999] and track 2's segment [30000,
    // 49999], but not [0, 19999].
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 350));
    QCOMPARE(w.cursor(), qint64(35000));
    QVERIFY(!w.setup().segment(0, 0)->bSelected);
    QVERIFY(w.setup().segment(0, 1)->bSelected);
    QVERIFY(w.setup().segment(1, 0)->bSelected);
    // Deselecting track 2 clears its mark on that release.
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(1, 55));
    QVERIFY(w.setup().segment(0, 1)->bSelected);
    QVERIFY(!w.setup().segment(1, 0)->bSelected);
  }

  void noTrackIgnoresClicks()
  {
    TrackEdit w;
    // With no track at all, the click emits nothing, the cursor keeps 9, no track is found at the
    // point and the body is drawn in the plain window colour.
    w.setup().clearTracks();
    w.setCsrSample(9);
    QSignalSpy spy(&w, &CWidgetTrackEdit::mouse_xcsr);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, 100));
    QCOMPARE(w.cursor(), qint64(9));
    QCOMPARE(spy.size(), 0);
    QCOMPARE(w.trackAt(QPoint(500, 100)), -1);
    QImage shot = w.grab().toImage();
    QCOMPARE(shot.pixelColor(500, 100), w.palette().color(QPalette::Window));
  }

  void segmentHitTesting_data()
  {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("index");
    QTest::newRow("first segment") << rowPoint(0, axisLeft + 10) << 0 << 0;
    QTest::newRow("second segment") << rowPoint(0, axisLeft + 250) << 0 << 1;
    // In track 2, 100 pixels past the axis is sample 10000, before its only segment starts at
    // 30000. In track 1, 700 pixels is 70000, past its last sample 39999.
    QTest::newRow("gap before track 2 segment") << rowPoint(1, axisLeft + 100) << 1 << -1;
    QTest::newRow("track 2 segment") << rowPoint(1, axisLeft + 450) << 1 << 0;
    QTest::newRow("after all segments") << rowPoint(0, axisLeft + 700) << 0 << -1;
    QTest::newRow("header area") << rowPoint(0, 20) << 0 << -1;
    // Below the rows, no track is hit, so `hitTrack` reports -1 as well as the index.
    QTest::newRow("below rows") << QPoint(300, rowTop + 2 * rowHeight + 20) << -1 << -1;
  }
  void segmentHitTesting()
  {
    QFETCH(QPoint, pos);
    QFETCH(int, track);
    QFETCH(int, index);
    TrackEdit w;
    twoTracks(w);
    // Starts at -2, which no case expects, so each row proves that `segmentIndexAt` wrote the
    // track.
    int hitTrack = -2;
    QCOMPARE(w.segmentIndexAt(pos, &hitTrack), index);
    QCOMPARE(hitTrack, track);
  }

  void zoomSteps_data()
  {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("in");
    QTest::addColumn<qint64>("to");
    // The view width steps through 1, 2 and 5 times a power of ten: zooming in goes to the next
    // lower step (3000 to 2000, 11 to 10), and zooming out goes to the next higher one (7000 to
    // 10000). Zooming in stops at 10 samples, so 10 and 7 stay as they are.
    QTest::newRow("in 1000") << qint64(1000) << true << qint64(500);
    QTest::newRow("in 3000") << qint64(3000) << true << qint64(2000);
    QTest::newRow("in 6000") << qint64(6000) << true << qint64(5000);
    QTest::newRow("in 11") << qint64(11) << true << qint64(10);
    QTest::newRow("in 10 stays") << qint64(10) << true << qint64(10);
    QTest::newRow("in 7 stays") << qint64(7) << true << qint64(7);
    QTest::newRow("out 1000") << qint64(1000) << false << qint64(2000);
    QTest::newRow("out 2000") << qint64(2000) << false << qint64(5000);
    QTest::newRow("out 5000") << qint64(5000) << false << qint64(10000);
    QTest::newRow("out 7000") << qint64(7000) << false << qint64(10000);
    QTest::newRow("out 100 s") << qint64(100000000) << false << qint64(200000000);
  }
  void zoomSteps()
  {
    QFETCH(qint64, from);
    QFETCH(bool, in);
    QFETCH(qint64, to);
    TrackEdit w;
    twoTracks(w);
    w.setView(0.0, double(from) / 1e6);
    if (in)
      w.zoomIn();
    else
      w.zoomOut();
    QCOMPARE(span(w), to);
    // The cursor is at 0, so centring on it would start below zero; the view stays at 0.
    QCOMPARE(w.viewStart(), 0.0);
  }

  void zoomCentresOnCursor()
  {
    TrackEdit w;
    twoTracks(w);
    w.setCsrSample(30000); // 30 ms
    w.zoomIn();            // 100 ms -> 50 ms
    // The cursor at 30000 becomes the middle of the new 50000-sample view, so the view starts at
    // 30000 minus 25000, that is 5000.
    QCOMPARE(span(w), qint64(50000));
    QCOMPARE(qRound64(w.viewStart() * 1e6), qint64(5000));
    // Centring 100000 samples on sample 1000 would start at -49000; the start is held at 0.
    w.setCsrSample(1000); // near the start: the view does not go negative
    w.zoomOut();
    QCOMPARE(w.viewStart(), 0.0);
    QCOMPARE(span(w), qint64(100000));
  }

  // Zooming lays the view on whole label steps (a tenth of the span), so the
  // ruler reads round times wherever the cursor stands, on any clock: never
  // a first label of "813.802 ns" after zooming out near the start.
  void zoomKeepsTheRulerOnRoundTimes_data()
  {
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<bool>("in");
    // `span` always scales by 1e6, so at this clock it gives microseconds, not samples: the 1 ms
    // view is 1000, and it steps out to 2000 or in to 500.
    QTest::addColumn<qint64>("spanAfter"); // us
    // At 122.88 MHz, cursor 122980 is about 1.0008 ms. The 2 ms view from 0 has its middle at 1
    // ms, which is within half of the 0.2 ms step.
    QTest::newRow("out near the start") << qint64(122980) << false << qint64(2000);
    QTest::newRow("out further on") << qint64(3777777) << false << qint64(2000);
    QTest::newRow("in") << qint64(3777777) << true << qint64(500);
  }

  void zoomKeepsTheRulerOnRoundTimes()
  {
    QFETCH(qint64, cursor);
    QFETCH(bool, in);
    QFETCH(qint64, spanAfter);
    const double clock = 122.88e6;
    TrackEdit w;
    w.setup().target().bClk = false;
    QVERIFY(w.setup().setTargetClock(clock));
    w.setView(0.0, 1e-3);
    w.setCsrSample(double(cursor));
    if (in)
      w.zoomIn();
    else
      w.zoomOut();
    QCOMPARE(span(w), spanAfter);
    // A tenth of the new span in seconds: 2000 us gives 2e-4 s.
    const double pitch = double(spanAfter) * 1e-7;
    const double steps = w.viewStart() / pitch;
    QVERIFY2(std::abs(steps - std::round(steps)) < 1e-6,
             qPrintable(QString::number(w.viewStart())));
    // The cursor stays within half a step of the middle.
    const double time = double(cursor) / clock;
    // The 1e-9 factor allows for rounding when the cursor lies exactly half a step off the middle.
    QVERIFY(std::abs(time - (w.viewStart() + w.viewEnd()) / 2) <= pitch / 2 * (1 + 1e-9));

    TextRecorder device(w.size());
    w.render(&device);
    QStringList labels;
    // Ruler labels are the texts that end in "s" and do not start with "Center"; each one must be
    // a whole multiple of the step.
    for (const TextRecorder::Text& t : std::as_const(device.texts))
      if (t.text.endsWith("s") && !t.text.startsWith("Center"))
        labels << t.text;
    QVERIFY(!labels.isEmpty());
    for (const QString& label : std::as_const(labels)) {
      const double value = secondsOf(label) / pitch;
      QVERIFY2(std::abs(value - std::round(value)) < 1e-6, qPrintable(labels.join(" | ")));
    }
  }

  void wheelZooms()
  {
    TrackEdit w;
    twoTracks(w);
    // +120 zooms in from 100000 to 50000, and -120 zooms back out to 100000. The final 200000
    // means the zero delta zoomed out once more.
    sendWheel(&w, 120);
    QCOMPARE(span(w), qint64(50000));
    sendWheel(&w, -120);
    sendWheel(&w, 0);
    QCOMPARE(span(w), qint64(200000));
  }

  void zoomWithNegativeRangeChangesNothing()
  {
    TrackEdit w;
    // A view starting below zero is left as it is by both zoom directions.
    w.setView(-0.5, 0.1);
    w.zoomIn();
    w.zoomOut();
    QCOMPARE(w.viewStart(), -0.5);
    QCOMPARE(w.viewEnd(), 0.1);
  }

  void moveAndFit()
  {
    TrackEdit w;
    twoTracks(w); // play time 50 ms
    // A 10 ms view moved to the end of the 50 ms play time covers 40 to 50 ms; moved to the start,
    // it covers 0 to 10 ms. `zoomFit` then widens the view to end at the play time.
    w.setView(0.02, 0.03);
    w.moveEnd();
    QCOMPARE(qRound64(w.viewStart() * 1e6), qint64(40000));
    QCOMPARE(qRound64(w.viewEnd() * 1e6), qint64(50000));
    w.moveStart();
    QCOMPARE(w.viewStart(), 0.0);
    QCOMPARE(qRound64(w.viewEnd() * 1e6), qint64(10000));
    w.zoomFit();
    QCOMPARE(qRound64(w.viewEnd() * 1e6), qint64(50000));
    // A play time shorter than the view keeps the width from 0.
    w.setView(0.3, 0.5);
    // The 200 ms view is wider than the 50 ms play time, so moving to the end keeps the width and
    // starts the view at 0.
    w.moveEnd();
    QCOMPARE(w.viewStart(), 0.0);
    QCOMPARE(qRound64(w.viewEnd() * 1e6), qint64(200000));
  }

  void cursorSlots()
  {
    TrackEdit w;
    twoTracks(w);
    QSignalSpy spy(&w, &CWidgetTrackEdit::mouse_xcsr);
    w.setCsrTime(0.0125);
    QCOMPARE(w.cursor(), qint64(12500));
    QCOMPARE(spy.last().at(1).toDouble(), 0.0125);
    // The end is the last sample of the 50000-sample target, 49999, not 50000.
    w.setCsrEnd();
    QCOMPARE(w.cursor(), qint64(49999));
    w.setCsrSample(17.9);
    // A fractional sample is cut off, not rounded: 17.9 gives 17.
    QCOMPARE(w.cursor(), qint64(17));
    w.setCsrBegin();
    QCOMPARE(w.cursor(), qint64(0));
    // Each of the four cursor calls emits the signal once.
    QCOMPARE(spy.size(), 4);
  }

  void infoItemsFromMenu_data()
  {
    QTest::addColumn<QString>("menuText");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("value");
    QTest::newRow("used") << "Used Samples"
                          << "Used Samples"
                          << "20000";
    // The "First Sample" entry shows the segment's `lStart` of 100 under the header "Start
    // Sample". The menu entry named "Start Sample" shows the segment's target start, 20000.
    QTest::newRow("first sample") << "First Sample"
                                  << "Start Sample"
                                  << "100";
    QTest::newRow("attenuation") << "Attenuation"
                                 << "Attenuation"
                                 << "3.5 dB";
    QTest::newRow("clock") << "Clock Rate"
                           << "Clock Rate"
                           << "1.0 MHz";
    QTest::newRow("start time") << "Start Time"
                                << "Start Time" << formatWithSiPrefix(0.02, "s");
    QTest::newRow("play time") << "Play Time"
                               << "Play Time" << formatWithSiPrefix(0.02, "s");
    // A sample number is shown whole, not as "20.0 k".
    QTest::newRow("target start") << "Start Sample"
                                  << "Start Sample"
                                  << "20000";
  }
  void infoItemsFromMenu()
  {
    QFETCH(QString, menuText);
    QFETCH(QString, header);
    QFETCH(QString, value);
    TrackEdit w;
    twoTracks(w);
    ComposerSegment* seg = w.setup().segment(0, 1);
    seg->lStart = 100;
    seg->dLOfs = 3.5;
    // The information items are in the submenu of the context menu's first action.
    QMenu* info = w.contextMenu()->actions().first()->menu();
    QVERIFY(info);
    QAction* chosen = nullptr;
    // There is no break, so if two entries share a text, the last one is chosen.
    for (QAction* a : info->actions())
      if (a->text() == menuText)
        chosen = a;
    QVERIFY(chosen);
    chosen->trigger();
    QVERIFY(chosen->isChecked());
    // The entries exclude each other: after the trigger, exactly one is checked.
    int checked = 0;
    for (QAction* a : info->actions())
      checked += a->isChecked();
    QCOMPARE(checked, 1);
    QCOMPARE(CWidgetTrackEdit::infoHeader(w.infoItem()), header);
    QCOMPARE(w.infoText(*seg), value);
  }

  void setEndToCursorFromMenu()
  {
    TrackEdit w;
    twoTracks(w);
    w.setCsrSample(30000);
    QSignalSpy spy(&w, &CWidgetTrackEdit::targetChanged);
    // "Set End to Cursor" is the last context menu action. It makes the cursor sample the target
    // length and switches to length mode 2, the mode the loading test names user defined.
    QAction* setEnd = w.contextMenu()->actions().last();
    QCOMPARE(setEnd->text(), QString("Set End to Cursor"));
    setEnd->trigger();
    QCOMPARE(w.composition().target().lSamples, qint64(30000));
    QCOMPARE(w.composition().target().iLenMode, 2);
    QCOMPARE(spy.size(), 1);
  }

  void segmentBoxColours()
  {
    TrackEdit w;
    twoTracks(w);
    w.setup().segment(1, 0)->bMissing = true;
    // At 100 samples per pixel, 20 pixels past the axis is sample 2000, inside track 1's first
    // segment. 320 pixels is 32000, inside track 2's segment, and 700 pixels is 70000, past every
    // segment.
    const QImage shot = w.grab().toImage();
    const QColor readings = ColorSet::roleColor(3, true);
    // Inside the first segment of track 1, away from its marks and texts.
    QCOMPARE(shot.pixelColor(axisLeft + 20, rowTop + rowHeight / 2).rgb(), readings.rgb());
    // Track 2's missing source is drawn in the border colour.
    QCOMPARE(shot.pixelColor(axisLeft + 320, rowTop + rowHeight + rowHeight / 2).rgb(),
             ColorSet::roleColor(8, true).rgb());
    // Past the last segment the row body shows.
    QCOMPARE(shot.pixelColor(axisLeft + 700, rowTop + rowHeight / 2).rgb(),
             ColorSet::roleColor(28, true).rgb());
    // The cursor is a line in the cursor colour across the rows.
    w.setCsrSample(60000);
    // Cursor 60000 is drawn at 600 pixels past the axis, over the empty row body of track 1.
    const QImage moved = w.grab().toImage();
    QCOMPARE(moved.pixelColor(axisLeft + 600, rowTop + rowHeight / 2).rgb(),
             ColorSet::roleColor(6, true).rgb());
  }

  // A narrow ruler keeps its two end labels and labels fewer tenths, evenly:
  // no label runs into a neighbour, and none is left out between two shown.
  void rulerLabelsNeverOverlap_data()
  {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("labels");
    QTest::newRow("wide") << widgetWidth << 0.1 << 11;
    // A width of -1 means the count of labels is only required to fall below 11, the count for
    // labels at every tenth from 0 to the end.
    QTest::newRow("narrow") << 420 << 0.1 << -1;
    QTest::newRow("very narrow") << 200 << 0.1 << -1;
    // The composer at its smallest, after a 100 us segment went in.
    QTest::newRow("microseconds") << 640 << 500e-6 << -1;
  }

  void rulerLabelsNeverOverlap()
  {
    QFETCH(int, width);
    QFETCH(double, end);
    QFETCH(int, labels);
    TrackEdit w;
    twoTracks(w);
    w.resize(width, widgetHeight);
    w.setView(0.0, end);
    TextRecorder device(w.size());
    w.render(&device);
    QList<TextRecorder::Text> ruler;
    for (const TextRecorder::Text& t : std::as_const(device.texts))
      if (t.text.endsWith("s") && !t.text.startsWith("Center"))
        ruler << t;
    QStringList texts;
    for (const TextRecorder::Text& t : std::as_const(ruler))
      texts << t.text;
    if (labels > 0)
      QCOMPARE(ruler.size(), labels);
    else
      QVERIFY2(ruler.size() < 11, qPrintable(texts.join(" | ")));
    // The end label must be present; `trimmed` matches the recorded text, whatever padding the
    // formatter adds.
    QVERIFY2(texts.contains(formatWithSiPrefix(end, "s").trimmed()), qPrintable(texts.join(" | ")));
    // Evenly spaced from the start to the end.
    std::vector<double> values;
    for (const QString& t : std::as_const(texts))
      values.push_back(secondsOf(t));
    std::sort(values.begin(), values.end());
    // QVERIFY2 returns on failure, so `values[1]` is read only when at least two labels exist and
    // the first one is 0.
    QVERIFY2(values.size() >= 2 && values.front() == 0.0, qPrintable(texts.join(" | ")));
    // The step between the first two labels is taken as the reference; each later gap may differ
    // from it by under a thousandth of it.
    const double pitch = values[1] - values[0];
    for (size_t k = 1; k < values.size(); ++k)
      QVERIFY2(std::abs(values[k] - values[k - 1] - pitch) < 1e-3 * pitch,
               qPrintable(texts.join(" | ")));
    // Every pair of recorded label boxes is checked, so no two labels may touch, whatever their
    // order.
    for (int a = 0; a < ruler.size(); ++a)
      for (int b = a + 1; b < ruler.size(); ++b)
        QVERIFY2(!ruler[a].box.intersects(ruler[b].box),
                 qPrintable(ruler[a].text + " over " + ruler[b].text));
  }

  void wrappedSegmentDrawnAtStart()
  {
    TrackEdit w;
    twoTracks(w);
    ComposerSetup& s = w.setup();
    // Target fixed at 45 ms; track 2's segment runs to 50 ms and wraps.
    s.target().iLenMode = 2;
    // With the target at 45 ms, 5 ms of track 2's segment (30 to 50 ms) runs past the end. When
    // wrapped, it is drawn again from the start, across about 50 pixels.
    s.setTargetTime(0.045);
    s.segment(1, 0)->bWrap = true;
    const QImage plain = w.grab().toImage();
    s.segment(1, 0)->bWrap = false;
    const QImage unwrapped = w.grab().toImage();
    const int y = rowTop + rowHeight + rowHeight / 2;
    bool differs = false;
    for (int x = axisLeft + 1; x < axisLeft + 50; ++x)
      differs |= plain.pixel(x, y) != unwrapped.pixel(x, y);
    QVERIFY(differs);
    // Between 60 and 289 pixels (6 to about 29 ms), track 2 holds nothing in either case, so the
    // two images must match there.
    for (int x = axisLeft + 60; x < axisLeft + 290; ++x)
      QCOMPARE(plain.pixel(x, y), unwrapped.pixel(x, y));
  }
};

ZINTARA_TEST_MAIN(TestCWidgetTrackEdit)
#include "tst_cwidgettrackedit.moc"

/*
 * Tests the timeline ruler by grabbing its painting into an image and by sending it mouse and
 * leave events. Each test builds a ruler on a fresh page through makeRuler, sets its total, view
 * start and length, markers or scale mode, then checks pixel colours against ColorSet roles or
 * counts signals with QSignalSpy. Positions follow from a 500-pixel inner width starting at x 5,
 * so a fraction f of the total lands at column 5 + 500f. Moves and presses only produce signals
 * after setScaleMode(true).
 */
#include "tests/support/testmain.h"
#include "widgets/colorset.h"
#include "widgets/cwidgettimeline.h"

#include <QImage>
#include <QSignalSpy>

namespace {

// Inner width 500 between the 5-pixel side margins; centre line at y 10.
const int kWidth = 510;
const int kHeight = 20;
const int kMid = 10;

// Columns where the view window's colour shows on the row above the centre line.
QList<int> windowColumns(const QImage& image)
{
  QList<int> columns;
  // makeRuler gives the ruler the AppBackgroundWindow role, so any column differing from that
  // colour on row kMid - 4 (row 6) counts as the window. Anything drawn only on the centre line is
  // not sampled.
  const QColor panel = ColorSet().color(ColorSet::AppBackgroundWindow, true);
  for (int x = 0; x < image.width(); ++x)
    if (image.pixelColor(x, kMid - 4) != panel)
      columns.append(x);
  return columns;
}

// Sends a plain MouseMove with no buttons held straight to the widget, with the global position
// mapped from the local one.
void moveTo(QWidget* widget, int x, int y)
{
  QMouseEvent event(QEvent::MouseMove, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

} // namespace

class TestCWidgetTimeline : public QObject
{
  Q_OBJECT

  QWidget* m_page = nullptr;

  // The ruler is parented to m_page, so cleanup's delete removes it along with the page.
  CWidgetTimeline* makeRuler()
  {
    auto* ruler = new CWidgetTimeline(m_page);
    ruler->resize(kWidth, kHeight);
    ruler->setColorRole(ColorSet::AppBackgroundWindow);
    return ruler;
  }

private slots:
  void init()
  {
    m_page = new QWidget;
    m_page->resize(kWidth, kHeight);
  }
  void cleanup() { delete m_page; }

  // Worked rows: 250 of 1000 starts at 5 + 250/1000 × 500 = 130 and is 125 pixels wide. A view of
  // 10 in 1e8 would be far below one pixel, yet two columns are still expected, starting at 5 +
  // 250.
  void windowShowsTheViewedPart_data()
  {
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::newRow("second quarter") << 1000.0 << 250.0 << 250.0 << 5 + 125 << 125;
    QTest::newRow("whole") << 1000.0 << 0.0 << 1000.0 << 5 << 500;
    QTest::newRow("tiny view keeps 2 pixels") << 1e8 << 5e7 << 10.0 << 5 + 250 << 2;
  }
  void windowShowsTheViewedPart()
  {
    QFETCH(double, total);
    QFETCH(double, start);
    QFETCH(double, length);
    QFETCH(int, left);
    QFETCH(int, width);
    CWidgetTimeline* ruler = makeRuler();
    ruler->setTotal(total);
    ruler->setViewStart(start);
    ruler->setViewLength(length);
    const QList<int> columns = windowColumns(ruler->grab().toImage());
    QCOMPARE(columns.size(), width);
    QCOMPARE(columns.first(), left);
  }

  // Zero or negative totals and negative start or length must be dropped, so the 100..200 view of
  // 1000 stays: left 5 + 50 and 50 columns wide.
  void invalidValuesAreIgnored()
  {
    CWidgetTimeline* ruler = makeRuler();
    ruler->setTotal(1000.0);
    ruler->setViewStart(100.0);
    ruler->setViewLength(100.0);
    ruler->setTotal(0.0);
    ruler->setTotal(-5.0);
    ruler->setViewStart(-1.0);
    ruler->setViewLength(-1.0);
    const QList<int> columns = windowColumns(ruler->grab().toImage());
    QCOMPARE(columns.first(), 5 + 50);
    QCOMPARE(columns.size(), 50);
  }

  void markersAreDotsAtTheirPlaces()
  {
    CWidgetTimeline* ruler = makeRuler();
    ruler->setTotal(1000.0);
    // A zero view length keeps the window from painting over the markers being checked.
    ruler->setViewLength(0.0);
    ruler->setMarker(0, 200.0, true);
    ruler->setMarker(1, 800.0, false);
    ruler->setMarker(2, 600.0, true);
    const QImage image = ruler->grab().toImage();
    const QColor marker = ColorSet().color(ColorSet::PrimaryMarker, true);
    // Marker 0 at 200 of 1000 sits at column 5 + 100 in the PrimaryMarker colour. Markers 1 (800,
    // flag false) and 2 (600) must not show that colour at their columns.
    QCOMPARE(image.pixelColor(5 + 100, kMid), marker);
    QVERIFY(image.pixelColor(5 + 400, kMid) != marker);
    QVERIFY(image.pixelColor(5 + 300, kMid) != marker);
  }

  void pointingOnTheRuler()
  {
    CWidgetTimeline* ruler = makeRuler();
    QSignalSpy state(ruler, &CWidgetTimeline::state_xpos);
    QSignalSpy position(ruler, &CWidgetTimeline::mouse_xpos);
    QSignalSpy picked(ruler, &CWidgetTimeline::set_xpos);

    moveTo(ruler, 100, kMid);
    // Before scale mode is on, neither moves nor presses emit anything.
    QCOMPARE(state.size(), 0);
    QCOMPARE(position.size(), 0);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(130, kMid));
    QCOMPARE(picked.size(), 0);

    ruler->setScaleMode(true);
    // Turning scale mode on emits state_xpos(false) once, as the pointer is not yet counted on the
    // ruler.
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.takeFirst().first().toBool(), false);

    // Left of the inner width: no place on the ruler.
    moveTo(ruler, 4, kMid);
    // Column 4 lies in the left margin, so it is not a place on the ruler and no state change is
    // signalled.
    QCOMPARE(state.size(), 0);
    // The whole height takes the pointer, not only the centre line.
    moveTo(ruler, 5, 0);
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.takeFirst().first().toBool(), true);
    QCOMPARE(position.takeLast().first().toDouble(), 0.0);
    moveTo(ruler, kWidth - 5, kHeight - 1);
    QCOMPARE(position.takeLast().first().toDouble(), 1.0);
    // (130 - 5) / 500 = 0.25. No new state signal is expected, since the pointer is already on the
    // ruler.
    moveTo(ruler, 130, kMid);
    QCOMPARE(position.takeLast().first().toDouble(), 0.25);
    QCOMPARE(state.size(), 0);

    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(130, kMid));
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.takeFirst().first().toDouble(), 0.25);

    // Two leave events give only one state_xpos(false), so a repeated leave is not signalled
    // again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ruler, &leave);
    QApplication::sendEvent(ruler, &leave);
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.first().first().toBool(), false);
  }

  // A real hand presses where it is, at any height of the thin ruler,
  // whatever move came before.
  void aPressAnywhereOnTheRulerPicks_data()
  {
    QTest::addColumn<int>("y");
    QTest::newRow("top row") << 0;
    QTest::newRow("above the line") << kMid - 6;
    QTest::newRow("bottom row") << kHeight - 1;
  }
  // (380 - 5) / 500 = 0.75 at any height. A right-button press emits nothing more.
  void aPressAnywhereOnTheRulerPicks()
  {
    QFETCH(int, y);
    CWidgetTimeline* ruler = makeRuler();
    ruler->setScaleMode(true);
    QSignalSpy picked(ruler, &CWidgetTimeline::set_xpos);
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(380, y));
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.first().first().toDouble(), 0.75);
    QTest::mousePress(ruler, Qt::RightButton, {}, QPoint(380, y));
    QCOMPARE(picked.size(), 1);
  }

  void hoverHighlightsTheLine()
  {
    CWidgetTimeline* ruler = makeRuler();
    ruler->setViewLength(0.0);
    const QImage plain = ruler->grab().toImage();
    ruler->setScaleMode(true);
    // With scale mode on, a move to column 200 paints the CursorLine colour there and changes
    // column 300 on the centre line as well. Turning scale mode off must restore the plain image
    // exactly.
    moveTo(ruler, 200, kMid);
    const QImage hovered = ruler->grab().toImage();
    QCOMPARE(hovered.pixelColor(200, kMid), ColorSet().color(ColorSet::CursorLine, true));
    QVERIFY(hovered.pixel(300, kMid) != plain.pixel(300, kMid));
    ruler->setScaleMode(false);
    QCOMPARE(ruler->grab().toImage(), plain);
  }
};

ZINTARA_TEST_MAIN(TestCWidgetTimeline)
#include "tst_cwidgettimeline.moc"

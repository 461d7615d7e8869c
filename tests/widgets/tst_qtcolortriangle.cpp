/*
 * Drives a shown QtColorTriangle through setColor, key clicks, mouse presses and a drag, and
 * checks the colours it reports through colorChanged or returns from color(), along with pixels of
 * grabbed images. Before each test, init makes a fresh 151 x 151 picker set to pure red (hue 0,
 * full saturation and value), and cleanup deletes it afterwards. The helpers in the anonymous
 * namespace place points on the triangle from the geometry given there and compare colours channel
 * by channel within a tolerance.
 */
#include "tests/support/testmain.h"
#include "widgets/qtcolortriangle.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <cmath>

namespace {

// A 151 x 151 picker without margins: outer radius 75, centre (75, 75),
// triangle corners 60 from the centre.
const QPointF kCentre(75, 75);
const double kCornerRadius = 60.0;

// Angles count anticlockwise from the positive x axis, and y is subtracted because widget rows
// grow downward; angle pi/2 gives (75, 15), the top corner.
QPointF corner(double angle)
{
  return QPointF(kCentre.x() + std::cos(angle) * kCornerRadius,
                 kCentre.y() - std::sin(angle) * kCornerRadius);
}

// With hue 0 the full colour points up, black lower left, white lower right.
const QPointF kHueCorner = corner(M_PI / 2);
// The corners lie 120 degrees apart: black at 210 degrees is about (23.0, 105.0) and white at 330
// degrees about (127.0, 105.0).
const QPointF kBlackCorner = corner(M_PI / 2 + 2 * M_PI / 3);
const QPointF kWhiteCorner = corner(M_PI / 2 + 4 * M_PI / 3);

// Moves from `from` toward `to` by the fraction t and rounds to whole pixels; t = 0.05 moves a
// corner 3 of its 60 pixels toward the centre, so a press lands just inside the triangle.
QPoint toward(const QPointF& from, const QPointF& to, double t)
{
  return (from + (to - from) * t).toPoint();
}

// True when each of red, green and blue is within tolerance of the given value; alpha is not
// compared.
bool near(const QColor& c, int r, int g, int b, int tolerance)
{
  return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
         std::abs(c.blue() - b) <= tolerance;
}

// Text for failure messages, in the form "r,g,b".
QString describe(const QColor& c)
{
  return QString("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class TestQtColorTriangle : public QObject
{
  Q_OBJECT
private:
  // Created in init and deleted in cleanup, so no state carries over from one test to the next.
  QtColorTriangle* m_picker = nullptr;

private slots:
  void init()
  {
    m_picker = new QtColorTriangle;
    m_picker->resize(151, 151);
    m_picker->show();
    // The window must be exposed before key and mouse events are sent to it.
    QVERIFY(QTest::qWaitForWindowExposed(m_picker));
    // Every test starts from hue 0 at full saturation and value, so the hue corner is red, as the
    // corner rows of trianglePress expect.
    m_picker->setColor(QColor::fromHsv(0, 255, 255));
  }

  void cleanup() { delete m_picker; }

  void setColorAnnouncesChanges()
  {
    QSignalSpy spy(m_picker, &QtColorTriangle::colorChanged);
    // Setting the colour already held emits nothing, while a different colour emits once and
    // carries the new colour.
    m_picker->setColor(QColor::fromHsv(0, 255, 255));
    QCOMPARE(spy.count(), 0);
    m_picker->setColor(QColor(10, 20, 30));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<QColor>(), QColor(10, 20, 30));
  }

  void keys_data()
  {
    QTest::addColumn<QColor>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("value");
    // Left and Right step the hue by one and wrap between 0 and 359. Up and Down change the value
    // by 5, limited to 0..255, and with Shift they change saturation instead, Up lowering it and
    // Down raising it. Example: value 252 plus 5 is 257, which is limited to 255.
    QTest::newRow("left wraps") << QColor::fromHsv(0, 100, 100) << int(Qt::Key_Left) << false << 359
                                << 100 << 100;
    QTest::newRow("right wraps") << QColor::fromHsv(359, 100, 100) << int(Qt::Key_Right) << false
                                 << 0 << 100 << 100;
    QTest::newRow("up darkens to 0")
        << QColor::fromHsv(40, 100, 3) << int(Qt::Key_Up) << false << 40 << 100 << 0;
    QTest::newRow("up darkens by 5")
        << QColor::fromHsv(40, 100, 100) << int(Qt::Key_Up) << false << 40 << 100 << 95;
    QTest::newRow("down brightens to 255")
        << QColor::fromHsv(40, 100, 252) << int(Qt::Key_Down) << false << 40 << 100 << 255;
    QTest::newRow("shift up saturation")
        << QColor::fromHsv(40, 4, 100) << int(Qt::Key_Up) << true << 40 << 0 << 100;
    QTest::newRow("shift down saturation")
        << QColor::fromHsv(40, 100, 100) << int(Qt::Key_Down) << true << 40 << 105 << 100;
  }

  void keys()
  {
    QFETCH(QColor, start);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(int, hue);
    QFETCH(int, saturation);
    QFETCH(int, value);
    m_picker->setColor(start);
    QSignalSpy spy(m_picker, &QtColorTriangle::colorChanged);
    // Each key click must give exactly one colorChanged, whose colour is checked against the
    // expected hue, saturation and value.
    QTest::keyClick(m_picker, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(spy.count(), 1);
    const QColor c = spy.first().first().value<QColor>();
    QCOMPARE(c.hsvHue(), hue);
    QCOMPARE(c.hsvSaturation(), saturation);
    QCOMPARE(c.value(), value);
  }

  void greyKeepsHue()
  {
    // QColor gives a grey no hue (hsvHue is -1), so the picker must keep hue 120 from the colour
    // before; one Right then gives 121.
    m_picker->setColor(QColor::fromHsv(120, 200, 200));
    m_picker->setColor(QColor(90, 90, 90));
    QSignalSpy spy(m_picker, &QtColorTriangle::colorChanged);
    QTest::keyClick(m_picker, Qt::Key_Right);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<QColor>().hsvHue(), 121);
  }

  void ringPress()
  {
    QSignalSpy spy(m_picker, &QtColorTriangle::colorChanged);
    // The top of the ring is hue 0, the hue already shown.
    QTest::mousePress(m_picker, Qt::LeftButton, Qt::NoModifier, QPoint(75, 3));
    // Even a press on the hue already shown reports once.
    QCOMPARE(spy.count(), 1);
    QTest::mouseRelease(m_picker, Qt::LeftButton, Qt::NoModifier, QPoint(75, 3));
    spy.clear();
    // Hues run clockwise: the right of the ring is hue 90.
    QTest::mousePress(m_picker, Qt::LeftButton, Qt::NoModifier, QPoint(147, 75));
    // A press on a new hue reports twice here, and the last report carries hue 90 at full
    // saturation and value.
    QCOMPARE(spy.count(), 2);
    const QColor c = spy.last().first().value<QColor>();
    QCOMPARE(c.hsvHue(), 90);
    QCOMPARE(c.hsvSaturation(), 255);
    QCOMPARE(c.value(), 255);
    QTest::mouseRelease(m_picker, Qt::LeftButton, Qt::NoModifier, QPoint(147, 75));
  }

  void trianglePress_data()
  {
    QTest::addColumn<QPoint>("where");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<int>("tolerance");
    // Points 3 pixels inside each corner are checked loosely, within 20 per channel, because they
    // lie off the exact corner.
    QTest::newRow("hue corner") << toward(kHueCorner, kCentre, 0.05) << QColor(255, 0, 0) << 20;
    QTest::newRow("black corner") << toward(kBlackCorner, kCentre, 0.05) << QColor(0, 0, 0) << 20;
    QTest::newRow("white corner") << toward(kWhiteCorner, kCentre, 0.05) << QColor(255, 255, 255)
                                  << 20;
    // The centre is the triangle's centroid, where a third each of red, black and white gives
    // (170, 85, 85). The next row's (75, 120) lies below the black-white side at y = 105 and is
    // held to that side's midpoint, which is mid grey.
    QTest::newRow("middle") << kCentre.toPoint() << QColor(170, 85, 85) << 6;
    // Below the black-white side, inside the ring: held on that side.
    QTest::newRow("outside, below") << QPoint(75, 120) << QColor(128, 128, 128) << 6;
    // A pale red is expected, so the hue stays 0: the press picks in the triangle and does not
    // move the hue.
    QTest::newRow("outside, beyond hue corner") << QPoint(112, 30) << QColor(255, 77, 77) << 8;
  }

  void trianglePress()
  {
    QFETCH(QPoint, where);
    QFETCH(QColor, expected);
    QFETCH(int, tolerance);
    QTest::mousePress(m_picker, Qt::LeftButton, Qt::NoModifier, where);
    // The colour is read right after the press, before the release.
    const QColor c = m_picker->color();
    QVERIFY2(near(c, expected.red(), expected.green(), expected.blue(), tolerance),
             qPrintable(describe(c)));
    QTest::mouseRelease(m_picker, Qt::LeftButton, Qt::NoModifier, where);
  }

  void dragIsThrottledAndReleaseReports()
  {
    QTest::mousePress(m_picker, Qt::LeftButton, Qt::NoModifier, kCentre.toPoint());
    QTest::qWait(250); // the move clock may have run from an earlier drag
    QSignalSpy spy(m_picker, &QtColorTriangle::colorChanged);
    QElapsedTimer clock;
    clock.start();
    // Twenty moves are sent synchronously with the left button held, each one pixel further right
    // along y = 80.
    for (int i = 0; i < 20; ++i) {
      QMouseEvent move(QEvent::MouseMove, QPointF(60 + i, 80),
                       m_picker->mapToGlobal(QPointF(60 + i, 80)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(m_picker, &move);
    }
    // At most one report per 200 ms, however long a busy machine took.
    QVERIFY(spy.count() <= 1 + clock.elapsed() / 200);
    // The release point is not the last move point, and the final report must match the colour the
    // picker holds after the release.
    QTest::mouseRelease(m_picker, Qt::LeftButton, Qt::NoModifier, QPoint(79, 80));
    QCOMPARE(spy.last().first().value<QColor>(), m_picker->color());
    // Any mix of red, black and white has hue 0, or no hue when it is grey, so this holds wherever
    // in the triangle the drag ended.
    QVERIFY(m_picker->color().hsvHue() == 0 || m_picker->color().hsvSaturation() == 0);
  }

  void paintsTriangleOnTallWidget()
  {
    QtColorTriangle tall;
    // A widget far taller than it is wide.
    tall.resize(151, 4400);
    tall.setColor(QColor::fromHsv(0, 255, 255));
    const QImage image = tall.grab().toImage();
    // The centre of the triangle lies far below row 2000.
    const QColor middle = image.pixelColor(75, 2199);
    // Half of 4400 is 2200, so row 2199 lies at the vertical centre, where the test expects the
    // centroid colour seen in the square picker.
    QVERIFY2(near(middle, 170, 85, 85, 8), qPrintable(describe(middle)));
  }

  void paintsRingAndTriangle()
  {
    const QImage image = m_picker->grab().toImage();
    QVERIFY2(near(image.pixelColor(75, 75), 170, 85, 85, 8),
             qPrintable(describe(image.pixelColor(75, 75))));
    // The ring at the top shows red, at the right hue 90.
    const QColor top = image.pixelColor(75, 8);
    // Row 8 and column 142 each lie 67 pixels from the centre, inside the outer radius of 75. The
    // hue check allows 10 degrees either way and wraps around 0.
    QVERIFY2(top.hsvHue() <= 10 || top.hsvHue() >= 350, qPrintable(describe(top)));
    const QColor right = image.pixelColor(142, 75);
    QVERIFY2(std::abs(right.hsvHue() - 90) <= 10, qPrintable(describe(right)));
  }
};

ZINTARA_TEST_MAIN(TestQtColorTriangle)
#include "tst_qtcolortriangle.moc"

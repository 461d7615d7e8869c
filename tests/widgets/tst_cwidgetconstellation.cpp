#include "tests/support/testmain.h"
#include "tests/widgets/recordedpaint.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetconstellation.h"

#include <QContextMenuEvent>
#include <QImage>

#include <cmath>

namespace {

const int kSize = 300;

// Spaces count samples evenly by angle around a circle of the given radius, starting at (radius,
// 0).
QList<CWidgetBase::IQData> circle(int count, double radius)
{
  QList<CWidgetBase::IQData> samples;
  samples.reserve(count);
  for (int k = 0; k < count; ++k) {
    const double angle = 2.0 * M_PI * k / count;
    samples.append({radius * std::cos(angle), radius * std::sin(angle)});
  }
  return samples;
}

// The pixel at the centre of the density cell that holds (i, q).
QPoint cellCentre(double i, double q)
{
  const int a = 25 + int(25.0 * i);
  const int b = 25 + int(25.0 * q);
  // Q is flipped so that larger Q sits higher. For (0.5, 0.3): a = 37 and b = 32, giving pixel
  // (222, 108).
  return QPoint(kSize * a / 50, kSize * (50 - b) / 50);
}

// The colour of a cell with no samples; kRainbowFull below is the colour the fullest cell reaches.
const QColor kRainbowEmpty(0, 0, 64);
const QColor kRainbowFull(255, 255, 0);

} // namespace

class TestCWidgetConstellation : public QObject
{
  Q_OBJECT

  QWidget* m_page = nullptr;

  // Parenting to m_page means cleanup's delete also frees the display.
  CWidgetConstellation* makeDisplay()
  {
    auto* display = new CWidgetConstellation(m_page);
    display->resize(kSize, kSize);
    return display;
  }

private slots:
  // QtTest runs init before each test slot and cleanup after it, so no test sees another's page or
  // displays.
  void init()
  {
    m_page = new QWidget;
    m_page->resize(kSize, kSize);
  }
  void cleanup() { delete m_page; }

  // Points on the unit circle light up the cells along it; inside and
  // outside it the map stays at the empty colour.
  void circleFillsTheCircle()
  {
    CWidgetConstellation* display = makeDisplay();
    display->setData(circle(20000, 1.0));
    const QImage image = display->grab().toImage();
    for (double degrees : {20.0, 110.0, 200.0, 290.0}) {
      const double a = degrees * M_PI / 180.0;
      const QColor on = image.pixelColor(cellCentre(std::cos(a), std::sin(a)));
      QVERIFY2(on.red() >= 192, qPrintable(QString("%1: %2").arg(degrees).arg(on.name())));
      const QColor inside = image.pixelColor(cellCentre(0.5 * std::cos(a), 0.5 * std::sin(a)));
      QCOMPARE(inside, kRainbowEmpty);
    }
    // The point (0.96, 0.9) lies on the plane but outside the unit circle, so its cell stays
    // empty.
    QCOMPARE(image.pixelColor(cellCentre(0.96, 0.9)), kRainbowEmpty);
  }

  // A wide or tall widget keeps the plane square and centred, so the unit
  // circle is drawn as a circle; beside it only the background shows.
  void planeStaysSquare_data()
  {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(2 * kSize, kSize);
    QTest::newRow("tall") << QSize(kSize, 2 * kSize);
  }

  // The page and the display are both resized, so the display's layout uses the row's size.
  void planeStaysSquare()
  {
    QFETCH(QSize, size);
    CWidgetConstellation* display = makeDisplay();
    m_page->resize(size);
    display->resize(size);
    display->setData(circle(20000, 1.0));
    const QImage image = display->grab().toImage();
    // The columns and rows that the map's empty colour reaches.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    // Finds the bounding box of empty-colour pixels, which is the square the density map covers.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == kRainbowEmpty) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    QVERIFY2(std::abs(width - height) <= 2, qPrintable(QString("%1 x %2").arg(width).arg(height)));
    // The side may differ from 300 by at most kSize / 25 = 12 pixels.
    QVERIFY(std::abs(width - kSize) <= kSize / 25);
    QVERIFY(std::abs((left + right) / 2 - size.width() / 2) <= 2);
    QVERIFY(std::abs((top + bottom) / 2 - size.height() / 2) <= 2);
    const QColor background = ColorSet().color(ColorSet::PanelBackground, true);
    QCOMPARE(image.pixelColor(1, 1), background);
    QCOMPARE(image.pixelColor(size.width() - 2, size.height() - 2), background);
  }

  void fewSamplesAreDrawnOneByOne()
  {
    CWidgetConstellation* display = makeDisplay();
    const QList<CWidgetBase::IQData> points(500, CWidgetBase::IQData{0.5, 0.3});
    display->setData(points);
    QImage image = display->grab().toImage();
    // The point (0.5, 0.3) on a 300-pixel plane: x = 150 + 0.5 * 150 = 225 and y = 150 - 0.3 * 150
    // = 105.
    const QPoint where(kSize * 3 / 4, kSize * 35 / 100);
    QCOMPARE(image.pixelColor(where), ColorSet().color(ColorSet::AverageTrace, true));
    QCOMPARE(image.pixelColor(cellCentre(-0.5, -0.3)),
             ColorSet().color(ColorSet::PanelBackground, true));

    // Adding a 501st sample switches to the density map, and the single filled cell takes the full
    // colour.
    display->setData(points + QList<CWidgetBase::IQData>{{0.5, 0.3}});
    image = display->grab().toImage();
    QCOMPARE(image.pixelColor(cellCentre(0.5, 0.3)), kRainbowFull);
    QCOMPARE(image.pixelColor(cellCentre(-0.5, -0.3)), kRainbowEmpty);
  }

  // Samples off the plane or not numbers are left out of the map.
  void offPlaneAndInvalidSamplesAreNotCounted()
  {
    // 600 samples off the plane and 100 NaNs make 700 samples, enough for the density map, yet no
    // cell is counted, so the whole map shows the empty colour.
    CWidgetConstellation* display = makeDisplay();
    QList<CWidgetBase::IQData> samples(600, CWidgetBase::IQData{1.5, 0.2});
    for (int k = 0; k < 100; ++k)
      samples.append({std::nan(""), 0.2});
    display->setData(samples);
    QImage image = display->grab().toImage();
    QCOMPARE(image.pixelColor(cellCentre(0.4, 0.2)), kRainbowEmpty);
    QCOMPARE(image.pixelColor(cellCentre(-0.4, -0.2)), kRainbowEmpty);

    // Ten valid samples now make the fullest cell, so the colour scale follows only the counted
    // samples.
    samples.append(QList<CWidgetBase::IQData>(10, CWidgetBase::IQData{-0.4, -0.2}));
    display->setData(samples);
    image = display->grab().toImage();
    QCOMPARE(image.pixelColor(cellCentre(-0.4, -0.2)), kRainbowFull);
  }

  void schemeFromTheContextMenu()
  {
    CWidgetConstellation* display = makeDisplay();
    display->setData(circle(1000, 0.9));
    // The scripted answer picks "Black/White" from the menu that the context event opens; with
    // that scheme an empty cell inside the circle shows light grey.
    ScriptedPrompts::current()->answer(QString("Black/White"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QApplication::sendEvent(display, &event);
    const QImage image = display->grab().toImage();
    QCOMPARE(image.pixelColor(cellCentre(0.3, -0.1)), QColor(240, 240, 240));
  }

  void readoutFollowsTheLeftButton()
  {
    CWidgetConstellation* display = makeDisplay();
    display->setData(circle(1000, 0.9));
    const QImage plain = display->grab().toImage();
    // A right-button press leaves the picture unchanged. Only a left press shows the readout, and
    // its release removes it again.
    QTest::mousePress(display, Qt::RightButton, {}, QPoint(100, 100));
    QCOMPARE(display->grab().toImage(), plain);
    QTest::mousePress(display, Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(display->grab().toImage() != plain);
    QTest::mouseRelease(display, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(display->grab().toImage(), plain);
  }

  void clearEmptiesThePlot()
  {
    CWidgetConstellation* display = makeDisplay();
    display->setData(circle(1000, 0.9));
    display->clear();
    const QImage image = display->grab().toImage();
    QCOMPARE(image.pixelColor(cellCentre(0.3, -0.1)),
             ColorSet().color(ColorSet::PanelBackground, true));
  }

  // A million points are drawn as cells of density, as a thousand are, and
  // a repaint from the counted cells shows the same picture. How fast is the
  // benchmarks' figure.
  void millionPointsDrawnAsCells()
  {
    // The painting recorded for a million points must be no more than twice that for a thousand,
    // so paint work does not grow with the sample count.
    CWidgetConstellation* few = makeDisplay();
    few->setData(circle(1000, 0.8));
    CWidgetConstellation* many = makeDisplay();
    many->setData(circle(1000000, 0.8));
    const uint fewBytes = recordedPaintBytes(*few);
    const uint manyBytes = recordedPaintBytes(*many);
    QVERIFY2(manyBytes <= 2 * fewBytes,
             qPrintable(QString("%1 against %2 bytes of painting").arg(manyBytes).arg(fewBytes)));
    const QImage first = many->grab().toImage();
    QCOMPARE(many->grab().toImage(), first);
  }
};

ZINTARA_TEST_MAIN(TestCWidgetConstellation)
#include "tst_cwidgetconstellation.moc"

/*
 * Qt Test cases for the base display's shared helpers: SI-prefix readouts, 1-2-5 step rounding,
 * power texts and dBm conversion, marker and text box drawing, and building displays without a
 * parent. Each data-driven case has a _data slot that adds rows and a test slot that fetches one
 * row per run. Panel opens the protected linear switch so the watt texts can be reached. Drawing
 * cases paint into a black QImage and look for pixels that are no longer black.
 */
#include "core/siprefix.h"
#include "tests/support/testmain.h"
#include "widgets/cwidgetbase.h"
#include "widgets/cwidgetconstellation.h"
#include "widgets/cwidgetiqtrace.h"
#include "widgets/cwidgetspectrum.h"
#include "widgets/cwidgettimeline.h"

#include <QImage>
#include <QPainter>

namespace {

// Exposes the linear switch, which nothing in the application turns on.
class Panel : public CWidgetBase
{
public:
  explicit Panel(QWidget* parent)
      : CWidgetBase(parent)
  {
  }
  // Writes the base's protected m_linear; powerTexts turns it on to reach the linear-watt branch
  // of powerText and toDbm.
  void setLinear(bool on) { m_linear = on; }
};

// Counts every pixel that is not pure black. The images are filled black first, so the count is
// the number of pixels the drawing touched; the bool adds as 0 or 1.
int paintedPixels(const QImage& image)
{
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) != qRgb(0, 0, 0);
  return count;
}

} // namespace

class TestCWidgetBase : public QObject
{
  Q_OBJECT
private slots:
  // The expected texts are fixed width: a leading space pads a short mantissa, e.g. 1500 Hz gives
  // " 1.5 kHz". Zero, NaN and anything below pico all give "  0.0  " with the prefix slot left
  // blank before the unit.
  void siPrefix_data()
  {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("kilo") << 1500.0 << "Hz"
                          << " 1.5 kHz";
    QTest::newRow("mega") << 2e6 << "Hz"
                          << " 2.0 MHz";
    QTest::newRow("giga") << 3.5e9 << "Hz"
                          << " 3.5 GHz";
    QTest::newRow("milli") << 0.25 << "s"
                           << "250.0 ms";
    QTest::newRow("negative milli") << -0.5 << "V"
                                    << "-500.0 mV";
    QTest::newRow("unit range") << 1.0 << "V"
                                << " 1.0 V";
    QTest::newRow("micro") << 12.5e-6 << "s"
                           << "12.5 us";
    QTest::newRow("nano") << 1e-9 << "s"
                          << " 1.0 ns";
    QTest::newRow("pico") << 3.25e-12 << "F"
                          << " 3.25 pF";
    QTest::newRow("zero") << 0.0 << "V"
                          << "  0.0  V";
    QTest::newRow("below pico") << 1e-13 << ""
                                << "  0.0  ";
    QTest::newRow("not a number") << std::nan("") << "V"
                                  << "  0.0  V";
    // 999.9999 rounds to 1000.0 and keeps the unit's range instead of moving up to kilo.
    QTest::newRow("rounds up") << 999.9999 << "Hz"
                               << "1000.0 Hz";
    // 1234.5 Hz becomes 1.2345 kHz and is cut to three decimals, "1.234".
    QTest::newRow("three decimals") << 1234.5 << "Hz"
                                    << " 1.234 kHz";
  }
  void siPrefix()
  {
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QCOMPARE(formatWithSiPrefix(value, unit), text);
  }

  // A readout with a resolution shows enough decimals to tell values one
  // resolution apart, and never fewer than without one.
  void siPrefixToAResolution_data()
  {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("resolution");
    QTest::addColumn<QString>("text");
    // At a resolution of 1e-6 s, six decimals are kept, so this row and the next stay apart; the
    // same value without a resolution rounds to "1000.0 s".
    QTest::newRow("last of 1e9 at 1 MHz") << 999.999999 << 1e-6 << "999.999999 s";
    QTest::newRow("next to last") << 999.999998 << 1e-6 << "999.999998 s";
    QTest::newRow("late at 100 MHz") << 9.99999999 << 1e-8 << "9.99999999 s";
    QTest::newRow("coarse step keeps three") << 2.5e-3 << 1e-6 << " 2.5 ms";
    QTest::newRow("no resolution") << 999.999999 << 0.0 << "1000.0 s";
    QTest::newRow("zero") << 0.0 << 1e-6 << "  0.0  s";
  }
  void siPrefixToAResolution()
  {
    QFETCH(double, value);
    QFETCH(double, resolution);
    // QTEST compares against the row's "text" column directly, so that column is never fetched.
    QTEST(formatWithSiPrefix(value, "s", resolution), "text");
  }

  // Steps follow 1, 2, 5 in each decade: 7 goes up to 10 and down to 5. A power of ten is its own
  // step down (1, 1000, 0.001), while 2 and 5 step down to 1 and 2. Negative values keep their
  // sign (-3 gives -5 and -2), and 0 gives 0 both ways.
  void steps_data()
  {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("up");
    QTest::addColumn<double>("down");
    QTest::newRow("1") << 1.0 << 2.0 << 1.0;
    QTest::newRow("2") << 2.0 << 5.0 << 1.0;
    QTest::newRow("5") << 5.0 << 10.0 << 2.0;
    QTest::newRow("7") << 7.0 << 10.0 << 5.0;
    QTest::newRow("0.03") << 0.03 << 0.05 << 0.02;
    QTest::newRow("-3") << -3.0 << -5.0 << -2.0;
    QTest::newRow("1000") << 1000.0 << 2000.0 << 1000.0;
    QTest::newRow("0.001") << 0.001 << 0.002 << 0.001;
    QTest::newRow("0") << 0.0 << 0.0 << 0.0;
    QTest::newRow("1.2e6") << 1.2e6 << 2e6 << 1e6;
  }
  void steps()
  {
    QFETCH(double, x);
    QFETCH(double, up);
    QFETCH(double, down);
    // Adding 1.0 lets the zero row pass, because qFuzzyCompare cannot match a value against 0.
    QVERIFY(qFuzzyCompare(1.0 + niceStepUp(x), 1.0 + up));
    QVERIFY(qFuzzyCompare(1.0 + niceStepDown(x), 1.0 + down));
    // Adding 1.0 hides errors in small steps such as 0.001, so nonzero rows are also compared as
    // they are.
    if (x != 0.0) {
      QVERIFY(qFuzzyCompare(niceStepUp(x), up));
      QVERIFY(qFuzzyCompare(niceStepDown(x), down));
    }
  }

  // In dB mode two decimals are shown, with "dBm" or, for a relative value, a padded "dB ". In
  // linear mode the value is taken as watts with an SI prefix, 2500 giving "2.500 kW", and toDbm
  // hands its input back unchanged.
  void powerTexts()
  {
    QWidget page;
    Panel d(&page);
    QCOMPARE(d.powerText(0.0, false), QString("  0.00 dBm"));
    QCOMPARE(d.powerText(-3.5, true), QString(" -3.50 dB "));
    d.setLinear(true);
    QCOMPARE(d.powerText(1e-13, false), QString("  0"));
    QCOMPARE(d.powerText(2500.0, false), QString("  2.500 kW"));
    QCOMPARE(d.powerText(-0.002, false), QString(" -2.000 mW"));
    QCOMPARE(d.toDbm(0.25), 0.25);
  }

  // 1 W is 30 dBm, and 0 hits the -60 floor. -0.001 reads as 0 dBm, so the magnitude of a negative
  // power is used.
  void toDbmSingle()
  {
    QWidget page;
    Panel d(&page);
    QCOMPARE(d.toDbm(0.0), -60.0);
    QCOMPARE(d.toDbm(1.0), 30.0);
    QVERIFY(std::fabs(d.toDbm(-0.001)) < 1e-12);
  }

  // toDbmArray overwrites zero inputs in place with a neighbour's value: in[0] and in[2] both
  // become 0.001, so their outputs are 0 dBm.
  void toDbmArrayFillsZerosFromNeighbours()
  {
    QWidget page;
    Panel d(&page);
    double in[4] = {0.0, 0.001, 0.0, 1.0};
    double out[4] = {9, 9, 9, 9};
    d.toDbmArray(out, in, 4);
    const double expectedOut[4] = {0.0, 0.0, 0.0, 30.0};
    const double expectedIn[4] = {0.001, 0.001, 0.001, 1.0};
    for (int k = 0; k < 4; ++k) {
      QVERIFY(std::fabs(out[k] - expectedOut[k]) < 1e-12);
      QCOMPARE(in[k], expectedIn[k]);
    }
    // A count of 0 writes nothing, so out keeps 30 from the call before.
    d.toDbmArray(out, in, 0);
    QCOMPARE(out[3], 30.0);
  }

  // With no nonzero neighbour to borrow from, every output is the -60 floor.
  void toDbmArrayOfSilenceIsTheFloor()
  {
    QWidget page;
    Panel d(&page);
    double in[3] = {0.0, 0.0, 0.0};
    double out[3] = {9, 9, 9};
    d.toDbmArray(out, in, 3);
    for (double v : out)
      QCOMPARE(v, -60.0);
  }

  void markersDrawTheirShapes()
  {
    QWidget page;
    Panel d(&page);
    QImage blank(60, 60, QImage::Format_RGB32);
    blank.fill(Qt::black);

    QImage none = blank;
    {
      QPainter p(&none);
      // Marker code 7 draws nothing, as the pixel count of 0 shows.
      d.drawMarkers(&p, 30, 30, 7, Qt::white, false, 8, 4);
    }
    QCOMPARE(paintedPixels(none), 0);

    QImage single = blank;
    {
      QPainter p(&single);
      d.drawMarkers(&p, 30, 30, 0, Qt::white, false, 8, 4);
    }
    // Pointing up from the apex: the base row is below the point.
    QVERIFY(single.pixel(30, 36) != qRgb(0, 0, 0));
    // The apex is at y 30, so the row 6 pixels above it must stay black.
    QCOMPARE(single.pixel(30, 24), qRgb(0, 0, 0));

    QImage pair = blank;
    {
      QPainter p(&pair);
      d.drawMarkers(&p, 30, 30, 4, Qt::white, false, 8, 4);
    }
    // An up triangle from y 28 and a down triangle from y 32, apexes apart.
    QVERIFY(pair.pixel(30, 35) != qRgb(0, 0, 0));
    QVERIFY(pair.pixel(30, 25) != qRgb(0, 0, 0));
    QVERIFY(paintedPixels(pair) > paintedPixels(single));
  }

  // drawTextBox returns the y below the box it drew. Near the 400-pixel limit it draws nothing and
  // returns y unchanged, and drawLabelBox does the same.
  void textBoxRespectsItsLimit()
  {
    QWidget page;
    Panel d(&page);
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    const int next = d.drawTextBox(&p, 5, 10, "Marker|1", "Level", "", "", 400);
    QVERIFY(next > 10);
    // The lit pixel at y 7 shows that the box reaches above the y it was given.
    QVERIFY(image.pixel(12, 7) != qRgb(0, 0, 0));
    QCOMPARE(d.drawTextBox(&p, 5, 390, "Marker|1", "", "", "", 400), 390);
    QCOMPARE(d.drawLabelBox(&p, 100, 395, "x", "Title", 400), 395);
  }

  // Without a parent a display takes a 400 x 300 default size and stays hidden; with a parent it
  // takes the parent's size.
  void parentlessWidgetIsSafe()
  {
    Panel d(nullptr);
    QCOMPARE(d.size(), QSize(400, 300));
    QVERIFY(!d.isVisible());
    QWidget page;
    page.resize(321, 123);
    Panel onPage(&page);
    QCOMPARE(onPage.size(), QSize(321, 123));

    // Every display can be made and painted before it has a page.
    const QList<CWidgetBase::IQData> samples(2000, CWidgetBase::IQData{0.5, 0.1});
    CWidgetConstellation constellation(nullptr);
    constellation.setData(samples);
    CWidgetIQTrace trace(nullptr);
    trace.setData(samples);
    CWidgetSpectrum spectrum(nullptr);
    spectrum.setData(samples);
    CWidgetTimeline timeline(nullptr);
    // grab() renders each display off screen, so paint code runs even though no window is ever
    // shown.
    for (QWidget* display : QList<QWidget*>{&constellation, &trace, &spectrum, &timeline})
      QCOMPARE(display->grab().size(), QSize(400, 300));
  }
};

ZINTARA_TEST_MAIN(TestCWidgetBase)
#include "tst_cwidgetbase.moc"

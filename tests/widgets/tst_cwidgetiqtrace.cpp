#include "tests/support/testmain.h"
#include "tests/support/textrecorder.h"
#include "tests/widgets/recordedpaint.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetiqtrace.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>

namespace {

// 512 plot columns plus the 1-pixel margins.
const int kWidth = 514;
const int kHeight = 302;

QList<CWidgetBase::IQData> constant(int count, double i, double q)
{
  return QList<CWidgetBase::IQData>(count, CWidgetBase::IQData{i, q});
}

QList<CWidgetBase::IQData> tone(int count, double cyclesPerSample)
{
  QList<CWidgetBase::IQData> samples;
  samples.reserve(count);
  for (int k = 0; k < count; ++k)
    samples.append(
        {std::cos(2.0 * M_PI * cyclesPerSample * k), std::sin(2.0 * M_PI * cyclesPerSample * k)});
  return samples;
}

// Row of value v (0 = lane bottom, 1 = lane top) in a lane of the plot.
int laneY(double height, double offset, double v)
{
  const int usable = kHeight - 2;
  return int((height * usable - 20.0) * (1.0 - v) + 0.5) + int(usable * offset + 0.5) + 1 + 10;
}

// Whether a pixel shows a band of the role, drawn at alpha 150 over the
// panel (once inside a band, twice on the outline of a flat band).
bool isBand(const QImage& image, int x, int y, int role)
{
  const QColor band = ColorSet().color(role, true);
  const QColor panel = ColorSet().color(ColorSet::PanelBackground, true);
  auto over = [&](const QColor& under) {
    auto mix = [](int a, int b) { return (a * 150 + b * 105) / 255; };
    return QColor(mix(band.red(), under.red()), mix(band.green(), under.green()),
                  mix(band.blue(), under.blue()));
  };
  auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  };
  const QColor seen = image.pixelColor(x, y);
  return near(seen, over(panel)) || near(seen, over(over(panel)));
}

} // namespace

class TestCWidgetIQTrace : public QObject
{
  Q_OBJECT

  QWidget* m_page = nullptr;

  CWidgetIQTrace* makeTrace()
  {
    auto* trace = new CWidgetIQTrace(m_page);
    trace->resize(kWidth, kHeight);
    return trace;
  }

private slots:
  void init()
  {
    m_page = new QWidget;
    m_page->resize(kWidth, kHeight);
  }
  void cleanup() { delete m_page; }

  // Each view puts a known signal at the level its axis promises.
  void viewsPlaceTheirQuantity_data()
  {
    QTest::addColumn<int>("view");
    QTest::addColumn<QList<CWidgetBase::IQData>>("samples");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("role");
    QTest::newRow("I") << 0 << constant(2000, 0.6, -0.6) << 0.8 << int(ColorSet::PeakTrace);
    QTest::newRow("magnitude -25 dB")
        << 1 << constant(2000, std::pow(10.0, -25.0 / 20), 0.0) << 0.75 << int(ColorSet::Trace4);
    QTest::newRow("mean magnitude -45 dB")
        << 2 << constant(2000, 0.0, std::pow(10.0, -45.0 / 20)) << 0.55 << int(ColorSet::Trace4);
    QTest::newRow("linear magnitude")
        << 3 << constant(2000, 0.27, 0.36) << 0.45 << int(ColorSet::Trace4);
    QTest::newRow("phase 1 rad") << 4 << constant(2000, 0.5 * std::cos(1.0), 0.5 * std::sin(1.0))
                                 << (1.0 / 3.1415 + 1) / 2 << int(ColorSet::Trace6);
    QTest::newRow("frequency +fs/8")
        << 5 << tone(4096, 1.0 / 8) << (2 * M_PI / 8 / 3.1415 + 1) / 2 << int(ColorSet::Trace7);
    QTest::newRow("frequency -fs/8")
        << 5 << tone(4096, -1.0 / 8) << (-2 * M_PI / 8 / 3.1415 + 1) / 2 << int(ColorSet::Trace7);
  }
  void viewsPlaceTheirQuantity()
  {
    QFETCH(int, view);
    QFETCH(QList<CWidgetBase::IQData>, samples);
    QFETCH(double, value);
    QFETCH(int, role);
    CWidgetIQTrace* trace = makeTrace();
    trace->setLayout(view);
    trace->setData(samples);
    const QImage image = trace->grab().toImage();
    const double laneHeight = view == 0 ? 0.5 : 1.0;
    const int y = laneY(laneHeight, 0.0, value);
    const int x = 1 + 512 * 13 / 40; // between two vertical grid lines
    QVERIFY2(isBand(image, x, y, role), qPrintable(image.pixelColor(x, y).name()));
    QVERIFY(!isBand(image, x, y + 12, role));
    QVERIFY(!isBand(image, x, y - 12, role));
    if (view == 0) {
      // Q sits in the lower lane, below the middle of its value range.
      QVERIFY(isBand(image, x, laneY(0.5, 0.5, 0.2), ColorSet::RandomTrace));
    }
  }

  // A block of fewer than four samples is still shown, not the block before.
  // A lane too low for all its labels keeps the ends and the middle, and no
  // two labels overlap (Create Signal's trace is 121 pixels high); a tall
  // lane shows every label.
  void gridLabelsNeverOverlap_data()
  {
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("I/Q, low") << 0 << 121 << QStringList{"1.0", "0", "-1.0", "1.0", "0", "-1.0"};
    QTest::newRow("I/Q, tall") << 0 << 400 << QStringList{"1.0", "0.7", "0", "-0.7", "-1.0",
                                                          "1.0", "0.7", "0", "-0.7", "-1.0"};
    QTest::newRow("dB, low") << 1 << 121
                             << QStringList{"0 dB", "-20 dB", "-50 dB", "-70 dB", "-100 dB"};
    QTest::newRow("phase, low") << 4 << 121 << QStringList{"Pi", "Pi/2", "0", "-Pi/2", "-Pi"};
  }

  void gridLabelsNeverOverlap()
  {
    QFETCH(int, view);
    QFETCH(int, height);
    QFETCH(QStringList, shown);
    CWidgetIQTrace* trace = makeTrace();
    trace->setLayout(view);
    trace->setData(tone(1000, 0.01));
    TextRecorder device(QSize(271, height));
    {
      QPainter painter(&device);
      const QRect area(0, 0, 271, height);
      trace->draw(&painter, &area);
    }
    QStringList texts;
    for (const TextRecorder::Text& t : std::as_const(device.texts))
      texts << t.text;
    // Drawn by priority; sorted top to bottom they read as the scale does.
    QList<TextRecorder::Text> byRow = device.texts;
    std::sort(byRow.begin(), byRow.end(),
              [](const auto& a, const auto& b) { return a.box.top() < b.box.top(); });
    QStringList rows;
    for (const TextRecorder::Text& t : std::as_const(byRow))
      rows << t.text;
    QVERIFY2(rows == shown, qPrintable(rows.join(" ")));
    for (int a = 0; a < byRow.size(); ++a)
      for (int b = a + 1; b < byRow.size(); ++b)
        QVERIFY2(!byRow[a].box.intersects(byRow[b].box),
                 qPrintable(byRow[a].text + " over " + byRow[b].text));
  }

  // Sample numbers count from 0: a block from sample 0 shows its samples per
  // division too; a block without numbers (-1) shows none.
  void divisionLabelCountsFromSampleZero_data()
  {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<QString>("label");
    QTest::newRow("from sample 0") << qint64(0) << qint64(640) << "64/div";
    QTest::newRow("later in the file") << qint64(5000) << qint64(5063) << "6/div";
    QTest::newRow("no numbers") << qint64(-1) << qint64(-1) << QString();
  }

  void divisionLabelCountsFromSampleZero()
  {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(QString, label);
    CWidgetIQTrace* trace = makeTrace();
    trace->setData(tone(64, 0.01));
    trace->setFirstSample(first);
    trace->setLastSample(last);
    TextRecorder device(QSize(kWidth, kHeight));
    {
      QPainter painter(&device);
      const QRect area(0, 0, kWidth, kHeight);
      trace->draw(&painter, &area);
    }
    QStringList divisions;
    for (const TextRecorder::Text& t : std::as_const(device.texts))
      if (t.text.endsWith("/div"))
        divisions << t.text;
    QCOMPARE(divisions.isEmpty(), label.isEmpty());
    if (!label.isEmpty())
      QVERIFY2(divisions.contains(label), qPrintable(divisions.join(' ')));
  }

  void fewSamplesReplaceTheOldBlock()
  {
    CWidgetIQTrace* trace = makeTrace();
    trace->setData(constant(1000, 0.9, 0.0));
    trace->grab();
    trace->setData(constant(3, -0.6, 0.0));
    const QImage image = trace->grab().toImage();
    const int x = 1 + 512 * 13 / 40;
    QVERIFY(!isBand(image, x, laneY(0.5, 0.0, 0.95), ColorSet::PeakTrace));
    bool shown = false;
    for (int column = 1; column < kWidth - 1; ++column)
      shown = shown || isBand(image, column, laneY(0.5, 0.0, 0.2), ColorSet::PeakTrace) ||
              image.pixelColor(column, laneY(0.5, 0.0, 0.2)) ==
                  ColorSet().color(ColorSet::PeakTrace, true).lighter(150);
    QVERIFY(shown);
  }

  void clickSelectsTheSampleUnderThePointer()
  {
    CWidgetIQTrace* trace = makeTrace();
    QList<CWidgetBase::IQData> samples = constant(1000, 0.0, 0.0);
    samples[500] = {0.25, -0.75};
    trace->setData(samples);
    QSignalSpy zoom(trace, &CWidgetIQTrace::mouseZoomSet);
    QSignalSpy cursor(trace, &CWidgetIQTrace::mouseCsrData);
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(257, 100));
    QCOMPARE(zoom.size(), 1);
    QCOMPARE(zoom.first().first().toInt(), 500);
    QCOMPARE(cursor.size(), 1);
    QCOMPARE(cursor.first().at(0).toLongLong(), 500LL);
    QCOMPARE(cursor.first().at(1).toDouble(), 0.25);
    QCOMPARE(cursor.first().at(2).toDouble(), -0.75);

    // Same column again: nothing new; outside the samples: nothing.
    trace->setCursor(500);
    trace->setCursor(-1);
    trace->setCursor(1000);
    QCOMPARE(cursor.size(), 1);
  }

  // A click at the same place after a page move picks a sample of the new
  // page, and the owner must hear of it; so must a click on another sample
  // that shares a column with the one before.
  void everyClickOnNewDataIsReported()
  {
    CWidgetIQTrace* trace = makeTrace();
    QList<CWidgetBase::IQData> first = constant(1000, 0.0, 0.0);
    first[500] = {0.25, 0.0};
    trace->setData(first);
    QSignalSpy zoom(trace, &CWidgetIQTrace::mouseZoomSet);
    QSignalSpy cursor(trace, &CWidgetIQTrace::mouseCsrData);
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(257, 100));
    QList<CWidgetBase::IQData> next = constant(1000, 0.0, 0.0);
    next[500] = {-0.5, 0.125};
    trace->setData(next);
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(257, 100));
    QCOMPARE(zoom.size(), 2);
    QCOMPARE(cursor.size(), 2);
    QCOMPARE(cursor.last().at(0).toLongLong(), 500LL);
    QCOMPARE(cursor.last().at(1).toDouble(), -0.5);
    QCOMPARE(cursor.last().at(2).toDouble(), 0.125);

    trace->setCursor(501);
    QCOMPARE(cursor.size(), 3);
    QCOMPARE(cursor.last().at(0).toLongLong(), 501LL);
  }

  void clickWithoutSamplesDoesNothing()
  {
    CWidgetIQTrace* trace = makeTrace();
    QSignalSpy cursor(trace, &CWidgetIQTrace::mouseCsrData);
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(0, 100));
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(257, 100));
    QCOMPARE(cursor.size(), 0);
  }

  void wheelAsksForZoom()
  {
    CWidgetIQTrace* trace = makeTrace();
    QSignalSpy in(trace, &CWidgetIQTrace::zoom_in);
    QSignalSpy out(trace, &CWidgetIQTrace::zoom_out);
    QWheelEvent up(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(trace, &up);
    QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(trace, &down);
    QCOMPARE(in.size(), 1);
    QCOMPARE(out.size(), 1);
  }

  void cursorAndRangeMarkersAreDrawn()
  {
    CWidgetIQTrace* trace = makeTrace();
    trace->setLayout(3);
    trace->setData(constant(1024, 0.3, 0.4));
    trace->setShowCursor(true);
    trace->setShowRangeMarkers(true);
    trace->setCursor(256);
    trace->setMarker(1, 512);
    trace->setMarker(2, 768);
    trace->setMarker(3, 100);
    const QImage image = trace->grab().toImage();
    const int y = laneY(1.0, 0.0, 0.3);
    QCOMPARE(image.pixelColor(1 + 128, y), ColorSet().color(ColorSet::TriggerSymbol, true));
    const QColor marker = ColorSet().color(ColorSet::PrimaryMarker, true);
    QCOMPARE(image.pixelColor(1 + 256, y), marker);
    QCOMPARE(image.pixelColor(1 + 384, y), marker);
    // Ticks point towards the other marker.
    QCOMPARE(image.pixelColor(1 + 258, laneY(1.0, 0.0, 0.95)), marker);
    QCOMPARE(image.pixelColor(1 + 382, laneY(1.0, 0.0, 0.95)), marker);
  }

  void markerLaneShowsSignalLevels()
  {
    CWidgetIQTrace* trace = makeTrace();
    trace->setShowMarkerLane(true);
    trace->setLayout(3);
    QList<char> markers(1024, 0);
    for (int k = 512; k < 1024; ++k)
      markers[k] = 1; // marker 1 high in the second half
    trace->setDataWithMarkers(constant(1024, 0.3, 0.4), markers);
    const QImage image = trace->grab().toImage();
    trace->setMarkerSignalMask(0);
    const QImage without = trace->grab().toImage();
    trace->setMarkerSignalMask(0x0F);
    auto drawn = [&](const QImage& with, int column, double v) {
      const QPoint p(1 + column, laneY(1.0 / 3.0, 2.0 / 3.0, v));
      return with.pixel(p) != without.pixel(p);
    };
    // Signal 1 sits at its low level 0.75 first and at its high level 0.85 after.
    QVERIFY(drawn(image, 100, 0.75));
    QVERIFY(!drawn(image, 100, 0.85));
    QVERIFY(drawn(image, 400, 0.85));
    QVERIFY(!drawn(image, 400, 0.75));
    // A column where the signal is both low and high shows a bar between the levels.
    QVERIFY(!drawn(image, 150, 0.8));
    markers[300] = 1;
    trace->setDataWithMarkers(constant(1024, 0.3, 0.4), markers);
    QVERIFY(drawn(trace->grab().toImage(), 150, 0.8));
  }

  // A frequency beyond the zoomed axis shows at the lane's edge; it is
  // never drawn over the marker lane below or beyond the plot above.
  void frequencyBeyondTheAxisStaysInItsLane_data()
  {
    QTest::addColumn<double>("cyclesPerSample");
    QTest::addColumn<double>("edge");
    QTest::newRow("above") << 0.075 << 1.0;
    QTest::newRow("below") << -0.075 << 0.0;
  }

  void frequencyBeyondTheAxisStaysInItsLane()
  {
    QFETCH(double, cyclesPerSample);
    QFETCH(double, edge);
    CWidgetIQTrace* trace = makeTrace();
    trace->setShowMarkerLane(true);
    trace->setLayout(5);
    trace->setClock(1e6);
    trace->setFrequencyRange(1e5); // the axis ends at +-50 kHz, the tone is at +-75 kHz
    const QList<char> markers(4096, 0);
    trace->setDataWithMarkers(constant(4096, 0.5, 0.0), markers);
    const QImage still = trace->grab().toImage();
    trace->setDataWithMarkers(tone(4096, cyclesPerSample), markers);
    const QImage image = trace->grab().toImage();
    const int x = 1 + 512 * 13 / 40;
    const auto drawn = [&](int y) { return image.pixel(x, y) != still.pixel(x, y); };
    for (int y = laneY(1.0 / 3.0, 2.0 / 3.0, 1.0); y < kHeight; ++y)
      QVERIFY2(!drawn(y), qPrintable(QString("row %1").arg(y)));
    for (int y = 0; y < laneY(2.0 / 3.0, 0.0, 1.0); ++y)
      QVERIFY2(!drawn(y), qPrintable(QString("row %1").arg(y)));
    QVERIFY(drawn(laneY(2.0 / 3.0, 0.0, edge)));
  }

  // A million samples are drawn column by column, as ten thousand are, and
  // a repaint from their reduction shows the same picture. How fast is the
  // benchmarks' figure.
  void millionSamplesDrawnByColumn()
  {
    CWidgetIQTrace* few = makeTrace();
    few->setLayout(5);
    few->setData(tone(10000, 0.01));
    CWidgetIQTrace* many = makeTrace();
    many->setLayout(5);
    many->setData(tone(1000000, 0.01));
    const uint fewBytes = recordedPaintBytes(*few);
    const uint manyBytes = recordedPaintBytes(*many);
    QVERIFY2(manyBytes <= 2 * fewBytes,
             qPrintable(QString("%1 against %2 bytes of painting").arg(manyBytes).arg(fewBytes)));
    const QImage first = many->grab().toImage();
    QCOMPARE(many->grab().toImage(), first);
  }
};

ZINTARA_TEST_MAIN(TestCWidgetIQTrace)
#include "tst_cwidgetiqtrace.moc"

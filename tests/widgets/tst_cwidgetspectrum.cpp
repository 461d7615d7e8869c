#include "tests/support/testmain.h"
#include "tests/widgets/recordedpaint.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetspectrum.h"

#include <QContextMenuEvent>
#include <QImage>

#include <cmath>

namespace {

const int kWidth = 640;
const int kHeight = 300;

QList<CWidgetBase::IQData> tone(int count, double cyclesPerSample, double amplitude = 1.0)
{
  QList<CWidgetBase::IQData> samples;
  samples.reserve(count);
  for (int k = 0; k < count; ++k) {
    const double phase = 2.0 * M_PI * cyclesPerSample * k;
    samples.append({amplitude * std::cos(phase), amplitude * std::sin(phase)});
  }
  return samples;
}

// Topmost pixel of the trace colour: its column and row, or (-1, -1).
QPoint tracePeak(const QImage& image)
{
  const QRgb trace = ColorSet().color(ColorSet::AverageTrace, true).rgb();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == trace)
        return QPoint(x, y);
  return QPoint(-1, -1);
}

int countColour(const QImage& image, QRgb colour)
{
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) == colour;
  return count;
}

} // namespace

class TestCWidgetSpectrum : public QObject
{
  Q_OBJECT

  QWidget* m_page = nullptr;

  CWidgetSpectrum* makeSpectrum()
  {
    auto* spectrum = new CWidgetSpectrum(m_page);
    spectrum->resize(kWidth, kHeight);
    return spectrum;
  }

private slots:
  void init()
  {
    m_page = new QWidget;
    m_page->resize(kWidth, kHeight);
  }
  void cleanup() { delete m_page; }

  // A full-scale tone at +fs/8 (bin 320) peaks at 0 dB, five eighths across.
  void fullScaleTonePeaksAtItsBinAndLevel()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setData(tone(4096, 1.0 / 8));
    spectrum->setClock(1e6);
    const QImage image = spectrum->grab().toImage();
    const QPoint peak = tracePeak(image);
    QVERIFY(peak.y() >= 0);
    QVERIFY2(peak.y() <= 2, qPrintable(QString::number(peak.y())));
    QVERIFY2(std::abs(peak.x() - kWidth * 5 / 8) <= 1, qPrintable(QString::number(peak.x())));
  }

  // -20 dBFS sits two divisions (20 of 150 dB) below the top.
  void levelFollowsAmplitude()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setData(tone(4096, -1.0 / 4, 0.1));
    const QPoint peak = tracePeak(spectrum->grab().toImage());
    QVERIFY(std::abs(peak.y() - kHeight * 20 / 150) <= 2);
    QVERIFY(std::abs(peak.x() - kWidth / 4) <= 1);
  }

  void zeroFrequencySpanIsGuarded()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setData(tone(4096, 1.0 / 8));
    spectrum->setClock(0.0);
    spectrum->setFixedRange(true, 0.0, 0.0);
    spectrum->setSpan(1000.0);
    const QPoint peak = tracePeak(spectrum->grab().toImage());
    QVERIFY(std::abs(peak.x() - kWidth * 5 / 8) <= 1);
  }

  void fixedRangeZoomsTheAxis()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setData(tone(4096, 1.0 / 8));
    spectrum->setClock(1e6);
    // Half-span 250 kHz: the tone at +125 kHz lands three quarters across.
    spectrum->setFixedRange(true, 0.0, 250e3);
    const QPoint peak = tracePeak(spectrum->grab().toImage());
    QVERIFY(std::abs(peak.x() - kWidth * 3 / 4) <= 2);
  }

  // A piece too short for a block aligned to 512 samples, as a zoomed-in
  // viewer hands over, still shows its tone at its bin and level.
  void shortDataShowsItsTone_data()
  {
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("first");
    QTest::newRow("one block") << 512 << qint64(0);
    QTest::newRow("zoomed in to 200") << 200 << qint64(0);
    QTest::newRow("zoomed in to 50") << 50 << qint64(1000000);
    QTest::newRow("no aligned block in 900") << 900 << qint64(600);
    QTest::newRow("aligned block") << 513 << qint64(0);
  }
  void shortDataShowsItsTone()
  {
    QFETCH(int, count);
    QFETCH(qint64, first);
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setDataAt(tone(count, 1.0 / 8), first);
    const QPoint peak = tracePeak(spectrum->grab().toImage());
    QVERIFY2(peak.y() >= 0 && peak.y() <= 2, qPrintable(QString::number(peak.y())));
    // Fewer samples give a wider peak: its top lies within a bin of the short block.
    const int tolerance = std::max(2, kWidth / count);
    QVERIFY2(std::abs(peak.x() - kWidth * 5 / 8) <= tolerance,
             qPrintable(QString::number(peak.x())));
  }

  // Silence lies below the scale: its trace runs along the floor, visible.
  void silenceShowsOnTheFloor()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setDataAt(QList<CWidgetBase::IQData>(5000, CWidgetBase::IQData{0.0, 0.0}), 995000);
    const QImage image = spectrum->grab().toImage();
    const QPoint top = tracePeak(image);
    QVERIFY2(top.y() >= kHeight - 5 && top.y() < kHeight, qPrintable(QString::number(top.y())));
    const QRgb trace = ColorSet().color(ColorSet::AverageTrace, true).rgb();
    QVERIFY(countColour(image, trace) > kWidth / 2);
  }

  void levelColours()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    QCOMPARE(spectrum->levelColor(5), spectrum->levelColor(0));
    QCOMPARE(spectrum->levelColor(-200), spectrum->levelColor(-150));
    QCOMPARE(spectrum->levelColor(0), QColor(255, 255, 0));
    QCOMPARE(spectrum->levelColor(-150), QColor(0, 0, 64));
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(QString("Black/White"));
    spectrum->setMode(1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QApplication::sendEvent(spectrum, &event);
    QCOMPARE(spectrum->levelColor(-75), QColor(96, 96, 96));
  }

  void contextMenuOnlyInSpectrogram()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    ScriptedPrompts::current()->clear();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QApplication::sendEvent(spectrum, &event);
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    spectrum->setMode(1);
    QApplication::sendEvent(spectrum, &event);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.first().kind, QString("menu"));
  }

  // The tone's column of the spectrogram shows the 0 dB colour; the plot
  // leaves 30 pixels on the right for the level bar.
  void spectrogramShowsTheTone()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setMode(1);
    spectrum->setData(tone(8192, 1.0 / 8));
    const QImage image = spectrum->grab().toImage();
    const QRgb top = spectrum->levelColor(0).rgb();
    const int plot = kWidth - 30;
    const int column = (320 * plot + 511) / 512; // first column of bin 320
    QCOMPARE(image.pixel(column, kHeight / 2), top);
    QCOMPARE(image.pixel(plot / 4 + 7, kHeight / 2), spectrum->levelColor(-150).rgb());
  }

  // Each display keeps its own count of spectrogram rows: a second display
  // is not held back by what the first one drew.
  void rowCountBelongsToEachDisplay()
  {
    CWidgetSpectrum* first = makeSpectrum();
    first->setMode(1);
    first->setData(tone(100, 1.0 / 8));
    first->grab();
    CWidgetSpectrum* second = makeSpectrum();
    second->setMode(1);
    second->setDataAt(tone(513, 1.0 / 8), 0);
    const QImage image = second->grab().toImage();
    QVERIFY(countColour(image, second->levelColor(0).rgb()) > 0);
  }

  // Paging forward reuses the cached rows: a piece that overlaps the cache
  // still shows the tone of the whole waveform at its level.
  void pagingReusesRows()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    const QList<CWidgetBase::IQData> waveform = tone(16384, 1.0 / 8);
    spectrum->setDataAt(waveform.mid(0, 4096), 0);
    spectrum->grab();
    spectrum->setDataAt(waveform.mid(1024, 4096), 1024);
    const QPoint peak = tracePeak(spectrum->grab().toImage());
    QVERIFY(peak.y() <= 2);
    QVERIFY(std::abs(peak.x() - kWidth * 5 / 8) <= 1);
    spectrum->clear();
    QCOMPARE(tracePeak(spectrum->grab().toImage()), QPoint(-1, -1));
  }

  void readoutShowsOnlyWhenAllowed()
  {
    CWidgetSpectrum* spectrum = makeSpectrum();
    spectrum->setData(tone(4096, 1.0 / 8));
    const QImage plain = spectrum->grab().toImage();
    QTest::mousePress(spectrum, Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(spectrum->grab().toImage(), plain);
    spectrum->setShowReadout(true);
    QVERIFY(spectrum->grab().toImage() != plain);
    QTest::mouseRelease(spectrum, Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(spectrum->grab().toImage(), plain);
  }

  // Many samples are drawn bin by bin, as a few blocks are, and a repaint
  // from the kept rows shows the same picture. How fast is the benchmarks'
  // figure.
  void largeDataDrawnByBin()
  {
    CWidgetSpectrum* few = makeSpectrum();
    few->setData(tone(1 << 12, 1.0 / 8));
    CWidgetSpectrum* many = makeSpectrum();
    many->setData(tone(1 << 16, 1.0 / 8));
    const uint fewBytes = recordedPaintBytes(*few);
    const uint manyBytes = recordedPaintBytes(*many);
    QVERIFY2(manyBytes <= 2 * fewBytes,
             qPrintable(QString("%1 against %2 bytes of painting").arg(manyBytes).arg(fewBytes)));
    const QImage first = many->grab().toImage();
    QCOMPARE(many->grab().toImage(), first);
  }
};

ZINTARA_TEST_MAIN(TestCWidgetSpectrum)
#include "tst_cwidgetspectrum.moc"

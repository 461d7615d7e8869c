#include "core/peakmatch.h"
#include "tests/support/testmain.h"

#include <cmath>

// A result brought back to its source's peak: scaled by the factor, its
// peak magnitude gives the source's peak offset, and its RMS moves with it.
class TestPeakMatch : public QObject
{
  Q_OBJECT

private slots:
  void bringsTheResultToTheSourcesPeak_data()
  {
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("rms");
    QTest::addColumn<double>("sourcePeak");
    QTest::addColumn<double>("expectedRms");
    QTest::newRow("quieter result is raised") << 5.0 << 15.0 << 3.0 << 13.0;
    QTest::newRow("louder result is lowered") << 1.0 << 9.5 << 4.0 << 12.5;
    QTest::newRow("same peak stays") << 2.0 << 8.0 << 2.0 << 8.0;
  }

  void bringsTheResultToTheSourcesPeak()
  {
    QFETCH(double, peak);
    QFETCH(double, rms);
    QFETCH(double, sourcePeak);
    QFETCH(double, expectedRms);
    const PeakMatch match(peak, rms, sourcePeak);
    const double peakMagnitude = std::pow(10.0, -peak / 20.0);
    const double scaledOffset = 20.0 * std::log10(1.0 / (peakMagnitude * match.factor));
    QVERIFY(std::fabs(scaledOffset - sourcePeak) < 1e-12);
    QCOMPARE(match.peakOffset, sourcePeak);
    QVERIFY(std::fabs(match.rmsOffset - expectedRms) < 1e-12);
    // The crest factor is the result's own.
    QVERIFY(std::fabs((match.rmsOffset - match.peakOffset) - (rms - peak)) < 1e-12);
  }
};

ZINTARA_TEST_MAIN(TestPeakMatch)
#include "tst_peakmatch.moc"

#include "core/fftwindows.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"
#include "tools/junctionsmoother.h"

#include <cmath>
#include <complex>

namespace {

const double kPi = 3.14159265358979323846;
const int kBlock = 4096;
const int kSeam = kBlock / 2;

using Block = QList<IQData>;

// A complex tone of f cycles per sample whose phase runs on across the seam.
Block tone(double f, double amplitude)
{
  Block b(kBlock);
  for (int n = 0; n < kBlock; ++n)
    b[n] = {amplitude * std::cos(2 * kPi * f * n), amplitude * std::sin(2 * kPi * f * n)};
  return b;
}

// Level a before the seam, b from it on.
Block step(double a, double b)
{
  Block out(kBlock);
  for (int n = 0; n < kBlock; ++n)
    out[n] = n < kSeam ? IQData{a, -a} : IQData{b, -b};
  return out;
}

double largestChange(const Block& a, const Block& b)
{
  double worst = 0.0;
  for (int n = 0; n < a.size(); ++n)
    worst = std::max(worst, std::hypot(a[n].i - b[n].i, a[n].q - b[n].q));
  return worst;
}

// Share of the block's power at more than `edge` cycles per sample from DC,
// in dB, with the block windowed as the junction display does.
double powerAbove(const Block& block, double edge)
{
  Block windowed = block;
  applyWindow(windowed.data(), kBlock, HannSquaredWindow);
  Block spectrum(kBlock);
  fft(windowed.constData(), spectrum.data(), kBlock);
  double above = 0.0, total = 0.0;
  for (int k = 0; k < kBlock; ++k) {
    const double f = double(k < kSeam ? k : kBlock - k) / kBlock;
    const double p = spectrum[k].i * spectrum[k].i + spectrum[k].q * spectrum[k].q;
    total += p;
    if (f > edge)
      above += p;
  }
  return 10.0 * std::log10(above / total + 1e-30);
}

} // namespace

class TestJunctionSmoother : public QObject
{
  Q_OBJECT

private slots:
  // A seam that is already continuous needs no correction: the weights of
  // the source and of its unity-gain filtered copy add up to one.
  void continuousSeamPassesUnchanged_data()
  {
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("cutoff");
    QTest::newRow("constant, narrow") << 8 << 0.01;
    QTest::newRow("constant, wide") << 512 << 0.5;
    QTest::newRow("constant, quarter") << 10 << 0.25;
  }

  void continuousSeamPassesUnchanged()
  {
    QFETCH(int, range);
    QFETCH(double, cutoff);
    const Block source = step(0.5, 0.5);
    Block block = source;
    QVERIFY(JunctionSmoother::smooth(block, range, cutoff));
    QVERIFY2(largestChange(block, source) < 1e-12,
             qPrintable(QString::number(largestChange(block, source))));
  }

  // A tone well inside the pass band keeps its samples within a few
  // 16-bit steps.
  void inBandTonePasses_data()
  {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("cutoff");
    QTest::newRow("1/64 at quarter band") << 1.0 / 64 << 0.25;
    QTest::newRow("-1/32 at quarter band") << -1.0 / 32 << 0.25;
    QTest::newRow("1/128 at tenth band") << 1.0 / 128 << 0.1;
  }

  void inBandTonePasses()
  {
    QFETCH(double, frequency);
    QFETCH(double, cutoff);
    const Block source = tone(frequency, 0.7);
    Block block = source;
    QVERIFY(JunctionSmoother::smooth(block, 64, cutoff));
    QVERIFY2(largestChange(block, source) < 1e-3,
             qPrintable(QString::number(largestChange(block, source))));
  }

  // A step at the seam splatters over the whole band; smoothed, its power far
  // above the cutoff drops, and outside the correction region nothing moves.
  void stepIsSmoothed_data()
  {
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("cutoff");
    QTest::addColumn<double>("dropDb");
    QTest::newRow("range 32, cutoff 0.05") << 32 << 0.05 << 20.0;
    QTest::newRow("range 128, cutoff 0.02") << 128 << 0.02 << 30.0;
    QTest::newRow("range 10, cutoff 0.25") << 10 << 0.25 << 6.0;
  }

  void stepIsSmoothed()
  {
    QFETCH(int, range);
    QFETCH(double, cutoff);
    QFETCH(double, dropDb);
    const Block source = step(-0.5, 0.5);
    Block block = source;
    QVERIFY(JunctionSmoother::smooth(block, range, cutoff));
    const double before = powerAbove(source, 0.3);
    const double after = powerAbove(block, 0.3);
    QVERIFY2(after < before - dropDb, qPrintable(QString("%1 -> %2 dB").arg(before).arg(after)));
    for (int n = 0; n < kBlock; ++n) {
      if (n >= kSeam - range && n < kSeam + range)
        continue;
      QCOMPARE(block[n].i, source[n].i);
      QCOMPARE(block[n].q, source[n].q);
    }
    // The jump of 1.0 between neighbours is spread over several samples.
    double largestJump = 0.0;
    for (int n = 1; n < kBlock; ++n)
      largestJump = std::max(largestJump, std::fabs(block[n].i - block[n - 1].i));
    QVERIFY2(largestJump < 0.6, qPrintable(QString::number(largestJump)));
  }

  void refusesUnusableSettings_data()
  {
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("cutoff");
    QTest::addColumn<QString>("message");
    const QString range = "Incorrect range set for waveform correction.";
    const QString cutoff = "The cutoff frequency does not suit the clock rate.";
    QTest::newRow("no range") << 0 << 0.25 << range;
    QTest::newRow("range beyond the block") << kSeam - 30 << 0.25 << range;
    QTest::newRow("zero cutoff") << 10 << 0.0 << cutoff;
    QTest::newRow("no clock") << 10 << std::nan("") << cutoff;
    QTest::newRow("infinite") << 10 << HUGE_VAL << cutoff;
  }

  void refusesUnusableSettings()
  {
    QFETCH(int, range);
    QFETCH(double, cutoff);
    QFETCH(QString, message);
    const Block source = step(-0.5, 0.5);
    Block block = source;
    TraceCapture log;
    QVERIFY(!JunctionSmoother::smooth(block, range, cutoff));
    QCOMPARE(log.texts(TraceError), QStringList{message});
    QCOMPARE(largestChange(block, source), 0.0);
  }
};

ZINTARA_TEST_MAIN(TestJunctionSmoother)
#include "tst_junctionsmoother.moc"

// The analyzer's capture conversation against the simulated analyzer, with
// no window: what reaches the caller of each step over every link.

#include "instrument/analyzercapture.h"
#include "tests/support/linkrows.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <vector>

namespace {

const double TwoPi = 6.283185307179586;
const double Amplitude = 0.5;
const double Cycles = 1.0 / 64.0;

// The tone's sample as the simulated analyzer computes it.
std::complex<float> tone(qint64 k)
{
  const double phase = TwoPi * Cycles * double(k);
  return {float(Amplitude * std::cos(phase)), float(Amplitude * std::sin(phase))};
}

AnalyzerCapture::Settings settings(qint64 samples)
{
  AnalyzerCapture::Settings s;
  s.sampleRate = 10e6;
  s.samples = samples;
  s.rbw = 10e6;
  s.triggerLevel = -20.0;
  return s;
}

bool neverAborted()
{
  return false;
}

} // namespace

class TestAnalyzerCapture : public QObject
{
  Q_OBJECT

  SimSession s;

  QByteArray analyzerState() { return s.sim.query(":SIM:ANA:STATE?"); }

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  void init()
  {
    QVERIFY(s.sim.command(":SIM:ANA:RESET"));
    QVERIFY(s.sim.command(":SIM:ANA:SWEEP 0"));
    QVERIFY(s.sim.command(QString(":SIM:ANA:TONE %1,%2").arg(Amplitude).arg(Cycles)));
  }

  // A block of many pieces reaches the caller as the analyzer's floats bit
  // for bit, in whole pairs, as many as were asked for, on every link.
  void samplesReachTheCallerWhole_data() { linkRows(); }

  void samplesReachTheCallerWhole()
  {
    QFETCH(int, link);
    QVERIFY(s.openAs("OMZ7", "K01", SimInstrumentProcess::Link(link)));
    const qint64 samples = 300007;
    AnalyzerCapture capture(s.device, settings(samples));
    AnalyzerCapture::Reported reported;
    QVERIFY(capture.configure(reported));
    QCOMPARE(reported.sampleRate, 10e6);
    QCOMPARE(reported.centre, 1e9);
    QCOMPARE(reported.attenuation, 10.0);
    QCOMPARE(reported.refLevel, -10.0);
    QVERIFY(!reported.rfInputOnly);
    QVERIFY(capture.startSweep());
    QVERIFY(capture.waitForSweep(neverAborted));

    std::vector<std::complex<float>> taken;
    int pieces = 0;
    QVERIFY(capture.readData([&](const float* pairs, qint64 count) {
      ++pieces;
      for (qint64 k = 0; k < count; ++k)
        taken.emplace_back(pairs[2 * k], pairs[2 * k + 1]);
      return true;
    }));
    QVERIFY2(pieces > 1, "the block came in one piece");
    QCOMPARE(qint64(taken.size()), samples);
    for (qint64 k = 0; k < samples; ++k)
      if (taken[size_t(k)] != tone(k))
        QFAIL(qPrintable(QString("sample %1 differs").arg(k)));
    QVERIFY(capture.checkError());
    QVERIFY(capture.restore());
    QCOMPARE(analyzerState(), QByteArray("0,1,RF,-20"));
  }

  // A caller that cannot take the samples ends the read at once; the
  // session goes on, and the analyzer is set back when asked.
  void aRefusingCallerEndsTheRead()
  {
    QVERIFY(s.openAs("OMZ7"));
    AnalyzerCapture capture(s.device, settings(300007));
    AnalyzerCapture::Reported reported;
    QVERIFY(capture.configure(reported));
    QVERIFY(capture.startSweep());
    QVERIFY(capture.waitForSweep(neverAborted));
    int pieces = 0;
    QVERIFY(!capture.readData([&](const float*, qint64) {
      ++pieces;
      return false;
    }));
    QCOMPARE(pieces, 1);
    QVERIFY(capture.restore());
    QCOMPARE(analyzerState(), QByteArray("0,1,RF,-20"));
  }

  // An analyzer that takes its RF input only says so at the input's
  // selection, and the capture goes on without asking for the RF figures.
  void rfOnlyAnalyzerIsReported()
  {
    QVERIFY(s.sim.command(":SIM:ANA:RFONLY 1"));
    QVERIFY(s.openAs("OMZ7"));
    AnalyzerCapture::Settings analog = settings(1024);
    analog.input = 1;
    AnalyzerCapture capture(s.device, analog);
    AnalyzerCapture::Reported reported;
    QVERIFY(capture.configure(reported));
    QVERIFY(reported.rfInputOnly);
    QCOMPARE(reported.sampleRate, 10e6);
    QCOMPARE(reported.centre, 0.0);
    QVERIFY(!s.takeHistory().contains("FREQ:CENT?"));
  }
};

ZINTARA_TEST_MAIN(TestAnalyzerCapture)
#include "tst_analyzercapture.moc"

/*
 * Exercises the CreateSignal engine from two sides: setup records are checked for the sample
 * count, clock rate and trace messages they produce, and create() output is read back as float I/Q
 * pairs and compared with closed-form references. The Synth helper wires an engine to an opened
 * in-memory SampleStore and a seeded FixedRandomSource, so runs with one seed repeat. Tests rely
 * on a strict call order: a successful setup must come before create() or getResult(); setType()
 * after a setup, or a refused setup, clears the configuration. Random phases and noise are drawn
 * at setup, so repeated create() calls after one setup write identical samples. TraceCapture
 * collects messages emitted while it lives, so where it is constructed decides which calls'
 * messages a test sees.
 */
#include "core/createsignal.h"
#include "core/resample.h"
#include "core/samplestore.h"
#include "tests/core/fixedrandomsource.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QBuffer>
#include <QSignalSpy>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace {

typedef std::complex<double> Sample;
typedef std::vector<Sample> Signal;

// Rounded to eight digits. The expected-value formulas use this constant, while bandPower uses
// M_PI, whose small difference does not matter there.
const double TwoPi = 6.2831853;
const double HalfPi = 1.570796325;
// These texts are compared exactly with trace lines, so any change in the engine's wording must be
// made here too.
const QString Upper = "The required ARB clock rate exceeds the upper limit. Check settings.";
const QString Lower = "The required ARB clock rate exceeds the lower limit. Check settings.";
const QString FewWarning = "The number of samples is less than 512. Check settings.";
const QString NoSamples = "The number of samples is less than 1. Check settings.";
const QString TooMany = "The number of samples exceeds 1e+06. Check settings.";

// One engine writing into a store, with a fixed random seed.
struct Synth
{
  // Float pairs held in memory. It must be open before create() writes to it; createFailures shows
  // an unopened store makes create() fail.
  SampleStore store{SampleStore::Content::Floats, false};
  // Seeded, so multicarrier random phases and noise repeat for equal seeds and differ for others.
  FixedRandomSource random;
  CreateSignal engine;

  // The store is opened before setOutput so that create() can write as soon as a setup succeeds.
  // The default seed 7 is used wherever a test does not care about the draws.
  explicit Synth(int type, quint32 seed = 7)
      : random(seed)
  {
    store.open();
    engine.setRandomSource(&random);
    engine.setType(type);
    engine.setOutput(&store);
  }

  // Everything the engine wrote.
  Signal samples()
  {
    Signal out;
    std::vector<float> pairs(2 * size_t(store.sampleCount()));
    // A failed read yields an empty signal, which the callers' size checks then reject.
    if (!store.readPairs(0, store.sampleCount(), pairs.data()))
      return out;
    for (size_t k = 0; k < pairs.size(); k += 2)
      out.push_back(Sample(pairs[k], pairs[k + 1]));
    return out;
  }

  // Returns an empty signal when create() refuses, so a refusal shows up as a size mismatch rather
  // than stale data.
  Signal run()
  {
    if (!engine.create())
      return Signal();
    return samples();
  }
};

// A kind's record from a row of numbers in the order of its fields.
bool setupByName(CreateSignal& e, const QString& kind, const QList<double>& a)
{
  // Maps a flat row of doubles onto each record's field order. For function, a[7] becomes a bool
  // (nonzero means custom) and a[8] an int. Pulse rows fix kind 0 and chirp rows kind 2, and only
  // chirp takes a seventh value. An unknown kind returns false without touching the engine.
  if (kind == "function")
    return e.setup(CreateSignal::FunctionSetup{int(a[0]), a[1], a[2], a[3], a[4], a[5], a[6],
                                               a[7] != 0, int(a[8])});
  if (kind == "multicarrier")
    return e.setup(CreateSignal::MultiCarrierSetup{a[0], int(a[1]), a[2], a[3] != 0});
  if (kind == "pulse")
    return e.setup(CreateSignal::PulseSetup{0, a[0], a[1], a[2], a[3], int(a[4]), a[5]});
  if (kind == "chirp")
    return e.setup(CreateSignal::PulseSetup{2, a[0], a[1], a[2], a[3], int(a[4]), a[5], a[6]});
  if (kind == "fm")
    return e.setup(CreateSignal::FmSetup{int(a[0]), a[1], a[2], a[3], a[4]});
  if (kind == "pm")
    return e.setup(CreateSignal::PmSetup{a[0], a[1]});
  if (kind == "am")
    return e.setup(CreateSignal::AmSetup{int(a[0]), a[1], a[2], a[3], a[4]});
  if (kind == "sweep")
    return e.setup(CreateSignal::SweepSetup{int(a[0]), a[1], a[2], a[3], a[4]});
  if (kind == "noise")
    return e.setup(CreateSignal::NoiseSetup{int(a[0]), a[1], a[2]});
  return false;
}

// Largest complex distance over got's length only, so a shorter got is not caught here; callers
// check sizes separately.
double maxError(const Signal& got, const std::function<Sample(int)>& expected)
{
  double worst = 0.0;
  for (size_t n = 0; n < got.size(); ++n)
    worst = std::max(worst, std::abs(got[n] - expected(int(n))));
  return worst;
}

void measure(const Signal& s, double& peak, double& rms)
{
  double top = 0.0, sum = 0.0;
  for (const Sample& x : s) {
    top = std::max(top, std::norm(x));
    sum += std::norm(x);
  }
  peak = std::sqrt(top);
  rms = std::sqrt(sum / s.size());
}

// Mean power of the I component in a band of relative frequencies
// [from, to) of the clock, by a plain DFT at a few dozen frequencies.
double bandPower(const Signal& s, double from, double to)
{
  // The 40 probe frequencies sit at the midpoints of equal slices. For from 0.02 and to 0.3 the
  // slice is 0.007 wide, the first probe is at 0.0235 and the last at 0.2965.
  const int points = 40;
  double total = 0.0;
  for (int p = 0; p < points; ++p) {
    const double f = from + (to - from) * (p + 0.5) / points;
    std::complex<double> acc = 0.0;
    for (size_t n = 0; n < s.size(); ++n)
      acc += s[n].real() * std::polar(1.0, -2.0 * M_PI * f * double(n));
    total += std::norm(acc) / s.size();
  }
  return total / points;
}

} // namespace

// QtTest runs each slot in turn, and a slot named x_data supplies the rows for slot x.
class TestCreateSignal : public QObject
{
  Q_OBJECT
private slots:
  // In every accepted row the clock equals the repeat frequency times the sample count. For
  // example, function 1 kHz gives 1000 samples at 1 MHz, and function 3 kHz custom 7 gives 33 ×
  // 3000 = 99000.
  void clockAndSampleRules_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<double>>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("clock");
    QTest::addColumn<QString>("message");

    const QList<double> sine = {0, 1e3, 1, 1, 0, 0, 0, 0, 0};
    // Copies the base row and overrides only the frequency, the custom flag and the int at index
    // 8.
    auto fn = [&](double f, bool custom = false, int over = 0) {
      QList<double> a = sine;
      a[1] = f;
      a[7] = custom;
      a[8] = over;
      return a;
    };
    QTest::newRow("function 1 kHz") << "function" << fn(1e3) << true << 1000 << 1e6 << "";
    // At 1 MHz only 100 samples fit one period at the 100 MHz clock, which is under 512 and so
    // draws the warning while still being accepted.
    QTest::newRow("function 1 MHz warns")
        << "function" << fn(1e6) << true << 100 << 1e8 << FewWarning;
    QTest::newRow("function 20 MHz refused") << "function" << fn(2e7) << false << 0 << 0.0 << Upper;
    QTest::newRow("function custom 100 at 10 Hz")
        << "function" << fn(10, true, 100) << true << 10000 << 1e5 << "";
    QTest::newRow("function custom 7 at 3 kHz stays below min")
        << "function" << fn(3000, true, 7) << true << 33 << 99000.0 << FewWarning;
    // A zero frequency is refused by the lower clock limit, while 1e-6 Hz is refused by the sample
    // count bound instead.
    QTest::newRow("function zero frequency") << "function" << fn(0) << false << 0 << 0.0 << Lower;
    QTest::newRow("function endless period")
        << "function" << fn(1e-6) << false << 0 << 0.0
        << "The number of samples exceeds 2.14748e+09. Check settings.";

    // For multicarrier the clock divided by the spacing gives the count: 2.56e6 / 1e3 = 2560, and
    // 1e8 / 1e6 = 100.
    QTest::newRow("multicarrier 10")
        << "multicarrier" << QList<double>{1e3, 10, 0, 1} << true << 2560 << 2.56e6 << "";
    QTest::newRow("multicarrier at max")
        << "multicarrier" << QList<double>{1e6, 10, 0, 1} << true << 100 << 1e8 << FewWarning;
    QTest::newRow("multicarrier too wide")
        << "multicarrier" << QList<double>{1e7, 10, 0, 1} << false << 0 << 0.0 << Upper;
    // A single carrier is refused with the "less than 1" sample message rather than a carrier
    // message.
    QTest::newRow("multicarrier one carrier")
        << "multicarrier" << QList<double>{1e3, 1, 0, 1} << false << 0 << 0.0 << NoSamples;
    QTest::newRow("multicarrier zero spacing")
        << "multicarrier" << QList<double>{0, 10, 0, 1} << false << 0 << 0.0 << Lower;

    // Times add to 1e-6 + 1e-4 + 1e-6 + 1e-4 = 2.02e-4 s, and a resolution of 1e-7 means a 10 MHz
    // clock and 2020 samples. A resolution of 1e-9 needs 1 GHz and 1e-4 needs 10 kHz, so both fall
    // outside the limits. Two 0.1 s segments need 2,000,000 samples, above 1e6.
    QTest::newRow("pulse") << "pulse" << QList<double>{1e-6, 1e-4, 1e-6, 1e-4, 0, 1e-7} << true
                           << 2020 << 1e7 << "";
    QTest::newRow("pulse too fine")
        << "pulse" << QList<double>{1e-6, 1e-4, 1e-6, 1e-4, 0, 1e-9} << false << 0 << 0.0 << Upper;
    QTest::newRow("pulse too coarse")
        << "pulse" << QList<double>{1e-6, 1e-4, 1e-6, 1e-4, 0, 1e-4} << false << 0 << 0.0 << Lower;
    QTest::newRow("pulse too long")
        << "pulse" << QList<double>{0, 0.1, 0, 0.1, 0, 1e-7} << false << 0 << 0.0 << TooMany;
    QTest::newRow("pulse of no time")
        << "pulse" << QList<double>{0, 0, 0, 0, 0, 1e-7} << false << 0 << 0.0 << NoSamples;
    // A zero resolution is refused by the upper clock limit.
    QTest::newRow("pulse zero resolution")
        << "pulse" << QList<double>{1e-6, 1e-4, 1e-6, 1e-4, 0, 0} << false << 0 << 0.0 << Upper;
    // A resolution of 1e-6 alone would mean 1 MHz, yet the expected clock is 10 MHz with the same
    // 2020 samples as the plain pulse.
    QTest::newRow("chirp raised to range")
        << "chirp" << QList<double>{1e-6, 1e-4, 1e-6, 1e-4, 0, 1e-6, 1e7} << true << 2020 << 1e7
        << "";

    // Fields are kind, tone 1 frequency and deviation, then tone 2 frequency and deviation. A 1
    // kHz tone gives 1024 samples at 1.024 MHz, that is 1024 samples per tone period.
    QTest::newRow("fm single") << "fm" << QList<double>{0, 1e3, 1e4, 0, 0} << true << 1024
                               << 1.024e6 << "";
    QTest::newRow("fm two tone") << "fm" << QList<double>{1, 1e3, 1e4, 2e3, 1.5e4} << true << 1024
                                 << 1.024e6 << "";
    QTest::newRow("fm many cycles")
        << "fm" << QList<double>{0, 300, 1e5, 0, 0} << true << 4000 << 4e5 << "";
    QTest::newRow("fm too fast") << "fm" << QList<double>{0, 1e3, 4e7, 0, 0} << false << 0 << 0.0
                                 << Upper;
    // FM kind 2 and a 0.5 Hz tone are both refused with the same configuration message and no
    // limit text.
    QTest::newRow("fm bad kind") << "fm" << QList<double>{2, 1e3, 1e4, 0, 0} << false << 0 << 0.0
                                 << "Invalid FM configuration.";
    QTest::newRow("fm zero modulation") << "fm" << QList<double>{0, 0.5, 1e4, 0, 0} << false << 0
                                        << 0.0 << "Invalid FM configuration.";

    // A 10 kHz phase tone gives 1024 samples at 10.24 MHz. At 30 Hz the expected values are 3333
    // samples and 99990 Hz, which is 30 × 3333.
    QTest::newRow("pm") << "pm" << QList<double>{1e4, 90} << true << 1024 << 1.024e7 << "";
    QTest::newRow("pm at max") << "pm" << QList<double>{1e6, 90} << true << 100 << 1e8
                               << FewWarning;
    QTest::newRow("pm too fast") << "pm" << QList<double>{3e7, 90} << false << 0 << 0.0 << Upper;
    QTest::newRow("pm raised to min")
        << "pm" << QList<double>{30, 90} << true << 3333 << 99990.0 << "";

    // Kind 6 rows carry two tones. The 10 kHz plus 15 kHz case expects 1024 samples at 5.12 MHz.
    QTest::newRow("am regular") << "am" << QList<double>{0, 1e4, 100, 0, 0} << true << 1024
                                << 1.024e7 << "";
    QTest::newRow("am two tone") << "am" << QList<double>{6, 1e4, 100, 1.5e4, 100} << true << 1024
                                 << 5.12e6 << "";
    QTest::newRow("am two tone raised to min")
        << "am" << QList<double>{7, 100, 100, 150, 100} << true << 2000 << 1e5 << "";
    QTest::newRow("am two tone too fast")
        << "am" << QList<double>{6, 2e7, 100, 3e7, 100} << false << 0 << 0.0 << Upper;
    QTest::newRow("am two tone zero tone")
        << "am" << QList<double>{6, 0, 100, 1e4, 100} << false << 0 << 0.0 << Lower;

    // A sweep lasting 0.01 s expects 8000 samples at 800 kHz, and 8000 = 0.01 × 8e5.
    QTest::newRow("sweep") << "sweep" << QList<double>{0, 1e5, 0.01, 0, 360} << true << 8000 << 8e5
                           << "";
    QTest::newRow("sweep raised to min")
        << "sweep" << QList<double>{0, 1e3, 0.01, 0, 360} << true << 1000 << 1e5 << "";
    QTest::newRow("sweep too wide")
        << "sweep" << QList<double>{0, 2e8, 1e-5, 0, 360} << false << 0 << 0.0 << Upper;
    // A 2 s sweep exceeds the 1e6 count bound, while a zero time gives no samples.
    QTest::newRow("sweep too long")
        << "sweep" << QList<double>{0, 1e5, 2, 0, 360} << false << 0 << 0.0 << TooMany;
    QTest::newRow("sweep of no time")
        << "sweep" << QList<double>{0, 1e5, 0, 0, 360} << false << 0 << 0.0 << NoSamples;

    // The noise clock is 1.5 times the bandwidth and the count is duration × clock. For example,
    // 1e6 Hz over 0.01 s gives 1.5e6 Hz and 15000 samples.
    QTest::newRow("noise") << "noise" << QList<double>{0, 1e6, 0.01} << true << 15000 << 1.5e6
                           << "";
    QTest::newRow("noise too wide")
        << "noise" << QList<double>{0, 1e8, 0.01} << false << 0 << 0.0 << Upper;
    QTest::newRow("noise too narrow")
        << "noise" << QList<double>{0, 1e4, 0.01} << false << 0 << 0.0 << Lower;
    QTest::newRow("noise zero bandwidth")
        << "noise" << QList<double>{0, 0, 0.01} << false << 0 << 0.0 << Lower;
    // Noise is never held whole: it may have as many samples as a waveform file.
    QTest::newRow("noise beyond 1e6")
        << "noise" << QList<double>{0, 1e7, 0.1} << true << 1500000 << 1.5e7 << "";
    // At 2e7 Hz the clock is 3e7, so 71.5 s gives 2,145,000,000 samples, just under the largest
    // 32-bit int (2,147,483,647). At 71.6 s the count would be 2,148,000,000, which passes it.
    QTest::newRow("noise at the sample limit")
        << "noise" << QList<double>{0, 2e7, 71.5} << true << 2145000000 << 3e7 << "";
    QTest::newRow("noise too long") << "noise" << QList<double>{0, 2e7, 71.6} << false << 0 << 0.0
                                    << "The number of samples exceeds 2.14748e+09. Check settings.";
    QTest::newRow("noise of no time")
        << "noise" << QList<double>{0, 1e6, 0} << false << 0 << 0.0 << NoSamples;

    // A typed value whose product or quotient is a whole number but for
    // rounding counts as that number; one the signal cannot make is told.
    QTest::newRow("fm tone typed in kHz")
        << "fm" << QList<double>{0, 1.001 * 1000, 1e4, 0, 0} << true << 100000 << 1e5 << "";
    QTest::newRow("noise duration by rounding")
        << "noise" << QList<double>{0, 1e6, 0.0006} << true << 900 << 1.5e6 << "";
    QTest::newRow("sweep time by rounding")
        << "sweep" << QList<double>{0, 1e4, 0.00015, 0, 360} << true << 15 << 1e5 << FewWarning;
    // A value that is really fractional is still accepted, but the engine reports the value it
    // uses as a warning.
    QTest::newRow("fm fractional tone told")
        << "fm" << QList<double>{0, 1000.5, 1e4, 0, 0} << true << 1024 << 1.024e6
        << "The modulation frequency 1.0005 kHz is made as 1.0 kHz: FM tones are whole hertz.";
    QTest::newRow("am fractional tone told")
        << "am" << QList<double>{6, 10000.25, 100, 1.5e4, 100} << true << 1024 << 5.12e6
        << "The modulation frequency 10.00025 kHz is made as 10.0 kHz: two-tone AM tones are "
           "whole hertz.";
    QTest::newRow("multicarrier odd count told")
        << "multicarrier" << QList<double>{1e3, 11, 0, 1} << true << 2560 << 2.56e6
        << "11 carriers are made as 10: carriers come in pairs.";
    // At 10 MHz the on time of 1.04 us is 10.4 samples, made as 10. Totals are 10 + 10 + 10 + 1000
    // = 1030 samples.
    QTest::newRow("pulse time off its grid told")
        << "pulse" << QList<double>{1e-6, 1.04e-6, 1e-6, 1e-4, 0, 1e-7} << true << 1030 << 1e7
        << "The on time 1.04 us is made as 10 samples (1.0 us) at a clock of 10.0 MHz.";
    QTest::newRow("noise duration off its grid told")
        << "noise" << QList<double>{0, 1e6, 1.00001e-3} << true << 1500 << 1.5e6
        << "The duration 1.00001 ms is made as 1500 samples (1.0 ms) at a clock of 1.5 MHz.";
  }

  void clockAndSampleRules()
  {
    QFETCH(QString, kind);
    QFETCH(QList<double>, args);
    QFETCH(bool, ok);
    QFETCH(int, samples);
    QFETCH(double, clock);
    QFETCH(QString, message);

    // No output and no Synth are needed, because only setup's bookkeeping is examined.
    CreateSignal engine;
    TraceCapture log;
    QCOMPARE(setupByName(engine, kind, args), ok);
    QCOMPARE(engine.sampleCount(), samples);
    QCOMPARE(engine.clockRate(), clock);
    // Holds only lines emitted since log was constructed, which is just the setup call here.
    const QList<TraceLine> lines = log.lines();
    if (message.isEmpty()) {
      QVERIFY(lines.isEmpty());
    } else {
      // A limit's refusal may go on to name what the settings need.
      QVERIFY(lines.size() == 1 || lines.size() == 2);
      QCOMPARE(lines[0].first, message);
      // The same text is a warning when the setup succeeds and an error when it is refused.
      QCOMPARE(lines[0].second, unsigned(ok ? TraceWarning : TraceError));
      if (lines.size() == 2) {
        QVERIFY2(lines[1].first.startsWith("The settings need "), qPrintable(lines[1].first));
        QCOMPARE(lines[1].second, unsigned(TraceError));
      }
    }
  }

  // A limit's refusal names the clock or the count the settings need and
  // the limit they pass, so the user can tell which value to change.
  void refusalsNameWhatTheSettingsNeed_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<double>>("args");
    QTest::addColumn<QString>("need");
    // Each row is refused, and the second error line must give the needed value and the limit it
    // crosses.
    QTest::newRow("function too fast")
        << "function" << QList<double>{0, 2e7, 1, 1, 0, 0, 0, 0, 0}
        << "The settings need an ARB clock rate of 160.0 MHz; the upper limit is 100.0 MHz.";
    QTest::newRow("pulse too coarse")
        << "pulse" << QList<double>{1e-6, 1e-4, 1e-6, 1e-4, 0, 1e-4}
        << "The settings need an ARB clock rate of 10.0 kHz; the lower limit is 100.0 kHz.";
    QTest::newRow("pulse too long")
        << "pulse" << QList<double>{0, 0.1, 0, 0.1, 0, 1e-7}
        << "The settings need 2000000 samples; a signal of this kind has at most 1000000.";
    QTest::newRow("sweep too wide")
        << "sweep" << QList<double>{0, 2e8, 0.01, 0, 360}
        << "The settings need an ARB clock rate of 1.6 GHz; the upper limit is 100.0 MHz.";
  }

  void refusalsNameWhatTheSettingsNeed()
  {
    QFETCH(QString, kind);
    QFETCH(QList<double>, args);
    QFETCH(QString, need);
    CreateSignal engine;
    TraceCapture log;
    QVERIFY(!setupByName(engine, kind, args));
    // value(1) is the second error line. If it is missing, value returns an empty string, so the
    // comparison fails instead of crashing.
    QCOMPARE(log.texts(TraceError).value(1), need);
  }

  // What a setup makes otherwise than its record states is kept for the
  // caller to tell, and a later setup starts without it.
  void changesAreKeptForTheCaller()
  {
    CreateSignal engine;
    // The fractional tone is accepted, and its rewrite is kept in changes() as well as traced.
    QVERIFY(engine.setup(CreateSignal::FmSetup{0, 1000.5, 1e4, 0, 0}));
    QCOMPARE(engine.changes(),
             QStringList{"The modulation frequency 1.0005 kHz is made as 1.0 kHz: FM tones are "
                         "whole hertz."});
    // A setup with nothing rewritten leaves changes() empty, which shows the previous list is not
    // carried over.
    QVERIFY(engine.setup(CreateSignal::FmSetup{0, 1000, 1e4, 0, 0}));
    QCOMPARE(engine.changes(), QStringList());
    QVERIFY(engine.setup(CreateSignal::MultiCarrierSetup{1e3, 11, 0, false}));
    QCOMPARE(engine.changes(), QStringList{"11 carriers are made as 10: carriers come in pairs."});
  }

  // Only a single and a chirped pulse exist.
  void pulseRecordOfNoKindIsRefused()
  {
    CreateSignal engine;
    // The default record is used with only kind changed. Kind 1 is neither 0 (single) nor 2
    // (chirp).
    CreateSignal::PulseSetup pulse;
    pulse.kind = 1;
    TraceCapture log;
    QVERIFY(!engine.setup(pulse));
    QCOMPARE(log.texts(TraceError), QStringList{"*** Invalid pulse type."});
    // A refused setup leaves the count at zero.
    QCOMPARE(engine.sampleCount(), 0);
  }

  void clockLimitsAreTheCallers()
  {
    CreateSignal engine;
    // The minimum is lowered to 1 kHz and the maximum raised to 600 MHz. The 1e5 Hz tone then
    // keeps 1000 samples at 100 MHz, and 2 MHz gets 300 samples, using 600 MHz exactly.
    engine.setClockMin(1e3);
    engine.setClockMax(6e8);
    QVERIFY(engine.setup(CreateSignal::FunctionSetup{0, 1e5, 1, 1, 0, 0, 0, false, 0}));
    QCOMPARE(engine.sampleCount(), 1000);
    QCOMPARE(engine.clockRate(), 1e8);
    QVERIFY(engine.setup(CreateSignal::FunctionSetup{0, 2e6, 1, 1, 0, 0, 0, false, 0}));
    QCOMPARE(engine.sampleCount(), 300);
  }

  void stateAndCallOrder()
  {
    Synth s(CreateSignal::Function);
    TraceCapture log;
    int count = -1;
    double rms = -1, peak = -1;
    // Before any setup, create() fails and getResult() leaves its outputs untouched, so count
    // stays at -1.
    QVERIFY(!s.engine.create());
    QCOMPARE(log.texts(), QStringList{"*** Waveform not yet configured."});
    QVERIFY(!s.engine.getResult(count, rms, peak));
    QCOMPARE(count, -1);

    QVERIFY(s.engine.setup(CreateSignal::FunctionSetup{0, 1e3, 1, 1, 0, 0, 0, false, 0}));
    // setType after a setup returns false here and drops the configuration: clock and count read
    // zero and create() fails until the next setup.
    QVERIFY(!s.engine.setType(CreateSignal::Function));
    QCOMPARE(s.engine.clockRate(), 0.0);
    QCOMPARE(s.engine.sampleCount(), 0);
    QVERIFY(!s.engine.create());

    QVERIFY(s.engine.setup(CreateSignal::FunctionSetup{0, 1e3, 1, 1, 0, 0, 0, false, 0}));
    QVERIFY(s.engine.create());
    QVERIFY(s.engine.getResult(count, rms, peak));
    QCOMPARE(count, 1000);
    // A failed setup leaves the engine unconfigured and without results.
    QVERIFY(!s.engine.setup(CreateSignal::FunctionSetup{0, 2e7, 1, 1, 0, 0, 0, false, 0}));
    QVERIFY(!s.engine.getResult(count, rms, peak));
    QVERIFY(!s.engine.create());
  }

  void createFailures()
  {
    {
      // A valid setup alone is not enough: create() needs an output device.
      CreateSignal engine;
      QVERIFY(engine.setup(CreateSignal::FunctionSetup{0, 1e3, 1, 1, 0, 0, 0, false, 0}));
      engine.setOutput(nullptr);
      TraceCapture log;
      QVERIFY(!engine.create());
      QCOMPARE(log.texts(), QStringList{"*** No output device set."});
    }
    {
      // The store is never opened, so the write fails even though the setup succeeded.
      SampleStore unopened;
      CreateSignal engine;
      engine.setOutput(&unopened);
      QVERIFY(engine.setup(CreateSignal::FunctionSetup{0, 1e3, 1, 1, 0, 0, 0, false, 0}));
      TraceCapture log;
      QVERIFY(!engine.create());
      QVERIFY(log.texts().contains("*** Cannot write to output file."));
    }
    // Each case's setup is accepted, but its type, AM kind or function shape is refused only when
    // create() runs.
    const struct
    {
      int type;
      std::function<bool(CreateSignal&)> setup;
      QString message;
    } invalid[] = {
        {CreateSignal::Am,
         [](CreateSignal& e) {
           return e.setup(CreateSignal::AmSetup{8, 1e4, 100, 0, 0});
         },
         "*** Invalid AM signal type."},
        {CreateSignal::Function,
         [](CreateSignal& e) {
           return e.setup(CreateSignal::FunctionSetup{4, 1e3, 1, 1, 0, 0, 0, false, 0});
         },
         "*** Invalid signal type."},
        {42,
         [](CreateSignal& e) {
           return e.setup(CreateSignal::PmSetup{1e4, 90});
         },
         "*** Invalid signal type."},
    };
    for (const auto& c : invalid) {
      Synth s(c.type);
      QVERIFY(c.setup(s.engine));
      // The log starts after the setup, so it captures create()'s single message alone.
      TraceCapture log;
      QVERIFY(!s.engine.create());
      QCOMPARE(log.texts(), QStringList{c.message});
    }
  }

  void functionShapes_data()
  {
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("phase");
    // Four shapes times four phases gives 16 rows.
    for (int shape = 0; shape < 4; ++shape)
      for (double phase : {0.0, 90.0, -135.0, 180.0})
        QTest::addRow("shape %d phase %g", shape, phase) << shape << phase;
  }

  void functionShapes()
  {
    QFETCH(int, shape);
    QFETCH(double, phase);
    Synth s(CreateSignal::Function);
    QVERIFY(s.engine.setup(
        CreateSignal::FunctionSetup{shape, 1e3, 0.7, 0.4, 0.1, -0.2, phase, false, 0}));
    const Signal got = s.run();
    QCOMPARE(int(got.size()), 1000);
    // Converts the phase to a fraction of a period: 90 degrees becomes 0.25.
    const double fq = phase / 360.0;
    // Wraps u into [0,1). The triangle is -1 at u = 0, rises to 1 at u = 0.5 and falls back; the
    // sawtooth rises from -1 to just under 1.
    auto tri = [](double u) {
      u -= std::floor(u);
      return u < 0.5 ? 4 * u - 1 : 3 - 4 * u;
    };
    auto saw = [](double u) { return 2 * (u - std::floor(u)) - 1; };
    auto expected = [&](int n) {
      // There are 1000 samples per period at 1 kHz and 1 MHz, so u = n / 1000 is the position in
      // the period.
      const double u = n / 1000.0, theta = TwoPi * u, phi = fq * TwoPi;
      switch (shape) {
      case 0:
        return Sample(0.7 * std::sin(theta) + 0.1, 0.4 * std::sin(theta + phi) - 0.2);
      case 1:
        return Sample((std::sin(theta) >= 0 ? 0.7 : -0.7) + 0.1,
                      (std::sin(theta + phi) >= 0 ? 0.4 : -0.4) - 0.2);
      case 2:
        return Sample(0.7 * tri(u) + 0.1, 0.4 * tri(u + fq) - 0.2);
      default:
        return Sample(0.7 * saw(u) + 0.1, 0.4 * saw(u + fq) - 0.2);
      }
    };
    // The sawtooth's jump and the square's sign change may fall either side
    // of one sample by rounding; everything else follows the formula.
    int off = 0;
    for (int n = 0; n < 1000; ++n)
      if (std::abs(got[n] - expected(n)) > 1e-6)
        ++off;
    // Allows the two edge samples per signal that rounding may place on the other side.
    QVERIFY2(off <= 2, qPrintable(QString("%1 samples off").arg(off)));
    // A square wave starts high: the sign of sin(0) counts as positive.
    if (shape == 1)
      QCOMPARE(got[0].real(), float(0.8));
  }

  void phaseBeyondHalfPeriodWraps_data()
  {
    QTest::addColumn<int>("shape");
    QTest::newRow("triangle") << 2;
    QTest::newRow("sawtooth") << 3;
  }

  void phaseBeyondHalfPeriodWraps()
  {
    QFETCH(int, shape);
    // Each pair is the same angle modulo 360: 270 and -90, -300 and 60, 540 and 180, 725 and 5.
    const double phases[][2] = {{270, -90}, {-300, 60}, {540, 180}, {725, 5}};
    for (const auto& p : phases) {
      Synth wide(CreateSignal::Function), inRange(CreateSignal::Function);
      QVERIFY(
          wide.engine.setup(CreateSignal::FunctionSetup{shape, 1e3, 1, 1, 0, 0, p[0], false, 0}));
      QVERIFY(inRange.engine.setup(
          CreateSignal::FunctionSetup{shape, 1e3, 1, 1, 0, 0, p[1], false, 0}));
      const Signal a = wide.run(), b = inRange.run();
      QCOMPARE(a.size(), b.size());
      for (size_t n = 0; n < a.size(); ++n) {
        // With amplitude 1 and no offset, Q must stay within ±1 whatever the phase.
        QVERIFY(std::abs(a[n].imag()) <= 1.0 + 1e-6);
        // A sample may differ from its in-range twin only by lying on the other side of a ±1 edge,
        // which shows as a Q difference of exactly 2.
        if (std::abs(a[n] - b[n]) > 1e-5 &&
            std::abs(std::abs(a[n].imag() - b[n].imag()) - 2) > 1e-5)
          QFAIL(qPrintable(QString("phase %1 sample %2").arg(p[0]).arg(n)));
      }
    }
  }

  void periodsRepeatAndClose()
  {
    Synth s(CreateSignal::Function);
    // A 1 MHz tone gives 100 samples per period at 100 MHz.
    QVERIFY(s.engine.setup(CreateSignal::FunctionSetup{0, 1e6, 1, 1, 0, 0, 90, false, 0}));
    const Signal got = s.run();
    // 100 samples per period, repeated to reach 512: six whole periods.
    QCOMPARE(int(got.size()), 600);
    // Every later sample must equal the matching sample of the first period exactly.
    for (int n = 100; n < 600; ++n)
      QCOMPARE(got[n], got[n % 100]);
    int count = 0;
    double rms = 0, peak = 0;
    QVERIFY(s.engine.getResult(count, rms, peak));
    QCOMPARE(count, 600);

    // The sample after the last of a period is the first again.
    Synth one(CreateSignal::Function);
    QVERIFY(one.engine.setup(CreateSignal::FunctionSetup{0, 1e3, 1, 1, 0, 0, 30, false, 0}));
    const Signal period = one.run();
    const Sample next(std::sin(TwoPi * 1000 / 1000.0), std::sin(TwoPi + 30 / 360.0 * TwoPi));
    QVERIFY(std::abs(next - period[0]) < 1e-6);
    // The last sample must differ from the first, so the period ends one step before repeating.
    QVERIFY(std::abs(period.back() - period[0]) > 1e-3);
  }

  void peakAndRms()
  {
    // I and Q in quadrature: a circle of radius 0.5, so peak = RMS = 0.5.
    Synth circle(CreateSignal::Function);
    // I = 0.5 sin and Q = 0.5 sin shifted by 90 degrees give a constant magnitude of 0.5.
    QVERIFY(circle.engine.setup(CreateSignal::FunctionSetup{0, 1e3, 0.5, 0.5, 0, 0, 90, false, 0}));
    Signal got = circle.run();
    int count = 0;
    double rms = 0, peak = 0;
    QVERIFY(circle.engine.getResult(count, rms, peak));
    QVERIFY(std::fabs(peak - 0.5) < 1e-6);
    QVERIFY(std::fabs(rms - 0.5) < 1e-6);

    Synth am(CreateSignal::Am);
    // AM kind 3 at 80 % depth. The engine's reported peak and RMS must match what measure() finds
    // in the written samples.
    QVERIFY(am.engine.setup(CreateSignal::AmSetup{3, 1e4, 80, 0, 0}));
    got = am.run();
    QVERIFY(am.engine.getResult(count, rms, peak));
    double measuredPeak, measuredRms;
    measure(got, measuredPeak, measuredRms);
    QCOMPARE(count, int(got.size()));
    QVERIFY(std::fabs(peak - measuredPeak) < 1e-6);
    QVERIFY(std::fabs(rms - measuredRms) < 1e-6);
  }

  void multiCarrierMatchesSum_data()
  {
    QTest::addColumn<int>("carriers");
    QTest::addColumn<bool>("random");
    QTest::newRow("64 random") << 64 << true;
    QTest::newRow("10 aligned") << 10 << false;
    QTest::newRow("300 random") << 300 << true;
  }

  void multiCarrierMatchesSum()
  {
    QFETCH(int, carriers);
    QFETCH(bool, random);
    // Seed 99 is replayed below to rebuild the random phases.
    Synth s(CreateSignal::MultiCarrier, 99);
    QVERIFY(s.engine.setup(CreateSignal::MultiCarrierSetup{1e4, carriers, 0.25, random}));
    const int h = carriers / 2;
    const double clock = s.engine.clockRate();
    const Signal got = s.run();
    QCOMPARE(int(got.size()), s.engine.sampleCount());

    // Only 64 slots, indexed by k % 64. With 150 carrier pairs (300 carriers) later draws
    // overwrite earlier slots in the same order for both the fill and the sum.
    double phases[64] = {};
    FixedRandomSource replay(99);
    for (int k = 1; random && k <= h; ++k)
      phases[k % 64] = (replay.next() % 365) / 365.0 * TwoPi;
    auto expected = [&](int n) {
      // The angle of the first carrier at sample n. Carrier k runs at k times that, each carries
      // an offset of 0.25, and the sum is divided by h.
      const double base = 1e4 * TwoPi * n / clock;
      double sum = 0;
      for (int k = 1; k <= h; ++k)
        sum += std::sin(k * base + phases[k % 64]) + 0.25;
      return Sample(sum / h, 0);
    };
    // Samples 4095 to 4097 straddle 4096. Indices beyond a short signal are skipped by the guard.
    for (int n : {0, 1, 2, 1000, 4095, 4096, 4097, int(got.size()) - 1})
      if (n < int(got.size()))
        QVERIFY2(std::abs(got[n] - expected(n)) < 2e-6, qPrintable(QString("sample %1").arg(n)));
    if (!random)
      QCOMPARE(got[0], Sample(0.25, 0));
  }

  void modulationsMatchFormula()
  {
    {
      Synth s(CreateSignal::Fm);
      // Two-tone FM: 1 kHz with 10 kHz deviation and 3 kHz with 5 kHz deviation, giving 1024
      // samples at 1.024 MHz.
      QVERIFY(s.engine.setup(CreateSignal::FmSetup{1, 1e3, 1e4, 3e3, 5e3}));
      const Signal got = s.run();
      const double S = 1024, fc = 1.024e6;
      double p1 = 0, p2 = 0;
      Signal ref;
      for (int n = 0; n < S; ++n) {
        p1 += std::sin(TwoPi * 1.0 * n / S) * 1e4 / fc;
        p2 += std::sin(TwoPi * 3.0 * n / S) * 5e3 / fc;
        // Each tone's phase advances by deviation × sin / clock per sample, and the sample is
        // taken after the step with amplitude 0.5. At n = 0 both sines are 0, so the first sample
        // is 0.5 + 0j.
        ref.push_back(0.5 * std::polar(1.0, TwoPi * (p1 + p2)));
      }
      QCOMPARE(int(got.size()), 1024);
      QVERIFY(maxError(got, [&](int n) { return ref[n]; }) < 1e-6);
      QCOMPARE(got[0], Sample(0.5, 0));
    }
    {
      // A fractional modulation frequency counts as the whole hertz of the
      // base frequency, so the tone still closes the period.
      Synth whole(CreateSignal::Fm), fractional(CreateSignal::Fm);
      QVERIFY(whole.engine.setup(CreateSignal::FmSetup{0, 1e3, 1e4, 0, 0}));
      QVERIFY(fractional.engine.setup(CreateSignal::FmSetup{0, 1000.7, 1e4, 0, 0}));
      // 1000.7 Hz must give exactly the same samples as 1000 Hz.
      QVERIFY(whole.run() == fractional.run());
    }
    {
      Synth s(CreateSignal::Pm);
      QVERIFY(s.engine.setup(CreateSignal::PmSetup{1e4, 120}));
      const Signal got = s.run();
      QVERIFY(maxError(got, [](int n) {
                // PM reference: amplitude 0.707, phase swinging ±120 degrees with one sine cycle
                // over 1024 samples.
                return 0.707 * std::polar(1.0, 120 / 360.0 * TwoPi * std::sin(TwoPi * n / 1024));
              }) < 1e-6);
    }
    for (int kind = 0; kind < 8; ++kind) {
      Synth s(CreateSignal::Am);
      // Tone 1 is 10 kHz at 80 % and tone 2 is 15 kHz at 60 %. Kinds below 6 use only tone 1.
      QVERIFY(s.engine.setup(CreateSignal::AmSetup{kind, 1e4, 80, 1.5e4, 60}));
      const Signal got = s.run();
      const double S = s.engine.sampleCount();
      const double t1 = S / 2, t2 = S / 3; // 10 kHz and 15 kHz: 2 and 3 cycles
      auto expected = [&](int n) {
        const double a = TwoPi * n / S, a1 = TwoPi * n / t1, a2 = TwoPi * n / t2;
        switch (kind) {
        case 0:
          return Sample(0.707 * (0.5 + 0.4 * std::sin(a)), 0);
        case 1:
          return Sample(0.707 * 0.8 * std::sin(a), 0.707 * 0.8 * std::sin(a + HalfPi));
        case 2:
          return Sample(0.707 * 0.8 * std::sin(a), 0.707 * 0.8 * std::sin(a - HalfPi));
        case 3:
          return Sample(0.707 * (0.5 + 0.4 * std::sin(a)),
                        0.707 * (0.5 + 0.4 * std::sin(a + HalfPi)));
        case 4:
          return Sample(0.707 * (0.5 + 0.4 * std::sin(a)),
                        0.707 * (0.5 + 0.4 * std::sin(a - HalfPi)));
        case 5:
          return Sample(0.4 * std::sin(a), 0);
        case 6:
          // Kind 6 mixes both tones with a 1/3 carrier, divided by 3 again. Kind 7 has no carrier
          // and applies 0.5 × 0.707. In both, tone 1's Q lags 90 degrees and tone 2's Q leads.
          return Sample(
              (0.8 / 3 * std::sin(a1) + 0.6 / 3 * std::sin(a2) + 1.0 / 3) / 3,
              (0.8 / 3 * std::sin(a1 - HalfPi) + 0.6 / 3 * std::sin(a2 + HalfPi) + 1.0 / 3) / 3);
        default:
          return Sample(0.5 * 0.707 * (0.8 * std::sin(a1) + 0.6 * std::sin(a2)),
                        0.5 * 0.707 * (0.8 * std::sin(a1 - HalfPi) + 0.6 * std::sin(a2 + HalfPi)));
        }
      };
      QVERIFY2(maxError(got, expected) < 1e-6, qPrintable(QString("AM kind %1").arg(kind)));
    }
  }

  void sweepStartsAtPhaseZero_data()
  {
    QTest::addColumn<int>("kind");
    QTest::newRow("linear") << 0;
    QTest::newRow("sine") << 1;
    QTest::newRow("triangle") << 2;
  }

  void sweepStartsAtPhaseZero()
  {
    QFETCH(int, kind);
    Synth s(CreateSignal::FmSweep);
    // Sweep over 1e5 Hz for 0.01 s, with the modulation angle running from -90 to 450 degrees.
    QVERIFY(s.engine.setup(CreateSignal::SweepSetup{kind, 1e5, 0.01, -90, 450}));
    const Signal got = s.run();
    const int S = 8000;
    const double fc = 8e5;
    QCOMPARE(int(got.size()), S);
    // Triangle in [-1, 1] that follows the sine's zero crossings and peaks.
    auto tri = [](double x) { return 2 / M_PI * std::asin(std::sin(x)); };
    Signal ref;
    double phase = 0;
    for (int n = 0; n < S; ++n) {
      // The sample is stored before the phase step, so sample 0 has phase zero.
      ref.push_back(0.707 * std::polar(1.0, TwoPi * phase));
      // The angle in radians moves from -90 degrees by 540 × n / S degrees, which is the 450 -
      // (-90) span.
      const double b = (-90 + 540.0 * n / S) * TwoPi / 360;
      // Linear kind goes from -5e4 to 5e4 Hz, and the sine and triangle kinds swing ±5e4 Hz, half
      // of the 1e5 span. The phase advances by f / clock per sample.
      const double f = kind == 0 ? 1e5 * n / S - 5e4 : kind == 1 ? 5e4 * std::sin(b) : 5e4 * tri(b);
      phase += f / fc;
    }
    QCOMPARE(got[0], Sample(float(0.707), 0));
    // This tolerance is looser than elsewhere, since the reference sums 8000 phase steps.
    QVERIFY(maxError(got, [&](int n) { return ref[n]; }) < 1e-4);
  }

  void pulseRamps_data()
  {
    QTest::addColumn<int>("ramp");
    QTest::newRow("linear") << 0;
    QTest::newRow("raised cosine") << 1;
  }

  void pulseRamps()
  {
    QFETCH(int, ramp);
    Synth s(CreateSignal::Pulse);
    // 100 samples rise, 300 on, 200 fall, 400 blank at 10 MHz.
    QVERIFY(s.engine.setup(CreateSignal::PulseSetup{0, 1e-5, 3e-5, 2e-5, 4e-5, ramp, 1e-7}));
    const Signal got = s.run();
    QCOMPARE(int(got.size()), 1000);
    auto rising = [&](double x) { return ramp == 0 ? x : 0.5 - 0.5 * std::cos(M_PI * x); };
    for (int k = 0; k < 1000; ++k) {
      double e = 0;
      if (k < 100)
        e = rising(k / 100.0);
      else if (k < 400)
        e = 1;
      else if (k < 600)
        e = 1 - rising((k - 400) / 200.0);
      QVERIFY2(std::abs(got[k] - Sample(e, 0)) < 1e-6, qPrintable(QString("sample %1").arg(k)));
    }
    QCOMPARE(got[0], Sample(0, 0));
    QVERIFY(std::fabs(got[50].real() - 0.5) < 1e-6);
    QCOMPARE(got[100], Sample(1, 0));
  }

  void chirpSweepsAcrossPulse()
  {
    Synth s(CreateSignal::Pulse);
    // No rise: the first sample shows the starting phase at full envelope.
    QVERIFY(s.engine.setup(CreateSignal::PulseSetup{2, 0, 1e-4, 1e-5, 1e-5, 0, 1e-7, 2e6}));
    const Signal got = s.run();
    QCOMPARE(int(got.size()), 1200);
    QCOMPARE(got[0], Sample(1, 0));
    // Length is the on plus fall samples. The frequency (k / 1100 - 0.5) × 2e6 goes from -1 MHz to
    // +1 MHz across it.
    const int length = 1100;
    double phase = 0;
    for (int k = 0; k < 1200; ++k) {
      // Full envelope for 1000 samples, then a linear fall to 0 at sample 1100, then blank.
      double e = k < 1000 ? 1.0 : k < length ? 1.0 - (k - 1000) / 100.0 : 0.0;
      const Sample expected = e * std::polar(1.0, TwoPi * phase);
      QVERIFY2(std::abs(got[k] - expected) < 1e-5, qPrintable(QString("sample %1").arg(k)));
      // The phase advances after each sample by frequency / 10 MHz, so sample 0 has phase zero.
      phase += (double(k) / length - 0.5) * 2e6 / 1e7;
    }
  }

  void whiteNoiseStatistics()
  {
    Synth s(CreateSignal::Noise, 1234);
    // 1 MHz bandwidth over 0.02 s at the 1.5 MHz clock gives 30000 samples.
    QVERIFY(s.engine.setup(CreateSignal::NoiseSetup{0, 1e6, 0.02}));
    const Signal got = s.run();
    QCOMPARE(int(got.size()), 30000);
    double meanI = 0, meanQ = 0, powI = 0, powQ = 0, cross = 0;
    for (const Sample& x : got) {
      meanI += x.real();
      meanQ += x.imag();
      powI += x.real() * x.real();
      powQ += x.imag() * x.imag();
      cross += x.real() * x.imag();
    }
    const double n = got.size();
    meanI /= n, meanQ /= n, powI /= n, powQ /= n, cross /= n;
    const double rmsI = std::sqrt(powI), rmsQ = std::sqrt(powQ);
    QVERIFY(std::fabs(meanI) < 0.01 && std::fabs(meanQ) < 0.01);
    // Each component starts at 0.1 RMS; the filter's gain is the same for both.
    QVERIFY2(rmsI > 0.05 && rmsI < 0.3, qPrintable(QString::number(rmsI)));
    QVERIFY(std::fabs(rmsI / rmsQ - 1) < 0.05);
    QVERIFY(std::fabs(cross) < 0.05 * rmsI * rmsQ);

    int count = 0;
    double rms = 0, peak = 0;
    QVERIFY(s.engine.getResult(count, rms, peak));
    double measuredPeak, measuredRms;
    measure(got, measuredPeak, measuredRms);
    QCOMPARE(count, 30000);
    // The engine's figures must match the written float samples to a relative 1e-4.
    QVERIFY(std::fabs(rms / measuredRms - 1) < 1e-4);
    QVERIFY(std::fabs(peak / measuredPeak - 1) < 1e-4);

    // Band-limited to a third of the clock (half of 1 MHz at 1.5 MHz).
    const double inBand = bandPower(got, 0.02, 0.3);
    // The cutoff near 0.333 of the clock sits in the gap between 0.3 and 0.38, so neither band
    // straddles the filter's transition.
    const double outOfBand = bandPower(got, 0.38, 0.5);
    QVERIFY2(inBand > 100 * outOfBand, qPrintable(QString("%1 %2").arg(inBand).arg(outOfBand)));
    // White: flat within the band.
    const double low = bandPower(got, 0.02, 0.1), high = bandPower(got, 0.2, 0.3);
    // Ratio of low to high sub-band power allowed between 0.6 and 1.6.
    QVERIFY(low / high > 0.6 && low / high < 1.6);
  }

  void noiseIsReproducibleBySeed()
  {
    // Equal seeds must give equal noise and a different seed different noise. 0.002 s at 1.5 MHz
    // is 3000 samples.
    Synth a(CreateSignal::Noise, 5), b(CreateSignal::Noise, 5), c(CreateSignal::Noise, 6);
    for (Synth* s : {&a, &b, &c})
      QVERIFY(s->engine.setup(CreateSignal::NoiseSetup{0, 1e6, 0.002}));
    const Signal x = a.run(), y = b.run(), z = c.run();
    QCOMPARE(x.size(), size_t(3000));
    QVERIFY(x == y);
    QVERIFY(x != z);
  }

  // The noise is the Box-Muller formula on the source's draws, band-limited
  // by the resampler: replaying the draws through the same filter gives the
  // engine's bytes exactly, for each kind.
  void noiseMatchesFormulaThroughFilter_data()
  {
    QTest::addColumn<int>("kind");
    QTest::newRow("white") << 0;
    QTest::newRow("pink") << 1;
    QTest::newRow("brown") << 2;
  }
  void noiseMatchesFormulaThroughFilter()
  {
    QFETCH(int, kind);
    const double bandwidth = 1e6, clock = 1.5e6;
    Synth s(CreateSignal::Noise, 31);
    QVERIFY(s.engine.setup(CreateSignal::NoiseSetup{kind, bandwidth, 0.01}));
    const int n = s.engine.sampleCount();
    const Signal got = s.run();
    QCOMPARE(int(got.size()), n);

    // The engine draws the seed of its noise from the source at the setup.
    FixedRandomSource source(31);
    // The noise generator is seeded by the first value the setup-time source yields.
    FixedRandomSource replay(source.next());
    auto g = [&replay] {
      const double u1 = double(replay.next() % 1000 + 1) / 1001.0;
      const double u2 = double(replay.next() % 1000 + 1) / 1001.0;
      return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(TwoPi * u2);
    };
    // Seven filter states per channel. b[6] is read before it is overwritten, so it adds the
    // previous input's term.
    auto pink = [](double* b, double x) {
      b[0] = 0.99886 * b[0] + 0.0555179 * x;
      b[1] = 0.99332 * b[1] + 0.0750759 * x;
      b[2] = 0.969 * b[2] + 0.153852 * x;
      b[3] = 0.8665 * b[3] + 0.3104856 * x;
      b[4] = 0.55 * b[4] + 0.5329522 * x;
      b[5] = -0.7616 * b[5] - 0.016898 * x;
      const double out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * x;
      b[6] = 0.115926 * x;
      return out;
    };
    SampleStore raw(SampleStore::Content::Floats, false),
        filtered(SampleStore::Content::Floats, false);
    QVERIFY(raw.open() && filtered.open());
    double pinkI[7] = {}, pinkQ[7] = {}, brownI = 0, brownQ = 0;
    for (int k = 0; k < n; ++k) {
      const double gi = g(), gq = g();
      float pair[2];
      if (kind == 0) {
        // White noise scales each normal value by 0.1. Pink filters 0.02 times it, and brown sums
        // 0.02 times it over the run.
        pair[0] = float(0.1 * gi);
        pair[1] = float(0.1 * gq);
      } else if (kind == 1) {
        pair[0] = float(pink(pinkI, 0.02 * gi));
        pair[1] = float(pink(pinkQ, 0.02 * gq));
      } else {
        pair[0] = float(brownI += 0.02 * gi);
        pair[1] = float(brownQ += 0.02 * gq);
      }
      QVERIFY(raw.appendPairs(pair, 1));
    }
    Resample filter;
    // Same settings for the replay: clock and half the bandwidth for the cutoff, length 101, and
    // as many samples out as in.
    filter.setCutoff(clock, bandwidth / 2);
    filter.setFilterLength(101);
    filter.setSource(&raw, n);
    filter.setTarget(&filtered, n);
    QVERIFY(filter.resample());
    for (int k = 0; k < n; ++k) {
      float pair[2];
      QVERIFY(filtered.readPairs(k, 1, pair));
      // Exact float equality: the replay must reproduce the engine's bytes, not just approximate
      // them.
      if (got[k] != Sample(pair[0], pair[1]))
        QFAIL(qPrintable(QString("sample %1 differs").arg(k)));
    }
  }

  void colouredNoiseLeansLow()
  {
    double tilt[3];
    for (int kind = 0; kind < 3; ++kind) {
      Synth s(CreateSignal::Noise, 77);
      QVERIFY(s.engine.setup(CreateSignal::NoiseSetup{kind, 1e6, 0.02}));
      const Signal got = s.run();
      QCOMPARE(int(got.size()), 30000);
      // Tilt is the power in 0.001 to 0.01 of the clock over that in 0.15 to 0.3. White must stay
      // under 2, pink must exceed 4 × white and brown 4 × pink.
      tilt[kind] = bandPower(got, 0.001, 0.01) / bandPower(got, 0.15, 0.3);
    }
    QVERIFY2(tilt[0] < 2 && tilt[1] > 4 * tilt[0] && tilt[2] > 4 * tilt[1],
             qPrintable(QString("%1 %2 %3").arg(tilt[0]).arg(tilt[1]).arg(tilt[2])));
  }

  // Random phases and noise are drawn by the set-up: each run of one set-up
  // (the preview, then the file) gives the same signal, a new set-up a new one.
  void randomnessKeptUntilNextSetup_data()
  {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<double>>("args");
    QTest::newRow("random phases")
        << int(CreateSignal::MultiCarrier) << "multicarrier" << QList<double>{1e4, 64, 0, 1};
    QTest::newRow("white noise") << int(CreateSignal::Noise) << "noise"
                                 << QList<double>{0, 1e6, 0.002};
    QTest::newRow("pink noise") << int(CreateSignal::Noise) << "noise"
                                << QList<double>{1, 1e6, 0.002};
  }

  void randomnessKeptUntilNextSetup()
  {
    QFETCH(int, type);
    QFETCH(QString, kind);
    QFETCH(QList<double>, args);
    Synth s(type);
    QVERIFY(setupByName(s.engine, kind, args));
    const Signal preview = s.run();
    QCOMPARE(int(preview.size()), s.engine.sampleCount());
    // A second create() after the same setup must write identical samples.
    QVERIFY(s.run() == preview);
    QVERIFY(setupByName(s.engine, kind, args));
    const Signal redrawn = s.run();
    QCOMPARE(redrawn.size(), preview.size());
    // A repeated setup with the same values draws anew, so the samples change.
    QVERIFY(redrawn != preview);
  }

  void cancelStopsWithUserBreak()
  {
    // Ten thousand carriers take long enough for a progress report.
    Synth s(CreateSignal::MultiCarrier);
    // 10000 carriers at 1 kHz spacing.
    QVERIFY(s.engine.setup(CreateSignal::MultiCarrierSetup{1e3, 10000, 0, true}));
    QSignalSpy progress(&s.engine, &CreateSignal::ProgressUpdate);
    // Engine and test share one thread, so this connection calls cancel() during the first
    // progress emission, before create() goes on.
    connect(&s.engine, &CreateSignal::ProgressUpdate, &s.engine, &CreateSignal::cancel);
    TraceCapture log;
    QVERIFY(!s.engine.create());
    QCOMPARE(progress.count(), 1);
    // The single report arrives before completion.
    QVERIFY(progress[0][0].toInt() < 100);
    QCOMPARE(log.texts(), QStringList{"*** User break."});
    int count = 0;
    double rms = 0, peak = 0;
    // A broken run leaves no results.
    QVERIFY(!s.engine.getResult(count, rms, peak));

    // The abort flag is cleared by the next run.
    disconnect(&s.engine, &CreateSignal::ProgressUpdate, &s.engine, &CreateSignal::cancel);
    // A small new setup must run to completion, which shows that the cancel from the previous run
    // was not kept.
    QVERIFY(s.engine.setup(CreateSignal::MultiCarrierSetup{1e4, 10, 0, true}));
    QVERIFY(s.engine.create());
  }
};

ZINTARA_TEST_MAIN(TestCreateSignal)
#include "tst_createsignal.moc"

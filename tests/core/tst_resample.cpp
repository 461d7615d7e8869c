#include "core/memorybudget.h"
#include "core/resample.h"
#include "core/samplestore.h"
#include "core/waveformformat.h"
#include "tests/core/iqstream.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QScopeGuard>
#include <QScopedPointer>
#include <QSignalSpy>

#include <climits>
#include <cmath>
#include <functional>

namespace {

const double TwoPi = 6.283185307179586;

// Magnitude of the spectrum at one frequency, normalised to the tone amplitude.
double magnitudeAt(const QVector<Iq>& x, double cyclesPerSample)
{
  Iq sum = 0.0;
  for (int k = 0; k < x.size(); ++k)
    sum += x[k] * std::polar(1.0, -TwoPi * cyclesPerSample * k);
  return std::abs(sum) / x.size();
}

double dB(double ratio)
{
  return 20.0 * std::log10(ratio);
}

struct Run
{
  QScopedPointer<IqStream> source;
  IqStream target;
  Resample resample;
  bool ok = false;
  QStringList log;

  Run(const QVector<Iq>& samples, int targetCount, int length = 21, int window = 1)
      : source(IqStream::withSamples(samples))
  {
    resample.setFilterLength(length);
    resample.setWindow(window);
    resample.setSource(&source->store, samples.size());
    resample.setTarget(&target.store, targetCount);
  }

  QVector<Iq> go()
  {
    TraceCapture capture;
    ok = resample.resample();
    log = capture.texts();
    return target.samples();
  }
};

double sinc(double t, double fc = 0.45)
{
  const double x = 6.2831853 * fc * t + 1e-12;
  return std::sin(x) / x;
}

// The resampler written plainly, one output and one tap at a time, from the
// kernel table: taps from ceil(pos - M) up to floor(pos + M), read from
// (pos - ceil(pos) + 2M) s down in steps of s, the waveform taken cyclically.
QVector<Iq> plainResample(const QVector<Iq>& x, int k, int length)
{
  QVector<double> ki(Resample::TableSize), kq(Resample::TableSize), si(Resample::TableSize),
      sq(Resample::TableSize);
  Resample::createFilter(1, 0, 0.5, length, nullptr, ki.data(), kq.data(), si.data(), sq.data(),
                         0.45, 1.0);
  const int n = x.size();
  const int m = (length - 1) / 2;
  const double s = (Resample::TableSize - 1) / (2.0 * m);
  QVector<Iq> y;
  for (int j = 0; j < k; ++j) {
    const double pos = double(j) * n / k;
    double p = (pos - std::ceil(pos) + 2 * m) * s;
    Iq sum = 0.0;
    for (int t = int(std::ceil(pos - m)); t < int(std::floor(pos + m)); ++t, p -= s) {
      const int u = int(p);
      if (u >= 0 && u < Resample::TableSize)
        sum += (ki[u] + si[u] * (p - u)) * x[((t % n) + n) % n];
    }
    y << sum;
  }
  return y;
}

// Whether a run of n into k outputs with taps M to either side steps over
// source samples, walked output by output: output j's taps begin after the
// last sample output j - 1 asks for, within the waveform's ends.
bool plainSkips(qint64 n, qint64 k, qint64 m)
{
  if (m == 0)
    return false;
  for (qint64 j = 1; j < k; ++j) {
    const qint64 start = (j * n + k - 1) / k - m;
    const qint64 end = (j - 1) * n / k + m;
    if (std::max<qint64>(start, 0) > std::min<qint64>(end, n))
      return true;
  }
  return false;
}

// Marker bytes that change on most samples, each marker on its own beat.
QByteArray markerPattern(int n)
{
  QByteArray marks(n, 0);
  for (int i = 0; i < n; ++i)
    marks[i] = char(i * 7 % 251);
  return marks;
}

} // namespace

// Changes one setting of an engine's kernel, as a caller would.
using Setter = std::function<bool(Resample&)>;

Q_DECLARE_METATYPE(KernelSettings)
Q_DECLARE_METATYPE(Setter)

class TestResample : public QObject
{
  Q_OBJECT

private slots:
  // A new engine's kernel, and a setter that changes one of its settings.
  void settings()
  {
    Resample r;
    QCOMPARE(r.window(), 1);
    QCOMPARE(r.filterType(), 0);
    QCOMPARE(r.filterLength(), 21);
    QCOMPARE(r.cutoff(), 0.45);
    QCOMPARE(r.filterParameter(), 0.5);
    QCOMPARE(r.peakOffset(), 0.0);
    QCOMPARE(r.rmsOffset(), 0.0);
    QVERIFY(r.setFilterLength(50));
    QCOMPARE(r.filterLength(), 50);
    QVERIFY(r.setWindow(6));
    QCOMPARE(r.window(), 6);
    QVERIFY(r.setFilterType(3, 0.3));
    QCOMPARE(r.filterType(), 3);
    QCOMPARE(r.filterParameter(), 0.3);
    QVERIFY(r.setCutoff(2.0e6, 0.5e6));
    QCOMPARE(r.cutoff(), 0.25);
  }

  // A kernel is checked whole, with its reason, whether it comes whole or
  // by the setter of the one setting that spoils it; a refused one leaves
  // the kernel as it was.
  void kernelRefusals_data()
  {
    QTest::addColumn<KernelSettings>("kernel");
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QString>("reason");
    const KernelSettings good = KernelSettings::resampleTool();
    auto with = [&](std::function<void(KernelSettings&)> change) {
      KernelSettings k = good;
      change(k);
      return k;
    };
    QTest::newRow("measured taps")
        << with([](KernelSettings& k) { k.type = UserFilter; })
        << Setter([](Resample& r) { return r.setFilterType(UserFilter, 0.5); })
        << "A kernel of measured taps needs its taps.";
    QTest::newRow("type") << with([](KernelSettings& k) { k.type = FilterType(5); })
                          << Setter([](Resample& r) { return r.setFilterType(5, 0.1); })
                          << "The kernel type 5 is unknown.";
    QTest::newRow("negative type") << with([](KernelSettings& k) { k.type = FilterType(-1); })
                                   << Setter([](Resample& r) { return r.setFilterType(-1, 0.1); })
                                   << "The kernel type -1 is unknown.";
    QTest::newRow("window") << with([](KernelSettings& k) { k.window = 7; })
                            << Setter([](Resample& r) { return r.setWindow(7); })
                            << "The window 7 is unknown.";
    QTest::newRow("negative window")
        << with([](KernelSettings& k) { k.window = -1; })
        << Setter([](Resample& r) { return r.setWindow(-1); }) << "The window -1 is unknown.";
    const QString length = "The filter length must be 1 to 201 samples.";
    QTest::newRow("no length") << with([](KernelSettings& k) { k.length = 0; })
                               << Setter([](Resample& r) { return r.setFilterLength(0); })
                               << length;
    QTest::newRow("too long") << with([](KernelSettings& k) { k.length = 202; })
                              << Setter([](Resample& r) { return r.setFilterLength(202); })
                              << length;
    // Told, not cut down to the longest without a word.
    QTest::newRow("far too long") << with([](KernelSettings& k) { k.length = 500; })
                                  << Setter([](Resample& r) { return r.setFilterLength(500); })
                                  << length;
    const QString cutoff = "The cutoff must be a positive share of a positive reference.";
    QTest::newRow("no reference") << with([](KernelSettings& k) { k.reference = 0.0; })
                                  << Setter([](Resample& r) { return r.setCutoff(0.0, 0.45); })
                                  << cutoff;
    QTest::newRow("no band") << with([](KernelSettings& k) { k.cutoff = 0.0; })
                             << Setter([](Resample& r) { return r.setCutoff(1.0, 0.0); }) << cutoff;
    QTest::newRow("endless band") << with([](KernelSettings& k) { k.cutoff = INFINITY; })
                                  << Setter([](Resample& r) { return r.setCutoff(1.0, INFINITY); })
                                  << cutoff;
    QTest::newRow("no parameter") << with([](KernelSettings& k) { k.parameter = NAN; })
                                  << Setter([](Resample& r) { return r.setFilterType(0, NAN); })
                                  << "The filter parameter must be a number.";
    QTest::newRow("roll-off") << with([](KernelSettings& k) {
      k.type = RaisedCosineFilter;
      k.parameter = 1.2;
    }) << Setter([](Resample& r) { return r.setFilterType(RaisedCosineFilter, 1.2); })
                              << "The roll-off must lie from 0 to 1.";
    QTest::newRow("B*T") << with([](KernelSettings& k) {
      k.type = GaussianFilter;
      k.parameter = 0.0;
    }) << Setter([](Resample& r) { return r.setFilterType(GaussianFilter, 0.0); })
                         << "The B*T product must be above 0.";
  }

  void kernelRefusals()
  {
    QFETCH(KernelSettings, kernel);
    QFETCH(Setter, setter);
    QFETCH(QString, reason);
    QCOMPARE(kernel.problem(), reason);
    Resample whole;
    Resample bySetter;
    const KernelSettings before = whole.kernel();
    TraceCapture log;
    QVERIFY(!whole.setKernel(kernel));
    QVERIFY(!setter(bySetter));
    QCOMPARE(log.texts(TraceError), QStringList({"*** " + reason, "*** " + reason}));
    for (const Resample* r : {&whole, &bySetter}) {
      QCOMPARE(r->filterLength(), before.length);
      QCOMPARE(r->filterType(), before.type);
      QCOMPARE(r->filterParameter(), before.parameter);
      QCOMPARE(r->window(), before.window);
      QCOMPARE(r->cutoff(), 0.45);
    }
  }

  // The tool's and the composer's kernels, as the settings of a new engine
  // and of the setters give them.
  void presets()
  {
    const KernelSettings tool = KernelSettings::resampleTool();
    QCOMPARE(tool.length, 50);
    QCOMPARE(tool.type, SincFilter);
    QCOMPARE(tool.window, int(HannSquaredWindow));
    QCOMPARE(tool.cutoff / tool.reference, 0.45);
    Resample fresh;
    const KernelSettings composer = KernelSettings::composer();
    QCOMPARE(composer.length, fresh.filterLength());
    QCOMPARE(composer.window, fresh.window());
    QCOMPARE(composer.type, fresh.filterType());
    QCOMPARE(composer.parameter, fresh.filterParameter());
    QCOMPARE(composer.cutoff / composer.reference, fresh.cutoff());
    const KernelSettings noise = KernelSettings::noiseFilter(1.5e6, 1e6);
    QCOMPARE(noise.length, 101);
    QCOMPARE(noise.cutoff / noise.reference, 0.5e6 / 1.5e6);
    for (const KernelSettings& k : {tool, composer, noise})
      QCOMPARE(k.problem(), QString());
  }

  // A set-up whose kernel is refused leaves the engine as it was: the
  // kernel it had, and no streams to run on.
  void refusedSetUpSetsNothing()
  {
    QScopedPointer<IqStream> source(IqStream::withSamples(noise(100)));
    IqStream target;
    KernelSettings kernel;
    kernel.length = 0;
    Resample r;
    TraceCapture log;
    QVERIFY(!r.setUp(kernel, {&source->store, 100, 100, &target.store}, 4));
    QCOMPARE(r.filterLength(), 21);
    QCOMPARE(r.threads(), 1);
    QVERIFY(!r.resample());
    QCOMPARE(log.texts(TraceError),
             QStringList({"*** " + kernel.problem(), "*** Invalid input or output data length."}));
  }

  // Counts no run can take are refused by the set-up with the reason a run
  // gives them, before anything is set: the engine runs on as it was.
  void setUpRefusesCounts_data()
  {
    QTest::addColumn<qint64>("sources");
    QTest::addColumn<qint64>("targets");
    const qint64 pastLongest = MaxWaveformSamples + 1;
    const qint64 past32Bits = (qint64(1) << 32) + 10;
    QTest::newRow("no source") << qint64(0) << qint64(100);
    QTest::newRow("no target") << qint64(100) << qint64(0);
    QTest::newRow("negative source") << qint64(-1) << qint64(100);
    QTest::newRow("negative target") << qint64(100) << qint64(-100);
    QTest::newRow("source past the longest") << pastLongest << qint64(100);
    QTest::newRow("target past the longest") << qint64(100) << pastLongest;
    QTest::newRow("both past 32 bits") << past32Bits << past32Bits;
  }

  void setUpRefusesCounts()
  {
    QFETCH(qint64, sources);
    QFETCH(qint64, targets);
    const QVector<Iq> x = noise(100);
    Run run(x, 130);
    {
      TraceCapture log;
      QVERIFY(!run.resample.setUp(KernelSettings::resampleTool(),
                                  {&run.source->store, sources, targets, &run.target.store}, 4));
      QCOMPARE(log.texts(TraceError), QStringList({"*** Invalid input or output data length."}));
    }
    QCOMPARE(run.resample.filterLength(), 21);
    QCOMPARE(run.resample.threads(), 1);
    Run untouched(x, 130);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    QCOMPARE(y.size(), 130);
    QCOMPARE(y, untouched.go());
  }

  // One kernel, whole or setting by setting, gives the same samples.
  void kernelWholeOrBySetters()
  {
    QVector<Iq> x;
    for (int k = 0; k < 700; ++k)
      x << std::polar(0.7, 0.37 * k);
    KernelSettings kernel;
    kernel.type = RootCosineFilter;
    kernel.parameter = 0.35;
    kernel.window = BlackmanWindow;
    kernel.length = 33;
    kernel.reference = 2e6;
    kernel.cutoff = 0.6e6;
    Run whole(x, 910);
    QVERIFY(whole.resample.setKernel(kernel));
    Run bySetters(x, 910);
    QVERIFY(bySetters.resample.setCutoff(2e6, 0.6e6));
    QVERIFY(bySetters.resample.setFilterType(RootCosineFilter, 0.35));
    QVERIFY(bySetters.resample.setWindow(BlackmanWindow));
    QVERIFY(bySetters.resample.setFilterLength(33));
    const QVector<Iq> y = whole.go();
    QVERIFY(whole.ok);
    QCOMPARE(y, bySetters.go());
  }

  // The gain at DC is what a constant gets on average over the phases of
  // its outputs; the composer divides by it.
  void dcGainIsAConstantsMeanGain_data()
  {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("window");
    QTest::newRow("21 taps") << 21 << 1;
    QTest::newRow("50 taps") << 50 << 1;
    QTest::newRow("Blackman") << 31 << 4;
  }

  void dcGainIsAConstantsMeanGain()
  {
    QFETCH(int, length);
    QFETCH(int, window);
    Run run(QVector<Iq>(1000, 0.5), 1370, length, window);
    QCOMPARE(run.resample.dcGain(), 1.0);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    Iq sum = 0.0;
    for (const Iq& v : y)
      sum += v;
    const double mean = sum.real() / y.size() / 0.5;
    QVERIFY2(std::fabs(mean / run.resample.dcGain() - 1.0) < 1e-3,
             qPrintable(QString("%1 %2").arg(mean).arg(run.resample.dcGain())));
    QVERIFY(std::fabs(run.resample.dcGain() - 1.0) > 1e-3);
  }

  void dcGainWithoutTaps()
  {
    Run run(QVector<Iq>(50, 0.5), 60, 2);
    run.go();
    QVERIFY(run.ok);
    QCOMPARE(run.resample.dcGain(), 1.0);
  }

  void windows()
  {
    QCOMPARE(Resample::windowCoefficients(0), QList<double>({1.0}));
    QCOMPARE(Resample::windowCoefficients(1), QList<double>({0.375, -0.5, 0.125}));
    QCOMPARE(Resample::windowCoefficients(5).size(), 4);
    QCOMPARE(Resample::windowCoefficients(6).size(), 5);
    QVERIFY(Resample::windowCoefficients(7).isEmpty());
    QVERIFY(Resample::windowCoefficients(-1).isEmpty());
  }

  void kernelTable_data()
  {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("expected");

    const double pi = 3.14159265;
    const double ln2 = std::log(2.0);
    QTest::newRow("rect first point") << 0 << 0 << 0.5 << 21 << 0 << sinc(-10);
    QTest::newRow("rect centre") << 0 << 0 << 0.5 << 21 << 9999 << sinc(9999 * (20.0 / 19999) - 10);
    QTest::newRow("rect even length spans 2M") << 0 << 0 << 0.5 << 20 << 0 << sinc(-9);
    QTest::newRow("Hann is zero at the ends") << 2 << 0 << 0.5 << 21 << 19999 << 0.0;
    const double tq = 5000 * (20.0 / 19999) - 10;
    const double hann = 0.5 - 0.5 * std::cos(2 * pi * 5000 / 19999);
    QTest::newRow("Hann quarter") << 2 << 0 << 0.5 << 21 << 5000 << sinc(tq) * hann;
    {
      const double x = 6.2831853 * 0.45 * tq + 1e-12;
      const double r = 0.35 * x / pi;
      QTest::newRow("raised cosine")
          << 0 << 2 << 0.35 << 21 << 5000 << std::sin(x) / x * std::cos(0.35 * x / 2) / (1 - r * r);
      const double q = 4 * 0.35 * x / pi;
      QTest::newRow("root cosine")
          << 0 << 1 << 0.35 << 21 << 5000
          << 4 * 0.35 / (pi * std::sqrt(1 / 0.9)) * (std::cos(1.35 * x) + std::sin(0.65 * x) / q) /
                 (1 - q * q);
      QTest::newRow("root cosine without roll-off")
          << 0 << 1 << 0.0 << 21 << 5000 << std::sqrt(0.9) * sinc(tq);
      QTest::newRow("Gauss") << 0 << 3 << 0.5 << 21 << 5000
                             << 0.25 * std::sqrt(6.2831853) / std::sqrt(ln2) *
                                    std::exp(-2 * tq * tq * 0.25 * pi * pi / ln2);
    }
    const double w1 =
        0.375 - 0.5 * std::cos(2 * pi * 3000 / 19999) + 0.125 * std::cos(4 * pi * 3000 / 19999);
    QTest::newRow("Rife Vincent") << 1 << 0 << 0.5 << 101 << 3000
                                  << sinc(3000 * (100.0 / 19999) - 50) * w1;
  }

  void kernelTable()
  {
    QFETCH(int, window);
    QFETCH(int, type);
    QFETCH(double, alpha);
    QFETCH(int, length);
    QFETCH(int, index);
    QFETCH(double, expected);
    QVector<double> ki(Resample::TableSize), kq(Resample::TableSize), si(Resample::TableSize),
        sq(Resample::TableSize);
    QVERIFY(Resample::createFilter(window, type, alpha, length, nullptr, ki.data(), kq.data(),
                                   si.data(), sq.data(), 0.45, 1.0));
    QVERIFY(std::isfinite(ki[index]));
    QVERIFY2(std::fabs(ki[index] - expected) < 1e-9,
             qPrintable(QString::number(ki[index] - expected)));
    QCOMPARE(kq[index], ki[index]);
    QCOMPARE(si[index], index < 19999 ? ki[index + 1] - ki[index] : si[19998]);
    // Symmetric about the centre but for the offset that keeps x off 0.
    QVERIFY(std::fabs(ki[19999 - index] - ki[index]) < 1e-9);
  }

  void kernelTableRefusals()
  {
    QVector<double> t(4 * Resample::TableSize);
    double* p = t.data();
    const int n = Resample::TableSize;
    QVERIFY(
        !Resample::createFilter(1, 4, 0.5, 21, nullptr, p, p + n, p + 2 * n, p + 3 * n, 0.45, 1.0));
    QVERIFY(
        !Resample::createFilter(1, 5, 0.5, 21, nullptr, p, p + n, p + 2 * n, p + 3 * n, 0.45, 1.0));
    QVERIFY(!Resample::createFilter(1, 0, 0.5, 21, nullptr, nullptr, p + n, p + 2 * n, p + 3 * n,
                                    0.45, 1.0));

    // User taps are spread over the table; more taps than the length fail.
    const double i[5] = {0.0, 0.5, 1.0, 0.5, 0.0};
    const double q[5] = {0.0, -0.5, -1.0, -0.5, 0.0};
    Resample::UserTaps taps;
    taps.i = i;
    taps.q = q;
    taps.count = 5;
    QVERIFY(Resample::createFilter(0, 4, 0.0, 5, &taps, p, p + n, p + 2 * n, p + 3 * n, 0.45, 1.0));
    QCOMPARE(p[8000], 1.0); // tap 2 at 4000 points per tap
    QCOMPARE(p[n + 8000], -1.0);
    QCOMPARE(p[n + 4000], -0.5);
    QVERIFY(
        !Resample::createFilter(0, 4, 0.0, 4, &taps, p, p + n, p + 2 * n, p + 3 * n, 0.45, 1.0));
  }

  void quadraticInterpolation()
  {
    // A parabola is reproduced exactly between its points.
    const double src[6] = {0, 1, 4, 9, 16, 25};
    double dst[14];
    Resample::interpolateQuadratic(src, 1.0, 6, dst, 0.5, 14);
    for (int i = 0; i < 10; ++i)
      QCOMPARE(dst[i], (i * 0.5) * (i * 0.5));
    for (int i = 10; i < 14; ++i)
      QCOMPARE(dst[i], 25.0);

    // Fewer than three points degrade to a line, a constant or zeros.
    Resample::interpolateQuadratic(src + 1, 2.0, 2, dst, 1.0, 4);
    QCOMPARE(dst[0], 1.0);
    QCOMPARE(dst[1], 2.5);
    QCOMPARE(dst[2], 4.0);
    QCOMPARE(dst[3], 4.0);
    Resample::interpolateQuadratic(src + 3, 1.0, 1, dst, 1.0, 2);
    QCOMPARE(dst[1], 9.0);
    Resample::interpolateQuadratic(src, 1.0, 0, dst, 1.0, 2);
    QCOMPARE(dst[1], 0.0);
  }

  void impulseAtRatioOne()
  {
    const int n = 64;
    QVector<Iq> x(n, 0.0);
    x[0] = Iq(1.0, -0.5);
    Run run(x, n, 21, 0);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    QCOMPARE(y.size(), n);
    for (int j = 0; j < n; ++j) {
      double expected = 0.0;
      if (j <= 10)
        expected = sinc(j);
      else if (j >= n - 9)
        expected = sinc(j - n);
      QVERIFY2(std::fabs(y[j].real() - expected) < 1e-5, qPrintable(QString::number(j)));
      QVERIFY(std::fabs(y[j].imag() + 0.5 * expected) < 1e-5);
    }
    QCOMPARE(run.log, QStringList({"Buffering waveform head...", "Buffering waveform tail...",
                                   "Resampling..."}));
  }

  // Even lengths read the kernel from 2M too, so the impulse is not moved.
  void evenLengthKeepsAlignment()
  {
    const int n = 128;
    QVector<Iq> x(n, 0.0);
    x[0] = 1.0;
    Run run(x, n, 50);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    for (int j = 1; j < n; ++j)
      QVERIFY(y[0].real() > std::fabs(y[j].real()));
    QVERIFY(std::fabs(y[1].real() - y[n - 1].real()) < 1e-5);
  }

  // At the same rate the run is a cyclic convolution with the windowed kernel,
  // across the block borders and the waveform's ends alike.
  void sameRateIsCyclicConvolution_data()
  {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("length");
    QTest::newRow("blocks, even length") << 20000 << 150;
    QTest::newRow("blocks, odd length") << 20000 << 151;
    QTest::newRow("short, longest filter") << 500 << 201;
  }

  void sameRateIsCyclicConvolution()
  {
    QFETCH(int, samples);
    QFETCH(int, length);
    const double fc = 0.2;
    const QVector<Iq> x = noise(samples, 1);
    Run run(x, samples, length, 1);
    run.resample.setCutoff(1.0, fc);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    const int m = (length - 1) / 2;
    const QList<double> c = Resample::windowCoefficients(1);
    auto h = [&](int d) {
      double w = 0.0;
      for (int i = 0; i < c.size(); ++i)
        w += c[i] * std::cos(TwoPi * i * (d + m) / (2.0 * m));
      return sinc(d, fc) * w;
    };
    double worst = 0.0;
    for (int j = 0; j < samples; j += 7) {
      Iq expected = 0.0;
      for (int k = j - m; k < j + m; ++k)
        expected += h(j - k) * x[(k + samples) % samples];
      worst = std::max(worst, std::abs(y[j] - expected));
    }
    QVERIFY2(worst < 1e-3, qPrintable(QString::number(worst)));
  }

  void constantStaysConstant()
  {
    Run run(QVector<Iq>(300, Iq(0.5, -0.25)), 300);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    const Iq gain = y[0] / Iq(0.5, -0.25);
    QVERIFY(std::fabs(gain.real() - 1.0 / 0.9) < 0.02);
    for (const Iq& v : y)
      QVERIFY(std::abs(v - y[0]) < 1e-6);
    QVERIFY(std::fabs(run.resample.peakOffset() - dB(1.0 / std::abs(y[0]))) < 1e-4);
    QVERIFY(std::fabs(run.resample.rmsOffset() - run.resample.peakOffset()) < 1e-4);
  }

  // The waveform is played in a loop, so a short source is resampled as its
  // repetition is: a constant stays the constant a long one gives, to its
  // edges, and a tone keeps its frequency and amplitude, whatever the count
  // against the kernel's reach (0 is refused; see failures).
  void shortSourceResamplesAsItsRepetition_data()
  {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<int>("targetCount");
    QTest::addColumn<int>("length");
    QTest::newRow("1-sample constant, up 100, 50 taps") << "constant" << 1 << 100 << 50;
    QTest::newRow("2-sample constant, up 5, 21 taps") << "constant" << 2 << 10 << 21;
    QTest::newRow("10-sample constant, up 1.5, 50 taps") << "constant" << 10 << 15 << 50;
    QTest::newRow("8-sample tone, up 2.5, 50 taps") << "tone" << 8 << 20 << 50;
    QTest::newRow("3-sample tone, same rate, 201 taps") << "tone" << 3 << 3 << 201;
    QTest::newRow("24-sample noise, up 1.25, 50 taps") << "noise" << 24 << 30 << 50;
    QTest::newRow("kernel-long noise, down 0.8, 50 taps") << "noise" << 50 << 40 << 50;
    QTest::newRow("5-sample noise, down 0.6, 21 taps") << "noise" << 5 << 3 << 21;
  }

  void shortSourceResamplesAsItsRepetition()
  {
    QFETCH(QString, shape);
    QFETCH(int, sourceCount);
    QFETCH(int, targetCount);
    QFETCH(int, length);
    QVector<Iq> x;
    if (shape == "constant")
      x = QVector<Iq>(sourceCount, Iq(0.5, -0.25));
    else if (shape == "tone")
      x = tone(sourceCount, 1.0 / sourceCount);
    else
      x = noise(sourceCount, 3);
    // Repeated past the edges the resampler keeps aside: a long source.
    const int times = 500 / sourceCount + 1;
    QVector<Iq> repeated;
    for (int r = 0; r < times; ++r)
      repeated += x;
    Run shortRun(x, targetCount, length);
    const QVector<Iq> y = shortRun.go();
    QVERIFY(shortRun.ok);
    Run longRun(repeated, targetCount * times, length);
    const QVector<Iq> expected = longRun.go();
    QVERIFY(longRun.ok);
    double worst = 0.0;
    for (int j = 0; j < targetCount; ++j)
      worst = std::max(worst, std::abs(y[j] - expected[j]));
    QVERIFY2(worst < 1e-6, qPrintable(QString::number(worst)));
    if (shape == "constant") {
      for (const Iq& v : y)
        QVERIFY2(std::abs(v / Iq(0.5, -0.25) - shortRun.resample.dcGain()) < 2e-3,
                 qPrintable(QString::number(std::abs(v))));
    } else if (shape == "tone") {
      const double f = 1.0 / targetCount;
      const double gain = std::abs(x[0]) * shortRun.resample.dcGain();
      QVERIFY(std::fabs(dB(magnitudeAt(y, f) / gain)) < 0.1);
      if (targetCount > 2)
        QVERIFY(dB(magnitudeAt(y, -f) / gain) < -60);
    }
  }

  // A pass-band tone keeps its frequency and its level (against the gain at
  // DC); upsampling adds no other components.
  void passBand_data()
  {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<int>("targetCount");
    QTest::newRow("L21 up 1.25") << 21 << 4000 << 5000;
    QTest::newRow("L50 up 1.25") << 50 << 4000 << 5000;
    QTest::newRow("L21 down 0.9") << 21 << 5000 << 4500;
    QTest::newRow("L21 long, window moves") << 21 << 30000 << 37500;
  }

  void passBand()
  {
    QFETCH(int, length);
    QFETCH(int, sourceCount);
    QFETCH(int, targetCount);
    const double f = 0.1; // whole cycles in the waveform, so the spectrum has clean lines
    Run dc(QVector<Iq>(sourceCount, 0.5), targetCount, length);
    const double gain = std::abs(dc.go()[targetCount / 2]) / 0.5;
    Run run(tone(sourceCount, f), targetCount, length);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    const double fOut = f * sourceCount / targetCount;
    QVERIFY(std::fabs(dB(magnitudeAt(y, fOut) / 0.5 / gain)) < 0.1);
    for (double other : {fOut - 0.05, fOut + 0.05, -fOut, 0.0})
      QVERIFY(dB(magnitudeAt(y, other) / 0.5) < -60);
  }

  void stopBand()
  {
    const int n = 5000, k = 4000;
    QVector<Iq> x = tone(n, 0.05);
    const QVector<Iq> high = tone(n, 0.45);
    for (int i = 0; i < n; ++i)
      x[i] += high[i];
    Run run(x, k, 51);
    run.resample.setCutoff(1.0, 0.3);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    const double wanted = magnitudeAt(y, 0.05 * n / k);
    const double alias = magnitudeAt(y, 0.45 * n / k - 1.0);
    QVERIFY2(dB(alias / wanted) < -50, qPrintable(QString::number(dB(alias / wanted))));
  }

  void markersFollowTheirSamples()
  {
    const int n = 10;
    QByteArray marks;
    for (int i = 0; i < n; ++i)
      marks += char(i + 1);
    for (int k : {2 * n, 15, 7}) {
      QScopedPointer<IqStream> markIn(IqStream::withMarkers(marks));
      IqStream markOut;
      Run run(QVector<Iq>(n, 0.1), k);
      run.resample.setMarkerStreams(&markIn->store, &markOut.store);
      run.go();
      QVERIFY(run.ok);
      const QByteArray out = markOut.markerBytes();
      QCOMPARE(out.size(), k);
      for (int j = 0; j < k; ++j)
        QCOMPARE(int(out[j]), int(j * double(n) / k) + 1);
    }
  }

  // An output that sits on a source sample carries that sample's marker,
  // even where j / (K / N) in floating point falls just short of it
  // (137 / 1.37 gives 99.999...).
  void markersOfOutputsOnSourceSamples()
  {
    const int n = 1000, k = 1370;
    QByteArray marks;
    for (int i = 0; i < n; ++i)
      marks += char(i % 251);
    QScopedPointer<IqStream> markIn(IqStream::withMarkers(marks));
    IqStream markOut;
    Run run(QVector<Iq>(n, 0.1), k);
    run.resample.setMarkerStreams(&markIn->store, &markOut.store);
    run.go();
    QVERIFY(run.ok);
    const QByteArray out = markOut.markerBytes();
    QCOMPARE(out.size(), k);
    for (int j = 0; j < k; ++j)
      QVERIFY2(out[j] == marks[qint64(j) * n / k], qPrintable(QString::number(j)));
  }

  void shortFilterGivesSilence()
  {
    Run run(QVector<Iq>(50, 0.5), 60, 2);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    QCOMPARE(y, QVector<Iq>(60, 0.0));
    QCOMPARE(run.resample.peakOffset(), 240.0);
    QCOMPARE(run.resample.rmsOffset(), 240.0);
  }

  void failures()
  {
    {
      Run run(QVector<Iq>(10, 0.5), 0);
      run.go();
      QVERIFY(!run.ok);
      QCOMPARE(run.log.last(), "*** Invalid input or output data length.");
    }
    for (const qint64 huge : {qint64(INT_MAX) + 1, (qint64(1) << 32) + 10}) {
      // Too long to index: refused, not wrapped into a short run.
      Run run(QVector<Iq>(10, 0.5), 10);
      run.resample.setTarget(&run.target.store, huge);
      run.go();
      QVERIFY(!run.ok);
      QCOMPARE(run.log.last(), "*** Invalid input or output data length.");
      Run source(QVector<Iq>(10, 0.5), 10);
      source.resample.setSource(&source.source->store, huge);
      source.go();
      QVERIFY(!source.ok);
      QCOMPARE(source.log.last(), "*** Invalid input or output data length.");
    }
    {
      Run run(QVector<Iq>(10, 0.5), 10);
      run.resample.setTarget(nullptr, 10);
      run.go();
      QCOMPARE(run.log.last(), "*** Invalid data buffer.");
    }
    {
      Run run(QVector<Iq>(100000, 0.5), 1000);
      run.go();
      QVERIFY(!run.ok);
      QCOMPARE(run.log.last(), "*** Missed input sample.");
    }
    {
      // The head is read first: a short source fails there.
      Run run(QVector<Iq>(10, 0.5), 20);
      run.resample.setSource(&run.source->store, 12);
      run.go();
      QCOMPARE(run.log.last(), "*** Reading failed for sample 10.");
    }
    {
      Run run(QVector<Iq>(1000, 0.5), 2000);
      run.resample.setSource(&run.source->store, 1001);
      run.go();
      QVERIFY(!run.ok);
      QCOMPARE(run.log.last(), "*** Reading failed for sample 1000.");
    }
  }

  // The refusal a run meets when its outputs step over source samples can
  // be asked before it, where the count is typed; from the safe count on
  // no count meets it.
  void skipsAreKnownBeforeTheRun_data()
  {
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<int>("targetCount");
    QTest::addColumn<bool>("skips");
    QTest::newRow("1000 to 21, 50 taps") << 1000 << 21 << true;
    QTest::newRow("1000 to 22, 50 taps") << 1000 << 22 << false;
    QTest::newRow("step of the whole span") << 960 << 20 << false;
    QTest::newRow("100000 to 1000") << 100000 << 1000 << true;
    QTest::newRow("one output") << 1000 << 1 << false;
    QTest::newRow("one source sample") << 1 << 1 << false;
  }

  void skipsAreKnownBeforeTheRun()
  {
    QFETCH(int, sourceCount);
    QFETCH(int, targetCount);
    QFETCH(bool, skips);
    const KernelSettings kernel = KernelSettings::resampleTool();
    QCOMPARE(Resample::skipsSources(kernel, sourceCount, targetCount), skips);
    Run run(QVector<Iq>(sourceCount, 0.5), targetCount, kernel.length);
    run.go();
    QCOMPARE(run.ok, !skips);
    QCOMPARE(run.log.contains("*** Missed input sample."), skips);
    const qint64 safe = Resample::safeTargets(kernel, sourceCount);
    QVERIFY(!skips || safe > targetCount);
    for (qint64 k = safe; k < safe + 100; ++k)
      QVERIFY2(!Resample::skipsSources(kernel, sourceCount, k), qPrintable(QString::number(k)));
  }

  // The answer is counted, not walked: it is the walk's for every count of
  // small waveforms and for steps of nearly two spans in long ones, where
  // the walk finds its first gap far in or none.
  void skipsAsThePlainWalkFinds()
  {
    KernelSettings kernel;
    for (int m : {1, 2, 10, 24, 100}) {
      kernel.length = 2 * m + 1;
      for (qint64 n = 1; n <= 400; ++n)
        for (qint64 k = 1; k <= n; ++k)
          QVERIFY2(Resample::skipsSources(kernel, n, k) == plainSkips(n, k, m),
                   qPrintable(QString("%1 into %2, M %3").arg(n).arg(k).arg(m)));
      for (qint64 k : {qint64(1000003), qint64(999999), qint64(1 << 20)})
        for (qint64 n : {(2 * m - 1) * k + 1, (2 * m - 1) * k + 2, (2 * m - 1) * k + k / 2 + 1,
                         2 * m * k, 2 * m * k + 1, (2 * m - 2) * k + k - 1})
          QVERIFY2(Resample::skipsSources(kernel, n, k) == plainSkips(n, k, m),
                   qPrintable(QString("%1 into %2, M %3").arg(n).arg(k).arg(m)));
    }
  }

  void cancel()
  {
    Run run(QVector<Iq>(3000000, 0.5), 6000000);
    QSignalSpy spy(&run.resample, &Resample::ProgressUpdate);
    connect(&run.resample, &Resample::ProgressUpdate, &run.resample, &Resample::cancel);
    run.go();
    QVERIFY(!run.ok);
    QCOMPARE(run.log.last(), "*** Action aborted by user.");
    QCOMPARE(spy.count(), 1);
  }

  // Against the plain form, with few phases (their taps kept in a table),
  // with so many that every output weighs its own, both ways of the ratio,
  // and at the same rate.
  void matchesPlainForm_data()
  {
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<int>("targetCount");
    QTest::addColumn<int>("length");
    QTest::newRow("up 1.37, 137 phases") << 10000 << 13700 << 21;
    QTest::newRow("down 0.7, 7 phases") << 10000 << 7000 << 50;
    QTest::newRow("up, every output its own phase") << 100003 << 150001 << 21;
    QTest::newRow("down, every output its own phase") << 150001 << 100003 << 51;
    // The same-rate kernel, with counts that fill none of its groups and
    // with the fewest taps that read any sample.
    QTest::newRow("same rate") << 10007 << 10007 << 151;
    QTest::newRow("same rate, two taps") << 10007 << 10007 << 3;
    QTest::newRow("same rate, fewer outputs than a group") << 13 << 13 << 21;
    QTest::newRow("same rate, one tap") << 1000 << 1000 << 1;
    // Sources shorter than the kernel's reach: their taps go round the
    // waveform more than once.
    QTest::newRow("one sample, up 100") << 1 << 100 << 50;
    QTest::newRow("two samples, up 3.5") << 2 << 7 << 21;
    QTest::newRow("ten samples, up 3.7") << 10 << 37 << 50;
    QTest::newRow("eight samples, same rate, longest kernel") << 8 << 8 << 201;
    QTest::newRow("23 samples, down, 50 taps") << 23 << 19 << 50;
  }

  void matchesPlainForm()
  {
    QFETCH(int, sourceCount);
    QFETCH(int, targetCount);
    QFETCH(int, length);
    const QVector<Iq> x = noise(sourceCount);
    Run run(x, targetCount, length);
    const QVector<Iq> y = run.go();
    QVERIFY(run.ok);
    QCOMPARE(y.size(), targetCount);
    const QVector<Iq> expected = plainResample(x, targetCount, length);
    double worst = 0.0;
    for (int j = 0; j < targetCount; ++j)
      worst = std::max(worst, std::abs(y[j] - expected[j]));
    QVERIFY2(worst < 1e-5, qPrintable(QString::number(worst)));
  }

  // The threads share the sums, never the order of any sum: samples, markers
  // and levels come out the same byte for byte whatever their number, over
  // several blocks and with a count that fills none, and whether the target
  // is a file or held in memory (summed in place).
  void threadsGiveTheSameBytes_data()
  {
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<int>("targetCount");
    QTest::addColumn<int>("length");
    QTest::newRow("up 1.37") << 400000 << 548000 << 21;
    QTest::newRow("down 0.7") << 700000 << 490000 << 50;
    QTest::newRow("same rate") << 600011 << 600011 << 101;
    QTest::newRow("every output its own phase") << 400009 << 600011 << 21;
  }

  void threadsGiveTheSameBytes()
  {
    QFETCH(int, sourceCount);
    QFETCH(int, targetCount);
    QFETCH(int, length);
    const QVector<Iq> x = noise(sourceCount);
    const QByteArray marks = markerPattern(sourceCount);
    auto run = [&](int threads, bool held, QByteArray* samples, QByteArray* markers, double* peak,
                   double* rms) {
      QScopedPointer<IqStream> markIn(IqStream::withMarkers(marks));
      IqStream markOut;
      Run r(x, targetCount, length);
      if (held)
        QVERIFY(r.target.store.openInMemory(targetCount));
      r.resample.setMarkerStreams(&markIn->store, &markOut.store);
      r.resample.setThreads(threads);
      QCOMPARE(r.resample.threads(), threads);
      r.go();
      QVERIFY(r.ok);
      *samples = r.target.pairBytes();
      *markers = markOut.markerBytes();
      *peak = r.resample.peakOffset();
      *rms = r.resample.rmsOffset();
    };
    QByteArray samples1, markers1;
    double peak1 = 0.0, rms1 = 0.0;
    run(1, false, &samples1, &markers1, &peak1, &rms1);
    QCOMPARE(samples1.size(), 8 * targetCount);
    QCOMPARE(markers1.size(), targetCount);
    for (bool held : {false, true}) {
      for (int threads : {1, 2, 3, 8}) {
        if (threads == 1 && !held)
          continue;
        QByteArray samples, markers;
        double peak = 0.0, rms = 0.0;
        run(threads, held, &samples, &markers, &peak, &rms);
        QVERIFY2(samples == samples1,
                 qPrintable(QString("%1 threads, held %2").arg(threads).arg(held)));
        QVERIFY(markers == markers1);
        QCOMPARE(peak, peak1);
        QCOMPARE(rms, rms1);
      }
    }
  }

  void measuredOutputsReadAsARunWritesThem_data() { threadsGiveTheSameBytes_data(); }

  // A measure gives the levels of a run, its outputs held in memory (where
  // they fit) or computed again as they are read (as a mere prepare's are),
  // on one thread or many: read in ranges that split chunks, they and their
  // markers have the bytes the run wrote.
  void measuredOutputsReadAsARunWritesThem()
  {
    QFETCH(int, sourceCount);
    QFETCH(int, targetCount);
    QFETCH(int, length);
    const QVector<Iq> x = noise(sourceCount);
    const QByteArray marks = markerPattern(sourceCount);
    QScopedPointer<IqStream> markIn(IqStream::withMarkers(marks));
    IqStream markOut;
    Run written(x, targetCount, length);
    written.resample.setMarkerStreams(&markIn->store, &markOut.store);
    written.go();
    QVERIFY(written.ok);
    enum Way { Held, NotHeldForLackOfRoom, Prepared };
    struct Case
    {
      Way way;
      int threads;
    };
    const Case cases[] = {
        {Held, 1}, {Held, 8}, {NotHeldForLackOfRoom, 1}, {NotHeldForLackOfRoom, 8}, {Prepared, 1}};
    for (const auto& [way, threads] : cases) {
      const bool measured = way != Prepared;
      MemoryBudget::setLimit(way == NotHeldForLackOfRoom ? 1 : 0);
      const auto restore = qScopeGuard([] { MemoryBudget::setLimit(0); });
      KernelSettings kernel;
      kernel.length = length;
      Resample r;
      QVERIFY(r.setUp(kernel,
                      {&written.source->store, sourceCount, targetCount, nullptr, &markIn->store},
                      threads));
      QVERIFY(!r.outputs());
      QVERIFY(measured ? r.measure() : r.prepare());
      if (measured) {
        QCOMPARE(r.peakOffset(), written.resample.peakOffset());
        QCOMPARE(r.rmsOffset(), written.resample.rmsOffset());
      }
      const SampleReader* outputs = r.outputs();
      QVERIFY(outputs);
      QCOMPARE(dynamic_cast<const SampleStore*>(outputs) != nullptr, way == Held);
      QCOMPARE(outputs->sampleCount(), qint64(targetCount));
      QByteArray samples(8 * targetCount, 0);
      QByteArray markers(targetCount, 0);
      const int step = 5003;
      for (int first = 0; first < targetCount; first += step) {
        const int n = std::min(step, targetCount - first);
        QVERIFY(outputs->readPairs(first, n, reinterpret_cast<float*>(samples.data()) + 2 * first));
        QVERIFY(outputs->readMarkers(first, n, reinterpret_cast<quint8*>(markers.data()) + first));
      }
      QVERIFY(samples == written.target.pairBytes());
      QVERIFY(markers == markOut.markerBytes());
      float pair[2];
      QVERIFY(!outputs->readPairs(targetCount - 1, 2, pair));
    }
  }
};

ZINTARA_TEST_MAIN(TestResample)
#include "tst_resample.moc"

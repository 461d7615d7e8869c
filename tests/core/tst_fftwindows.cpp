#include "core/fftplan.h"
#include "core/fftwindows.h"
#include "tests/support/testmain.h"

#include <QRandomGenerator>
#include <QThread>

#include <cfloat>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

using Samples = std::vector<IQData>;

Samples randomSamples(unsigned n, quint32 seed)
{
  QRandomGenerator random(seed);
  Samples s(n);
  for (auto& x : s)
    x = {random.generateDouble() * 2.0 - 1.0, random.generateDouble() * 2.0 - 1.0};
  return s;
}

// The transform by its definition, in long double so that it is the
// reference; the roots of unity are computed once for the size.
class DirectDft
{
public:
  explicit DirectDft(size_t n)
      : m_roots(n)
  {
    for (size_t k = 0; k < n; ++k)
      m_roots[k] = std::polar(1.0L, -2.0L * M_PIl * k / n);
  }

  IQData bin(const Samples& in, size_t m) const
  {
    const size_t n = in.size();
    std::complex<long double> sum = 0;
    for (size_t k = 0; k < n; ++k)
      sum += std::complex<long double>(in[k].i, in[k].q) * m_roots[(k * m) % n];
    return {double(sum.real()), double(sum.imag())};
  }

  Samples all(const Samples& in) const
  {
    Samples out(in.size());
    for (size_t m = 0; m < in.size(); ++m)
      out[m] = bin(in, m);
    return out;
  }

private:
  std::vector<std::complex<long double>> m_roots;
};

double maxDifference(const Samples& a, const Samples& b)
{
  double worst = 0.0;
  for (size_t k = 0; k < a.size(); ++k)
    worst = std::max(worst, std::hypot(a[k].i - b[k].i, a[k].q - b[k].q));
  return worst;
}

// What a transform in double precision may miss any bin by: a rounding
// error per radix-2 stage, of the order of the spectrum's rms size,
// sqrt(sum |x|^2) by Parseval.
double tolerance(const Samples& in)
{
  double energy = 0.0;
  for (const auto& x : in)
    energy += x.i * x.i + x.q * x.q;
  return DBL_EPSILON * std::log2(double(in.size())) * std::sqrt(energy);
}

// Largest distance between out and the transform of in by its definition:
// over every bin up to 2^11, beyond at a spread of bins (all would take hours).
double errorAgainstDefinition(const Samples& in, const IQData* out)
{
  const size_t n = in.size();
  const DirectDft reference(n);
  const size_t step = n <= 2048 ? 1 : n / 13 + 1;
  double worst = 0.0;
  for (size_t m = 0; m < n; m += step) {
    const IQData expected = reference.bin(in, m);
    worst = std::max(worst, std::hypot(out[m].i - expected.i, out[m].q - expected.q));
  }
  const IQData last = reference.bin(in, n - 1);
  return std::max(worst, std::hypot(out[n - 1].i - last.i, out[n - 1].q - last.q));
}

const char* pathName(FftPlan::Path path)
{
  return path == FftPlan::Avx512 ? "AVX-512" : path == FftPlan::Avx2 ? "AVX2" : "plain";
}

// The transform of in on one path into an array with a guard value on either
// side, one value off its allocation's alignment as a caller's array may be.
// False where the path does not run here.
bool transformOnPath(const Samples& in, FftPlan::Path path, Samples& guarded)
{
  const unsigned n = unsigned(in.size());
  guarded.assign(n + 2, IQData{7.0, -7.0});
  return FftPlan::forSize(n).transform(reinterpret_cast<const double*>(in.data()),
                                       reinterpret_cast<double*>(guarded.data() + 1), path);
}

double formula(int type, int k, int n)
{
  static const double a[9][5] = {
      {1, 0, 0, 0, 0},
      {0.375, -0.5, 0.125, 0, 0},
      {0.5, -0.5, 0, 0, 0},
      {0.53836, -0.46164, 0, 0, 0},
      {0.42, -0.5, 0.08, 0, 0},
      {0.35875, -0.48829, 0.14128, -0.01168, 0},
      {0.215508, -0.41593, 0.278, -0.083617, 0.0069394},
      {1, -1, 0, 0, 0},
      {0.5, 0.5, 0, 0, 0},
  };
  double w = 0.0;
  for (int j = 0; j < 5; ++j)
    w += a[type][j] * std::cos(2.0 * M_PI * j * k / n);
  return w;
}

} // namespace

Q_DECLARE_METATYPE(FftPlan::Path)

class TestFftWindows : public QObject
{
  Q_OBJECT
private slots:
  void fftMatchesDirectDft_data()
  {
    QTest::addColumn<unsigned>("n");
    for (unsigned n : {1u, 2u, 4u, 8u, 64u, 512u, 2048u})
      QTest::addRow("%u", n) << n;
  }
  void fftMatchesDirectDft()
  {
    QFETCH(unsigned, n);
    const Samples in = randomSamples(n, n);
    const Samples copy = in;
    Samples out(n);
    QVERIFY(fft(in.data(), out.data(), n));
    QVERIFY(maxDifference(out, DirectDft(n).all(in)) <= tolerance(in));
    QCOMPARE(maxDifference(in, copy), 0.0);
  }

  void largeFftMatchesDirectDftAtSpreadBins_data()
  {
    // Sizes beyond the caches, with an even and an odd number of stages.
    QTest::addColumn<unsigned>("n");
    QTest::addRow("2^16") << (1u << 16);
    QTest::addRow("2^17") << (1u << 17);
    QTest::addRow("2^20") << (1u << 20);
  }
  void largeFftMatchesDirectDftAtSpreadBins()
  {
    QFETCH(unsigned, n);
    const Samples in = randomSamples(n, n + 1);
    Samples out(n);
    QVERIFY(fft(in.data(), out.data(), n));
    QVERIFY(errorAgainstDefinition(in, out.data()) <= tolerance(in));
  }

  // Each kernel the processor has is what some machine runs: each must match
  // the definition, write nothing outside the output and leave the input as
  // it was, at sizes with an even and an odd number of stages, in and out of
  // the caches, with the twiddles between the passes from one table and
  // from two.
  void everyPathMatchesTheDefinition_data()
  {
    QTest::addColumn<unsigned>("n");
    QTest::addColumn<FftPlan::Path>("path");
    for (FftPlan::Path path : {FftPlan::Plain, FftPlan::Avx2, FftPlan::Avx512})
      for (unsigned log : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17})
        QTest::addRow("%s 2^%u", pathName(path), log) << (1u << log) << path;
  }
  void everyPathMatchesTheDefinition()
  {
    QFETCH(unsigned, n);
    QFETCH(FftPlan::Path, path);
    const Samples in = randomSamples(n, n + 2);
    const Samples copy = in;
    Samples guarded;
    if (!transformOnPath(in, path, guarded)) {
      QVERIFY(!FftPlan::forSize(n).runs(path));
      QSKIP("this processor or this size does not take the path");
    }
    QVERIFY2(errorAgainstDefinition(in, guarded.data() + 1) <= tolerance(in),
             qPrintable(QString::number(errorAgainstDefinition(in, guarded.data() + 1))));
    for (const auto& guard : {guarded.front(), guarded.back()})
      QVERIFY(guard.i == 7.0 && guard.q == -7.0);
    QCOMPARE(maxDifference(in, copy), 0.0);
  }

  // Threads share the plans and keep scratch room of their own: transforms
  // of several sizes at once give each the same values as one at a time.
  void threadsTransformAtOnce()
  {
    const std::vector<unsigned> sizes = {1u << 9, 1u << 12, 1u << 14, 1u << 17};
    std::vector<Samples> inputs, expected;
    for (unsigned n : sizes) {
      inputs.push_back(randomSamples(n, n + 3));
      expected.emplace_back(n);
      QVERIFY(fft(inputs.back().data(), expected.back().data(), n));
    }
    std::vector<Samples> results(sizes.size() * 4);
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t t = 0; t < results.size(); ++t)
      threads.emplace_back(QThread::create([&, t] {
        const size_t which = t % sizes.size();
        results[t].resize(sizes[which]);
        for (int repeat = 0; repeat < 3; ++repeat)
          fft(inputs[which].data(), results[t].data(), sizes[which]);
      }));
    for (auto& thread : threads)
      thread->start();
    for (auto& thread : threads)
      QVERIFY(thread->wait());
    for (size_t t = 0; t < results.size(); ++t)
      QCOMPARE(maxDifference(results[t], expected[t % sizes.size()]), 0.0);
  }

  void parsevalHolds()
  {
    const unsigned n = 4096;
    const Samples in = randomSamples(n, 7);
    Samples out(n);
    QVERIFY(fft(in.data(), out.data(), n));
    double timeEnergy = 0.0, frequencyEnergy = 0.0;
    for (unsigned k = 0; k < n; ++k) {
      timeEnergy += in[k].i * in[k].i + in[k].q * in[k].q;
      frequencyEnergy += out[k].i * out[k].i + out[k].q * out[k].q;
    }
    QVERIFY(std::fabs(frequencyEnergy / n - timeEnergy) < 1e-14 * timeEnergy);
  }

  void shiftedPutsToneAtItsBin()
  {
    const unsigned n = 512;
    Samples tone(n), out(n);
    for (unsigned k = 0; k < n; ++k)
      tone[k] = {std::cos(2.0 * M_PI * 8 * k / n), std::sin(2.0 * M_PI * 8 * k / n)};
    QVERIFY(fftShifted(tone.data(), out.data(), n));
    for (unsigned m = 0; m < n; ++m) {
      const double magnitude = std::hypot(out[m].i, out[m].q);
      if (m == 264)
        QVERIFY(std::fabs(magnitude - 512.0) < 1e-9);
      else
        QVERIFY2(magnitude < 1e-9, qPrintable(QString::number(m)));
    }
    // Zero frequency lands in the middle, -fs/2 at the start.
    Samples dc(n, IQData{1.0, 0.0});
    QVERIFY(fftShifted(dc.data(), out.data(), n));
    QVERIFY(std::fabs(out[256].i - 512.0) < 1e-9);
    QVERIFY(std::hypot(out[0].i, out[0].q) < 1e-9);
  }

  void badSizesWriteNothing_data()
  {
    QTest::addColumn<unsigned>("n");
    QTest::newRow("zero") << 0u;
    QTest::newRow("six") << 6u;
    QTest::newRow("not a power") << 1000u;
  }
  void badSizesWriteNothing()
  {
    QFETCH(unsigned, n);
    Samples in = randomSamples(1024, 1);
    Samples out(1024, IQData{5.0, 5.0});
    QVERIFY(!fft(in.data(), out.data(), n));
    QVERIFY(!fftShifted(in.data(), out.data(), n));
    QVERIFY(!fft(nullptr, out.data(), 8));
    QVERIFY(!fft(in.data(), nullptr, 8));
    for (const auto& x : out)
      QVERIFY(x.i == 5.0 && x.q == 5.0);
  }

  void singleSampleIsCopied()
  {
    const IQData in{0.25, -0.5};
    IQData out{0, 0};
    QVERIFY(fft(&in, &out, 1));
    QCOMPARE(out.i, 0.25);
    QCOMPARE(out.q, -0.5);
  }

  void windowsFollowTheirFormulas_data()
  {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("n");
    for (int type = 0; type <= 8; ++type)
      for (int n : {1, 7, 512})
        QTest::addRow("type %d n %d", type, n) << type << n;
  }
  void windowsFollowTheirFormulas()
  {
    QFETCH(int, type);
    QFETCH(int, n);
    const QList<double> w = makeWindow(n, type);
    QCOMPARE(w.size(), n);
    for (int k = 0; k < n; ++k)
      QVERIFY(std::fabs(w[k] - formula(type, k, n)) < 1e-12);
  }

  void oneMinusCosineHasMeanOne()
  {
    const QList<double> w = makeWindow(512, 7);
    QVERIFY(std::fabs(w[0]) < 1e-12);
    QVERIFY(std::fabs(w[256] - 2.0) < 1e-12);
    double sum = 0.0;
    for (double v : w)
      sum += v;
    QVERIFY(std::fabs(sum / 512.0 - 1.0) < 1e-12);
  }

  void unknownTypesAreRectangular()
  {
    for (int type : {-1, 9}) {
      for (double v : makeWindow(16, type))
        QCOMPARE(v, 1.0);
    }
    QVERIFY(makeWindow(0, 2).isEmpty());
  }

  void applyWindowScalesBothParts()
  {
    Samples s(64, IQData{0.5, -0.25});
    QVERIFY(applyWindow(s.data(), 64, 2));
    const QList<double> w = makeWindow(64, 2);
    for (int k = 0; k < 64; ++k) {
      QCOMPARE(s[k].i, 0.5 * w[k]);
      QCOMPARE(s[k].q, -0.25 * w[k]);
    }
    QVERIFY(!applyWindow(nullptr, 64, 2));
    QVERIFY(!applyWindow(s.data(), 0, 2));
  }

  void sincKernelHasItsZeros()
  {
    const QList<double> taps = windowedSincKernel(63, 0.25);
    QCOMPARE(taps.size(), 63);
    QCOMPARE(taps[31], makeWindow(63, 1)[31]);
    for (int d = 2; d <= 30; d += 2) {
      QVERIFY(std::fabs(taps[31 + d]) < 1e-15);
      QVERIFY(std::fabs(taps[31 - d]) < 1e-15);
    }
    QVERIFY(std::fabs(taps[32] - std::sin(M_PI / 2) / (M_PI / 2) * makeWindow(63, 1)[32]) < 1e-15);
  }

  void evenSincKernelIsSymmetric()
  {
    const QList<double> taps = windowedSincKernel(8, 0.1);
    QCOMPARE(taps.size(), 8);
    // Positions run from -3 to 3 in steps of 6/7 for eight taps.
    const double x = -3.0 * 2.0 * M_PI * 0.1;
    QVERIFY(std::fabs(taps[0] - std::sin(x) / x * makeWindow(8, 1)[0]) < 1e-15);
  }

  void degenerateSincKernels()
  {
    QVERIFY(windowedSincKernel(0, 0.25).isEmpty());
    QVERIFY(windowedSincKernel(-3, 0.25).isEmpty());
    QCOMPARE(windowedSincKernel(1, 0.25), QList<double>{1.0});
  }
};

ZINTARA_TEST_MAIN(TestFftWindows)
#include "tst_fftwindows.moc"

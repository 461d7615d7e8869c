#include "core/polarreader.h"
#include "core/streamops.h"
#include "tests/core/iqstream.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

#include <QScopedPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const qint64 Block = 8192;

// Silence whose first block cannot be read. That read waits until another
// thread has told a later block's failure and gone on to its next block, so
// the lowest failure is always the last one told.
class LateFirstFailure : public SampleReader
{
public:
  explicit LateFirstFailure(qint64 count)
      : m_count(count)
  {
  }
  qint64 sampleCount() const override { return m_count; }
  bool readMarkers(qint64, qint64, quint8*) const override { return false; }
  bool readPairs(qint64 first, qint64 count, float* pairs) const override
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (first == 0) {
      // Bounds a faulty run only; the outcome does not depend on it.
      m_laterTold.wait_for(lock, std::chrono::seconds(60), [this] { return m_told; });
      return false;
    }
    if (++m_reads[std::this_thread::get_id()] > 1)
      m_told = true;
    m_laterTold.notify_all();
    std::fill(pairs, pairs + 2 * count, 0.0f);
    return true;
  }

private:
  qint64 m_count;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_laterTold;
  mutable std::map<std::thread::id, int> m_reads;
  mutable bool m_told = false;
};

} // namespace

class TestStreamOps : public QObject
{
  Q_OBJECT

private slots:
  void polar_data()
  {
    QTest::addColumn<double>("i");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("phase");
    const double pi = 3.141592653589793;
    QTest::newRow("up") << 0.0 << 1.0 << 1.0 << pi / 2;
    QTest::newRow("down") << 0.0 << -2.0 << 2.0 << -pi / 2;
    QTest::newRow("left") << -1.0 << 0.0 << 1.0 << pi;
    QTest::newRow("right") << 1.0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("origin") << 0.0 << 0.0 << 0.0 << -pi / 2;
    QTest::newRow("third quadrant") << -1.0 << -1.0 << std::sqrt(2.0) << -3 * pi / 4;
  }

  void polar()
  {
    QFETCH(double, i);
    QFETCH(double, q);
    QFETCH(double, amplitude);
    QFETCH(double, phase);
    double a, p, ri, rq;
    StreamOps::rectToPolar(&i, &q, 1, &a, &p);
    QCOMPARE(a, amplitude);
    QCOMPARE(p, phase);
    StreamOps::polarToRect(&a, &p, 1, &ri, &rq);
    QVERIFY(std::fabs(ri - i) < 1e-15 && std::fabs(rq - q) < 1e-15);
  }

  // Ratio 1, L = 21: an impulse comes out as the kernel itself, and the
  // taps wrap round the ends of the cyclic waveform.
  void scale()
  {
    StreamOps r;
    QScopedPointer<IqStream> s(IqStream::withSamples({Iq(1.0, -0.5), Iq(0.25, 0.0)}));
    QVERIFY(r.scale(2, 0.5, &s->store));
    QCOMPARE(s->samples(), QVector<Iq>({Iq(0.5, -0.25), Iq(0.125, 0.0)}));
    TraceCapture capture;
    QVERIFY(!r.scale(0, 0.5, &s->store));
    QVERIFY(!r.scale(2, 0.5, nullptr));
    QCOMPARE(capture.texts(),
             QStringList({"*** Invalid input data length.", "*** Invalid data buffer."}));
  }

  void quarterClockShift()
  {
    StreamOps r;
    QScopedPointer<IqStream> s(IqStream::withSamples(QVector<Iq>(8, 1.0)));
    QVERIFY(r.shiftFrequency(8, 25e6, 100e6, &s->store));
    const QVector<Iq> y = s->samples();
    const Iq expected[4] = {Iq(1, 0), Iq(0, 1), Iq(-1, 0), Iq(0, -1)};
    QCOMPARE(y.size(), 8);
    for (int i = 0; i < 8; ++i)
      QVERIFY(std::abs(y[i] - expected[i % 4]) < 1e-6);
  }

  void shiftAcrossBlocks()
  {
    // Long enough for several stream blocks: the phase runs on unbroken.
    const int n = 30000;
    const QVector<Iq> x = tone(n, 0.01, 0.8);
    StreamOps r;
    QScopedPointer<IqStream> s(IqStream::withSamples(x));
    QVERIFY(r.shiftFrequency(n, -1e3, 1e5, &s->store));
    const QVector<Iq> y = s->samples();
    QCOMPARE(y.size(), n);
    for (int i = 0; i < n; i += 997)
      QVERIFY(std::abs(y[i] - Iq(0.8, 0.0)) < 1e-4);
    QScopedPointer<IqStream> same(IqStream::withSamples({Iq(0.0, 1.0)}));
    QVERIFY(r.shiftFrequency(1, 0.0, 1e5, &same->store));
    QCOMPARE(same->samples(), QVector<Iq>({Iq(0.0, 1.0)}));
  }

  // The polar parts as they are read: the phase as (cos, -sin), the
  // amplitude as (2 A - 1) gain + offset; a read past the source fails.
  void polarSplit()
  {
    QScopedPointer<IqStream> s(IqStream::withSamples({Iq(0.0, 2.0), Iq(-0.5, 0.0)}));
    const PolarReader phase(&s->store, PolarReader::Part::Phase);
    const PolarReader amplitude(&s->store, PolarReader::Part::Amplitude, 0.0, 1.0);
    float p[4], a[4];
    QVERIFY(phase.readPairs(0, 2, p) && amplitude.readPairs(0, 2, a));
    QVERIFY(std::abs(Iq(p[0], p[1]) - Iq(0.0, -1.0)) < 1e-7);
    QVERIFY(std::abs(Iq(p[2], p[3]) - Iq(-1.0, 0.0)) < 1e-7);
    QCOMPARE(QVector<float>(a, a + 4), QVector<float>({3.0f, 0.0f, 0.0f, 0.0f}));
    QCOMPARE(phase.sampleCount(), 2);
    QVERIFY(!phase.readPairs(1, 2, p));
  }

  void peakAndRms()
  {
    StreamOps r;
    QScopedPointer<IqStream> s(IqStream::withSamples({Iq(1.0, 0.0), Iq(0.0, 0.0)}));
    double peak = -1, rms = -1;
    QVERIFY(r.peakRms(2, &s->store, &peak, &rms));
    QCOMPARE(peak, 1.0);
    QCOMPARE(rms, std::sqrt(0.5));
    TraceCapture capture;
    QVERIFY(!r.peakRms(2, &s->store, nullptr, &rms));
    QVERIFY(!r.peakRms(3, &s->store, &peak, &rms));
    QCOMPARE(capture.texts(),
             QStringList({"*** Invalid input arguments.", "*** Reading failed for sample 0."}));
  }

  // Every block of one batch fails: the first with its read, the others
  // with their write into a store that holds no pairs. The first
  // block is told last, on another thread, and still wins with its own text.
  void firstFailureAtItsOwnSample()
  {
    const qint64 n = 16 * Block;
    LateFirstFailure source(n);
    SampleStore noPairs(SampleStore::Content::Words);
    QVERIFY(noPairs.open());
    StreamOps ops;
    ops.setThreads(2);
    TraceCapture capture;
    QVERIFY(!ops.shiftFrequency(n, 1.0, 1e6, &source, &noPairs));
    QCOMPARE(capture.texts(), QStringList({"*** Reading failed for sample 0."}));
  }

  // The blocks are shared among threads, never a sum: the bytes are those of
  // one thread, over many blocks and a count that fills none, and the shift
  // from another store gives the shift in place; the polar parts read in
  // blocks of any size are those read whole.
  void threadsGiveTheSameBytes()
  {
    const int n = 8192 * 37 + 1001;
    const QVector<Iq> x = noise(n);
    QByteArray scaled[2], shifted[2], fromSource[2];
    const int threads[2] = {1, 8};
    for (int r = 0; r < 2; ++r) {
      StreamOps ops;
      ops.setThreads(threads[r]);
      QScopedPointer<IqStream> a(IqStream::withSamples(x)), b(IqStream::withSamples(x));
      QVERIFY(ops.scale(n, 0.731, &a->store));
      scaled[r] = a->pairBytes();
      QVERIFY(ops.shiftFrequency(n, 1234.5, 1e6, &b->store));
      shifted[r] = b->pairBytes();
      QScopedPointer<IqStream> source(IqStream::withSamples(x));
      IqStream out;
      QVERIFY(ops.shiftFrequency(n, 1234.5, 1e6, &source->store, &out.store));
      fromSource[r] = out.pairBytes();
    }
    QCOMPARE(scaled[0].size(), 8 * n);
    QVERIFY(scaled[0] == scaled[1]);
    QVERIFY(shifted[0] == shifted[1]);
    QVERIFY(fromSource[0] == shifted[0] && fromSource[1] == shifted[0]);
    QScopedPointer<IqStream> source(IqStream::withSamples(x));
    for (PolarReader::Part part : {PolarReader::Part::Phase, PolarReader::Part::Amplitude}) {
      const PolarReader polar(&source->store, part, 0.1, 0.9);
      std::vector<float> whole(2 * size_t(n)), pieces(2 * size_t(n));
      QVERIFY(polar.readPairs(0, n, whole.data()));
      for (qint64 first = 0; first < n; first += 1001)
        QVERIFY(
            polar.readPairs(first, std::min<qint64>(1001, n - first), pieces.data() + 2 * first));
      QVERIFY(whole == pieces);
    }
  }
};

ZINTARA_TEST_MAIN(TestStreamOps)
#include "tst_streamops.moc"

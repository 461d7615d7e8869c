#include "core/memorybudget.h"
#include "core/samplestore.h"
#include "tests/core/tracecapture.h"
#include "tests/support/faultsweep.h"
#include "tests/support/fullfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

namespace {

std::vector<float> ramp(qint64 first, qint64 count)
{
  std::vector<float> pairs(2 * size_t(count));
  for (qint64 k = 0; k < count; ++k) {
    pairs[size_t(2 * k)] = float(first + k);
    pairs[size_t(2 * k + 1)] = -float(first + k);
  }
  return pairs;
}

// Every behaviour holds alike for a store in files and one told its count,
// which holds its samples in memory.
void bothKinds()
{
  QTest::addColumn<qint64>("capacity");
  QTest::newRow("files") << qint64(0);
  QTest::newRow("memory") << qint64(1 << 16);
}

// A store of the row's kind, checked to be of that kind.
bool openAsRow(SampleStore& store)
{
  QFETCH(qint64, capacity);
  return store.open(QString(), capacity) && store.inMemory() == (capacity > 0);
}

} // namespace

class TestSampleStore : public QObject
{
  Q_OBJECT

private slots:
  // Each write, truncate and close of the store's files failing in turn:
  // the store says so and leaves nothing in the temporary folder, or what it
  // reads back is what was written.
  void everyCallMayFail()
  {
    QTemporaryDir dir;
    const QString temps = dir.filePath("temps");
    const qint64 n = 3 * 4096 + 5;
    const std::vector<float> pairs = ramp(0, n);
    std::vector<quint8> marks{std::vector<quint8>(size_t(n))};
    for (qint64 k = 0; k < n; ++k)
      marks[size_t(k)] = quint8(k % 7);
    std::vector<float> back;
    std::vector<quint8> marksBack;
    FaultSweep sweep;
    sweep.folder = temps;
    sweep.prepare = [] {};
    sweep.run = [&] {
      TempFolder folder(temps);
      SampleStore store;
      if (!store.open())
        return false;
      back.assign(pairs.size(), 0.0f);
      marksBack.assign(marks.size(), 0);
      const bool ok =
          store.appendPairs(pairs.data(), 4096) &&
          store.appendPairs(pairs.data() + 2 * 4096, n - 4096) && store.clear() &&
          store.appendPairs(pairs.data(), n) && store.writeMarkers(0, n, marks.data()) &&
          store.readPairs(0, n, back.data()) && store.readMarkers(0, n, marksBack.data());
      return ok || traceFailure("Cannot write the store.");
    };
    sweep.checkSuccess = [&] {
      QVERIFY(back == pairs);
      QVERIFY(marksBack == marks);
    };
    sweep.failureMessage = QRegularExpression(
        "^Cannot (write the store\\.|create temporary data buffer in .+: .+\\.)$");
    QVERIFY(sweep.sweep() > 3);
  }

  void appendsAndReadsByPosition_data() { bothKinds(); }
  void appendsAndReadsByPosition()
  {
    SampleStore store;
    QVERIFY(openAsRow(store));
    QCOMPARE(store.sampleCount(), qint64(0));
    const std::vector<float> a = ramp(0, 1000);
    QVERIFY(store.appendPairs(a.data(), 1000));
    const std::vector<float> b = ramp(1000, 24);
    QVERIFY(store.appendPairs(b.data(), 24));
    QCOMPARE(store.sampleCount(), qint64(1024));
    std::vector<float> got(2 * 10);
    QVERIFY(store.readPairs(995, 10, got.data()));
    QCOMPARE(got, ramp(995, 10));
    // Nothing before the first sample or past the last is read.
    QVERIFY(!store.readPairs(1020, 5, got.data()));
    QVERIFY(!store.readPairs(-1, 2, got.data()));
    QVERIFY(store.readPairs(1024, 0, got.data()));
  }

  void markersTravelWithTheirSamples_data() { bothKinds(); }
  void markersTravelWithTheirSamples()
  {
    SampleStore store;
    QVERIFY(openAsRow(store));
    const quint8 marks[4] = {1, 2, 4, 8};
    // Markers alone make the samples they belong to count.
    QVERIFY(store.writeMarkers(6, 4, marks));
    QCOMPARE(store.sampleCount(), qint64(10));
    quint8 back[4] = {};
    QVERIFY(store.readMarkers(6, 4, back));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(back), 4), QByteArray("\1\2\4\x8"));
    SampleStore bare(SampleStore::Content::Floats, false);
    QVERIFY(bare.open());
    QVERIFY(!bare.writeMarkers(0, 4, marks));
    QVERIFY(!bare.holdsMarkers());
  }

  void wordsReadAsTheWritersFamilyDecodesThem_data() { bothKinds(); }
  void wordsReadAsTheWritersFamilyDecodesThem()
  {
    SampleStore store(SampleStore::Content::Words, false);
    QVERIFY(openAsRow(store));
    QVERIFY(store.hasWrittenWords());
    const qint16 words[4] = {32767, -32768, 0, 1};
    QVERIFY(store.appendWords(words, 2));
    QVERIFY(!store.appendPairs(std::vector<float>(4).data(), 2));
    qint16 back[4];
    QVERIFY(store.readWords(0, 2, back));
    QCOMPARE(std::vector<qint16>(back, back + 4), std::vector<qint16>(words, words + 4));
    float pairs[4];
    QVERIFY(store.readPairs(0, 2, pairs));
    for (int k = 0; k < 4; ++k)
      QCOMPARE(pairs[k], float((words[k] - 0.5) / 32767.0));
  }

  void clearStartsAnew_data() { bothKinds(); }
  void clearStartsAnew()
  {
    SampleStore store;
    QVERIFY(openAsRow(store));
    const std::vector<float> a = ramp(0, 100);
    QVERIFY(store.appendPairs(a.data(), 100));
    QVERIFY(store.clear());
    QCOMPARE(store.sampleCount(), qint64(0));
    float pair[2];
    QVERIFY(!store.readPairs(0, 1, pair));
    QVERIFY(store.appendPairs(a.data(), 1));
    QVERIFY(store.readPairs(0, 1, pair));
    QCOMPARE(pair[0], 0.0f);
  }

  // Threads fill disjoint ranges in any order; the store holds them all.
  void threadsWriteWhereTheyBelong_data() { bothKinds(); }
  void threadsWriteWhereTheyBelong()
  {
    SampleStore store;
    QVERIFY(openAsRow(store));
    const qint64 block = 5000;
    const int threads = 8;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = threads - 1; t >= 0; --t) {
      workers.emplace_back(QThread::create([&store, t] {
        const std::vector<float> part = ramp(t * block, block);
        store.writePairs(t * block, block, part.data());
      }));
      workers.back()->start();
    }
    for (auto& w : workers)
      QVERIFY(w->wait(30000));
    QCOMPARE(store.sampleCount(), threads * block);
    std::vector<float> all(2 * size_t(threads * block));
    QVERIFY(store.readPairs(0, threads * block, all.data()));
    QCOMPARE(all, ramp(0, threads * block));
  }

  // A store told its count takes no sample beyond it, and holds its samples
  // in memory while all such stores fit in the budget, in files beyond it;
  // a closed store gives its share back.
  void memoryWithinTheBudgetFilesBeyond()
  {
    QTemporaryDir dir;
    TempFolder folder(dir.path());
    const qint64 previous = MemoryBudget::limit();
    MemoryBudget::setLimit(3000);
    const auto restore = qScopeGuard([] { MemoryBudget::setLimit(0); });
    QVERIFY(previous > 0);
    SampleStore first, second, third;
    QVERIFY(first.open(QString(), 200) && first.inMemory()); // 200 * 9 bytes
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(second.open(QString(), 200) && !second.inMemory());
    first.close();
    QVERIFY(third.open(QString(), 200) && third.inMemory());
    for (SampleStore* store : {&second, &third}) {
      const std::vector<float> a = ramp(0, 200);
      QVERIFY(store->appendPairs(a.data(), 200));
      QVERIFY(!store->appendPairs(a.data(), 1));
      QVERIFY(!store->writeMarkers(199, 2, std::vector<quint8>(2).data()));
      std::vector<float> back(400);
      QVERIFY(store->readPairs(0, 200, back.data()));
      QCOMPARE(back, a);
    }
  }

  // A job that fails on a full temporary folder names that folder, not only
  // its output: the output's own folder may have room. Told once however
  // many writes meet the full disk.
  void fullTemporaryFolderIsNamed()
  {
    QTemporaryDir dir;
    const QString temps = dir.filePath("temps");
    QVERIFY(QDir().mkpath(temps));
    TempFolder folder(temps);
    const std::vector<float> pairs = ramp(0, 16);
    const std::vector<quint8> marks(16, quint8(1));
    TraceCapture log;
    SampleStore store;
    QVERIFY(store.open());
    {
      const FullFolder full(temps);
      QVERIFY(!store.appendPairs(pairs.data(), 16));
      QVERIFY(!store.writePairs(0, 16, pairs.data()));
      QVERIFY(!store.writeMarkers(0, 16, marks.data()));
    }
    const QString line = "*** Cannot write temporary data in " + QDir::toNativeSeparators(temps) +
                         ": No space left on device.";
    QCOMPARE(log.texts(TraceError), QStringList{line});
  }

  void filesHaveNoNameAndFailuresSayWhich()
  {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
      TempFolder folder(dir.path());
      SampleStore store;
      QVERIFY(store.open());
      QVERIFY(QDir(dir.path()).isEmpty());
    }
    // A file where the folder should be: nothing can be made in it.
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    TempFolder missing(plain.fileName());
    TraceCapture log;
    SampleStore store;
    QVERIFY(!store.open("for track 1, segment 2"));
    QVERIFY(!store.isOpen());
    // The folder and the reason: it may be the temporary folder, not the
    // output's, that takes nothing.
    QCOMPARE(log.texts(TraceError),
             QStringList{"Cannot create temporary data buffer for track 1, segment 2 in " +
                         QDir::toNativeSeparators(plain.fileName()) + ": Not a directory."});
    const std::vector<float> a = ramp(0, 1);
    QVERIFY(!store.appendPairs(a.data(), 1));
  }
};

ZINTARA_TEST_MAIN(TestSampleStore)
#include "tst_samplestore.moc"

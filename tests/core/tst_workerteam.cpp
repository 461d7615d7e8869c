#include "base/cpucount.h"
#include "core/workerteam.h"
#include "tests/support/testmain.h"

#include <QTest>

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

const unsigned YmmUpperInUse = 1u << 2;

// Whether the processor reports which register states are in use.
bool tellsStatesInUse()
{
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __builtin_cpu_supports("avx") && __get_cpuid_count(0xD, 1, &a, &b, &c, &d) &&
         (a & (1u << 2));
}

unsigned statesInUse()
{
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
  return low;
}

void dirtyYmmUpper()
{
  asm volatile("vpcmpeqd %%ymm8, %%ymm8, %%ymm8" ::: "xmm8");
}

} // namespace

class TestWorkerTeam : public QObject
{
  Q_OBJECT

private slots:
  // A whole-file job takes the processors this process may run on (a
  // process held to some of them too), one per core; where it may run on
  // every processor (of the 32 the composer's probe visits), that is the
  // composer's count.
  void allCoresAreThisProcessCores()
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    QCOMPARE(sched_getaffinity(0, sizeof(set), &set), 0);
    QVERIFY(WorkerTeam::allCores() >= 1);
    QVERIFY(WorkerTeam::allCores() <= CPU_COUNT(&set));
    if (CPU_COUNT(&set) == sysconf(_SC_NPROCESSORS_CONF) && CPU_COUNT(&set) <= 32)
      QCOMPARE(WorkerTeam::allCores(), int(cpuCount()));
  }

  void batchesRunEveryTaskOnceAndAreConsumedInOrder_data()
  {
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("batch");
    QTest::newRow("one thread, a short last batch") << 1 << qint64(10) << qint64(4);
    QTest::newRow("eight threads, whole batches") << 8 << qint64(64) << qint64(16);
    QTest::newRow("one batch, fewer tasks than threads") << 8 << qint64(3) << qint64(16);
    QTest::newRow("no task") << 4 << qint64(0) << qint64(8);
  }

  // Each batch is begun before its tasks run and consumed once they are
  // done; consume sees the batches in order, the batch after already begun.
  void batchesRunEveryTaskOnceAndAreConsumedInOrder()
  {
    QFETCH(int, threads);
    QFETCH(qint64, count);
    QFETCH(qint64, batch);
    WorkerTeam team(threads);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    std::vector<std::pair<qint64, qint64>> begun, consumed;
    bool inOrder = true;
    const bool ok = team.runBatches(
        count, batch,
        [&](qint64 first, qint64 n) {
          begun.push_back({first, n});
          return true;
        },
        [&](qint64 task) { ++runs[size_t(task)]; },
        [&](qint64 first, qint64 n) {
          for (qint64 t = first; t < first + n; ++t)
            inOrder = inOrder && runs[size_t(t)] == 1;
          const bool nextBegun = first + n >= count || begun.back().first == first + n;
          inOrder = inOrder && nextBegun;
          consumed.push_back({first, n});
          return true;
        });
    QVERIFY(ok);
    QVERIFY(inOrder);
    QCOMPARE(consumed, begun);
    qint64 covered = 0;
    for (const auto& range : consumed) {
      QCOMPARE(range.first, covered);
      QVERIFY(range.second > 0 && range.second <= batch);
      covered += range.second;
    }
    QCOMPARE(covered, count);
    for (const std::atomic<int>& r : runs)
      QCOMPARE(r.load(), 1);
  }

  void aRefusalEndsTheLoop_data()
  {
    QTest::addColumn<bool>("refuseBegin");
    QTest::addColumn<qint64>("tasksRun");
    // The refused batch never starts.
    QTest::newRow("begin refuses the third batch") << true << qint64(16);
    // The batch after the refused one was running while it was consumed.
    QTest::newRow("consume refuses the second batch") << false << qint64(24);
  }

  // No batch starts after a refusal, and the loop says it did not finish.
  void aRefusalEndsTheLoop()
  {
    QFETCH(bool, refuseBegin);
    QFETCH(qint64, tasksRun);
    WorkerTeam team(4);
    std::atomic<qint64> ran{0};
    int begins = 0;
    const bool ok = team.runBatches(
        40, 8, [&](qint64, qint64) { return !(refuseBegin && ++begins == 3); },
        [&](qint64) { ++ran; }, [&](qint64 first, qint64) { return refuseBegin || first < 8; });
    QVERIFY(!ok);
    QCOMPARE(ran.load(), tasksRun);
  }

  // A caller whose AVX registers' upper halves hold values (as the GUI
  // library's start-up leaves them) hands its tasks, on its own thread and
  // on helpers that inherit its registers, a state without them.
  void tasksStartWithoutUpperHalves()
  {
    if (!tellsStatesInUse())
      QSKIP("the processor does not tell which register states are in use");
    dirtyYmmUpper();
    QVERIFY(statesInUse() & YmmUpperInUse);
    WorkerTeam team(4);
    std::atomic<int> dirty{0};
    team.start(64, [&](int) {
      if (statesInUse() & YmmUpperInUse)
        ++dirty;
    });
    team.finish();
    QCOMPARE(dirty.load(), 0);
  }
};

ZINTARA_TEST_MAIN(TestWorkerTeam)
#include "tst_workerteam.moc"

#include "base/cpucount.h"
#include "base/cpuplatform.h"
#include "base/monotonicclock.h"
#include "base/perftimer.h"
#include "base/tracer.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QSet>

#include <cstring>
#include <sched.h>

namespace {

// The held processors: a few among the first the probe's masks hold.
const int HeldProcessors = 4;
const int HeldProbeBits = 64;

// The package and core a processor belongs to, as the system tells them;
// empty where it does not.
QByteArray coreOf(int processor)
{
  const QString topology = QString("/sys/devices/system/cpu/cpu%1/topology/").arg(processor);
  QFile package(topology + "physical_package_id");
  QFile core(topology + "core_id");
  if (!package.open(QIODevice::ReadOnly) || !core.open(QIODevice::ReadOnly))
    return {};
  return package.readAll().trimmed() + ':' + core.readAll().trimmed();
}

// A machine described by its affinity masks, vendor and the APIC
// identifiers of its logical processors.
class FakeCpu : public CpuPlatform
{
public:
  uint64_t processMask = 0xFF;
  uint64_t systemMask = 0xFF;
  const char* vendor = "GenuineIntel";
  bool hyperThreading = true;
  unsigned logicalPerPackage = 8;
  unsigned coresPerPackage = 4;
  QList<unsigned> apicIds = {0, 1, 2, 3, 4, 5, 6, 7};
  int pinned = -1;
  uint64_t lastPin = 0;

  void affinityMasks(uint64_t& process, uint64_t& system) override
  {
    process = processMask;
    system = systemMask;
  }
  bool pinThread(uint64_t mask) override
  {
    lastPin = mask;
    pinned = -1;
    for (int i = 0; i < 64; ++i)
      if (mask == (uint64_t(1) << i))
        pinned = i;
    return pinned < 0 || pinned < apicIds.size();
  }
  void yield() override {}
  void cpuid(unsigned leaf, unsigned, unsigned r[4]) override
  {
    r[0] = r[1] = r[2] = r[3] = 0;
    if (leaf == 0) {
      r[0] = 4;
      std::memcpy(&r[1], vendor, 4);
      std::memcpy(&r[3], vendor + 4, 4);
      std::memcpy(&r[2], vendor + 8, 4);
    } else if (leaf == 1) {
      r[3] = hyperThreading ? (1u << 28) : 0;
      const unsigned id = pinned >= 0 ? apicIds[pinned] : 0;
      r[1] = (id << 24) | (logicalPerPackage << 16);
    } else if (leaf == 4) {
      r[0] = (coresPerPackage - 1) << 26;
    }
  }
};

class FakeClock : public MonotonicClock
{
public:
  int64_t freq = 0;
  int64_t now = 100;
  int64_t frequency() const override { return freq; }
  int64_t count() const override { return now; }
};

QStringList loggedTexts(Tracer& tracer)
{
  QStringList texts;
  for (const TraceLine& l : tracer.takeLines())
    texts << l.first.section("  ", 1);
  return texts;
}

} // namespace

class TestCpuCount : public QObject
{
  Q_OBJECT
private slots:
  void restrictedAffinityGivesOne()
  {
    FakeCpu cpu;
    cpu.processMask = 0x0F;
    Tracer tracer;
    tracer.takeLines();
    QCOMPARE(cpuCount(&cpu), 1u);
    QCOMPARE(loggedTexts(tracer), QStringList({"Not all logical processors are enabled."}));
  }

  void oneSocketFourCoresTwoThreads()
  {
    FakeCpu cpu;
    Tracer tracer;
    tracer.takeLines();
    QCOMPARE(cpuCount(&cpu), 4u);
    QCOMPARE(loggedTexts(tracer), QStringList({"Hyper-Threading Technology: Enabled",
                                               "Multi-core: Yes (4)", "Multi-processor: No "}));
  }

  // Two packages of four cores: eight cores, not eight times two.
  void twoSocketsAreNotCountedTwice()
  {
    FakeCpu cpu;
    cpu.systemMask = cpu.processMask = 0xFFFF;
    cpu.apicIds.clear();
    for (unsigned i = 0; i < 16; ++i)
      cpu.apicIds << ((i / 8) << 3 | (i % 8));
    Tracer tracer;
    tracer.takeLines();
    QCOMPARE(cpuCount(&cpu), 8u);
    QCOMPARE(loggedTexts(tracer), QStringList({"Hyper-Threading Technology: Enabled",
                                               "Multi-core: Yes (8)", "Multi-processor: yes (2)"}));
  }

  void otherVendorIsNotCapable()
  {
    FakeCpu cpu;
    cpu.vendor = "AuthenticAMD";
    cpu.apicIds = {0, 1, 2, 3, 4, 5, 6, 7};
    Tracer tracer;
    tracer.takeLines();
    unsigned logical, cores, packages;
    QCOMPARE(cpuTopology(&logical, &cores, &packages, &cpu), 4);
    QCOMPARE(logical, 8u);
    QCOMPARE(cpuCount(&cpu), 8u);
    QCOMPARE(loggedTexts(tracer).first(), QString("Hyper-Threading Technology: Not Capable"));
  }

  void singleCoreWithoutHyperThreading()
  {
    FakeCpu cpu;
    cpu.systemMask = cpu.processMask = 0x1;
    cpu.hyperThreading = false;
    cpu.apicIds = {0};
    unsigned logical, cores, packages;
    QCOMPARE(cpuTopology(&logical, &cores, &packages, &cpu), 4);
    QCOMPARE(cpuCount(&cpu), 1u);
  }

  void thisMachineHasAtLeastOne() { QVERIFY(cpuCount() >= 1); }

  void processCoresCountTheMask_data()
  {
    QTest::addColumn<quint64>("processMask");
    QTest::addColumn<bool>("hyperThreading");
    QTest::addColumn<bool>("intel");
    QTest::addColumn<unsigned>("expected");
    // Eight processors: without hyper-threading one core each; with it
    // four cores of two threads, identifiers 2k and 2k + 1 on core k.
    QTest::newRow("every processor") << quint64(0xFF) << false << true << 8u;
    QTest::newRow("four of eight") << quint64(0x0F) << false << true << 4u;
    QTest::newRow("four of eight, apart") << quint64(0xA5) << false << true << 4u;
    QTest::newRow("both threads of two cores") << quint64(0x0F) << true << true << 2u;
    QTest::newRow("one thread of each core") << quint64(0x55) << true << true << 4u;
    QTest::newRow("every thread of four cores") << quint64(0xFF) << true << true << 4u;
    QTest::newRow("other vendor: one per processor") << quint64(0x0F) << true << false << 4u;
  }

  // The threads a whole-file job takes: the cores among the processors the
  // process may run on, where the composer's count is 1 for any mask that
  // lacks a processor. The probe leaves the thread on the process's mask.
  void processCoresCountTheMask()
  {
    QFETCH(quint64, processMask);
    QFETCH(bool, hyperThreading);
    QFETCH(bool, intel);
    QFETCH(unsigned, expected);
    FakeCpu cpu;
    cpu.processMask = processMask;
    cpu.hyperThreading = hyperThreading;
    cpu.vendor = intel ? "GenuineIntel" : "AuthenticAMD";
    Tracer tracer;
    tracer.takeLines();
    QCOMPARE(cpuProcessCores(&cpu), expected);
    QCOMPARE(cpu.lastPin, processMask);
    QCOMPARE(loggedTexts(tracer), QStringList());
    if (processMask != cpu.systemMask)
      QCOMPARE(cpuCount(&cpu), 1u);
  }

  void processCoresAreAtLeastOne()
  {
    FakeCpu cpu;
    cpu.apicIds.clear();
    QCOMPARE(cpuProcessCores(&cpu), 1u);
  }

  // This machine, with the calling thread held to a few of its processors
  // as taskset holds a process: a thread for each core among them as the
  // system tells its cores apart, at most one for each processor.
  void heldProcessTakesTheCoresAmongItsProcessors()
  {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    QCOMPARE(sched_getaffinity(0, sizeof(whole), &whole), 0);
    cpu_set_t held;
    CPU_ZERO(&held);
    QSet<QByteArray> cores;
    for (int i = 0; i < HeldProbeBits && CPU_COUNT(&held) < HeldProcessors; ++i) {
      if (!CPU_ISSET(i, &whole))
        continue;
      CPU_SET(i, &held);
      cores.insert(coreOf(i));
    }
    if (CPU_COUNT(&held) < 2)
      QSKIP("this process runs on one processor");
    if (cores.contains(QByteArray()))
      QSKIP("the system does not tell its cores");
    QCOMPARE(sched_setaffinity(0, sizeof(held), &held), 0);
    const unsigned taken = cpuProcessCores();
    QCOMPARE(sched_setaffinity(0, sizeof(whole), &whole), 0);
    QVERIFY2(taken >= unsigned(cores.size()), qPrintable(QString::number(taken)));
    QVERIFY2(taken <= unsigned(CPU_COUNT(&held)), qPrintable(QString::number(taken)));
  }

  // What the jobs ask for, again and again, probed once and told nothing.
  void usableCoresAreThisProcessCores()
  {
    Tracer tracer;
    tracer.takeLines();
    QCOMPARE(usableCores(), cpuProcessCores());
    QCOMPARE(usableCores(), usableCores());
    QCOMPARE(loggedTexts(tracer), QStringList());
  }

  void perfTimer()
  {
    FakeClock clock;
    PerfTimer none(&clock);
    clock.now += 1000;
    QCOMPARE(none.elapsed(), 0.0);
    clock.freq = 1000;
    PerfTimer timer(&clock);
    clock.now += 2500;
    QCOMPARE(timer.elapsed(), 2.5);
    PerfTimer real;
    QVERIFY(real.elapsed() >= 0.0);
    // A clock a test installs is the one a stopwatch reads, restarted too,
    // until the test takes it away.
    MonotonicClock::setCurrent(&clock);
    PerfTimer installed;
    clock.now += 500;
    QCOMPARE(installed.elapsedMs(), qint64(500));
    installed.restart();
    clock.now += 250;
    QCOMPARE(installed.elapsedMs(), qint64(250));
    MonotonicClock::setCurrent(nullptr);
    QCOMPARE(MonotonicClock::current(), MonotonicClock::system());
  }
};

ZINTARA_TEST_MAIN(TestCpuCount)
#include "tst_cpucount.moc"

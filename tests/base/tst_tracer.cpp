/*
 * Tests the trace path. trace() keeps a line only when its level shares a bit with the mask set by
 * setTraceMask, stamps it, and signals every live Tracer. takeLines drains one store that all
 * tracers share, so the first taker empties it for the rest. The tests cover masking, empty text,
 * receivers that log again, concurrent writers and tracer destruction.
 */
#include "base/tracer.h"
#include "tests/support/testmain.h"

#include <QSignalSpy>
#include <QThread>

class TestTracer : public QObject
{
  Q_OBJECT
private slots:
  void init()
  {
    // The mask and any pending lines are shared across tests, so each test starts from mask 0x0F
    // and an empty store.
    setTraceMask(0x0F);
    Tracer drain;
    drain.takeLines();
  }

  void mask_data()
  {
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<unsigned>("level");
    QTest::addColumn<bool>("passes");
    const unsigned masks[] = {0x0F, 0x1F, 0x04, 0x00};
    const unsigned levels[] = {1, 2, 4, 8, 16, 3, 18};
    for (unsigned m : masks)
      for (unsigned l : levels)
        QTest::addRow("mask %02x level %u", m, l) << m << l << ((m & l) != 0);
  }

  void mask()
  {
    QFETCH(unsigned, mask);
    QFETCH(unsigned, level);
    QFETCH(bool, passes);
    setTraceMask(mask);
    Tracer tracer;
    QSignalSpy spy(&tracer, &Tracer::TraceDataAvailable);
    trace(level, "x");
    const QList<TraceLine> lines = tracer.takeLines();
    QCOMPARE(spy.count(), passes ? 1 : 0);
    QCOMPARE(lines.size(), passes ? 1 : 0);
    if (passes) {
      QCOMPARE(lines[0].second, level);
      // The kept text is the stamp, then two spaces, then the message.
      QVERIFY(lines[0].first.endsWith("  x"));
    }
  }

  void defaultMaskDropsDebug()
  {
    Tracer tracer;
    trace(TraceDebug, "debug");
    QVERIFY(tracer.takeLines().isEmpty());
    setTraceMask(0x1F);
    trace(TraceDebug, "debug");
    QCOMPARE(tracer.takeLines().size(), 1);
  }

  void emptyTextKeepsStampAndBlanks()
  {
    Tracer tracer;
    trace(TraceInfo, QString());
    const QList<TraceLine> lines = tracer.takeLines();
    QCOMPARE(lines.size(), 1);
    // Null text still yields a line: the stamp followed by the two-space separator, so it is
    // longer than two characters.
    QVERIFY(lines[0].first.endsWith("  "));
    QVERIFY(lines[0].first.size() > 2);
  }

  void firstTakerGetsEverything()
  {
    Tracer a;
    Tracer b;
    QSignalSpy spyA(&a, &Tracer::TraceDataAvailable);
    QSignalSpy spyB(&b, &Tracer::TraceDataAvailable);
    trace(TraceInfo, "one");
    trace(TraceWarning, "two");
    QCOMPARE(spyA.count(), 2);
    QCOMPARE(spyB.count(), 2);
    QCOMPARE(a.takeLines().size(), 2);
    // Both tracers are signalled for each line, but only the first to call takeLines receives the
    // lines.
    QVERIFY(b.takeLines().isEmpty());
  }

  // A directly connected receiver that logs, or makes a Tracer, runs while
  // the notification is under way: it must not deadlock.
  void receiverMayLogAndMakeTracers()
  {
    Tracer tracer;
    int depth = 0;
    connect(
        &tracer, &Tracer::TraceDataAvailable, &tracer,
        [&] {
          // The inner trace re-enters this receiver. The depth counter makes that second entry do
          // nothing, so exactly two lines are stored.
          if (depth++ == 0) {
            Tracer inner;
            trace(TraceInfo, "from the receiver");
          }
        },
        Qt::DirectConnection);
    trace(TraceInfo, "outer");
    QCOMPARE(tracer.takeLines().size(), 2);
  }

  void threadsLoseNothingAndKeepOrder()
  {
    Tracer tracer;
    const int threads = 6;
    const int perThread = 2000;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
      workers << QThread::create([t] {
        for (int i = 0; i < perThread; ++i)
          trace(TraceInfo, QString("%1:%2").arg(t).arg(i));
      });
    }
    for (QThread* w : workers)
      w->start();
    for (QThread* w : workers) {
      w->wait();
      delete w;
    }
    const QList<TraceLine> lines = tracer.takeLines();
    QCOMPARE(lines.size(), threads * perThread);
    QList<int> next(threads, 0);
    for (const TraceLine& line : lines) {
      // Threads may interleave, but each thread's numbers must arrive in ascending order, so
      // within one thread no line is lost or reordered.
      const QStringList parts = line.first.section("  ", -1).split(':');
      const int t = parts[0].toInt();
      QCOMPARE(parts[1].toInt(), next[t]);
      ++next[t];
    }
  }

  void destroyingUnregisteredTracerIsHarmless()
  {
    Tracer keep;
    {
      Tracer temporary;
    }
    QSignalSpy spy(&keep, &Tracer::TraceDataAvailable);
    trace(TraceInfo, "still here");
    // Destroying the other tracer must leave this one still signalled.
    QCOMPARE(spy.count(), 1);
  }
};

ZINTARA_TEST_MAIN(TestTracer)
#include "tst_tracer.moc"

#include "instrument/callwatch.h"

#include <QTest>

#include <atomic>

// The deadline's end request reaches every call the caller still makes
// after the deadline: a request that found the link between two calls of
// one exchange must not leave the rest unbounded.
class TestCallWatch : public QObject
{
  Q_OBJECT

private slots:
  void endIsRepeatedUntilDisarmed()
  {
    CallWatch watch;
    std::atomic<int> ends{0};
    watch.arm(QDeadlineTimer(0), [&ends] { ++ends; });
    QTRY_VERIFY_WITH_TIMEOUT(ends.load() >= 3, 60000);
    QVERIFY(watch.disarm());
    const int afterDisarm = ends.load();
    // A new arm with a far deadline ends nothing, and the old end is gone.
    watch.arm(QDeadlineTimer(std::chrono::hours(1)), [&ends] { ends += 1000; });
    QVERIFY(!watch.disarm());
    QCOMPARE(ends.load(), afterDisarm);
  }

  // The user's Cancel has the call ended from the watch's thread, at once
  // and again until the caller disarms; no deadline has come for it.
  void endNowIsNoDeadline()
  {
    CallWatch watch;
    std::atomic<int> ends{0};
    watch.endNow(); // nothing armed: nothing to end
    watch.arm(QDeadlineTimer(std::chrono::hours(1)), [&ends] { ++ends; });
    watch.endNow();
    QTRY_VERIFY_WITH_TIMEOUT(ends.load() >= 3, 60000);
    QVERIFY(!watch.disarm());
    const int afterDisarm = ends.load();
    watch.arm(QDeadlineTimer(std::chrono::hours(1)), [&ends] { ends += 1000; });
    QVERIFY(!watch.disarm());
    QCOMPARE(ends.load(), afterDisarm);
  }
};

QTEST_GUILESS_MAIN(TestCallWatch)
#include "tst_callwatch.moc"

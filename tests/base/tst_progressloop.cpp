#include "base/progressloop.h"
#include "base/tracer.h"
#include "tests/support/testmain.h"

#include <QTimer>

namespace {

// The texts logged since the last call, at the error level.
QStringList errorTexts(Tracer& tracer)
{
  QStringList out;
  for (const TraceLine& line : tracer.takeLines())
    if (line.second == TraceError)
      out << line.first.mid(line.first.indexOf("  ") + 2);
  return out;
}

} // namespace

class TestProgressLoop : public QObject
{
  Q_OBJECT
private slots:
  void reportPassesPercentAndGoesOn()
  {
    const bool abort = false;
    QList<int> reported;
    ProgressLoop loop(
        abort, [&](int percent) { reported << percent; }, "stop");
    QVERIFY(loop.report(42));
    QVERIFY(loop.poll(qint64(5), qint64(10)));
    QVERIFY(loop.poll(qint64(0), qint64(0))); // an empty total is no division
    QCOMPARE(reported.first(), 42);
    QVERIFY(!loop.cancelled());
  }

  // The Cancel click arrives among the events the loop processes.
  void cancelAmongEventsEndsLoopAndLogsOnce()
  {
    Tracer tracer;
    tracer.takeLines();
    bool abort = false;
    ProgressLoop loop(abort, nullptr, "*** User break.");
    QTimer::singleShot(0, [&] { abort = true; });
    QVERIFY(!loop.report(10));
    QVERIFY(loop.cancelled());
    QVERIFY(!loop.poll(20));
    QVERIFY(!loop.report(30));
    QCOMPARE(errorTexts(tracer), QStringList{"*** User break."});
  }

  // A Cancel handed on before a loop begins ends it at its first poll, even
  // when the loop would be over before its first report is due.
  void cancelPendingAtStartEndsShortLoop()
  {
    Tracer tracer;
    tracer.takeLines();
    bool abort = false;
    int reports = 0;
    ProgressLoop loop(
        abort, [&](int) { ++reports; }, "*** User break.");
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { abort = true; }, Qt::QueuedConnection);
    QVERIFY(!loop.poll(qint64(1), qint64(10)));
    QVERIFY(loop.cancelled());
    QCOMPARE(reports, 0);
    QCOMPARE(errorTexts(tracer), QStringList{"*** User break."});
  }

  // A flag set outside the events is seen at the next report.
  void flagSetOutsideEventsSeenAtReport()
  {
    Tracer tracer;
    tracer.takeLines();
    const bool abort = true;
    int reports = 0;
    ProgressLoop loop(
        abort, [&](int) { ++reports; }, "Action aborted by user.");
    QVERIFY(!loop.report(1));
    QCOMPARE(reports, 1);
    QCOMPARE(errorTexts(tracer), QStringList{"Action aborted by user."});
  }

  // A loop whose cleanup comes first logs its own message afterwards.
  void emptyMessageLeavesLoggingToCaller()
  {
    Tracer tracer;
    tracer.takeLines();
    const bool abort = true;
    ProgressLoop loop(abort, nullptr, QString());
    QVERIFY(!loop.report(50));
    QVERIFY(loop.cancelled());
    QVERIFY(errorTexts(tracer).isEmpty());
  }
};

ZINTARA_TEST_MAIN(TestProgressLoop)
#include "tst_progressloop.moc"

// ARB playback against the simulated instrument, whose ARB settles at a
// set look at its condition after a waveform is selected.

#include "instrument/arbplayback.h"
#include "tests/core/tracecapture.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>
#include <time.h>

namespace {

QList<int> values(const QSignalSpy& spy)
{
  QList<int> out;
  for (const QList<QVariant>& args : spy)
    out << args.at(0).toInt();
  return out;
}

qint64 threadCpuMs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

class TestVisaDeviceArb : public QObject
{
  Q_OBJECT

  SimSession s;

  QString arbState() { return QString::fromLatin1(s.sim.query(":SIM:ARB:STATE?")); }

private slots:
  void initTestCase()
  {
    QVERIFY(s.start());
    QVERIFY(s.makeFile("D:/arb/test.wv", 64));
    QVERIFY(s.makeFile("/var/user/plain.wv", 64));
  }

  void init()
  {
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE 0"));
    QVERIFY(s.sim.command(":SIM:ARB:MCOD -1"));
    QVERIFY(s.sim.command(":SIM:ARB:COND ''"));
    QVERIFY(s.sim.command(":SIM:ARB:STATE OFF"));
  }

  void basebandFormShowsPreparationProgress()
  {
    QVERIFY(s.openAs("KVR9"));
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE 1"));
    QVERIFY(s.sim.command(":SIM:ARB:MCOD 40"));
    QSignalSpy progress(&s.device, &VisaDevice::ProgressUpdate);
    QVERIFY(s.device.playArbWaveform("D:/arb/test.wv"));
    QCOMPARE(arbState(), QString("1,D:\\arb\\test.wv"));
    const QList<int> shown = values(progress);
    QCOMPARE(shown.first(), 0);
    QCOMPARE(shown.last(), 100);
    QVERIFY(shown.contains(40));
    QVERIFY(!shown.contains(1));
    const QStringList sent = s.takeHistory();
    QCOMPARE(sent.indexOf("SOUR:BB:ARB:WAV:SEL 'D:\\arb\\test.wv'"),
             1); // after the queue is emptied
    QVERIFY(sent.contains("SOUR:BB:PROG:MCOD?"));
    QVERIFY(sent.indexOf("STAT:OPER:COND?") < sent.indexOf("SOUR:BB:ARB:STAT ON"));
  }

  void plainFormShowsElapsedSeconds()
  {
    QVERIFY(s.openAs("ZEB7"));
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE 1"));
    QSignalSpy progress(&s.device, &VisaDevice::ProgressUpdate);
    QVERIFY(s.device.playArbWaveform("/var/user/plain.wv"));
    QCOMPARE(arbState(), QString("1,/var/user/plain.wv"));
    const QList<int> shown = values(progress);
    QCOMPARE(shown.first(), 0);
    QCOMPARE(shown.last(), 100);
    // Between them the seconds the wait had lasted at its last look: none
    // before the first, a second at least after it.
    const QList<int> between = shown.mid(1, shown.size() - 2);
    QVERIFY(std::is_sorted(between.begin(), between.end()));
    QVERIFY(!between.isEmpty() && between.last() >= 1 && between.last() < 100);
    const QStringList sent = s.takeHistory();
    QVERIFY(sent.contains("SOUR:WAV:SEL '/var/user/plain.wv'"));
    QVERIFY(sent.contains("SOUR:STAT ON"));
    QVERIFY(!sent.contains("SOUR:BB:PROG:MCOD?"));
  }

  // Ready at once: the first poll, a second in, starts the ARB a settling
  // pause later.
  void readyAtOnceStartsAfterFirstPoll()
  {
    QVERIFY(s.openAs("ZEB7"));
    QSignalSpy progress(&s.device, &VisaDevice::ProgressUpdate);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(s.device.playArbWaveform("/var/user/plain.wv"));
    QVERIFY(clock.elapsed() >= 1000 + 250);
    const QStringList sent = s.takeHistory();
    QCOMPARE(sent.count("STAT:OPER:COND?"), 1);
    QVERIFY(sent.indexOf("STAT:OPER:COND?") < sent.indexOf("SOUR:STAT ON"));
    QCOMPARE(values(progress).first(), 0);
    QCOMPARE(values(progress).last(), 100);
    QVERIFY(!values(progress).mid(1, values(progress).size() - 2).contains(100));
  }

  void cancelLeavesArbOff()
  {
    QVERIFY(s.openAs("KVR9"));
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE -1"));
    TraceCapture log;
    // The Cancel comes with the first events the wait lets run.
    QMetaObject::invokeMethod(&s.device, &VisaDevice::cancel, Qt::QueuedConnection);
    QVERIFY(!s.device.playArbWaveform("D:/arb/test.wv"));
    QVERIFY(log.texts().contains("*** User break."));
    QVERIFY(arbState().startsWith("0,"));
    // A wait that went on to its own time-out would have looked a hundred times.
    const QStringList sent = s.takeHistory();
    QVERIFY(sent.count("STAT:OPER:COND?") <= 1);
    QVERIFY(!sent.contains("SOUR:BB:ARB:STAT ON"));

    // The next run waits normally again.
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE 0"));
    QVERIFY(s.device.playArbWaveform("D:/arb/test.wv"));
    QVERIFY(arbState().startsWith("1,"));
  }

  // The wait lets events run between its queries; what they would send to
  // the instrument meanwhile (a second Run!, another command, a close) is
  // refused with the line that says so, and nothing of it is sent.
  void commandsDuringTheWaitRefused()
  {
    QVERIFY(s.openAs("KVR9"));
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE -1"));
    s.takeHistory();
    TraceCapture log;
    bool wrote = true, ran = true, closed = true;
    QMetaObject::invokeMethod(
        this,
        [&] {
          wrote = s.device.write(":MMEM:MDIR '/var/user/new'");
          ran = s.device.playArbWaveform("/var/user/plain.wv");
          closed = s.device.close();
          s.device.cancel();
        },
        Qt::QueuedConnection);
    QVERIFY(!s.device.playArbWaveform("D:/arb/test.wv"));
    QVERIFY(!wrote);
    QVERIFY(!ran);
    QVERIFY(!closed);
    QVERIFY(s.device.isOpen());
    const QStringList lines = log.texts();
    QVERIFY(lines.contains("The instrument is busy: ':MMEM:MDIR '/var/user/new'' was not sent."));
    QVERIFY(lines.contains("The instrument is busy: its session stays open."));
    QCOMPARE(s.takeHistory().filter(QRegularExpression("MDIR|plain")), QStringList());

    // Once the run has ended, the session takes commands again.
    QVERIFY(s.device.write(":MMEM:MDIR '/var/user/new'"));
  }

  // The wait sleeps between its checks instead of spinning.
  void timeOutWithoutSpinning()
  {
    QVERIFY(s.openAs("ZEB7"));
    QVERIFY(s.sim.command(":SIM:ARB:SETTLE -1"));
    QVERIFY(s.device.write("SOUR:WAV:SEL '/var/user/plain.wv'"));
    s.takeHistory();
    TraceCapture log;
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuBefore = threadCpuMs();
    QVERIFY(!ArbPlayback(s.device).waitReady(2));
    const qint64 cpu = threadCpuMs() - cpuBefore;
    QVERIFY(clock.elapsed() >= 2000);
    // One look a second: a wait past its two seconds would look again.
    QVERIFY(s.takeHistory().count("STAT:OPER:COND?") <= 2);
    // The processor time of this thread, which a busy machine does not add to.
    QVERIFY2(cpu < 500, qPrintable(QString("%1 ms of processor time").arg(cpu)));
    const QStringList lines = log.texts();
    QVERIFY(lines.contains("Waiting for ARB..."));
    QVERIFY(lines.contains("ARB did not get ready in time."));
  }

  void failures_data()
  {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("message");
    QTest::newRow("condition not a number") << "ZEB7"
                                            << "/var/user/plain.wv"
                                            << "busy"
                                            << "Invalid instrument response.";
    QTest::newRow("missing waveform, plain") << "ZEB7"
                                             << "/var/user/none.wv"
                                             << ""
                                             << "Instrument reports '-256,\"File name not found\"'";
    QTest::newRow("missing waveform, baseband")
        << "KVR9"
        << "D:/arb/none.wv"
        << ""
        << "Instrument reports '-256,\"File name not found\"'";
    QTest::newRow("quote in path")
        << "KVR9"
        << "D:/arb/it's.wv"
        << ""
        << "*** The path 'D:/arb/it's.wv' holds a quote, a wildcard, a control character or a "
           "character outside Latin-1 and cannot be sent to the instrument.";
  }

  void failures()
  {
    QFETCH(QString, model);
    QFETCH(QString, file);
    QFETCH(QString, condition);
    QFETCH(QString, message);
    QVERIFY(s.openAs(model));
    QVERIFY(s.sim.command(":SIM:ARB:COND '" + condition + "'"));
    TraceCapture log;
    QVERIFY(!s.device.playArbWaveform(file));
    QVERIFY2(log.texts().contains(message), qPrintable(log.texts().join(" | ")));
    QVERIFY(arbState().startsWith("0,"));
    const QStringList sent = s.takeHistory();
    QVERIFY(!sent.contains("SOUR:STAT ON") && !sent.contains("SOUR:BB:ARB:STAT ON"));
  }

  void noWaitWithoutTime()
  {
    QVERIFY(s.openAs("ZEB7"));
    TraceCapture log;
    QVERIFY(!ArbPlayback(s.device).waitReady(0));
    QVERIFY(!ArbPlayback(s.device).waitReady(-3));
    QVERIFY(log.texts().isEmpty());
  }
};

ZINTARA_TEST_MAIN(TestVisaDeviceArb)
#include "tst_visadevicearb.moc"

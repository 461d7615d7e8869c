// The simulated instrument as every test starts it: on any machine a user
// may run the tests on (a temporary folder of any depth), telling at once
// when it cannot start, and leaving no process behind.

#include "instrument/visadevice.h"
#include "tests/support/diewithparent.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/siminstrumentprocess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

const char* const kIdn = "Varnholt,KVR9,1234.5678K02/100123,2.10";
// The copy of the test that starts a simulator and waits to be killed.
const char* const HoldSwitch = "--hold-simulator";
const char* const SimLine = "SIM ";
// How often the test looks whether a process has gone.
const int PollMs = 20;

// A folder whose path is at least this long, under base.
QString deepFolder(const QString& base, int length)
{
  QString path = base;
  do
    path += "/" + QString(qBound(1, length - int(path.size()) - 1, 64), 'd');
  while (path.size() < length);
  return QDir().mkpath(path) ? path : QString();
}

// Gone, or a zombie that nothing reaps: it holds nothing any more.
bool processGone(qint64 pid)
{
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray line = stat.readAll();
  const int nameEnd = int(line.lastIndexOf(')'));
  return nameEnd > 0 && line.mid(nameEnd + 2, 1) == "Z";
}

int holdSimulator(int argc, char* argv[])
{
  QCoreApplication app(argc, argv);
  SimInstrumentProcess sim;
  if (!sim.start())
    return 1;
  std::printf("%s%lld\n", SimLine, static_cast<long long>(sim.processId()));
  std::fflush(stdout);
  return app.exec();
}

} // namespace

class TestSimInstrumentProcess : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
  }

  // Every link answers with the temporary folder where a user keeps it,
  // however deep: a Unix socket's path (the USB device's node) holds only
  // some 100 bytes.
  void linksAnswerUnderADeepTempFolder_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("length");
    const char* const names[] = {"socket", "VXI-11", "HiSLIP", "USB-TMC"};
    for (int length : {70, 200})
      for (int link = 0; link < SimInstrumentProcess::LinkCount; ++link)
        QTest::addRow("%s, TMPDIR of %d", names[link], length) << link << length;
  }

  void linksAnswerUnderADeepTempFolder()
  {
    QFETCH(int, link);
    QFETCH(int, length);
    QTemporaryDir base;
    const QString deep = deepFolder(base.path(), length);
    QVERIFY(!deep.isEmpty());
    const QByteArray given = qgetenv("TMPDIR");
    const auto restore =
        qScopeGuard([given] { given.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", given); });
    qputenv("TMPDIR", QFile::encodeName(deep));
    QCOMPARE(QDir::tempPath(), deep);
    SimInstrumentProcess sim;
    QVERIFY(sim.start({"--idn", kIdn}));
    VisaDevice device;
    QVERIFY(device.open(sim.resource(SimInstrumentProcess::Link(link))));
    QCOMPARE(device.model(), QString("KVR9"));
    QCOMPARE(device.serialNumber(), QString("100123"));
    QVERIFY(device.close());
  }

  // A simulator that ends at once is told at once, not after the longest
  // wait a start may take.
  void startTellsASimulatorThatEnded()
  {
    SimInstrumentProcess sim;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!sim.start({"--fault", "NO-SUCH-FAULT"}));
    QVERIFY(clock.elapsed() < GenerousMs);
  }

  // A test killed where it stands (the run's time-out kills it so, and no
  // destructor runs) takes its simulator with it.
  void simulatorDiesWithItsTest()
  {
    // The killed copy's simulator folder goes with this one's.
    QTemporaryDir folders;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", folders.path());
    QProcess test;
    test.setProcessEnvironment(environment);
    dieWithParent(test);
    test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    test.start(QCoreApplication::applicationFilePath(), {HoldSwitch});
    QVERIFY(test.waitForStarted(GenerousMs));
    QDeadlineTimer until(GenerousMs);
    while (!test.canReadLine() && !until.hasExpired() && test.state() == QProcess::Running)
      test.waitForReadyRead(int(until.remainingTime()));
    const QByteArray line = test.readLine().trimmed();
    QVERIFY2(line.startsWith(SimLine), line.constData());
    const qint64 simulator = line.mid(int(qstrlen(SimLine))).toLongLong();
    QVERIFY(simulator > 0 && !processGone(simulator));
    test.kill();
    QVERIFY(test.waitForFinished(GenerousMs));

    QDeadlineTimer gone(GenerousMs);
    while (!processGone(simulator) && !gone.hasExpired())
      QThread::msleep(PollMs);
    const bool left = !processGone(simulator);
    if (left)
      ::kill(pid_t(simulator), SIGKILL);
    QVERIFY(!left);
  }
};

int main(int argc, char* argv[])
{
  dieWithRunner();
  if (argc == 2 && qstrcmp(argv[1], HoldSwitch) == 0)
    return holdSimulator(argc, argv);
  QApplication app(argc, argv);
  ScriptedPrompts prompts;
  ScriptedPrompts::install(&prompts);
  TestSimInstrumentProcess test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_siminstrumentprocess.moc"

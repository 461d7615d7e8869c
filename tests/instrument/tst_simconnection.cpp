// The simulated instrument as a peer sees it: what a client may send it and
// what it keeps of that.
#include "tests/support/generousbound.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QScopeGuard>
#include <QTcpSocket>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads a line from fd, as far as it goes; for a forked process too.
QByteArray readLine(int fd)
{
  QByteArray line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n')
    line += c;
  return line;
}

// Stops the child pid and waits until it stands stopped.
bool stopChild(pid_t pid)
{
  int status = 0;
  return ::kill(pid, SIGSTOP) == 0 && ::waitpid(pid, &status, WUNTRACED) == pid &&
         WIFSTOPPED(status);
}

// Whether process pid has ended: gone, or a zombie that nobody reaped yet.
bool ended(pid_t pid)
{
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray line = stat.readAll();
  const int nameEnd = int(line.lastIndexOf(')'));
  return nameEnd > 0 && (line.mid(nameEnd + 2, 1) == "Z" || line.mid(nameEnd + 2, 1) == "X");
}

// A process group, in a session of its own, that holds a simulator that
// listens and a witness whose hang-up ends it, both stopped; then the
// group's last parent inside the session ends, so the system hangs the
// group up (SIGHUP, then SIGCONT). Writes "<port> <simulator> <witness>"
// to report. Runs in the forked process alone.
[[noreturn]] void hangUpStoppedGroup(int report, const QByteArray& program)
{
  if (::setsid() < 0)
    _exit(1);
  const pid_t leader = ::fork();
  if (leader != 0) {
    int status = 0;
    _exit(leader > 0 && ::waitpid(leader, &status, 0) == leader ? 0 : 1);
  }
  // The children take the hang-up as any process does, not with the test's
  // own handler: reset here, before the witness can be stopped, not in it.
  int out[2];
  if (::setpgid(0, 0) != 0 || ::signal(SIGHUP, SIG_DFL) == SIG_ERR || ::pipe(out) != 0)
    _exit(1);
  const pid_t sim = ::fork();
  if (sim == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const char* const argv[] = {
        program.constData(), "--address", "127.0.0.1", "--port", "0", nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    _exit(1);
  }
  const pid_t witness = ::fork();
  if (witness == 0) {
    for (;;)
      ::pause();
  }
  ::close(out[1]);
  const QByteArray listening = readLine(out[0]);
  if (sim < 0 || witness < 0 || !listening.startsWith("LISTENING ") || !stopChild(sim) ||
      !stopChild(witness))
    _exit(1);
  const QByteArray line =
      listening.mid(10) + " " + QByteArray::number(sim) + " " + QByteArray::number(witness) + "\n";
  _exit(::write(report, line.constData(), size_t(line.size())) == line.size() ? 0 : 1);
}

} // namespace

class TestSimConnection : public QObject
{
  Q_OBJECT

  SimInstrumentProcess m_sim;

private slots:
  void initTestCase() { QVERIFY(m_sim.start()); }

  // A client that never sends the newline overruns the input buffer: the
  // simulator drops that connection instead of growing without end, and
  // goes on serving the others.
  void unterminatedLineIsBounded()
  {
    QTcpSocket peer;
    peer.connectToHost("127.0.0.1", m_sim.port());
    QVERIFY(peer.waitForConnected(GenerousMs));
    const QByteArray chunk(256 * 1024, 'A');
    for (int n = 0; n < 16 && peer.state() == QAbstractSocket::ConnectedState; ++n) {
      peer.write(chunk);
      peer.waitForBytesWritten(GenerousMs);
    }
    QVERIFY(peer.state() == QAbstractSocket::UnconnectedState ||
            peer.waitForDisconnected(GenerousMs));
    QCOMPARE(m_sim.query("*IDN?").left(9), QByteArray("Varnholt,"));
  }

  // A long message with a definite-length block is no overrun.
  void blockIsNoOverrun()
  {
    const QByteArray data(3 * 1024 * 1024, 'b');
    QTcpSocket peer;
    peer.connectToHost("127.0.0.1", m_sim.port());
    QVERIFY(peer.waitForConnected(GenerousMs));
    peer.write(":SIM:BLOCK #7" + QByteArray::number(data.size()) + data + "\n*OPC?\n");
    QVERIFY(peer.waitForBytesWritten(GenerousMs));
    while (!peer.canReadLine() && peer.waitForReadyRead(GenerousMs)) {
    }
    QCOMPARE(peer.readLine(), QByteArray("1\n"));
    QCOMPARE(m_sim.query(":SIM:BLOCK:SIZE?"), QByteArray::number(data.size()));
  }

  // The tests stop the simulator at times. Should the program above a test
  // end meanwhile, the system hangs up the test's process group, which then
  // holds a stopped process: the simulator lives through that and answers
  // once it goes on, where a process that takes the hang-up as it comes ends.
  void stoppedSimulatorOutlivesItsGroupsHangUp()
  {
    const QByteArray program = QFile::encodeName(SimInstrumentProcess::binDir() + "/siminstr");
    int report[2];
    QVERIFY(::pipe(report) == 0);
    const pid_t session = ::fork();
    if (session == 0) {
      ::close(report[0]);
      hangUpStoppedGroup(report[1], program);
    }
    ::close(report[1]);
    const QList<QByteArray> told = readLine(report[0]).split(' ');
    ::close(report[0]);
    int status = 0;
    QVERIFY(session > 0 && ::waitpid(session, &status, 0) == session);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(told.size(), 3);
    const pid_t sim = pid_t(told[1].toInt());
    const pid_t witness = pid_t(told[2].toInt());
    const auto endBoth = qScopeGuard([&] {
      ::kill(sim, SIGKILL);
      ::kill(witness, SIGKILL);
    });
    QTRY_VERIFY_WITH_TIMEOUT(ended(witness), GenerousMs);
    QTcpSocket peer;
    peer.connectToHost("127.0.0.1", quint16(told[0].toUInt()));
    QVERIFY(peer.waitForConnected(GenerousMs));
    QCOMPARE(peer.write("*IDN?\n"), qint64(6));
    while (!peer.canReadLine() && peer.waitForReadyRead(GenerousMs)) {
    }
    QVERIFY(peer.readLine().startsWith("Varnholt,"));
    QVERIFY(!ended(sim));
  }
};

ZINTARA_TEST_MAIN(TestSimConnection)
#include "tst_simconnection.moc"

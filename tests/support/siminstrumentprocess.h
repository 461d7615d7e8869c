#ifndef SIMINSTRUMENTPROCESS_H
#define SIMINSTRUMENTPROCESS_H

#include "tests/support/diewithparent.h"
#include "tests/support/generousbound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs the simulated instrument (tests/siminstr) on free loopback ports for
// one test and stops it again: a raw socket, VXI-11, HiSLIP and a USB-TMC
// device under a folder of its own. Starting it points our VISA library at
// its port mapper and its USB folder (the environment of this process says
// where). It dies with the test, also one killed at its time-out. Its state
// is set through a control connection with the ":SIM" commands:
//
//   SimInstrumentProcess sim;
//   QVERIFY(sim.start({"--idn", "Varnholt,KVR9,ABC/100123,2.10"}));
//   sim.command(":SIM:FAULT STALL,10");
//   device.open(sim.resource(SimInstrumentProcess::Hislip));
class SimInstrumentProcess
{
public:
  enum Link { Socket, Vxi11, Hislip, UsbTmc };
  // Benchmarks run over every link by its number.
  static const int LinkCount = UsbTmc + 1;

  ~SimInstrumentProcess()
  {
    stop();
    if (m_usbRootFd >= 0)
      ::close(m_usbRootFd);
  }

  static QString binDir()
  {
    const QString dir = qEnvironmentVariable("ZINTARA_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
  }
  // Our VISA library, as the tests load it.
  static QString visaLibrary() { return binDir() + "/libzvisa.so"; }

  bool start(const QStringList& args = {})
  {
    stop();
    m_process.setProgram(binDir() + "/siminstr");
    m_process.setArguments(QStringList{"--address", "127.0.0.1", "--port", "0", "--portmapper", "0",
                                       "--hislip", "0", "--usbtmc", m_usbRoot.path()} +
                           args);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dieWithParent(m_process);
    m_process.start();
    if (!m_process.waitForStarted(GenerousMs))
      return false;
    // One that ends instead (a folder it cannot use, an option it refuses)
    // has said why on the error channel.
    QDeadlineTimer until(GenerousMs);
    while (!m_process.canReadLine() && !until.hasExpired() &&
           m_process.state() == QProcess::Running)
      m_process.waitForReadyRead(int(until.remainingTime()));
    const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
    if (words.size() < 2 || words[0] != "LISTENING")
      return false;
    m_port = quint16(words[1].toUInt());
    for (const QByteArray& w : words) {
      if (w.startsWith("portmapper="))
        m_portMapperPort = quint16(w.mid(11).toUInt());
      if (w.startsWith("hislip="))
        m_hislipPort = quint16(w.mid(7).toUInt());
    }
    pointLibraryHere();
    m_control.connectToHost("127.0.0.1", m_port);
    return m_port != 0 && m_control.waitForConnected(GenerousMs) && command(":SIM:CONTROL");
  }

  void stop()
  {
    m_control.abort();
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(GenerousMs);
    }
    m_port = 0;
  }

  // Stops the simulator's process where it stands, and lets it go on: an
  // instrument that answers nothing meanwhile, then answers late.
  bool pause() { return signal(SIGSTOP); }
  bool resume() { return signal(SIGCONT); }
  // Whether the process stands stopped, as a "PAUSE" trigger leaves it.
  bool isStopped() const
  {
    QFile stat(QString("/proc/%1/stat").arg(m_process.processId()));
    if (!stat.open(QIODevice::ReadOnly))
      return false;
    const QByteArray line = stat.readAll();
    const int nameEnd = int(line.lastIndexOf(')'));
    return nameEnd > 0 && line.mid(nameEnd + 2, 1) == "T";
  }

  // Our library finds this simulator's port mapper and USB device (when
  // another one was started since).
  void pointLibraryHere()
  {
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(m_portMapperPort));
    qputenv("ZVISA_USBTMC_ROOT", shortUsbRoot());
  }

  qint64 processId() const { return m_process.processId(); }
  quint16 port() const { return m_port; }
  quint16 portMapperPort() const { return m_portMapperPort; }
  quint16 hislipPort() const { return m_hislipPort; }
  QString resource(Link link = Socket) const
  {
    switch (link) {
    case Socket:
      return QString("TCPIP::127.0.0.1::%1::SOCKET").arg(m_port);
    case Vxi11:
      return "TCPIP::127.0.0.1::INSTR";
    case Hislip:
      return QString("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(m_hislipPort);
    case UsbTmc:
      return "USB0::0x1D5A::0x0001::100123::INSTR";
    }
    return QString(); // no link of the simulator: the open fails
  }

  // Sends a command on the control connection and waits until it has run.
  bool command(const QString& text) { return query(text + ";*OPC?") == "1"; }

  // A reply of the control connection; a block reply comes back as its data.
  QByteArray query(const QString& text)
  {
    m_control.write(text.toLatin1() + "\n");
    QByteArray reply;
    QDeadlineTimer until(GenerousMs);
    qint64 need = -1;
    for (;;) {
      if (need < 0 && reply.startsWith('#') && reply.size() >= 2) {
        const int digits = reply[1] - '0';
        if (reply.size() >= 2 + digits)
          need = 2 + digits + reply.mid(2, digits).toLongLong() + 1;
      }
      if ((need >= 0 && reply.size() >= need) ||
          (need < 0 && !reply.startsWith('#') && reply.endsWith('\n')))
        break;
      if (until.hasExpired() ||
          (!m_control.bytesAvailable() && !m_control.waitForReadyRead(int(until.remainingTime()))))
        return QByteArray();
      reply += m_control.readAll();
    }
    reply.chop(1);
    if (reply.startsWith('#'))
      reply = reply.mid(2 + (reply[1] - '0'));
    return reply;
  }

  // A loopback port on which nothing listens: held bound but not listening
  // for the whole process, it refuses every connection, and no other test
  // running meanwhile can take it and answer.
  static quint16 closedPort()
  {
    static const quint16 port = [] {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("No loopback port can be held for the tests.");
      return quint16(ntohs(address.sin_port));
    }();
    return port;
  }

private:
  // The USB folder through a name of a few bytes, held open by this
  // process: the library's path to the device node must fit a Unix
  // socket's, however deep the temporary folder lies. Another process of
  // the user's (a second copy of the test) reaches it too.
  QByteArray shortUsbRoot()
  {
    if (m_usbRootFd < 0)
      m_usbRootFd =
          ::open(QFile::encodeName(m_usbRoot.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_usbRootFd < 0)
      return QFile::encodeName(m_usbRoot.path());
    return QString("/proc/%1/fd/%2").arg(::getpid()).arg(m_usbRootFd).toLatin1();
  }

  bool signal(int number)
  {
    const qint64 pid = m_process.processId();
    return pid > 0 && ::kill(pid_t(pid), number) == 0;
  }

  QTemporaryDir m_usbRoot;
  int m_usbRootFd = -1;
  QProcess m_process;
  QTcpSocket m_control;
  quint16 m_port = 0;
  quint16 m_portMapperPort = 0;
  quint16 m_hislipPort = 0;
};

#endif

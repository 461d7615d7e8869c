// VisaDevice against the simulated instrument, through our VISA library.

#include "base/progressloop.h"
#include "instrument/transferblock.h"
#include "instrument/visadevice.h"
#include "tests/core/tracecapture.h"
#include "tests/support/generousbound.h"
#include "tests/support/scriptedpeer.h"
#include "tests/support/sessionchecks.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <memory>

namespace {

const char* DefaultIdn = "Varnholt,KVR9,1234.5678K02/100123,2.10";
const int NoProbe = -1;

// Collects a block's bytes as they arrive.
struct BlockStore
{
  QByteArray bytes;
  VisaDevice::BlockSink io = [this](const char* data, int count) {
    bytes.append(data, count);
    return true;
  };
  QByteArray contents() const { return bytes; }
};

QByteArray pattern(int n)
{
  QByteArray b(n, Qt::Uninitialized);
  for (int k = 0; k < n; ++k)
    b[k] = char(k % 251);
  return b;
}

} // namespace

class TestVisaDevice : public QObject
{
  Q_OBJECT

  SimInstrumentProcess m_sim;

  std::unique_ptr<VisaDevice> openDevice()
  {
    auto d = std::make_unique<VisaDevice>();
    if (!d->open(m_sim.resource()))
      return nullptr;
    return d;
  }

  static bool contains(const QStringList& lines, const QString& text)
  {
    for (const QString& l : lines)
      if (l.contains(text))
        return true;
    return false;
  }

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_sim.start());
  }

  void init()
  {
    QVERIFY(m_sim.command(QString(":SIM:IDN '%1'").arg(DefaultIdn)));
    QVERIFY(m_sim.command(":SIM:OPT 'K01,K02'"));
    QVERIFY(m_sim.command(":SIM:FAULT NONE"));
    QVERIFY(m_sim.command(":SIM:ERR:CLEAR"));
    QVERIFY(m_sim.command(":SIM:ERR:FLOOD 0"));
    QVERIFY(m_sim.command(":SIM:DELAY 0"));
    QVERIFY(m_sim.command(":SIM:REFUSE ''"));
  }

  void cleanup()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    qunsetenv("ZVISA_ALIASES");
    qunsetenv("ZVISA_ALIAS_FILE");
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(m_sim.portMapperPort()));
  }

  void identification_data()
  {
    QTest::addColumn<QString>("idn");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("unixPaths");
    QTest::addColumn<bool>("analyzer");
    QTest::addColumn<QString>("message");
    QTest::newRow("generator") << "Varnholt,KVR9,ABC/100123,2.10" << true << "KVR9"
                               << "100123"
                               << "2.10" << false << false << "";
    QTest::newRow("analyzer") << "Varnholt,QEB,100123/007,4.2" << true << "QEB"
                              << "100123"
                              << "4.2" << false << true << "";
    QTest::newRow("maker in lower case") << "varnholt,PIK7,1/42,1.0" << true << "PIK7"
                                         << "42"
                                         << "1.0" << true << false << "";
    QTest::newRow("two names, earlier row wins") << "Varnholt,TLD7ZEB7,1/5,3" << true << "TLD7ZEB7"
                                                 << "5"
                                                 << "3" << true << false << "";
    QTest::newRow("serial without slash") << "Varnholt,KVR9,123456,1.0" << true << "KVR9"
                                          << "123456"
                                          << "1.0" << false << false << "";
    QTest::newRow("analyzer serial without slash") << "Varnholt,QEB,100123,4.2" << true << "QEB"
                                                   << "100123"
                                                   << "4.2" << false << true << "";
    QTest::newRow("other maker") << "Acme,KVR9,1/2,3" << false << "KVR9"
                                 << ""
                                 << "3" << false << false
                                 << "This device is not a Varnholt instrument.";
    QTest::newRow("unsupported model")
        << "Varnholt,XQ1,1/2,3" << false << "XQ1"
        << ""
        << "3" << false << false << "The device 'XQ1' is not supported.";
  }

  void identification()
  {
    QFETCH(QString, idn);
    QFETCH(bool, opens);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QString, firmware);
    QFETCH(bool, unixPaths);
    QFETCH(bool, analyzer);
    QFETCH(QString, message);
    QVERIFY(m_sim.command(QString(":SIM:IDN '%1'").arg(idn)));
    TraceCapture log;
    VisaDevice d;
    QCOMPARE(d.open(m_sim.resource()), opens);
    QCOMPARE(d.isOpen(), opens);
    QCOMPARE(d.model(), model);
    QCOMPARE(d.serialNumber(), serial);
    QCOMPARE(d.firmwareVersion(), firmware);
    QCOMPARE(d.usesUnixPaths(), unixPaths);
    QCOMPARE(d.pathSeparator(), unixPaths ? QChar('/') : QChar('\\'));
    QCOMPARE(d.isAnalyzer(), analyzer);
    if (!message.isEmpty())
      QVERIFY(log.texts().contains(message));
    QVERIFY(d.close());
    QCOMPARE(d.model(), model); // the identification outlives the session
    QCOMPARE(d.resourceName(), m_sim.resource());
  }

  void openSendsItsSequence()
  {
    QVERIFY(m_sim.command(":SIM:HIST:CLEAR"));
    TraceCapture log;
    QVERIFY(openDevice());
    // Each reply is logged whole, between its quotes.
    const QStringList lines = log.texts();
    QVERIFY(lines.contains(QString("VISA << '%1'").arg(DefaultIdn)));
    QVERIFY(lines.contains("VISA << 'K01,K02'"));
    QCOMPARE(QString::fromLatin1(m_sim.query(":SIM:HIST?")).split('\n'),
             (QStringList{"*CLS", "*IDN?", "SYST:ERR?", "*OPT?", "SYST:ERR?"}));
  }

  void refusedOptionsRefuseTheInstrument()
  {
    QVERIFY(m_sim.command(":SIM:REFUSE '*OPT?'"));
    TraceCapture log;
    QVERIFY(!openDevice());
    QVERIFY(log.texts().contains("Instrument reports '-113,\"Undefined header\"'"));
    QVERIFY(m_sim.command(":SIM:REFUSE ''"));
    QVERIFY(openDevice());
  }

  void sessionStates()
  {
    auto d = openDevice();
    QVERIFY(d);
    QCOMPARE(d->interfaceName(), QString("TCPIP"));
    TraceCapture log;
    QVERIFY(!d->open(m_sim.resource()));
    QCOMPARE(log.texts(), QStringList{"Device is already open."});
    QVERIFY(d->isOpen());
    QVERIFY(d->close());
    QVERIFY(d->close());
    QVERIFY(log.texts().size() == 1); // only the first close logs
    QString reply;
    QVERIFY(!d->query("*IDN?", reply));
    QCOMPARE(log.texts(), QStringList{"Device is not open."});
  }

  void sameInstrumentOpenElsewhere()
  {
    auto a = openDevice();
    QVERIFY(a);
    VisaDevice b;
    QVERIFY(b.isSameInstrumentOpen("KVR9", "100123"));
    QVERIFY(!b.isSameInstrumentOpen("KVR9", ""));
    QVERIFY(!a->isSameInstrumentOpen("KVR9", "100123"));
    a->close();
    QVERIFY(!b.isSameInstrumentOpen("KVR9", "100123"));
  }

  // A LAN resource is probed on the one port its link needs: a SOCKET on
  // its own, HiSLIP on its server's, VXI-11 (instrument or LAN/GPIB gateway)
  // on the port mapper's; a closed one fails the open before any session.
  void lanProbeTriesTheLinksPort_data()
  {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("mapperOpen");
    QTest::addColumn<int>("probed"); // 0: the port mapper's; NoProbe: none
    QTest::addColumn<bool>("opens");
    const quint16 closed = SimInstrumentProcess::closedPort();
    const QString hislip = "TCPIP::127.0.0.1::hislip0,%1::INSTR";
    QTest::newRow("vxi-11") << m_sim.resource(SimInstrumentProcess::Vxi11) << true << 0 << true;
    QTest::newRow("vxi-11 gateway") << "TCPIP0::127.0.0.1::gpib0,28::INSTR" << true << 0 << true;
    QTest::newRow("vxi-11 without port mapper")
        << m_sim.resource(SimInstrumentProcess::Vxi11) << false << 0 << false;
    QTest::newRow("hislip") << hislip.arg(m_sim.hislipPort()) << false << int(m_sim.hislipPort())
                            << true;
    QTest::newRow("hislip port closed") << hislip.arg(closed) << true << int(closed) << false;
    QTest::newRow("socket") << m_sim.resource() << false << int(m_sim.port()) << true;
    QTest::newRow("socket port closed")
        << QString("TCPIP::127.0.0.1::%1::SOCKET").arg(closed) << true << int(closed) << false;
    // A typed port that is none: no other port is probed in its place.
    QTest::newRow("socket port out of range")
        << "TCPIP::127.0.0.1::99999::SOCKET" << true << NoProbe << false;
    QTest::newRow("hislip port not a number") << hislip.arg("x1") << true << NoProbe << false;
  }

  void lanProbeTriesTheLinksPort()
  {
    QFETCH(QString, resource);
    QFETCH(bool, mapperOpen);
    QFETCH(int, probed);
    QFETCH(bool, opens);
    const quint16 closed = SimInstrumentProcess::closedPort();
    const quint16 mapper = mapperOpen ? m_sim.portMapperPort() : closed;
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(mapper));
    const int port = probed ? probed : mapper;
    const int before = m_sim.query(":SIM:CONN?").toInt();
    TraceCapture log;
    VisaDevice d;
    QCOMPARE(d.open(resource), opens);
    QList<TraceLine> probes;
    for (const TraceLine& l : log.lines())
      if (l.first.startsWith("Port "))
        probes << l;
    if (probed == NoProbe) {
      QCOMPARE(probes, QList<TraceLine>());
      return;
    }
    QCOMPARE(probes.size(), 1);
    if (opens) {
      QCOMPARE(probes[0].first, QString("Port %1 is accessible.").arg(port));
      QCOMPARE(d.model(), QString("KVR9"));
      return;
    }
    // Nothing listens there, and the host says so: no firewall is to blame.
    QCOMPARE(probes[0].first,
             QString("Port %1 is not accessible. Nothing answers on host %2 at this port.")
                 .arg(port)
                 .arg(resource.section("::", 1, 1)));
    QCOMPARE(probes[0].second, 2);
    QCOMPARE(m_sim.query(":SIM:CONN?").toInt(), before); // no session was opened
  }

  // A port that is no port is probed nowhere, and no other port stands in
  // for it: the library refuses the name. A port mapper's port from the
  // environment that is no port is told, with the port looked at instead.
  void portThatIsNoPortIsNotGuessed_data()
  {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("mapper");
    QTest::addColumn<QString>("message");
    const QString closed = QString::number(SimInstrumentProcess::closedPort());
    QTest::newRow("socket") << "TCPIP::127.0.0.1::70000::SOCKET" << closed
                            << "ERROR: Invalid resource name.";
    QTest::newRow("hislip") << "TCPIP::127.0.0.1::hislip0,4880x::INSTR" << closed
                            << "ERROR: Invalid resource name.";
    // An empty host is no name: no host is looked up for it.
    QTest::newRow("empty host") << "TCPIP::::INSTR" << closed << "ERROR: Invalid resource name.";
    QTest::newRow("port mapper") << "TCPIP::127.0.0.1::INSTR"
                                 << "70000"
                                 << "ZVISA_PORTMAPPER_PORT '70000' is no port: the port mapper is "
                                    "looked for at its own port 111.";
  }

  void portThatIsNoPortIsNotGuessed()
  {
    QFETCH(QString, resource);
    QFETCH(QString, mapper);
    QFETCH(QString, message);
    qputenv("ZVISA_PORTMAPPER_PORT", mapper.toLatin1());
    TraceCapture log;
    VisaDevice d;
    QVERIFY(!d.open(resource));
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains(message), qPrintable(lines.join('\n')));
    const QStringList probes = lines.filter(QRegularExpression("^Port \\d+ "));
    if (message.endsWith("Invalid resource name."))
      QVERIFY2(lines.filter(QRegularExpression("^Port \\d+ |^Trying to access")).isEmpty(),
               qPrintable(lines.join('\n')));
  }

  // The link carries Latin-1: a command or a resource with any other
  // character is refused with the reason, and nothing goes out (a '?' in
  // its place would be a wildcard to the instrument).
  void textOutsideLatin1IsNotSent()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:HIST:CLEAR"));
    TraceCapture log;
    const QString select = QString("SOUR:WAV:SEL 'D:/") + QChar(0x416) + ".wv'";
    QVERIFY(!d->write(select));
    QString reply;
    QVERIFY(!d->query(":MMEM:CAT? '" + QString(QChar(0x20AC)) + "'", reply));
    QVERIFY(m_sim.query(":SIM:HIST?").isEmpty());
    const QStringList lines = log.texts(TraceError);
    QCOMPARE(lines.filter("The command holds characters the instrument cannot take").size(), 2);
    VisaDevice other;
    QVERIFY(!other.open(m_sim.resource().replace("127.0.0.1", QString("127.0.0.") + QChar(0x661))));
    QVERIFY2(log.texts(TraceError).filter("holds characters no resource name can hold").size() == 1,
             qPrintable(log.texts().join('\n')));
    QVERIFY(answersNextQuery(*d));
  }

  void unknownHost()
  {
    TraceCapture log;
    VisaDevice d;
    QVERIFY(!d.open("TCPIP::a..b::INSTR")); // fails without asking any name server
    QVERIFY(contains(log.texts(), "No host address found."));
  }

  // The probe goes where the library's link goes: a LAN name that is an
  // alias is probed at the port of the name it stands for, never at a host
  // of its own name's text.
  void lanAliasIsProbedWhereItsLinkGoes()
  {
    qputenv("ZVISA_ALIASES", ("TCPIP0::bench::INSTR=" + m_sim.resource()).toLatin1());
    TraceCapture log;
    VisaDevice d;
    const bool opened = d.open("TCPIP0::bench::INSTR");
    const QStringList lines = log.texts();
    QVERIFY2(opened, qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("Trying to access device '127.0.0.1'"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QString("Port %1 is accessible.").arg(m_sim.port())));
    QCOMPARE(d.interfaceName(), QString("TCPIP0"));
  }

  void gpibAliasSkipsProbe()
  {
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(SimInstrumentProcess::closedPort()));
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + m_sim.resource()).toLatin1());
    VisaDevice d;
    QVERIFY(d.open("GPIB0::28::INSTR"));
    ushort type = 0;
    QVERIFY(d.interfaceType(type));
    QCOMPARE(type, ushort(1));
    QCOMPARE(d.interfaceName(), QString("GPIB0"));
  }

  // An upload's block on GPIB: the instrument ends a message at EOI while
  // the block is open; its release, and its abandon after the recovery,
  // give the instrument its standard terminator back.
  void uploadBlockRestoresGpibTerminator()
  {
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + m_sim.resource()).toLatin1());
    VisaDevice d;
    QVERIFY(d.open("GPIB0::28::INSTR"));
    const auto history = [this] {
      const QStringList sent = QString::fromLatin1(m_sim.query(":SIM:HIST?")).split('\n');
      m_sim.command(":SIM:HIST:CLEAR");
      return sent;
    };
    QVERIFY(m_sim.command(":SIM:HIST:CLEAR"));
    {
      TransferBlock block(d, TransferBlock::Sending);
      QVERIFY(block.isHeld());
      QVERIFY(block.release());
    }
    QCOMPARE(history(), (QStringList{"SYST:COMM:GPIB:LTER EOI", "*OPC?", "SYST:COMM:GPIB:LTER STAN",
                                     "*OPC?"}));
    {
      TransferBlock block(d, TransferBlock::Sending);
      QVERIFY(block.isHeld());
      QVERIFY(!block.abandon());
    }
    QCOMPARE(history(), (QStringList{"SYST:COMM:GPIB:LTER EOI", "*OPC?", "SYST:ERR?", "*CLS",
                                     "SYST:COMM:GPIB:LTER STAN", "*OPC?"}));
    QVERIFY(d.checkError()); // the instrument took the terminator settings
  }

  void startupFailures_data()
  {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("aliasFile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("openMessage");
    const QString bin = SimInstrumentProcess::binDir();
    QTest::newRow("no library") << bin + "/libnothing-here.so"
                                << ""
                                << "The VISA library cannot be loaded."
                                << "VISA Library is not loaded.";
    QTest::newRow("not a VISA library") << bin + "/libzframe.so"
                                        << ""
                                        << "Cannot resolve functions in VISA Library."
                                        << "Cannot resolve functions in VISA Library.";
    QTest::newRow("resource manager fails")
        << SimInstrumentProcess::visaLibrary() << bin + "/no-such-aliases"
        << "The viOpenDefaultRM() failed: The setup is invalid"
        << "viOpen(): Cannot open instrument connection.";
  }

  void startupFailures()
  {
    QFETCH(QString, library);
    QFETCH(QString, aliasFile);
    QFETCH(QString, message);
    QFETCH(QString, openMessage);
    qputenv("ZINTARA_VISA_LIBRARY", library.toLocal8Bit());
    qputenv("ZVISA_ALIAS_FILE", aliasFile.toLocal8Bit());
    auto first = std::make_unique<VisaDevice>();
    VisaDevice second;
    const QString failure = first->takeMessages();
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    QCOMPARE(first->takeMessages(), QString()); // taken
    QCOMPARE(second.takeMessages(), QString()); // the second did not try again
    TraceCapture log;
    QVERIFY(!second.open(m_sim.resource()));
    QVERIFY2(log.texts().contains(openMessage), qPrintable(log.texts().join('\n')));
  }

  void libraryBesideTheExecutable()
  {
    qunsetenv("ZINTARA_VISA_LIBRARY");
    VisaDevice a;
    VisaDevice b;
    QCOMPARE(a.takeMessages(), QString());
    QCOMPARE(b.takeMessages(), QString());
    QVERIFY(a.open(m_sim.resource()));
  }

  void noVisa()
  {
    VisaDevice d(true);
    QCOMPARE(d.takeMessages(), QString());
    TraceCapture log;
    QVERIFY(!d.open(m_sim.resource()));
    QCOMPARE(log.texts(), (QStringList{"Opening VISA device '" + m_sim.resource() + "'",
                                       "VISA Library is not loaded."}));
    QCOMPARE(d.timeout(), 0);
    QList<VisaDevice*> found;
    QVERIFY(!d.findResources(found, 0));
    QVERIFY(!d.setTimeout(100));
    QCOMPARE(log.texts(), (QStringList(3, "VISA Library is not loaded.")));
    QString reply;
    QVERIFY(!d.query("*IDN?", reply));
    QVERIFY(!d.write("*CLS"));
    QVERIFY(!d.checkError());
    BlockStore store;
    QVERIFY(!d.readBinaryBlock(store.io, 10));
    ushort type;
    QVERIFY(!d.interfaceType(type));
    QCOMPARE(log.texts(), QStringList(5, "Device is not open."));
    QVERIFY(d.close());
  }

  void opcMustAnswerOne()
  {
    auto d = openDevice();
    QVERIFY(d);
    TraceCapture log;
    QVERIFY(d->write(":SIM:DELAY 0; *OPC?"));
    QCOMPARE(log.texts().last(), QString("VISA << '1'"));
    QVERIFY(m_sim.command(":SIM:FAULT GARBAGE"));
    QVERIFY(!d->write("*RST; *OPC?"));
    const QStringList lines = log.texts();
    QVERIFY(lines.contains("ERROR : R Unexpected Result from *OPC?"));
    QVERIFY(lines.last().startsWith("VISA << '"));
    QVERIFY(d->write("*CLS"));     // sent without reading
    QVERIFY(answersNextQuery(*d)); // the garbage did not stay on the link
  }

  void errorQueueIsDrained()
  {
    auto d = openDevice();
    QVERIFY(d);
    for (int k = 1; k <= 3; ++k)
      QVERIFY(m_sim.command(QString(":SIM:ERR:ADD -22%1,'Error %1'").arg(k)));
    TraceCapture log;
    QString reply;
    QVERIFY(!d->query("*OPT?", reply));
    QCOMPARE(reply, QString("K01,K02"));
    const QStringList reports = log.texts().filter("Instrument reports '");
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports[0], QString("Instrument reports '-221,\"Error 1\"'"));
    QCOMPARE(d->takeMessages(), QString("-221,\"Error 1\"\n-222,\"Error 2\"\n-223,\"Error 3\"\n"));
    QVERIFY(d->checkError());
  }

  // A reply to ":SYST:ERR?" that is no error entry tells nothing of the
  // queue: the check fails and says so.
  void garbledErrorQueueFails()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:FAULT GARBAGE"));
    TraceCapture log;
    QVERIFY(!d->checkError());
    const QStringList errors = log.texts(TraceError);
    QCOMPARE(
        errors.filter(QRegularExpression("^Invalid reply from :SYST:ERR\\? '.*garbage.*'$")).size(),
        1);
    // The reply's control bytes are shown, not written into the log.
    for (const QString& line : errors)
      QVERIFY2(!line.contains(QRegularExpression("[\\x00-\\x1f\\x7f]")), qPrintable(line));
    QVERIFY(d->takeMessages().startsWith("Invalid reply from :SYST:ERR? '"));
    QVERIFY(answersNextQuery(*d));
  }

  // An entry longer than a read takes: the read that filled its count is no
  // failed call, so its status is no error line.
  void overlongErrorEntry()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:ERR:RAW '-1," + QString(2000, 'x') + "'"));
    TraceCapture log;
    QVERIFY(!d->checkError());
    QCOMPARE(log.texts(TraceError), QStringList{"No response from :SYST:ERR?"});
    QVERIFY(answersNextQuery(*d));
  }

  // A reply longer than any is read (an instrument that runs on and on) is
  // cut, and its rest is left on the link: the next command clears the link
  // first rather than take that rest for its own reply. The peer answers on
  // a raw socket, each clear being a new connection.
  void cutReplyDoesNotAnswerTheNextCommand_data()
  {
    QTest::addColumn<bool>("opc");
    QTest::newRow("*OPC? of a write") << true;
    QTest::newRow(":SYST:ERR?") << false;
  }

  void cutReplyDoesNotAnswerTheNextCommand()
  {
    QFETCH(bool, opc);
    // Answers each line as an instrument would, and the flooded command
    // with far more than a reply is read.
    const QByteArray flooded = opc ? "*OPC?" : ":SYST:ERR?";
    std::atomic<bool> flooding{false};
    const auto answer = [&](ScriptedPeer::Connection& c) {
      for (QByteArray line, b; c.read(b, 1);) {
        if (b != "\n") {
          line += b;
          continue;
        }
        const QByteArray reply = line == "*IDN?"        ? QByteArray(DefaultIdn)
                                 : line == "*OPT?"      ? QByteArray("K01,K02")
                                 : line == ":SYST:ERR?" ? QByteArray("0,\"No error\"")
                                                        : QByteArray();
        if (line == flooded && flooding.exchange(false)) {
          c.send(QByteArray(VisaLink::MaxReplyBytes + 256 * 1024, '7') + "\n");
        } else if (!reply.isEmpty()) {
          c.send(reply + "\n");
        }
        line.clear();
      }
    };
    const auto probe = [](ScriptedPeer::Connection&) {};
    ScriptedPeer peer;
    // The probe, the open, its clear, the clear after the cut, the close's.
    QVERIFY(peer.start({probe, answer, answer, answer, answer}));
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    {
      VisaDevice d;
      QVERIFY(d.open(QString("TCPIP::127.0.0.1::%1::SOCKET").arg(peer.port())));
      flooding = true;
      QVERIFY(!(opc ? d.write("*OPC?") : d.checkError()));
      QVERIFY(d.linkInDoubt());
      QVERIFY(answersNextQuery(d));
      QVERIFY(d.close());
    }
    peer.wait();
  }

  // An instrument that answers an "*OPC?" twice: the stray second "1" comes
  // as the answer to the error query. It is no entry of the queue, whose own
  // answer still waits behind it: the check fails, and the next command
  // clears the link first rather than take that answer for its own reply.
  void strayReplyIsNoErrorEntry()
  {
    std::atomic<bool> doubled{false};
    const auto answer = [&](ScriptedPeer::Connection& c) {
      for (QByteArray line, b; c.read(b, 1);) {
        if (b != "\n") {
          line += b;
          continue;
        }
        const QByteArray reply = line == "*IDN?"        ? QByteArray(DefaultIdn)
                                 : line == "*OPT?"      ? QByteArray("K01,K02")
                                 : line == ":SYST:ERR?" ? QByteArray("0,\"No error\"")
                                 : line == "*OPC?"      ? QByteArray("1")
                                                        : QByteArray();
        if (!reply.isEmpty())
          c.send(reply + "\n");
        if (line == "*OPC?" && !doubled.exchange(true))
          c.send(reply + "\n");
        line.clear();
      }
    };
    const auto probe = [](ScriptedPeer::Connection&) {};
    ScriptedPeer peer;
    // The probe, the open, its clear, the clear after the stray reply, the close's.
    QVERIFY(peer.start({probe, answer, answer, answer, answer}));
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    {
      VisaDevice d;
      QVERIFY(d.open(QString("TCPIP::127.0.0.1::%1::SOCKET").arg(peer.port())));
      QVERIFY(d.write("*OPC?"));
      TraceCapture log;
      QVERIFY(!d.checkError());
      QVERIFY2(log.texts(TraceError).contains("Invalid reply from :SYST:ERR? '1'"),
               qPrintable(log.texts().join('\n')));
      QVERIFY(d.linkInDoubt());
      QVERIFY(answersNextQuery(d));
      QVERIFY(d.checkError());
      QVERIFY(d.close());
    }
    peer.wait();
  }

  // What the instrument reports fails the operation; it is logged with the
  // traffic and kept for the caller's message.
  void reportedEntriesAreErrors_data()
  {
    QTest::addColumn<QString>("entry");
    QTest::newRow("three numbers") << "1,2,3";
    QTest::newRow("scpi error") << "-222,\"Data out of range\"";
  }

  void reportedEntriesAreErrors()
  {
    QFETCH(QString, entry);
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:ERR:RAW '" + entry + "'"));
    TraceCapture log;
    QString reply;
    QVERIFY(!d->query("*OPT?", reply));
    QCOMPARE(reply, QString("K01,K02"));
    QVERIFY(log.lines().contains(TraceLine("Instrument reports '" + entry + "'", 1)));
    QCOMPARE(d->takeMessages(), entry + "\n");
  }

  void floodedErrorQueueStops()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:ERR:FLOOD 1"));
    TraceCapture log;
    QVERIFY(!d->checkError());
    QCOMPARE(log.texts().filter("Instrument reports").size(), 20);
    QVERIFY(m_sim.command(":SIM:ERR:FLOOD 0"));
    QVERIFY(d->checkError());
  }

  void longReplyIsReadWhole()
  {
    const QString idn = "Varnholt,KVR9,1/2," + QString(40000, 'x');
    QVERIFY(m_sim.command(QString(":SIM:IDN '%1'").arg(idn)));
    auto d = openDevice();
    QVERIFY(d);
    TraceCapture log;
    QString reply;
    QVERIFY(d->query("*IDN?", reply));
    QCOMPARE(reply, idn);
    QCOMPARE(log.texts().filter("VISA << '").first(), "VISA << '" + idn.left(200) + "...'");
    QVERIFY(answersNextQuery(*d));
  }

  void emptyQueryOnlyReads()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(d->write("*OPT?"));
    QString reply;
    QVERIFY(d->query(QString(), reply));
    QCOMPARE(reply, QString("K01,K02"));
  }

  void blocks_data()
  {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QList<int>>("progress"); // empty: only the first and last are known
    QTest::newRow("holds newlines") << 300 << 300 << QList<int>{0, 100, 100};
    QTest::newRow("empty") << 0 << 10 << QList<int>{0, 100};
    QTest::newRow("large") << 20 * 1000 * 1000 << 20 * 1000 * 1000 << QList<int>{};
  }

  void blocks()
  {
    QFETCH(int, size);
    QFETCH(int, maxBytes);
    QFETCH(QList<int>, progress);
    auto d = openDevice();
    QVERIFY(d);
    BlockStore store;
    QSignalSpy spy(d.get(), &VisaDevice::ProgressUpdate);
    QVERIFY(d->write(QString(":SIM:BLOCK? %1").arg(size)));
    QVERIFY(d->readBinaryBlock(store.io, maxBytes));
    QCOMPARE(store.contents(), pattern(size));
    QList<int> seen;
    for (const QList<QVariant>& s : spy)
      seen << s.first().toInt();
    if (!progress.isEmpty())
      QCOMPARE(seen, progress);
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 100);
    QVERIFY(answersNextQuery(*d));
  }

  // A block of ten length digits and more comes as "#(length)" (a capture
  // of more than 124999999 samples): read as the digit form is, and its
  // length still checked against what is accepted.
  void parenthesisedBlocks_data()
  {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("message"); // empty: the block is read
    QTest::newRow("read") << "PARENHEADER" << 3000 << QString();
    QTest::newRow("too long") << "PARENHEADER,5000" << 3000 << "Data buffer too small.";
  }

  void parenthesisedBlocks()
  {
    QFETCH(QString, fault);
    QFETCH(int, maxBytes);
    QFETCH(QString, message);
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:FAULT " + fault));
    BlockStore store;
    TraceCapture log;
    QVERIFY(d->write(":SIM:BLOCK? 3000"));
    QCOMPARE(d->readBinaryBlock(store.io, maxBytes), message.isEmpty());
    if (message.isEmpty())
      QCOMPARE(store.contents(), pattern(3000));
    else
      QVERIFY2(log.texts().contains(message), qPrintable(log.texts().join('\n')));
    QVERIFY(answersNextQuery(*d));
  }

  void blockLargerThanAcceptedIsRefused()
  {
    auto d = openDevice();
    QVERIFY(d);
    BlockStore store;
    store.bytes = "keep";
    TraceCapture log;
    QVERIFY(d->write(":SIM:BLOCK? 6"));
    QVERIFY(!d->readBinaryBlock(store.io, 5));
    const QStringList lines = log.texts();
    QVERIFY(lines.contains("Data buffer too small."));
    // The length's read ended at its count: a success, no error to report.
    QVERIFY2(lines.filter("ERROR: ").isEmpty(), qPrintable(lines.join('\n')));
    QCOMPARE(store.contents(), QByteArray("keep"));
    QVERIFY(answersNextQuery(*d)); // the refused block was cleared off the link
  }

  // Every broken block fails, and the next exchange is clean again. A block
  // whose bytes stop coming is ended by the user's Cancel once the fault
  // has struck, whatever the time it took to get there.
  void brokenBlocks_data()
  {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("waits"); // for bytes that never come
    QTest::newRow("bad header") << "BADHEADER"
                                << "Invalid character in binary data header. Expected '#'."
                                << false;
    QTest::newRow("short block") << "SHORT,1000"
                                 << "Reading failed." << true;
    QTest::newRow("stall mid-block") << "STALL,5000"
                                     << "Reading failed." << true;
    QTest::newRow("dropped mid-block") << "DROP,5000"
                                       << "Reading failed." << false;
    QTest::newRow("stall in header") << "STALL,3"
                                     << "Cannot read binary data length information." << true;
    QTest::newRow("garbage") << "GARBAGE"
                             << "Invalid character in binary data header. Expected '#'." << false;
  }

  void brokenBlocks()
  {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, waits);
    auto d = openDevice();
    QVERIFY(d);
    const int cutBefore = m_sim.query(":SIM:CUT?").toInt();
    QVERIFY(m_sim.command(":SIM:FAULT " + fault));
    ProgressLoop::setEventHook([&] {
      if (waits && m_sim.query(":SIM:CUT?").toInt() > cutBefore)
        d->cancel();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    BlockStore store;
    TraceCapture log;
    QVERIFY(d->write(":SIM:BLOCK? 100000"));
    QVERIFY(!d->readBinaryBlock(store.io, 100000));
    // The Cancel is the block's: a next query that waits long enough for
    // events to run (a busy machine) must not get one too.
    ProgressLoop::setEventHook(nullptr);
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains(message), qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter("The time-out expired").isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY(answersNextQuery(*d));
  }

  void stalledQueryTimesOut()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(d->setTimeout(300));
    QCOMPARE(d->timeout(), 300);
    QVERIFY(m_sim.command(":SIM:FAULT STALL,4"));
    TraceCapture log;
    QElapsedTimer t;
    t.start();
    QString reply;
    QVERIFY(!d->query("*IDN?", reply));
    QVERIFY(t.elapsed() < GenerousMs);
    QCOMPARE(log.texts().filter("ERROR: The time-out expired").size(), 1);
    QVERIFY(d->recoverTransfer());
    QVERIFY(answersNextQuery(*d));
  }

  // An operation of many commands lets events run between two quick calls,
  // and while a slow one is awaited; whatever they would send into the
  // session meanwhile (another command, a close) is refused, and the
  // operation goes on.
  void commandsWhileTheSessionWorksRefused_data()
  {
    QTest::addColumn<int>("delayMs");
    QTest::newRow("between quick calls") << 0;
    QTest::newRow("while a reply is awaited") << 200;
  }

  void commandsWhileTheSessionWorksRefused()
  {
    QFETCH(int, delayMs);
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(QString(":SIM:DELAY %1").arg(delayMs)));
    bool acted = false, busy = false, wrote = true, closed = true;
    ProgressLoop::setEventHook([&] {
      if (acted)
        return;
      acted = true;
      busy = d->isBusy();
      wrote = d->write(":MMEM:MDIR '/var/user/new'");
      closed = d->close();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    TraceCapture log;
    bool answered = true;
    {
      const VisaDevice::Operation operation(*d);
      for (int n = 0; !acted && n < 100000; ++n)
        answered = answered && answersNextQuery(*d);
    }
    ProgressLoop::setEventHook(nullptr);
    QVERIFY(m_sim.command(":SIM:DELAY 0"));
    QVERIFY(acted);
    QVERIFY(busy);
    QVERIFY(!wrote);
    QVERIFY(!closed);
    QVERIFY(answered);
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains("The instrument is busy: ':MMEM:MDIR '/var/user/new'' was not sent."),
             qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("The instrument is busy: its session stays open."));
    QVERIFY(d->isOpen());
    QVERIFY(answersNextQuery(*d));
  }

  // A link that dropped mid-reply cannot take the closing END byte: the
  // recovery says so, and its clear still brings the session back.
  void recoveryOverALostLinkSaysSo()
  {
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(m_sim.command(":SIM:FAULT DROP,4"));
    QString reply;
    QVERIFY(!d->query("*IDN?", reply));
    TraceCapture log;
    QVERIFY(d->recoverTransfer());
    QVERIFY(contains(log.texts(), "ERROR: The connection to the instrument was lost."));
    QVERIFY(answersNextQuery(*d));
  }

  // A peer that sends each piece within the time-out but never gets to the
  // end: the whole reply has one deadline. A piece fills a read, so a read
  // waits for one pause at most, far within the time-out even on a busy
  // machine; the pieces last longer than the deadline, and a busy machine
  // only makes them last longer.
  void tricklingReplyHasOneDeadline()
  {
    const int simPauseMs = 150; // the simulator's pause between pieces
    const int piece = 32768;    // no less than a read
    const int timeoutMs = 6 * simPauseMs;
    const int deadlineMs = 4 * timeoutMs;
    const int pieces = 5 * deadlineMs / (4 * simPauseMs); // within the simulator's 1 MiB line
    const QString idn = "Varnholt,KVR9,1/2," + QString(pieces * piece, 'x');
    QVERIFY(m_sim.command(QString(":SIM:IDN '%1'").arg(idn)));
    auto d = openDevice();
    QVERIFY(d);
    QVERIFY(d->setTimeout(timeoutMs));
    QVERIFY(m_sim.command(QString(":SIM:FAULT TRICKLE,%1").arg(piece)));
    TraceCapture log;
    QString reply;
    QVERIFY(!d->query("*IDN?", reply));
    const QStringList texts = log.texts();
    QVERIFY2(contains(texts, QString("The reply did not end within %1 ms.").arg(deadlineMs)),
             qPrintable(texts.join('\n')));
    QVERIFY(m_sim.command(":SIM:FAULT NONE"));
    QVERIFY(m_sim.command(QString(":SIM:IDN '%1'").arg(DefaultIdn)));
    QVERIFY(answersNextQuery(*d));
  }

  void scans_data()
  {
    QTest::addColumn<int>("interfaceType");
    QTest::addColumn<QString>("aliases");
    QTest::addColumn<QStringList>("found");
    const QString sim = m_sim.resource();
    QTest::newRow("gpib") << 0
                          << "GPIB0::28::INSTR=" + sim + ";GPIB0::9::INSTR=TCPIP::127.0.0.1::" +
                                 QString::number(SimInstrumentProcess::closedPort()) +
                                 "::SOCKET;GPIB1::3::INSTR=" + sim
                          << QStringList{"GPIB0::28::INSTR", "GPIB1::3::INSTR"};
    QTest::newRow("usb of the maker only")
        << 1
        << "USB0::0x1D5A::0x0001::100123::INSTR=" + sim + ";USB0::0x0BAD::0x0001::5::INSTR=" + sim
        << QStringList{"USB0::0x1D5A::0x0001::100123::INSTR"};
    QTest::newRow("empty bus") << 0 << "USB0::0x1D5A::0x0001::100123::INSTR=" + sim
                               << QStringList{};
  }

  void scans()
  {
    QFETCH(int, interfaceType);
    QFETCH(QString, aliases);
    QFETCH(QStringList, found);
    qputenv("ZVISA_ALIASES", aliases.toLatin1());
    VisaDevice scanner;
    QList<VisaDevice*> devices;
    TraceCapture log;
    QSignalSpy progress(&scanner, &VisaDevice::ProgressUpdate);
    QCOMPARE(scanner.findResources(devices, interfaceType), !found.isEmpty());
    QStringList names;
    for (VisaDevice* d : devices) {
      names << d->resourceName();
      QVERIFY(!d->isOpen());
      QCOMPARE(d->model(), QString("KVR9"));
    }
    qDeleteAll(devices);
    QCOMPARE(names, found);
    if (found.isEmpty())
      QVERIFY(log.texts().contains("No devices found. viFindRsrc() returned an error."));
    else
      QCOMPARE(progress.last().first().toInt(), 100);
  }

  void scanOfUnknownInterface()
  {
    VisaDevice d;
    QList<VisaDevice*> devices;
    TraceCapture log;
    QVERIFY(!d.findResources(devices, 2));
    QCOMPARE(log.texts(), QStringList{"Invalid remte control interface type."});
  }
};

ZINTARA_TEST_MAIN(TestVisaDevice)
#include "tst_visadevice.moc"

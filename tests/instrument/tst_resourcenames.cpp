// The one reader of resource names, as the application asks it: our VISA
// library's parse calls, for every link type, odd case, board numbers,
// ports, aliases and malformed names. Nothing is opened.

#include "instrument/visa/zvisa.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QLibrary>

namespace {

// Short names for the VISA status and interface constants, so each row fits on one line.
const int Ok = VI_SUCCESS;
const int BadName = VI_ERROR_INV_RSRC_NAME;
const int NoLink = VI_ERROR_RSRC_NFOUND;
const int Tcpip = VI_INTF_TCPIP;
const int Usb = VI_INTF_USB;
const int Gpib = VI_INTF_GPIB;

} // namespace

class TestResourceNames : public QObject
{
  Q_OBJECT

  QLibrary m_lib;
  // Opened in initTestCase and closed in cleanupTestCase; every parse call in the rows goes
  // through this session.
  ViSession m_rm = 0;
  // Both parse calls are resolved from the loaded library at run time, typed by their header
  // declarations so each call's arguments are checked.
  decltype(&viParseRsrc) m_parse = nullptr;
  decltype(&zviParseRsrcEndpoint) m_endpoint = nullptr;

  // The defaults (type, board and port 0, null host) are what a refused name, or a link without a
  // host such as USB, expects from the endpoint call.
  static void row(const char* tag, const QString& name, int status, int type = 0, int board = 0,
                  const QString& host = QString(), int port = 0)
  {
    QTest::newRow(tag) << name << status << type << board << host << port;
  }

private slots:
  void initTestCase()
  {
    // The VISA library is loaded by file name at run time rather than linked, so the simulator's
    // library answers these calls.
    m_lib.setFileName(SimInstrumentProcess::visaLibrary());
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    m_parse = reinterpret_cast<decltype(m_parse)>(m_lib.resolve("viParseRsrc"));
    m_endpoint = reinterpret_cast<decltype(m_endpoint)>(m_lib.resolve("zviParseRsrcEndpoint"));
    const auto openRm =
        reinterpret_cast<decltype(&viOpenDefaultRM)>(m_lib.resolve("viOpenDefaultRM"));
    QVERIFY(m_parse && m_endpoint && openRm);
    // The aliases are set before the resource manager opens; rows 153 to 156 rely on them. Each
    // entry maps an alias name to a target resource name, separated by ';'.
    qputenv("ZVISA_ALIASES", "GPIB0::28::INSTR=TCPIP::127.0.0.1::5025::SOCKET;"
                             "TCPIP0::bench::INSTR=TCPIP::10.1.1.1::hislip0::INSTR;"
                             "GPIB1::5::INSTR=USB0::0x1D5A::0x0001::7::INSTR");
    // Without a valid session, the parse calls refuse with VI_ERROR_INV_OBJECT (see
    // refusedCallers).
    QCOMPARE(openRm(&m_rm), VI_SUCCESS);
  }

  void cleanupTestCase()
  {
    reinterpret_cast<decltype(&viClose)>(m_lib.resolve("viClose"))(m_rm);
    qunsetenv("ZVISA_ALIASES");
  }

  void names_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("board");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Every link type; a VXI-11 link asks the port mapper (port 0).
    row("socket", "TCPIP::10.0.0.5::5025::SOCKET", Ok, Tcpip, 0, "10.0.0.5", 5025);
    // A VXI-11 name carries no port, so the endpoint gives 0.
    row("vxi-11", "TCPIP0::10.0.0.5::INSTR", Ok, Tcpip, 0, "10.0.0.5", 0);
    row("vxi-11 device", "TCPIP0::10.0.0.5::inst0::INSTR", Ok, Tcpip, 0, "10.0.0.5", 0);
    row("vxi-11 gateway", "TCPIP::gw.lab::gpib0,28::INSTR", Ok, Tcpip, 0, "gw.lab", 0);
    row("vxi-11 other device", "TCPIP::gw.lab::com1::INSTR", Ok, Tcpip, 0, "gw.lab", 0);
    // HiSLIP with no port given yields 4880; the next row shows an explicit port after the comma
    // taking its place.
    row("hislip", "TCPIP::10.0.0.5::hislip0::INSTR", Ok, Tcpip, 0, "10.0.0.5", 4880);
    row("hislip port", "TCPIP::10.0.0.5::hislip0,4999::INSTR", Ok, Tcpip, 0, "10.0.0.5", 4999);
    // USB names have no host or port, so both stay at their empty and zero defaults.
    row("usb-tmc", "USB0::0x1D5A::0x0001::100123::INSTR", Ok, Usb);
    row("usb-tmc decimal ids, interface", "USB::7514::1::100123::0::INSTR", Ok, Usb);
    // Any case; the host as given.
    row("socket any case", "tcpip0::Bench-A::5025::socket", Ok, Tcpip, 0, "Bench-A", 5025);
    row("hislip any case", "TcPiP::h::HiSLiP0::iNsTr", Ok, Tcpip, 0, "h", 4880);
    row("usb any case", "usb0::0x1d5a::0x0001::abc::instr", Ok, Usb);
    // Board numbers: up to four digits.
    row("board 3", "TCPIP3::h::INSTR", Ok, Tcpip, 3, "h", 0);
    row("board 12", "USB12::0x1D5A::0x0001::1::INSTR", Ok, Usb, 12);
    row("board 9999", "TCPIP9999::h::5025::SOCKET", Ok, Tcpip, 9999, "h", 5025);
    // Five digits exceed the four allowed, so the name is refused.
    row("board of five digits", "TCPIP10000::h::INSTR", BadName);
    row("board not a number", "TCPIPx::h::INSTR", BadName);
    // Ports: 1 to 65535, digits only.
    row("port 1", "TCPIP::h::1::SOCKET", Ok, Tcpip, 0, "h", 1);
    row("port 65535", "TCPIP::h::65535::SOCKET", Ok, Tcpip, 0, "h", 65535);
    // Ports 0 and 65536 lie just outside the accepted range of 1 to 65535.
    row("port 0", "TCPIP::h::0::SOCKET", BadName);
    row("port 65536", "TCPIP::h::65536::SOCKET", BadName);
    row("port with a sign", "TCPIP::h::+5025::SOCKET", BadName);
    row("hislip port empty", "TCPIP::h::hislip0,::INSTR", BadName);
    row("hislip port in hex", "TCPIP::h::hislip0,0x10::INSTR", BadName);
    row("socket without port", "TCPIP::h::SOCKET", BadName);
    // An alias has its own interface and board, and its target's link.
    row("gpib alias", "GPIB0::28::INSTR", Ok, Gpib, 0, "127.0.0.1", 5025);
    row("gpib alias any case", "gpib0::28::instr", Ok, Gpib, 0, "127.0.0.1", 5025);
    row("lan alias", "TCPIP0::bench::INSTR", Ok, Tcpip, 0, "10.1.1.1", 4880);
    // The alias keeps its own GPIB interface and board 1, but its USB target has no host or port,
    // so those stay empty and zero.
    row("usb alias", "GPIB1::5::INSTR", Ok, Gpib, 1);
    // Well formed, but leading to no link of ours.
    row("gpib without alias", "GPIB0::29::INSTR", NoLink);
    row("serial", "ASRL1::INSTR", NoLink);
    // Malformed.
    row("empty", "", BadName);
    row("host alone", "10.0.0.5", BadName);
    row("interface alone", "GPIB0", BadName);
    row("unknown interface", "FOO0::1::INSTR", BadName);
    row("empty host", "TCPIP::::INSTR", BadName);
    row("empty device", "TCPIP::h::::INSTR", BadName);
    row("unknown class", "TCPIP::h::5025::RAW", BadName);
    row("trailing separator", "TCPIP::h::INSTR::", BadName);
    row("too many sections", "TCPIP::h::5025::x::SOCKET", BadName);
    row("usb id too long", "USB0::0x1D5AB::0x0001::1::INSTR", BadName);
    row("usb without serial", "USB0::0x1D5A::0x0001::::INSTR", BadName);
    row("usb interface too long", "USB0::0x1D5A::0x0001::1::1000::INSTR", BadName);
    // The host alone fills VI_FIND_BUFLEN characters, so the whole name cannot fit the buffer that
    // holds a name.
    row("longer than a name's buffer", "TCPIP::" + QString(VI_FIND_BUFLEN, 'a') + "::INSTR",
        BadName);
  }

  // Both calls read the name alike; a refused name gives no parts.
  void names()
  {
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(int, type);
    QFETCH(int, board);
    QFETCH(QString, host);
    QFETCH(int, port);
    const QByteArray text = name.toLatin1();
    // The 0xFFFF start values make any output the call leaves untouched show up in the compares.
    ViUInt16 gotType = 0xFFFF;
    ViUInt16 gotBoard = 0xFFFF;
    QCOMPARE(int(m_parse(m_rm, text.constData(), &gotType, &gotBoard)), status);
    // Filling the buffer with 'x' and no terminator means the host compare passes only if the call
    // writes a terminated string. A refused name must leave it empty and the port 0.
    char gotHost[VI_FIND_BUFLEN];
    memset(gotHost, 'x', sizeof gotHost);
    ViUInt16 gotPort = 0xFFFF;
    QCOMPARE(int(m_endpoint(m_rm, text.constData(), gotHost, &gotPort)), status);
    QCOMPARE(QString::fromLatin1(gotHost), host);
    QCOMPARE(int(gotPort), port);
    // Type and board are compared only on success; refused rows carry no expectation for them.
    if (status != Ok)
      return;
    QCOMPARE(int(gotType), type);
    QCOMPARE(int(gotBoard), board);
  }

  void refusedCallers()
  {
    ViUInt16 type = 0;
    ViUInt16 board = 0;
    const char* name = "TCPIP::h::INSTR";
    QCOMPARE(m_parse(0, name, &type, &board), VI_ERROR_INV_OBJECT);
    // A null name is refused as a bad name, not as a bad session.
    QCOMPARE(m_parse(m_rm, nullptr, &type, &board), VI_ERROR_INV_RSRC_NAME);
    char host[VI_FIND_BUFLEN] = "x";
    ViUInt16 port = 1;
    // Even with an unknown session, both outputs are cleared: "x" becomes empty and 1 becomes 0.
    QCOMPARE(m_endpoint(0xFFFFFFu, name, host, &port), VI_ERROR_INV_OBJECT);
    QCOMPARE(QString(host), QString());
    QCOMPARE(int(port), 0);
  }
};

ZINTARA_TEST_MAIN(TestResourceNames)
#include "tst_resourcenames.moc"

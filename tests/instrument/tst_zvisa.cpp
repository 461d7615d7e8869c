// Our VISA library against the simulated instrument: reply framing, read
// statuses, attributes, clear, resource names and searches.

#include "instrument/visa/zvisa.h"
#include "tests/support/generousbound.h"
#include "tests/support/linkrows.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QLibrary>

#include <atomic>
#include <thread>

// Loads the VISA library with QLibrary and calls its exported functions directly. One resource
// manager is shared by all tests, while init opens a fresh session on the default resource for
// each test and cleanup closes it.
class TestZVisa : public QObject
{
  Q_OBJECT

  QLibrary m_lib;
  SimInstrumentProcess m_sim;
  ViSession m_rm = 0;
  // The current test's session; init sets it and reopen replaces it.
  ViSession m_vi = 0;

  // Resolves an export by name and casts it; VI takes the function type from the zvisa.h
  // declaration, so each call is checked against the header's signature.
  template <typename F> F fn(const char* name) { return reinterpret_cast<F>(m_lib.resolve(name)); }
#define VI(name) fn<decltype(&name)>(#name)

  // The test's session, over another link.
  bool reopen(int link)
  {
    // Closes the session first so each session has only one open handle; the 2000 ms time-out
    // matches the one init sets.
    VI(viClose)(m_vi);
    m_vi = 0;
    const QByteArray name = m_sim.resource(SimInstrumentProcess::Link(link)).toLatin1();
    return VI(viOpen)(m_rm, name.constData(), 0, 0, &m_vi) == VI_SUCCESS &&
           VI(viSetAttribute)(m_vi, VI_ATTR_TMO_VALUE, 2000) == VI_SUCCESS;
  }

  // The written count is discarded; only the status is returned.
  ViStatus send(const QByteArray& text)
  {
    ViUInt32 n = 0;
    return VI(viWrite)(m_vi, reinterpret_cast<ViConstBuf>(text.constData()), ViUInt32(text.size()),
                       &n);
  }

  // Sizes the buffer to the request, then cuts it to the bytes delivered, so it keeps a partial
  // reply even when the read ends in an error.
  ViStatus readInto(QByteArray& out, ViUInt32 count)
  {
    out.resize(int(count));
    ViUInt32 got = 0;
    const ViStatus s = VI(viRead)(m_vi, reinterpret_cast<ViBuf>(out.data()), count, &got);
    out.resize(int(got));
    return s;
  }

private slots:
  // The resource manager is opened once here and closed in cleanupTestCase.
  void initTestCase()
  {
    m_lib.setFileName(SimInstrumentProcess::visaLibrary());
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    QVERIFY(m_sim.start());
    QCOMPARE(VI(viOpenDefaultRM)(&m_rm), VI_SUCCESS);
  }

  // Clears any fault and the error queue so that nothing from one test carries into the next.
  void init()
  {
    QVERIFY(m_sim.command(":SIM:FAULT NONE"));
    QVERIFY(m_sim.command(":SIM:ERR:CLEAR"));
    QCOMPARE(VI(viOpen)(m_rm, m_sim.resource().toLatin1().constData(), 0, 0, &m_vi), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
  }

  void cleanup()
  {
    VI(viClose)(m_vi);
    // resourceNames, search and aliasGivenTwoTargets set the alias table; it is unset so later
    // opens see none.
    qunsetenv("ZVISA_ALIASES");
  }

  void cleanupTestCase()
  {
    VI(viClose)(m_rm);
  }

  // A block is passed by its count: its newlines do not end the reply.
  void blockWithNewlinesIsOneReply()
  {
    QCOMPARE(send(":SIM:BLOCK? 300"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 1000), VI_SUCCESS);
    // "#3300" is 5 bytes ('#', the digit count 3, then "300"), followed by 300 data bytes and one
    // newline.
    QCOMPARE(reply.size(), 5 + 300 + 1);
    QVERIFY(reply.startsWith("#3300"));
    QVERIFY(reply.endsWith('\n'));
    for (int k = 0; k < 300; ++k)
      QCOMPARE(int(quint8(reply[5 + k])), k % 251);
  }

  // A second session is answered while the first one's large block waits.
  void sessionsAreServedAtOnce()
  {
    ViSession other = 0;
    QCOMPARE(VI(viOpen)(m_rm, m_sim.resource().toLatin1().constData(), 0, 0, &other), VI_SUCCESS);
    // The 50 MB reply is requested before the other session's query, and *OPC? must still be
    // answered before anything of the block is read.
    QCOMPARE(send(":SIM:BLOCK? 50000000"), VI_SUCCESS);
    ViUInt32 n = 0;
    QCOMPARE(VI(viWrite)(other, reinterpret_cast<ViConstBuf>("*OPC?"), 5, &n), VI_SUCCESS);
    char small[16] = {};
    QCOMPARE(VI(viRead)(other, reinterpret_cast<ViBuf>(small), sizeof small, &n), VI_SUCCESS);
    QCOMPARE(QByteArray(small, int(n)), QByteArray("1\n"));
    QCOMPARE(VI(viClose)(other), VI_SUCCESS);
    QByteArray chunk;
    qint64 total = 0;
    ViStatus s;
    do {
      s = readInto(chunk, 1 << 20);
      total += chunk.size();
    } while (s == VI_SUCCESS_MAX_CNT);
    QCOMPARE(s, VI_SUCCESS);
    // "#8" is 2 bytes and "50000000" is 8 digits, then the data and a newline; every 1 MiB read
    // before the last returns VI_SUCCESS_MAX_CNT.
    QCOMPARE(total, qint64(2 + 8 + 50000000 + 1));
  }

  void quotedHashIsText()
  {
    QVERIFY(m_sim.command(":SIM:IDN 'Varnholt,\"#9abc\",x'"));
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 1000), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("Varnholt,\"#9abc\",x\n"));
    QVERIFY(m_sim.command(":SIM:IDN 'Varnholt,KVR9,1234.5678K02/100123,2.10'"));
  }

  void maxCountThenEnd_data()
  {
    linkRows();
  }

  void maxCountThenEnd()
  {
    QFETCH(int, link);
    QVERIFY(reopen(link));
    QCOMPARE(send("*OPT?"), VI_SUCCESS);
    QByteArray part;
    // The buffer fills before END arrives, so the read reports MAX_CNT and the rest comes with the
    // next read.
    QCOMPARE(readInto(part, 3), VI_SUCCESS_MAX_CNT);
    QCOMPARE(part, QByteArray("K01"));
    QCOMPARE(readInto(part, 100), VI_SUCCESS);
    QCOMPARE(part, QByteArray(",K02\n"));
  }

  // A message goes out in pieces of the link's largest, END on the last
  // one only, however the writes cut it.
  void messagesSplitToTheLinksLargest_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("largest"); // what the instrument announces
    // Both rows carry 1000 payload bytes per piece: HiSLIP adds its 16-byte message header to the
    // 1000.
    QTest::newRow("vxi-11 maxRecvSize") << int(SimInstrumentProcess::Vxi11) << 1000;
    QTest::newRow("hislip maximum message size")
        << int(SimInstrumentProcess::Hislip) << 1016; // with its header
  }

  void messagesSplitToTheLinksLargest()
  {
    QFETCH(int, link);
    QFETCH(int, largest);
    // The instrument announces its largest message when the link opens, so the limit is set before
    // reopen and restored right after, before opened is checked, so that a failed open does not
    // leave the smaller limit for later tests.
    QVERIFY(m_sim.command(QString(":SIM:LINK:MAX %1").arg(largest)));
    const bool opened = reopen(link);
    QVERIFY(m_sim.command(":SIM:LINK:MAX 1048576"));
    QVERIFY(opened);
    // END is off so the command and the four 1000-byte writes form one message; only the last
    // write sends END.
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    // "#44000" announces a block whose 4-digit length is 4000.
    QCOMPARE(send(":SIM:BLOCK #44000"), VI_SUCCESS);
    const QByteArray data(1000, 'z');
    for (int k = 0; k < 4; ++k) {
      if (k == 3)
        QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
      QCOMPARE(send(data), VI_SUCCESS);
    }
    QCOMPARE(send("*OPC?"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("1\n"));
    QCOMPARE(m_sim.query(":SIM:BLOCK:SIZE?"), QByteArray("4000"));
    // 4013 bytes as four full pieces and the rest with END, then "*OPC?".
    QCOMPARE(m_sim.query(":SIM:LINK:MESS?"), QByteArray("6,2,1000"));
  }

  // The instrument takes a block's bytes as they arrive, in pieces of any
  // size: it keeps the same block as when the block came in one piece, on
  // every link, and runs what follows the block in its message.
  void blockInPiecesIsTheBlockWhole_data()
  {
    linkRows();
  }

  void blockInPiecesIsTheBlockWhole()
  {
    QFETCH(int, link);
    QByteArray data(3000000, Qt::Uninitialized);
    for (int k = 0; k < data.size(); ++k)
      data[k] = char((qint64(k) * 7919) >> 5);
    // "#7" says the length has seven digits, and "3000000" has seven.
    const QByteArray command = ":SIM:BLOCK #7" + QByteArray::number(data.size());
    // The reference comes from one unsplit message: VXI-11 with a 4 MiB limit, which LINK:MESS?
    // confirms as "1,1,<size>"; its checksum is then compared with the checksum of the piecewise
    // block.
    QVERIFY(m_sim.command(":SIM:LINK:MAX 4194304"));
    const bool opened = reopen(SimInstrumentProcess::Vxi11);
    QVERIFY(m_sim.command(":SIM:LINK:MAX 1048576"));
    QVERIFY(opened);
    QCOMPARE(send(command + data), VI_SUCCESS);
    QCOMPARE(m_sim.query(":SIM:LINK:MESS?"),
             "1,1," + QByteArray::number(command.size() + data.size()));
    const QByteArray whole = m_sim.query(":SIM:BLOCK:SUM?");

    QVERIFY(reopen(link));
    // Stores the one-byte block "x" (one length digit, "1"), so BLOCK:SIZE? changes only if the
    // new block is taken whole.
    QVERIFY(m_sim.command(":SIM:BLOCK #11x"));
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    QCOMPARE(send(command), VI_SUCCESS);
    // 3,000,000 is not a multiple of 999: there are 3003 full pieces and a last piece of 3 bytes.
    const int piece = 999;
    for (int at = 0; at < data.size(); at += piece)
      QCOMPARE(send(data.mid(at, piece)), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    // The command follows the block in the same message, and its "1" shows the instrument ran it.
    QCOMPARE(send(";*OPC?"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("1\n"));
    QCOMPARE(m_sim.query(":SIM:BLOCK:SIZE?"), QByteArray::number(data.size()));
    QCOMPARE(m_sim.query(":SIM:BLOCK:SUM?"), whole);
  }

  // A message that ends before its block does (END on a link that carries
  // it) holds no block: the instrument refuses it, whatever it took of it.
  void blockCutShortByEndIsRefused_data()
  {
    QTest::addColumn<int>("link");
    QTest::newRow("vxi-11") << int(SimInstrumentProcess::Vxi11);
    QTest::newRow("hislip") << int(SimInstrumentProcess::Hislip);
    QTest::newRow("usb-tmc") << int(SimInstrumentProcess::UsbTmc);
  }

  void blockCutShortByEndIsRefused()
  {
    QFETCH(int, link);
    QVERIFY(reopen(link));
    QVERIFY(m_sim.command(":SIM:BLOCK #11x"));
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    // The header announces 3,000,000 bytes, only 2,000,000 are sent, and an empty write with END
    // on ends the message early.
    QCOMPARE(send(":SIM:BLOCK #73000000"), VI_SUCCESS);
    QCOMPARE(send(QByteArray(2000000, 'c')), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    QCOMPARE(send(QByteArray()), VI_SUCCESS);
    QCOMPARE(send("SYST:ERR?"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("-161,\"Invalid block data\"\n"));
    // The size is still 1, from "#11x", so nothing of the cut block was kept.
    QCOMPARE(m_sim.query(":SIM:BLOCK:SIZE?"), QByteArray("1"));
  }

  // The status byte through the protocol's own request: bit 2 while the
  // error queue holds an entry.
  void statusByte_data()
  {
    QTest::addColumn<int>("link");
    QTest::newRow("vxi-11 device_readstb") << int(SimInstrumentProcess::Vxi11);
    QTest::newRow("hislip status query") << int(SimInstrumentProcess::Hislip);
    QTest::newRow("usb-tmc") << int(SimInstrumentProcess::UsbTmc);
  }

  void statusByte()
  {
    QFETCH(int, link);
    QVERIFY(reopen(link));
    // Preset to 0xFF so a call that does not write the value cannot pass the first check.
    ViUInt16 stb = 0xFF;
    QCOMPARE(VI(viReadSTB)(m_vi, &stb), VI_SUCCESS);
    QCOMPARE(stb & 0x04, 0);
    QVERIFY(m_sim.command(":SIM:ERR:ADD -222,'Data out of range'"));
    QCOMPARE(VI(viReadSTB)(m_vi, &stb), VI_SUCCESS);
    QCOMPARE(stb & 0x04, 0x04);
  }

  void rawSocketHasNoStatusByte()
  {
    ViUInt16 stb = 0;
    // The init session is on the default resource, which offers no status byte request.
    QCOMPARE(VI(viReadSTB)(m_vi, &stb), VI_ERROR_NSUP_OPER);
  }

  // A read that the instrument leaves hanging past its time-out ends on
  // the abort channel, with what had come.
  void abortChannelEndsAStuckRead()
  {
    QVERIFY(reopen(SimInstrumentProcess::Vxi11));
    // STALL,5 lets five bytes out ("Varnh") and then stops; the 300 ms time-out ends the read well
    // before the stall ends.
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    const int before = m_sim.query(":SIM:ABORTS?").toInt();
    QVERIFY(m_sim.command(":SIM:FAULT STALL,5"));
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    QElapsedTimer t;
    t.start();
    QByteArray part;
    QCOMPARE(readInto(part, 100), VI_ERROR_TMO);
    QVERIFY(t.elapsed() < GenerousMs);
    QCOMPARE(part, QByteArray("Varnh"));
    // Exactly one abort reached the instrument for the one stuck read.
    QCOMPARE(m_sim.query(":SIM:ABORTS?").toInt(), before + 1);
    // After the clear, the reply "1\n" shows that nothing of the stalled reply is left.
    QCOMPARE(VI(viClear)(m_vi), VI_SUCCESS);
    QCOMPARE(send("*OPC?"), VI_SUCCESS);
    QCOMPARE(readInto(part, 100), VI_SUCCESS);
    QCOMPARE(part, QByteArray("1\n"));
  }

  // A new message drops what is left of the reply before it.
  void newMessageDropsAnEarlierReply_data()
  {
    QTest::addColumn<int>("link");
    QTest::newRow("vxi-11") << int(SimInstrumentProcess::Vxi11);
    QTest::newRow("hislip") << int(SimInstrumentProcess::Hislip);
  }

  void newMessageDropsAnEarlierReply()
  {
    QFETCH(int, link);
    QVERIFY(reopen(link));
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    QByteArray part;
    // Four bytes of the *IDN? reply are read and the rest is left; the next read must return the
    // *OPT? reply alone.
    QCOMPARE(readInto(part, 4), VI_SUCCESS_MAX_CNT);
    QCOMPARE(send("*OPT?"), VI_SUCCESS);
    QCOMPARE(readInto(part, 100), VI_SUCCESS);
    QCOMPARE(part, QByteArray("K01,K02\n"));
  }

  void usbSearchListsTheDriversDevices()
  {
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // The alias table is unset, so the only USB resource found is the simulator's USB-TMC device.
    QCOMPARE(VI(viFindRsrc)(m_rm, "USB?*INSTR", &list, &count, desc), VI_SUCCESS);
    QCOMPARE(count, 1u);
    QCOMPARE(QString::fromLatin1(desc), m_sim.resource(SimInstrumentProcess::UsbTmc));
    QCOMPARE(VI(viClose)(list), VI_SUCCESS);
  }

  void timeoutKeepsDeliveredBytes()
  {
    QVERIFY(m_sim.command(":SIM:FAULT STALL,5"));
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    QElapsedTimer t;
    t.start();
    QByteArray part;
    // STALL,5 again: the 200 ms time-out ends the read, and the five bytes that came stay in the
    // buffer.
    QCOMPARE(readInto(part, 100), VI_ERROR_TMO);
    QVERIFY(t.elapsed() < GenerousMs);
    QCOMPARE(part, QByteArray("Varnh"));
  }

  void lostConnectionThenClear()
  {
    QVERIFY(m_sim.command(":SIM:FAULT DROP,4"));
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    QByteArray part;
    // DROP,4 sends four bytes and then cuts the connection; writes fail with CONN_LOST until
    // viClear connects again.
    QCOMPARE(readInto(part, 100), VI_ERROR_CONN_LOST);
    QCOMPARE(part, QByteArray("Varn"));
    QCOMPARE(send("*IDN?"), VI_ERROR_CONN_LOST);
    QCOMPARE(VI(viClear)(m_vi), VI_SUCCESS);
    QCOMPARE(send("*OPC?"), VI_SUCCESS);
    QCOMPARE(readInto(part, 100), VI_SUCCESS);
    QCOMPARE(part, QByteArray("1\n"));
  }

  // viClear drops what the instrument still had to say, and what of it
  // came ahead of the reads.
  void clearDropsPendingReply_data()
  {
    linkRows();
  }

  void clearDropsPendingReply()
  {
    QFETCH(int, link);
    QVERIFY(reopen(link));
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    QByteArray part;
    // A reply is left half read, so the clear must drop both the instrument's rest and what is
    // already buffered.
    QCOMPARE(readInto(part, 3), VI_SUCCESS_MAX_CNT);
    QCOMPARE(VI(viClear)(m_vi), VI_SUCCESS);
    QCOMPARE(send("*OPC?"), VI_SUCCESS);
    QCOMPARE(readInto(part, 100), VI_SUCCESS);
    QCOMPARE(part, QByteArray("1\n"));
  }

  // Another thread ends a read that waits for a dripping reply: it
  // returns VI_ERROR_ABORT with what came so far. A request made while no
  // call is in progress ends none that comes later.
  void terminateEndsOnlyTheCallInProgress_data()
  {
    linkRows();
  }

  void terminateEndsOnlyTheCallInProgress()
  {
    QFETCH(int, link);
    QVERIFY(reopen(link));
    // A terminate made with no call in progress must not end the next read.
    QCOMPARE(VI(viTerminate)(m_vi, 0, VI_NULL), VI_SUCCESS);
    QCOMPARE(send("*OPT?"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("K01,K02\n"));
    QVERIFY(m_sim.command(":SIM:FAULT TRICKLE,1"));
    QCOMPARE(send("*IDN?"), VI_SUCCESS);
    std::atomic<bool> ended{false};
    ViStatus status = VI_SUCCESS;
    // The reader thread writes status and reply, and they are read only after join; ended is
    // atomic because the loop below reads it while the thread runs.
    std::thread reader([&] {
      status = readInto(reply, 1000);
      ended = true;
    });
    // Asked again until it lands inside the read, which drips for seconds.
    while (!ended) {
      VI(viTerminate)(m_vi, 0, VI_NULL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    QCOMPARE(status, VI_ERROR_ABORT);
    // The whole reply is 39 bytes with its newline, so fewer than 30 shows the read ended early.
    QVERIFY(reply.size() < 30);
    QVERIFY(QByteArray("Varnholt,KVR9,1234.5678K02/100123,2.10\n").startsWith(reply));
    char text[VI_FIND_BUFLEN] = {};
    QCOMPARE(VI(viStatusDesc)(m_vi, status, text), VI_SUCCESS);
    QVERIFY2(QByteArray(text).startsWith("User abort occurred during transfer."), text);
    QCOMPARE(VI(viClear)(m_vi), VI_SUCCESS);
    QCOMPARE(send("*OPC?"), VI_SUCCESS);
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("1\n"));
  }

  void endIsSentOnlyWhenAsked()
  {
    ViUInt32 n = 0;
    // With END off, "*OP" does not end the message; "C?" sent with END completes "*OPC?", and each
    // write counts only the bytes it was given.
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    QCOMPARE(VI(viWrite)(m_vi, reinterpret_cast<ViConstBuf>("*OP"), 3, &n), VI_SUCCESS);
    QCOMPARE(n, 3u);
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    QCOMPARE(VI(viWrite)(m_vi, reinterpret_cast<ViConstBuf>("C?"), 2, &n), VI_SUCCESS);
    QCOMPARE(n, 2u); // the newline that carries END is not counted
    QByteArray reply;
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("1\n"));
  }

  void printfPassesPercent()
  {
    QCOMPARE(VI(viPrintf)(m_vi, "%s", ":SIM:IDN 'Varnholt,100%,x'"), VI_SUCCESS);
    QCOMPARE(VI(viPrintf)(m_vi, "*IDN?"), VI_SUCCESS);
    QByteArray reply;
    QCOMPARE(readInto(reply, 100), VI_SUCCESS);
    QCOMPARE(reply, QByteArray("Varnholt,100%,x\n"));
    QVERIFY(m_sim.command(":SIM:IDN 'Varnholt,KVR9,1234.5678K02/100123,2.10'"));
  }

  void attributesWriteTheirOwnSize_data()
  {
    QTest::addColumn<quint32>("attribute");
    QTest::addColumn<int>("size");
    QTest::newRow("timeout") << quint32(VI_ATTR_TMO_VALUE) << 4;
    QTest::newRow("termchar enable") << quint32(VI_ATTR_TERMCHAR_EN) << 2;
    QTest::newRow("send end") << quint32(VI_ATTR_SEND_END_EN) << 2;
    QTest::newRow("interface type") << quint32(VI_ATTR_INTF_TYPE) << 2;
    QTest::newRow("read buffer mode") << quint32(VI_ATTR_RD_BUF_OPER_MODE) << 2;
    QTest::newRow("termchar") << quint32(VI_ATTR_TERMCHAR) << 1;
  }

  void attributesWriteTheirOwnSize()
  {
    QFETCH(quint32, attribute);
    QFETCH(int, size);
    // The buffer is filled with 0xAA, and every byte past the attribute's size must be untouched:
    // 4 bytes for the time-out, 1 for the term char.
    unsigned char buf[16];
    memset(buf, 0xAA, sizeof buf);
    QCOMPARE(VI(viGetAttribute)(m_vi, attribute, buf), VI_SUCCESS);
    for (int k = size; k < 16; ++k)
      QCOMPARE(int(buf[k]), 0xAA);
  }

  void exactStatuses()
  {
    QCOMPARE(VI(viSetBuf)(m_vi, VI_READ_BUF, 4096), VI_SUCCESS);
    QCOMPARE(VI(viSetBuf)(m_vi, VI_WRITE_BUF, 2048), VI_SUCCESS);
    // 8 is not a buffer mask the library accepts, so the call is refused with INV_MASK rather than
    // ignored.
    QCOMPARE(VI(viSetBuf)(m_vi, 8, 2048), VI_ERROR_INV_MASK);
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
    // The interface type is read-only; the read below shows it is unchanged, even after a clear.
    QCOMPARE(VI(viSetAttribute)(m_vi, VI_ATTR_INTF_TYPE, 1), VI_ERROR_ATTR_READONLY);
    QCOMPARE(VI(viClear)(m_vi), VI_SUCCESS);
    ViUInt16 type = 0;
    QCOMPARE(VI(viGetAttribute)(m_vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    QCOMPARE(int(type), VI_INTF_TCPIP);
    // A GPIB-only operation on a TCP/IP session.
    QCOMPARE(VI(viGpibControlREN)(m_vi, VI_GPIB_REN_DEASSERT_GTL), VI_ERROR_NSUP_OPER);
  }

  void resourceNames_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    // The data function runs after initTestCase, so the simulator's port is already known here.
    const QString port = QString::number(m_sim.port());
    QTest::newRow("any case") << "tcpip0::127.0.0.1::" + port + "::socket" << int(VI_SUCCESS);
    // The alias rows resolve through the ZVISA_ALIASES entry that resourceNames sets before each
    // open.
    QTest::newRow("alias") << "GPIB0::28::INSTR" << int(VI_SUCCESS);
    QTest::newRow("alias any case") << "gpib0::28::instr" << int(VI_SUCCESS);
    QTest::newRow("no alias") << "GPIB0::29::INSTR" << int(VI_ERROR_RSRC_NFOUND);
    // Well-formed names that nothing answers give RSRC_NFOUND; malformed names give INV_RSRC_NAME.
    QTest::newRow("nobody listens")
        << QString("TCPIP::127.0.0.1::%1::SOCKET").arg(SimInstrumentProcess::closedPort())
        << int(VI_ERROR_RSRC_NFOUND);
    QTest::newRow("socket without port")
        << "TCPIP::127.0.0.1::SOCKET" << int(VI_ERROR_INV_RSRC_NAME);
    // 99999 is above the largest TCP port, 65535.
    QTest::newRow("bad port") << "TCPIP::127.0.0.1::99999::SOCKET" << int(VI_ERROR_INV_RSRC_NAME);
    QTest::newRow("unknown interface") << "FOO0::1::INSTR" << int(VI_ERROR_INV_RSRC_NAME);
    QTest::newRow("vxi-11") << "TCPIP::127.0.0.1::INSTR" << int(VI_SUCCESS);
    QTest::newRow("vxi-11 device") << "TCPIP0::127.0.0.1::inst0::INSTR" << int(VI_SUCCESS);
    QTest::newRow("vxi-11 gateway") << "TCPIP0::127.0.0.1::gpib0,28::INSTR" << int(VI_SUCCESS);
    QTest::newRow("vxi-11 device refused")
        << "TCPIP::127.0.0.1::com1::INSTR" << int(VI_ERROR_RSRC_NFOUND);
    QTest::newRow("hislip")
        << QString("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(m_sim.hislipPort())
        << int(VI_SUCCESS);
    QTest::newRow("hislip on no server")
        << QString("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(SimInstrumentProcess::closedPort())
        << int(VI_ERROR_RSRC_NFOUND);
    QTest::newRow("hislip bad port")
        << "TCPIP::127.0.0.1::hislip0,x::INSTR" << int(VI_ERROR_INV_RSRC_NAME);
    QTest::newRow("usb-tmc") << m_sim.resource(SimInstrumentProcess::UsbTmc) << int(VI_SUCCESS);
    // 7514 is 0x1D5A in decimal, and the fifth field is the USB interface number 0.
    QTest::newRow("usb-tmc decimal ids, interface")
        << "usb0::7514::1::100123::0::instr" << int(VI_SUCCESS);
    QTest::newRow("usb-tmc other serial")
        << "USB0::0x1D5A::0x0001::999::INSTR" << int(VI_ERROR_RSRC_NFOUND);
    // 0x1D5AB has five hex digits, more than a 16-bit id can hold.
    QTest::newRow("usb-tmc bad id")
        << "USB0::0x1D5AB::0x0001::100123::INSTR" << int(VI_ERROR_INV_RSRC_NAME);
    QTest::newRow("empty") << "" << int(VI_ERROR_INV_RSRC_NAME);
    QTest::newRow("longer than a name's buffer")
        << "TCPIP::127.0.0.1::" + QString(VI_FIND_BUFLEN, 'a') + "::INSTR"
        << int(VI_ERROR_INV_RSRC_NAME);
  }

  void resourceNames()
  {
    QFETCH(QString, name);
    QFETCH(int, status);
    qputenv("ZVISA_ALIASES", ("GPIB0::28::INSTR=" + m_sim.resource()).toLatin1());
    ViSession vi = 0;
    QCOMPARE(VI(viOpen)(m_rm, name.toLatin1().constData(), 0, 0, &vi), ViStatus(status));
    if (status == VI_SUCCESS) {
      ViUInt16 type = 0;
      QCOMPARE(VI(viGetAttribute)(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
      const int expected = name.startsWith("gpib", Qt::CaseInsensitive)  ? VI_INTF_GPIB
                           : name.startsWith("usb", Qt::CaseInsensitive) ? VI_INTF_USB
                                                                         : VI_INTF_TCPIP;
      QCOMPARE(int(type), expected);
      QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
    } else {
      // A failed open must leave the session handle 0.
      QCOMPARE(vi, 0u);
    }
  }

  void search_data()
  {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("found");
    // Names come back in the order of the alias table; the entry written with spaces around '=' is
    // found, with its case kept.
    QTest::newRow("gpib") << "GPIB?*INSTR" << QStringList{"GPIB0::28::INSTR", "gpib1::3::INSTR"};
    QTest::newRow("usb vendor") << "USB[0-9]::0x1D5A::?*INSTR"
                                << QStringList{"USB0::0x1D5A::0x0001::100123::INSTR"};
    QTest::newRow("alternatives") << "(GPIB0|USB0)::?*"
                                  << QStringList{"GPIB0::28::INSTR",
                                                 "USB0::0x1D5A::0x0001::100123::INSTR",
                                                 "USB0::0x0BAD::0x0002::7::INSTR"};
    // The '.' matches only itself, so "GPIB0." matches no name, since every name continues with
    // "::".
    QTest::newRow("dot is literal") << "GPIB0.?*" << QStringList{};
    QTest::newRow("nothing") << "ASRL?*INSTR" << QStringList{};
    // Handed out cut, it would name another resource, or none.
    QTest::newRow("longer than a name's buffer") << "GPIB2?*" << QStringList{};
  }

  void search()
  {
    QFETCH(QString, expression);
    QFETCH(QStringList, found);
    // The GPIB2 name is longer than VI_FIND_BUFLEN, so it must be left out of every search rather
    // than handed out cut.
    qputenv("ZVISA_ALIASES",
            "GPIB0::28::INSTR=TCPIP::h::INSTR;USB0::0x1D5A::0x0001::100123::INSTR=TCPIP::h::INSTR;"
            "USB0::0x0BAD::0x0002::7::INSTR=TCPIP::h::INSTR; gpib1::3::INSTR = TCPIP::h::INSTR;"
            "GPIB2::" +
                QByteArray(VI_FIND_BUFLEN, '9') + "::INSTR=TCPIP::h::INSTR");
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    const ViStatus s = VI(viFindRsrc)(m_rm, expression.toLatin1().constData(), &list, &count, desc);
    // When nothing is found there is no list to walk or close.
    if (found.isEmpty()) {
      QCOMPARE(s, VI_ERROR_RSRC_NFOUND);
      return;
    }
    QCOMPARE(s, VI_SUCCESS);
    QStringList names{QString::fromLatin1(desc)};
    // Follows viFindNext until it stops succeeding; the total must equal the count viFindRsrc
    // gave.
    while (VI(viFindNext)(list, desc) == VI_SUCCESS)
      names << QString::fromLatin1(desc);
    QCOMPARE(int(count), found.size());
    QCOMPARE(names, found);
    QCOMPARE(VI(viClose)(list), VI_SUCCESS);
  }

  // A name given two targets names neither: the resource manager refuses
  // such a table, and an open of the name finds no link. Given twice with
  // one target, it is one alias.
  void aliasGivenTwoTargets_data()
  {
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("manager");
    QTest::addColumn<int>("open");
    // The name is repeated in another case with a different target: a new manager refuses the
    // table, and an open on the older m_rm finds no link for the name.
    QTest::newRow("two targets")
        << QString("TCPIP::127.0.0.1::%1::SOCKET").arg(SimInstrumentProcess::closedPort())
        << int(VI_ERROR_INV_SETUP) << int(VI_ERROR_RSRC_NFOUND);
    QTest::newRow("one target twice") << m_sim.resource() << int(VI_SUCCESS) << int(VI_SUCCESS);
  }

  void aliasGivenTwoTargets()
  {
    QFETCH(QString, second);
    QFETCH(int, manager);
    QFETCH(int, open);
    qputenv("ZVISA_ALIASES",
            ("GPIB0::28::INSTR=" + m_sim.resource() + ";gpib0::28::instr=" + second).toLatin1());
    ViSession rm = 0;
    QCOMPARE(int(VI(viOpenDefaultRM)(&rm)), manager);
    // Closed only if the manager opened.
    if (rm)
      VI(viClose)(rm);
    ViSession vi = 0;
    QCOMPARE(int(VI(viOpen)(m_rm, "GPIB0::28::INSTR", 0, 0, &vi)), open);
    if (vi)
      VI(viClose)(vi);
  }

  void statusTexts()
  {
    char text[VI_FIND_BUFLEN];
    QCOMPARE(VI(viStatusDesc)(m_vi, VI_ERROR_TMO, text), VI_SUCCESS);
    QVERIFY(QByteArray(text).contains("time-out"));
    // An unknown status is described by its hex value: -1 gives FFFFFFFF; a null session is
    // accepted.
    QCOMPARE(VI(viStatusDesc)(0, -1, text), VI_SUCCESS);
    QVERIFY(QByteArray(text).contains("FFFFFFFF"));
  }

  void closedHandlesAreRefused()
  {
    ViSession rm = 0, vi = 0;
    QCOMPARE(VI(viOpenDefaultRM)(&rm), VI_SUCCESS);
    QCOMPARE(VI(viOpen)(rm, m_sim.resource().toLatin1().constData(), 0, 0, &vi), VI_SUCCESS);
    QCOMPARE(VI(viClose)(rm), VI_SUCCESS); // closes its sessions too
    // The session went with its manager, so both handles are now refused as invalid objects.
    QCOMPARE(VI(viClear)(vi), VI_ERROR_INV_OBJECT);
    QCOMPARE(VI(viClose)(rm), VI_ERROR_INV_OBJECT);
  }
};

ZINTARA_TEST_MAIN(TestZVisa)
#include "tst_zvisa.moc"

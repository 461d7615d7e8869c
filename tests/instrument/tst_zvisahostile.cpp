// Our VISA library against peers that break the protocols: each bad reply
// gets a clear status and description within the session's time-out, and
// closes the session when what follows cannot be trusted.

#include "instrument/visa/zvisa.h"
#include "tests/support/scriptedpeer.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QLibrary>

#include <atomic>
#include <future>

namespace {

const ViUInt32 TimeoutMs = 1000;
// Short, since every send that must fail here waits it out in full.
const ViUInt32 StallTimeoutMs = 300;
// Far more than a stalled peer's small receive buffer and our send buffer
// hold together.
const int StalledBytes = 32 * 1024 * 1024;
const int SmallBuffer = 4096;
// Far above what a script takes to reach a step; bounds a broken one.
const std::chrono::seconds ScriptStepWait(10);
// HiSLIP message types the scripts below answer.
const quint8 DeviceClearComplete = 8;
const quint8 DeviceClearAcknowledge = 9;
const quint8 AsyncStatusResponse = 22;
const quint8 AsyncDeviceClearAcknowledge = 23;

QByteArray word(quint32 v)
{
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return QByteArray(b, 4);
}

quint32 xidOf(const QByteArray& call)
{
  return quint32(uchar(call[0])) << 24 | quint32(uchar(call[1])) << 16 |
         quint32(uchar(call[2])) << 8 | uchar(call[3]);
}

// A record of one last fragment.
QByteArray record(const QByteArray& body)
{
  return word(0x80000000u | quint32(body.size())) + body;
}

// An accepted RPC reply: transaction id, REPLY, MSG_ACCEPTED, no verifier,
// the acceptance status, the results.
QByteArray accepted(quint32 xid, const QByteArray& results, quint32 status = 0)
{
  return record(word(xid) + word(1) + word(0) + word(0) + word(0) + word(status) + results);
}

QByteArray hislip(quint8 type, quint8 control, quint32 parameter, const QByteArray& payload = {},
                  quint64 length = ~0ull)
{
  QByteArray h("HS");
  h += char(type);
  h += char(control);
  h += word(parameter);
  const quint64 n = length == ~0ull ? quint64(payload.size()) : length;
  h += word(quint32(n >> 32)) + word(quint32(n));
  return h + payload;
}

} // namespace

class TestZVisaHostile : public QObject
{
  Q_OBJECT

  QLibrary m_lib;
  ViSession m_rm = 0;
  quint16 m_corePort = 0; // what a port mapper of openVxi11 names

  template <typename F> F fn(const char* name) { return reinterpret_cast<F>(m_lib.resolve(name)); }
#define VI(name) fn<decltype(&name)>(#name)

  QString description(ViObject vi, ViStatus status)
  {
    char text[VI_FIND_BUFLEN] = {};
    VI(viStatusDesc)(vi, status, text);
    return QString::fromLatin1(text);
  }

  ViStatus send(ViSession vi, const QByteArray& text)
  {
    ViUInt32 n = 0;
    return VI(viWrite)(vi, reinterpret_cast<ViConstBuf>(text.constData()), ViUInt32(text.size()),
                       &n);
  }

  ViStatus receive(ViSession vi)
  {
    char buf[256];
    ViUInt32 n = 0;
    return VI(viRead)(vi, reinterpret_cast<ViBuf>(buf), sizeof buf, &n);
  }

  // A port mapper that names the core peer's port (or the one given).
  static ScriptedPeer::Script portMapper(const quint16& port)
  {
    return [&port](ScriptedPeer::Connection& c) {
      QByteArray call;
      if (c.readRecord(call))
        c.send(accepted(xidOf(call), word(port)));
    };
  }

  // A VXI-11 session to a core peer that runs `script`, found through a
  // port mapper of its own; both peers serve until the test ends them. 0
  // when either does not start or the session does not open.
  ViSession openVxi11(ScriptedPeer& core, ScriptedPeer& mapper, const ScriptedPeer::Script& script)
  {
    ViSession vi = 0;
    if (!core.start({script}))
      return 0;
    m_corePort = core.port();
    if (!mapper.start({portMapper(m_corePort)}))
      return 0;
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(mapper.port()));
    return VI(viOpen)(m_rm, "TCPIP::127.0.0.1::INSTR", 0, 0, &vi) == VI_SUCCESS ? vi : 0;
  }

  // A HiSLIP server's two channels up to the end of the opening exchange,
  // announcing `largest` as its maximum message size; then `sync` goes on
  // with the synchronous channel, `async` (or a hold) with the other.
  static QList<ScriptedPeer::Script> hislipServer(quint64 largest, ScriptedPeer::Script sync,
                                                  ScriptedPeer::Script async = {})
  {
    const ScriptedPeer::Script opening = [sync](ScriptedPeer::Connection& c) {
      QByteArray header, payload;
      if (!c.readHislip(header, payload))
        return;
      c.send(hislip(1, 0, 0x02000001));
      sync(c);
    };
    const ScriptedPeer::Script asyncOpening = [largest, async](ScriptedPeer::Connection& c) {
      QByteArray header, payload;
      if (!c.readHislip(header, payload))
        return;
      c.send(hislip(18, 0, 0));
      if (!c.readHislip(header, payload))
        return;
      c.send(hislip(16, 0, 0, word(quint32(largest >> 32)) + word(quint32(largest))));
      if (async)
        async(c);
      else
        c.hold();
    };
    return {opening, asyncOpening};
  }

  // A core channel that takes the link and answers the next calls, each
  // with the bytes its `replies` makes of its transaction id.
  static ScriptedPeer::Script core(QList<std::function<QByteArray(quint32)>> replies,
                                   bool closeAfter)
  {
    return [replies, closeAfter](ScriptedPeer::Connection& c) {
      QByteArray call;
      if (!c.readRecord(call))
        return;
      c.send(accepted(xidOf(call), word(0) + word(1) + word(0) + word(1024)));
      for (const std::function<QByteArray(quint32)>& reply : replies) {
        if (!c.readRecord(call))
          return;
        c.send(reply(xidOf(call)));
      }
      if (!closeAfter)
        c.hold();
    };
  }

private slots:
  void initTestCase()
  {
    m_lib.setFileName(SimInstrumentProcess::visaLibrary());
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    QCOMPARE(VI(viOpenDefaultRM)(&m_rm), VI_SUCCESS);
  }

  void cleanupTestCase()
  {
    VI(viClose)(m_rm);
  }

  // A message the instrument stops taking halfway must not leave its rest
  // to be read as the start of the next one: the link is reset, says so,
  // and a device clear opens it anew.
  void hislipWriteCutShortResetsTheLink()
  {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    QByteArray second; // the first message on the link opened again
    QList<ScriptedPeer::Script> scripts =
        hislipServer(quint64(1) << 40, [released](ScriptedPeer::Connection&) {
          ScriptedPeer::Connection::stall(released);
        });
    scripts += hislipServer(quint64(1) << 20, [&second](ScriptedPeer::Connection& c) {
      QByteArray header;
      if (c.readHislip(header, second))
        c.hold();
    });
    ScriptedPeer peer;
    QVERIFY(peer.start(scripts, SmallBuffer));
    ViSession vi = 0;
    const QByteArray name =
        "TCPIP::127.0.0.1::hislip0," + QByteArray::number(peer.port()) + "::INSTR";
    QCOMPARE(VI(viOpen)(m_rm, name.constData(), 0, 0, &vi), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, StallTimeoutMs), VI_SUCCESS);
    ViStatus s = send(vi, QByteArray(StalledBytes, 'x'));
    QCOMPARE(s, VI_ERROR_TMO);
    QVERIFY2(description(vi, s).contains("the link was reset"), qPrintable(description(vi, s)));
    s = send(vi, "*IDN?");
    QCOMPARE(s, VI_ERROR_CONN_LOST);
    QVERIFY2(description(vi, s).contains("the link was reset"), qPrintable(description(vi, s)));
    release.set_value();
    QCOMPARE(VI(viClear)(vi), VI_SUCCESS);
    QCOMPARE(send(vi, "*IDN?"), VI_SUCCESS);
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
    peer.wait();
    QCOMPARE(second, QByteArray("*IDN?"));
  }

  // The asynchronous channel's answers carry no message id. A clear whose
  // acknowledgement does not come in time leaves the channels out of step:
  // the clear opens a new session then, so the old session's late
  // acknowledgement never completes a clear (an instrument that took the
  // completion before the clear would stay clearing).
  void hislipUnacknowledgedClearStartsAnew()
  {
    std::promise<void> letLateGo, lateWent;
    const std::shared_future<void> lateGoes = letLateGo.get_future().share();
    const auto lateAsync = [&](ScriptedPeer::Connection& c) {
      QByteArray header, payload;
      if (!c.readHislip(header, payload))
        return;
      ScriptedPeer::Connection::stall(lateGoes);
      c.send(hislip(AsyncDeviceClearAcknowledge, 0, 0));
      lateWent.set_value();
      c.hold();
    };
    std::atomic<bool> freshSession{false};
    const ScriptedPeer::Script freshSync = [&](ScriptedPeer::Connection& c) {
      freshSession = true;
      c.hold();
    };
    QList<ScriptedPeer::Script> scripts = hislipServer(
        quint64(1) << 20, [](ScriptedPeer::Connection& c) { c.hold(); }, lateAsync);
    scripts += hislipServer(quint64(1) << 20, freshSync);
    ScriptedPeer peer;
    QVERIFY(peer.start(scripts));
    ViSession vi = 0;
    const QByteArray name =
        "TCPIP::127.0.0.1::hislip0," + QByteArray::number(peer.port()) + "::INSTR";
    QCOMPARE(VI(viOpen)(m_rm, name.constData(), 0, 0, &vi), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, StallTimeoutMs), VI_SUCCESS);
    QCOMPARE(VI(viClear)(vi), VI_SUCCESS);
    letLateGo.set_value();
    QVERIFY(lateWent.get_future().wait_for(ScriptStepWait) == std::future_status::ready);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
    peer.wait();
    QVERIFY(freshSession);
  }

  // A status query must not report the status byte of an earlier,
  // timed-out one, which comes late on the same channel.
  void hislipLateStatusResponseIsPassedOver()
  {
    const quint8 earlier = 0x11;
    const quint8 current = 0x42;
    std::promise<void> letLateGo, lateWent;
    const std::shared_future<void> lateGoes = letLateGo.get_future().share();
    const auto async = [&](ScriptedPeer::Connection& c) {
      QByteArray header, payload;
      if (!c.readHislip(header, payload))
        return;
      ScriptedPeer::Connection::stall(lateGoes);
      c.send(hislip(AsyncStatusResponse, earlier, 0));
      lateWent.set_value();
      if (c.readHislip(header, payload))
        c.send(hislip(AsyncStatusResponse, current, 0));
      c.hold();
    };
    ScriptedPeer peer;
    QVERIFY(peer.start(hislipServer(
        quint64(1) << 20, [](ScriptedPeer::Connection& c) { c.hold(); }, async)));
    ViSession vi = 0;
    const QByteArray name =
        "TCPIP::127.0.0.1::hislip0," + QByteArray::number(peer.port()) + "::INSTR";
    QCOMPARE(VI(viOpen)(m_rm, name.constData(), 0, 0, &vi), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, StallTimeoutMs), VI_SUCCESS);
    ViUInt16 stb = 0;
    QCOMPARE(VI(viReadSTB)(vi, &stb), VI_ERROR_TMO);
    letLateGo.set_value();
    QVERIFY(lateWent.get_future().wait_for(ScriptStepWait) == std::future_status::ready);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    QCOMPARE(VI(viReadSTB)(vi, &stb), VI_SUCCESS);
    QCOMPARE(int(stb), int(current));
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
  }

  // With END off, a write still hands its bytes to the instrument before it
  // reports them written, and reports what the instrument says of them.
  void vxi11WriteWithoutEndGoesOut_data()
  {
    QTest::addColumn<quint32>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("taken") << 0u << int(VI_SUCCESS);
    QTest::newRow("refused with an I/O error") << 17u << int(VI_ERROR_IO);
  }

  void vxi11WriteWithoutEndGoesOut()
  {
    QFETCH(quint32, error);
    QFETCH(int, status);
    QByteArray call;
    const ScriptedPeer::Script corePeer = [&call, error](ScriptedPeer::Connection& c) {
      QByteArray link;
      if (!c.readRecord(link))
        return;
      c.send(accepted(xidOf(link), word(0) + word(1) + word(0) + word(1024)));
      if (!c.readRecord(call))
        return;
      c.send(accepted(xidOf(call), word(error) + word(error ? 0 : 3)));
      c.hold();
    };
    ScriptedPeer core, mapper;
    const ViSession vi = openVxi11(core, mapper, corePeer);
    QVERIFY(vi != 0);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    QCOMPARE(int(send(vi, "abc")), status);
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
    core.wait();
    // device_write (11): flags without END (8), the opaque "abc".
    const int args = 40;
    QVERIFY(call.size() >= args + 24);
    QCOMPARE(quint32(uchar(call[23])), 11u);
    QCOMPARE(call.mid(args + 12, 4), word(0));
    QCOMPARE(call.mid(args + 16, 7), word(3) + "abc");
  }

  // A write larger than the link's largest message goes out in fragments,
  // each before the reply to the one before it (the script reads two calls
  // before it answers one), and ends once every fragment is answered for: a
  // fragment refused, or taken only in part, fails the write, and the bytes
  // reported written are those answered for before it.
  void vxi11FragmentsGoOutAheadOfTheirReplies_data()
  {
    QTest::addColumn<quint32>("error"); // of the second fragment's reply
    QTest::addColumn<quint32>("taken"); // of the first fragment's four bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("written");
    QTest::newRow("all taken") << 0u << 4u << int(VI_SUCCESS) << 10;
    QTest::newRow("second refused") << 17u << 4u << int(VI_ERROR_IO) << 4;
    QTest::newRow("first taken in part") << 0u << 2u << int(VI_ERROR_IO) << 0;
  }

  void vxi11FragmentsGoOutAheadOfTheirReplies()
  {
    QFETCH(quint32, error);
    QFETCH(quint32, taken);
    QFETCH(int, status);
    QFETCH(int, written);
    const quint32 largest = 4;
    QByteArray data;
    const ScriptedPeer::Script corePeer = [&data, error, taken](ScriptedPeer::Connection& c) {
      QByteArray link, first, second, third;
      if (!c.readRecord(link))
        return;
      c.send(accepted(xidOf(link), word(0) + word(1) + word(0) + word(largest)));
      if (!c.readRecord(first) || !c.readRecord(second))
        return;
      c.send(accepted(xidOf(first), word(0) + word(taken)));
      const bool more = c.readRecord(third);
      c.send(accepted(xidOf(second), word(error) + word(error ? 0 : 4)));
      if (more)
        c.send(accepted(xidOf(third), word(0) + word(2)));
      // device_write's opaque follows its 40 bytes of header and 16 of
      // arguments: the length, then the bytes.
      for (const QByteArray* call : {&first, &second, &third})
        data += call->mid(60, 4);
      c.hold();
    };
    ScriptedPeer core, mapper;
    const ViSession vi = openVxi11(core, mapper, corePeer);
    QVERIFY(vi != 0);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    const QByteArray text = "abcdefghij";
    ViUInt32 n = 0;
    QCOMPARE(int(VI(viWrite)(vi, reinterpret_cast<ViConstBuf>(text.constData()),
                             ViUInt32(text.size()), &n)),
             status);
    QCOMPARE(int(n), written);
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
    core.wait();
    QCOMPARE(data.left(8), text.left(8));
  }

  // A read stuck past its time-out whose abort cannot even be sent ends at
  // once, and says why: nothing listens at the abort port the instrument
  // names, or it names no port at all (and no other port stands in).
  void vxi11AbortThatCannotGoOut_data()
  {
    QTest::addColumn<quint32>("abortPort");
    QTest::addColumn<QString>("detail");
    QTest::newRow("nothing listens") << quint32(SimInstrumentProcess::closedPort())
                                     << "the abort channel took no abort: the link was closed";
    QTest::newRow("no port") << quint32(70000)
                             << "the instrument names no abort channel (its port 70000)";
  }

  void vxi11AbortThatCannotGoOut()
  {
    QFETCH(quint32, abortPort);
    QFETCH(QString, detail);
    const ScriptedPeer::Script corePeer = [abortPort](ScriptedPeer::Connection& c) {
      QByteArray call;
      if (!c.readRecord(call))
        return;
      c.send(accepted(xidOf(call), word(0) + word(1) + word(abortPort) + word(1024)));
      if (!c.readRecord(call))
        return;
      c.send(accepted(xidOf(call), word(0) + word(5)));
      c.hold(); // the read's reply never comes
    };
    ScriptedPeer core, mapper;
    const ViSession vi = openVxi11(core, mapper, corePeer);
    QVERIFY(vi != 0);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, StallTimeoutMs), VI_SUCCESS);
    QCOMPARE(send(vi, "*IDN?"), VI_SUCCESS);
    const ViStatus s = receive(vi);
    QCOMPARE(s, VI_ERROR_TMO);
    QVERIFY2(description(vi, s).contains(detail), qPrintable(description(vi, s)));
    QCOMPARE(receive(vi), VI_ERROR_CONN_LOST);
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
  }

  void vxi11Replies_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::newRow("record cut in the middle")
        << 0 << int(VI_ERROR_CONN_LOST) << "after 40 of 100 bytes of a fragment";
    QTest::newRow("fragment of 2^31 - 1 bytes")
        << 1 << int(VI_ERROR_IO) << "a record fragment of 2147483647 bytes exceeds";
    QTest::newRow("last fragment of 2^31 - 1 bytes")
        << 2 << int(VI_ERROR_IO) << "a record fragment of 2147483647 bytes exceeds";
    QTest::newRow("wrong transaction id") << 3 << int(VI_ERROR_IO) << "is not the call's";
    QTest::newRow("program unavailable") << 4 << int(VI_ERROR_IO) << "the program is not available";
    QTest::newRow("call denied") << 5 << int(VI_ERROR_IO) << "the server refused the call";
    QTest::newRow("no reply") << 6 << int(VI_ERROR_TMO) << "did not answer within the time-out";
  }

  void vxi11Replies()
  {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const std::function<QByteArray(quint32)> replies[] = {
        [](quint32) { return word(0x80000000u | 100) + QByteArray(40, 'x'); },
        [](quint32) { return word(0x7FFFFFFF) + QByteArray(64, 'x'); },
        [](quint32) { return word(0xFFFFFFFF) + QByteArray(64, 'x'); },
        [](quint32 xid) { return accepted(xid + 1, word(0) + word(5)); },
        [](quint32 xid) { return accepted(xid, QByteArray(), 1); },
        [](quint32 xid) {
          return record(word(xid) + word(1) + word(1) + word(0) + word(2) + word(2));
        },
        [](quint32) { return QByteArray(); },
    };
    ScriptedPeer corePeer, mapper;
    const ViSession vi = openVxi11(corePeer, mapper, core({replies[kind]}, kind == 0));
    QVERIFY(vi != 0);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    const ViStatus s = send(vi, "*IDN?");
    QCOMPARE(int(s), status);
    QVERIFY2(description(vi, s).contains(detail), qPrintable(description(vi, s)));
    QCOMPARE(send(vi, "*IDN?"), VI_ERROR_CONN_LOST); // the session was closed
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
  }

  // A read's data come straight from the link into the caller's buffer
  // where the reply is a plain one; a reply of another shape, or one that
  // brings more than the buffer takes, reads the same, and one that breaks
  // off within its data says so.
  void vxi11ReadReplies_data()
  {
    const QByteArray data = "0123456789";
    const QByteArray results =
        word(0) + word(4) + word(quint32(data.size())) + data + QByteArray(2, 0);
    QTest::addColumn<QByteArray>("body"); // the reply without its transaction id
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    const QByteArray plain = word(1) + word(0) + word(0) + word(0) + word(0) + results;
    QTest::newRow("plain") << plain << 256 << int(VI_SUCCESS) << "";
    QTest::newRow("more than the buffer takes") << plain << 4 << int(VI_SUCCESS) << "";
    QTest::newRow("with a verifier")
        << word(1) + word(0) + word(0) + word(4) + "abcd" + word(0) + results << 256
        << int(VI_SUCCESS) << "";
    QTest::newRow("data longer than its record")
        << word(1) + word(0) + word(0) + word(0) + word(0) + word(0) + word(4) + word(100) + data
        << 256 << int(VI_ERROR_IO) << "cut short or brings more than was asked for";
    QTest::newRow("broken off within its data")
        << word(1) + word(0) + word(0) + word(0) + word(0) + results.left(16) << 256
        << int(VI_ERROR_CONN_LOST) << "closed the connection";
  }

  void vxi11ReadReplies()
  {
    QFETCH(QByteArray, body);
    QFETCH(int, room);
    QFETCH(int, status);
    QFETCH(QString, detail);
    const bool cut = status == VI_ERROR_CONN_LOST;
    // The record mark announces the whole reply; a cut one stops short.
    const quint32 length = cut ? quint32(body.size() + 4 + 10) : quint32(body.size() + 4);
    const auto written = [](quint32 xid) { return accepted(xid, word(0) + word(5)); };
    const auto read = [&](quint32 xid) { return word(0x80000000u | length) + word(xid) + body; };
    ScriptedPeer corePeer, mapper;
    const ViSession vi = openVxi11(corePeer, mapper, core({written, read}, cut));
    QVERIFY(vi != 0);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    QCOMPARE(send(vi, "*IDN?"), VI_SUCCESS);
    QByteArray got;
    ViStatus s = VI_SUCCESS_MAX_CNT;
    while (s == VI_SUCCESS_MAX_CNT) {
      QByteArray buf(room, '\0');
      ViUInt32 n = 0;
      s = VI(viRead)(vi, reinterpret_cast<ViBuf>(buf.data()), ViUInt32(room), &n);
      got += buf.left(int(n));
    }
    QCOMPARE(int(s), status);
    if (status == VI_SUCCESS)
      QCOMPARE(got, QByteArray("0123456789"));
    else
      QVERIFY2(description(vi, s).contains(detail), qPrintable(description(vi, s)));
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
  }

  // A status byte is one byte: an instrument that sends a larger number
  // for it is told, not cut to its low byte.
  void vxi11StatusByteOfMoreThanAByte()
  {
    ScriptedPeer corePeer, mapper;
    const ViSession vi =
        openVxi11(corePeer, mapper,
                  core({[](quint32 xid) { return accepted(xid, word(0) + word(0x1FF)); }}, false));
    QVERIFY(vi != 0);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    ViUInt16 stb = 0;
    const ViStatus s = VI(viReadSTB)(vi, &stb);
    QCOMPARE(s, VI_ERROR_IO);
    QVERIFY2(description(vi, s).contains("the instrument sends 511 for its status byte"),
             qPrintable(description(vi, s)));
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
  }

  void portMapperWithoutCoreChannel()
  {
    ScriptedPeer mapper;
    const quint16 none = 0;
    QVERIFY(mapper.start({portMapper(none)}));
    qputenv("ZVISA_PORTMAPPER_PORT", QByteArray::number(mapper.port()));
    ViSession vi = 0;
    const ViStatus s = VI(viOpen)(m_rm, "TCPIP::127.0.0.1::INSTR", 0, 0, &vi);
    QCOMPARE(s, VI_ERROR_RSRC_NFOUND);
    QCOMPARE(vi, 0u);
    QVERIFY2(description(0, s).contains("knows no VXI-11 core channel (it answers port 0)"),
             qPrintable(description(0, s)));
  }

  void hislipMessages_data()
  {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("closes");
    QTest::newRow("header without HS")
        << QByteArray("XX") + QByteArray(14, '\0') << int(VI_ERROR_IO)
        << "a HiSLIP message header without the prologue 'HS'" << true;
    QTest::newRow("payload of 2^60 bytes")
        << hislip(7, 0, 0xFFFFFF00u, {}, quint64(1) << 60) << int(VI_ERROR_IO)
        << "a HiSLIP message of 1152921504606846976 bytes exceeds" << true;
    QTest::newRow("fatal error") << hislip(2, 3, 0, "gone") << int(VI_ERROR_CONN_LOST)
                                 << "fatal error 3 (invalid initialization sequence): gone" << true;
    QTest::newRow("header cut") << QByteArray("HS\x07\x00", 4) << int(VI_ERROR_CONN_LOST)
                                << "closed the HiSLIP synchronous channel" << true;
    QTest::newRow("error") << hislip(3, 1, 0, "what") << int(VI_ERROR_IO)
                           << "HiSLIP error 1 (unrecognized message type): what" << false;
  }

  void hislipMessages()
  {
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(bool, closes);
    ScriptedPeer peer;
    const bool cuts = reply.size() < 16;
    const ScriptedPeer::Script sync = [reply, cuts](ScriptedPeer::Connection& c) {
      QByteArray header, payload;
      if (!c.readHislip(header, payload))
        return;
      c.send(hislip(1, 0, 0x02000001));
      if (!c.readHislip(header, payload))
        return;
      c.send(reply);
      if (!cuts)
        c.hold();
    };
    const ScriptedPeer::Script async = [](ScriptedPeer::Connection& c) {
      QByteArray header, payload;
      if (!c.readHislip(header, payload))
        return;
      c.send(hislip(18, 0, 0));
      if (!c.readHislip(header, payload))
        return;
      c.send(hislip(16, 0, 0, word(0) + word(1 << 20)));
      c.hold();
    };
    QVERIFY(peer.start({sync, async}));
    ViSession vi = 0;
    const QByteArray name =
        "TCPIP::127.0.0.1::hislip0," + QByteArray::number(peer.port()) + "::INSTR";
    QCOMPARE(VI(viOpen)(m_rm, name.constData(), 0, 0, &vi), VI_SUCCESS);
    QCOMPARE(VI(viSetAttribute)(vi, VI_ATTR_TMO_VALUE, TimeoutMs), VI_SUCCESS);
    QCOMPARE(send(vi, "*IDN?"), VI_SUCCESS);
    const ViStatus s = receive(vi);
    QCOMPARE(int(s), status);
    QVERIFY2(description(vi, s).contains(detail), qPrintable(description(vi, s)));
    const ViStatus next = receive(vi);
    if (closes)
      QCOMPARE(next, VI_ERROR_CONN_LOST);
    else
      QCOMPARE(next, VI_ERROR_TMO); // still open: nothing more came
    QCOMPARE(VI(viClose)(vi), VI_SUCCESS);
  }
};

ZINTARA_TEST_MAIN(TestZVisaHostile)
#include "tst_zvisahostile.moc"

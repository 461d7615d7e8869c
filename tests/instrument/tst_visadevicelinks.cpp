// A session over every kind of link our VISA library speaks to the
// simulated instrument: raw socket, VXI-11, HiSLIP and USB-TMC.

#include "base/progressloop.h"
#include "instrument/filetransfer.h"
#include "instrument/massmemory.h"
#include "instrument/visa/zvisa.h"
#include "instrument/visadevice.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/linkrows.h"
#include "tests/support/sessionchecks.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const int BlockBytes = 30 * 1000 * 1000;
// Far above the pause between the pieces of a trickled reply, and well
// below the time the whole reply takes.
const int SteadyTimeoutMs = 1000;
// A slow but steady instrument takes an upload in pieces this large, one
// every 150 ms: a block of 1 MiB takes it well above the time-out, and
// each message of a link that takes no more than a quarter of it does too.
const int IntakeBytes = 64 * 1024;
const int SteadyUploadBytes = 1024 * 1024 + 4096;
const int SteadyLinkMessage = 256 * 1024;
const int DefaultLinkMessage = 1024 * 1024;
const int StallTimeoutMs = 1000;
const int OpenTimeoutMs = 5000;
// A reply and a block that drip, a piece every 150 ms, well within the
// time-out each, take far longer as a whole than their deadlines (four
// time-outs for a reply, five for a block's read of a few KB): half a
// minute and more.
const int DripTimeoutMs = 500;
const QString DefaultIdn = "Varnholt,KVR9,1234.5678K02/100123,2.10";
const QString DrippingIdn = DefaultIdn + "," + QString(200, 'x');
const int DrippingBlockBytes = 4000;
const int DrippingBlockPiece = 10;
// A download the user cancels while its one read drips: 30 s at the
// default time-out's pace, whose read would have 25 s.
const int SlowDownloadBytes = 20000;
const int SlowDownloadPiece = 100;
// A slow link that keeps moving: a reply's bytes come a few at a time, a
// piece every 150 ms (100 ms for the short reply), well within the
// time-out, while the whole reply takes several time-outs, and well within
// its deadline (four time-outs for a reply, nine for the block's read).
const int MovingTimeoutMs = 1500;
const int MovingReplyPiece = 6;
const int MovingReplyPauseMs = 100;
const int MovingBlockBytes = 160 * 1024;
const int MovingBlockPiece = 6 * 1024;
// A HiSLIP reply that comes a byte at a time: its message header alone takes
// well beyond the moving time-out, the whole reply well within its deadline.
const int HeaderBytePauseMs = 150;

} // namespace

class TestVisaDeviceLinks : public QObject
{
  Q_OBJECT

  QTemporaryDir m_root;
  QTemporaryDir m_local;
  SimInstrumentProcess m_sim;

  bool open(VisaDevice& d, int link)
  {
    return d.open(m_sim.resource(SimInstrumentProcess::Link(link)));
  }

  // Whether the instrument is still letting a reply out: what is done
  // meanwhile is done before the reply is whole, whatever the time it took.
  bool stillDripping() { return m_sim.query(":SIM:TRICKLING?").toInt() > 0; }

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_root.isValid() && m_local.isValid());
    QVERIFY(m_sim.start({"--root", m_root.path(), "--opt", "K01,K02"}));
  }

  void init()
  {
    QVERIFY(m_sim.command(":SIM:FAULT NONE"));
    QVERIFY(m_sim.command(":SIM:TRIGGER:CLEAR"));
    QVERIFY(m_sim.command(":SIM:INTAKE 0"));
    QVERIFY(m_sim.command(QString(":SIM:LINK:MAX %1").arg(DefaultLinkMessage)));
    QVERIFY(m_sim.command(":SIM:OUTFLOW 0"));
    QVERIFY(m_sim.command(":SIM:ABORTS:IGNORE 0"));
  }

  void identifiesAndCloses_data() { linkRows(); }

  void identifiesAndCloses()
  {
    QFETCH(int, link);
    VisaDevice d;
    QVERIFY(open(d, link));
    QCOMPARE(d.model(), QString("KVR9"));
    QCOMPARE(d.serialNumber(), QString("100123"));
    ushort type = 0;
    QVERIFY(d.interfaceType(type));
    QCOMPARE(int(type), link == SimInstrumentProcess::UsbTmc ? VI_INTF_USB : VI_INTF_TCPIP);
    QVERIFY(d.close());
    QVERIFY(!d.isOpen());
    QVERIFY(open(d, link)); // what close left behind does not stand in the way
  }

  void movesBlocksBothWays_data() { linkRows(); }

  void movesBlocksBothWays()
  {
    QFETCH(int, link);
    VisaDevice d;
    QVERIFY(open(d, link));
    const QByteArray data = transferPattern(BlockBytes);
    const QString up = m_local.filePath("up.wv");
    const QString down = m_local.filePath("down.wv");
    QVERIFY(writeFile(up, data));
    QVERIFY(FileTransfer(d).copyToInstrument(up, "D:/block.wv"));
    QVERIFY(readFile(m_root.filePath("D/block.wv")) == data);
    QVERIFY(FileTransfer(d).copyFromInstrument(down, "D:/block.wv"));
    QVERIFY(readFile(down) == data);
    QVERIFY(answersNextQuery(d));
  }

  // A stalled reply times out; the protocol's own device clear (a new
  // connection on a raw socket, the VXI-11 abort channel first) brings the
  // session back.
  void clearsThroughItsOwnClear_data() { linkRows(); }

  void clearsThroughItsOwnClear()
  {
    QFETCH(int, link);
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(300));
    // A raw socket connects anew; so does a HiSLIP clear while the
    // instrument has not taken all that was sent (the recovery's blank may
    // still be on its way on a loaded machine).
    const bool socket = link == SimInstrumentProcess::Socket;
    const bool hislip = link == SimInstrumentProcess::Hislip;
    const auto resets = [&] {
      const int clears = socket ? 0 : m_sim.query(":SIM:CLEARS?").toInt();
      return clears + (socket || hislip ? m_sim.query(":SIM:CONN?").toInt() : 0);
    };
    const int before = resets();
    const int abortsBefore = m_sim.query(":SIM:ABORTS?").toInt();
    QVERIFY(m_sim.command(":SIM:FAULT STALL,5"));
    QString reply;
    QVERIFY(!d.query("*IDN?", reply));
    QVERIFY(d.recoverTransfer());
    QVERIFY(answersNextQuery(d));
    QVERIFY(resets() > before);
    QCOMPARE(m_sim.query(":SIM:ABORTS?").toInt() - abortsBefore,
             link == SimInstrumentProcess::Vxi11 ? 1 : 0);
  }

  // A reply that arrives in pieces, each well within the time-out, takes
  // longer as a whole than the time-out: the time-out counts from the last
  // byte received, so the reply arrives whole.
  void slowButSteadyReplyArrives_data() { linkRows(); }

  void slowButSteadyReplyArrives()
  {
    QFETCH(int, link);
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(SteadyTimeoutMs));
    QVERIFY(m_sim.command(":SIM:FAULT TRICKLE,3"));
    TraceCapture log;
    QElapsedTimer clock;
    clock.start();
    QString reply;
    const bool answered = d.query("*IDN?", reply);
    QVERIFY2(answered, qPrintable(log.texts().join('\n')));
    QVERIFY(clock.elapsed() > SteadyTimeoutMs);
    QCOMPARE(reply, QString("Varnholt,KVR9,1234.5678K02/100123,2.10"));
    QVERIFY(answersNextQuery(d));
  }

  // An instrument that takes an upload in pieces, each well within the
  // time-out, takes longer for each block than the time-out: the time-out
  // counts from the last byte it took, so the file arrives whole.
  void slowButSteadyUploadArrives_data() { linkRows(); }

  void slowButSteadyUploadArrives()
  {
    QFETCH(int, link);
    const QByteArray data = transferPattern(SteadyUploadBytes);
    const QString up = m_local.filePath("steady.wv");
    QVERIFY(writeFile(up, data));
    QVERIFY(m_sim.command(QString(":SIM:INTAKE %1").arg(IntakeBytes)));
    QVERIFY(m_sim.command(QString(":SIM:LINK:MAX %1").arg(SteadyLinkMessage)));
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(SteadyTimeoutMs));
    TraceCapture log;
    QElapsedTimer clock;
    clock.start();
    const bool sent = FileTransfer(d).copyToInstrument(up, "D:/steady.wv");
    QVERIFY2(sent, qPrintable(log.texts().join('\n')));
    QVERIFY(clock.elapsed() > SteadyTimeoutMs);
    QVERIFY(readFile(m_root.filePath("D/steady.wv")) == data);
    QVERIFY(answersNextQuery(d));
  }

  // An instrument that stops taking an upload in the middle: the upload
  // ends a time-out after the last byte it took, however long it went on
  // before, and its recovery tries the instrument once, not once for each
  // of its commands. The session goes on once the instrument does.
  void stalledUploadGivesUpOnce_data() { linkRows(); }

  void stalledUploadGivesUpOnce()
  {
    QFETCH(int, link);
    const QString up = m_local.filePath("stalled.wv");
    QVERIFY(writeFile(up, transferPattern(SteadyUploadBytes)));
    QVERIFY(m_sim.command(QString(":SIM:INTAKE %1").arg(IntakeBytes)));
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(SteadyTimeoutMs));
    // The instrument stops once the first of the data has reached it (it
    // streams the block then), at the first pass of the events after that.
    const QString name = QString("stalled-%1.wv").arg(QTest::currentDataTag());
    bool paused = false;
    ProgressLoop::setEventHook([&] {
      if (!paused && m_sim.query(":SIM:HIST?").contains((name + ".part").toLatin1()))
        paused = m_sim.pause();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    TraceCapture log;
    const bool sent = FileTransfer(d).copyToInstrument(up, "D:/" + name);
    ProgressLoop::setEventHook(nullptr);
    QVERIFY(m_sim.resume());
    QVERIFY(paused);
    QVERIFY(!sent);
    const QStringList lines = log.texts();
    QVERIFY2(!lines.filter(QRegularExpression("^ERROR: The time-out expired")).isEmpty(),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter("Clearing the link").size(), 0);
    QCOMPARE(lines.filter("VISA >> ").size(), 2); // the listing and the block's command
    QVERIFY2(lines.contains(
                 QString("*** The instrument does not answer: the partial file 'D:\\%1.part' may "
                         "stay on it.")
                     .arg(name)),
             qPrintable(lines.join('\n')));
    QVERIFY(m_sim.command(":SIM:INTAKE 0"));
    QVERIFY(d.setTimeout(OpenTimeoutMs));
    QVERIFY(answersNextQuery(d));
    QVERIFY(!QFile::exists(m_root.filePath("D/" + name)));
  }

  // An instrument that stops answering, and answers late once it goes on:
  // the late reply must not answer a later command. After the failed
  // exchange the session clears its link before its next command, and goes
  // on in step.
  void sessionHealsAfterStall_data() { linkRows(); }

  void sessionHealsAfterStall()
  {
    QFETCH(int, link);
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(writeFile(m_root.filePath("D/heal/a.wv"), "a"));
    QVERIFY(m_sim.command(":SIM:HIST:CLEAR"));
    QVERIFY(d.setTimeout(StallTimeoutMs));
    QVERIFY(answersNextQuery(d)); // the link has taken the time-out
    QVERIFY(m_sim.pause());
    const bool checked = d.checkError();
    QVERIFY(m_sim.resume());
    QVERIFY(!checked);
    // Its reply to the stalled query is on its way.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.query(":SIM:HIST?").contains("SYST:ERR?"), GenerousMs);
    QVERIFY(d.setTimeout(OpenTimeoutMs));
    TraceCapture log;
    QList<RemoteFileEntry> entries;
    QVERIFY2(MassMemory(d).listDirectory(entries, "D:/heal/"), qPrintable(log.texts().join('\n')));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().name, QString("a.wv"));
    QVERIFY(d.checkError());
    QVERIFY(answersNextQuery(d));
  }

  // A reply whose bytes keep coming over a slow network, a reply of a few
  // hundred bytes or a block: each piece within the time-out, the whole
  // taking several time-outs, within its deadline. It arrives whole,
  // whatever LAN link carries it.
  void movingReplyArrivesWhole_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("block");
    for (const QPair<QString, int>& link : namedLinks()) {
      if (link.second == SimInstrumentProcess::UsbTmc)
        continue;
      QTest::newRow(qPrintable(link.first + " reply")) << link.second << false;
      QTest::newRow(qPrintable(link.first + " block")) << link.second << true;
    }
  }

  void movingReplyArrivesWhole()
  {
    QFETCH(int, link);
    QFETCH(bool, block);
    const auto restore = qScopeGuard([this] {
      m_sim.command(":SIM:OUTFLOW 0");
      m_sim.command(":SIM:IDN '" + DefaultIdn + "'");
    });
    QVERIFY(m_sim.command(":SIM:IDN '" + DrippingIdn + "'"));
    const QByteArray data = transferPattern(MovingBlockBytes);
    const QString name = QString("moving-%1.wv").arg(link);
    const QString down = m_local.filePath(name);
    const auto remove = qScopeGuard([down] { QFile::remove(down); });
    QVERIFY(writeFile(m_root.filePath("D/" + name), data));
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(MovingTimeoutMs));
    QVERIFY(m_sim.command(
        block ? QString(":SIM:OUTFLOW %1").arg(MovingBlockPiece)
              : QString(":SIM:OUTFLOW %1,%2").arg(MovingReplyPiece).arg(MovingReplyPauseMs)));
    TraceCapture log;
    QElapsedTimer clock;
    clock.start();
    QString reply;
    const bool read =
        block ? FileTransfer(d).copyFromInstrument(down, "D:/" + name) : d.query("*IDN?", reply);
    QVERIFY2(read, qPrintable(log.texts().join('\n')));
    QVERIFY(clock.elapsed() > MovingTimeoutMs);
    if (block)
      QVERIFY(readFile(down) == data);
    else
      QCOMPARE(reply, DrippingIdn);
    QVERIFY(m_sim.command(":SIM:OUTFLOW 0"));
    QVERIFY(answersNextQuery(d));
  }

  // A HiSLIP reply whose message header itself comes a byte at a time, each
  // well within the time-out, the header as a whole beyond it: the reply
  // keeps moving, as on the other links, and arrives whole.
  void tricklingHeaderArrivesWhole()
  {
    const auto restore = qScopeGuard([this] { m_sim.command(":SIM:OUTFLOW 0"); });
    VisaDevice d;
    QVERIFY(open(d, SimInstrumentProcess::Hislip));
    QVERIFY(d.setTimeout(MovingTimeoutMs));
    QVERIFY(m_sim.command(QString(":SIM:OUTFLOW 1,%1").arg(HeaderBytePauseMs)));
    TraceCapture log;
    QElapsedTimer clock;
    clock.start();
    QString reply;
    QVERIFY2(d.query("*OPT?", reply), qPrintable(log.texts().join('\n')));
    QVERIFY(clock.elapsed() > MovingTimeoutMs);
    QCOMPARE(reply, QString("K01,K02"));
    QVERIFY(m_sim.command(":SIM:OUTFLOW 0"));
    QVERIFY(answersNextQuery(d));
  }

  // A reply that drips, each piece well within the time-out: the read
  // ends by its deadline, before the reply is whole, with the time-out's
  // message, and the session goes on after it. A read ended at its deadline
  // stays ended, also where the VXI-11 abort ends no read and the read's
  // reply then brings data.
  void drippingReplyEndsByItsDeadline_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("block");
    QTest::addColumn<bool>("abortIgnored");
    for (const QPair<QString, int>& link : namedLinks()) {
      QTest::newRow(qPrintable(link.first + " reply")) << link.second << false << false;
      QTest::newRow(qPrintable(link.first + " block")) << link.second << true << false;
    }
    const int vxi = SimInstrumentProcess::Vxi11;
    QTest::newRow("vxi-11 reply, abort ignored") << vxi << false << true;
    QTest::newRow("vxi-11 block, abort ignored") << vxi << true << true;
  }

  void drippingReplyEndsByItsDeadline()
  {
    QFETCH(int, link);
    QFETCH(bool, block);
    QFETCH(bool, abortIgnored);
    const auto restore = qScopeGuard([this] {
      m_sim.command(":SIM:ABORTS:IGNORE 0");
      m_sim.command(":SIM:IDN '" + DefaultIdn + "'");
    });
    QVERIFY(m_sim.command(":SIM:IDN '" + DrippingIdn + "'"));
    QVERIFY(m_sim.command(QString(":SIM:ABORTS:IGNORE %1").arg(abortIgnored ? 1 : 0)));
    // Each row its own file: what one row leaves cannot fail the next.
    const QString name = QString("drip-%1-%2.wv").arg(link).arg(abortIgnored ? 1 : 0);
    const QString down = m_local.filePath(name);
    const auto remove = qScopeGuard([down] { QFile::remove(down); });
    QVERIFY(writeFile(m_root.filePath("D/" + name), transferPattern(DrippingBlockBytes)));
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(DripTimeoutMs));
    // A download reads the error queue first: its data query's reply drips.
    QVERIFY(m_sim.command(
        block ? QString(":SIM:TRIGGER 'MMEM:DATA?',0,'TRICKLE,%1'").arg(DrippingBlockPiece)
              : QString(":SIM:FAULT TRICKLE,1")));
    TraceCapture log;
    QString reply;
    const bool read =
        block ? FileTransfer(d).copyFromInstrument(down, "D:/" + name) : d.query("*IDN?", reply);
    QVERIFY(!read);
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(!errors.filter(QRegularExpression("^ERROR: The time-out expired")).isEmpty(),
             qPrintable(errors.join('\n')));
    if (block) {
      // The download clears the link of the rest itself.
      QVERIFY2(errors.contains("Reading binary data block failed."), qPrintable(errors.join('\n')));
      const QStringList received = errors.filter(" bytes already received.");
      QCOMPARE(received.size(), 1);
      QVERIFY(received.first().section(' ', 0, 0).toInt() < DrippingBlockBytes);
      QVERIFY(!QFile::exists(down));
    } else if (link != SimInstrumentProcess::UsbTmc) {
      // (A USB-TMC read that times out aborts the device's transfer: the
      // rest goes there.)
      QVERIFY(stillDripping());
    }
    QVERIFY(answersNextQuery(d));
  }

  // The user cancels a download while its read waits for a dripping block
  // (its header, a byte at a time, or its data): meanwhile the window's
  // events run, and a second command into the same session, or its close,
  // is refused; the Cancel ends the download, also where the VXI-11 abort
  // ends no read, and the session goes on.
  void cancelEndsASlowDownload_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("abortIgnored");
    for (const QPair<QString, int>& link : namedLinks()) {
      QTest::newRow(qPrintable(link.first + " header")) << link.second << 1 << false;
      QTest::newRow(qPrintable(link.first + " data")) << link.second << SlowDownloadPiece << false;
    }
    const int vxi = SimInstrumentProcess::Vxi11;
    QTest::newRow("vxi-11 data, abort ignored") << vxi << SlowDownloadPiece << true;
  }

  void cancelEndsASlowDownload()
  {
    QFETCH(int, link);
    QFETCH(int, piece);
    QFETCH(bool, abortIgnored);
    const auto restore = qScopeGuard([this] { m_sim.command(":SIM:ABORTS:IGNORE 0"); });
    QVERIFY(m_sim.command(QString(":SIM:ABORTS:IGNORE %1").arg(abortIgnored ? 1 : 0)));
    QVERIFY(writeFile(m_root.filePath("D/slow.wv"), transferPattern(SlowDownloadBytes)));
    const QString down = m_local.filePath("slow.wv");
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(m_sim.command(QString(":SIM:TRIGGER 'MMEM:DATA?',0,'TRICKLE,%1'").arg(piece)));
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    bool acted = false;
    bool busy = false;
    bool secondCommand = true;
    bool closed = true;
    // Acts as the user where events run once the instrument lets the block
    // out, which takes far longer than the test: the download waits for it
    // then, whatever the time its command took.
    ProgressLoop::setEventHook([&] {
      if (!ticked || acted || !stillDripping())
        return;
      acted = true;
      busy = d.isBusy();
      QString reply;
      secondCommand = d.query("*OPT?", reply);
      closed = d.close();
      d.cancel();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    TraceCapture log;
    const bool copied = FileTransfer(d).copyFromInstrument(down, "D:/slow.wv");
    const QStringList lines = log.texts();
    QVERIFY(!copied);
    QVERIFY(acted);
    QVERIFY(busy);
    QVERIFY(!secondCommand);
    QVERIFY(!closed);
    QVERIFY2(lines.contains("The instrument is busy with a transfer: '*OPT?' was not sent."),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("*** Transfer aborted by user."), qPrintable(lines.join('\n')));
    QVERIFY(!QFile::exists(down));
    QVERIFY(d.isOpen());
    QVERIFY(answersNextQuery(d));
  }

  void timesOutWithNothingToRead_data() { linkRows(); }

  void timesOutWithNothingToRead()
  {
    QFETCH(int, link);
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(300));
    TraceCapture log;
    QElapsedTimer clock;
    clock.start();
    QString reply;
    QVERIFY(!d.query(QString(), reply));
    QVERIFY(clock.elapsed() < GenerousMs);
    const QStringList errors = log.texts(TraceError);
    QVERIFY2(!errors.filter(QRegularExpression("^ERROR: The time-out expired")).isEmpty(),
             qPrintable(errors.join('\n')));
    QVERIFY(answersNextQuery(d));
  }
};

ZINTARA_TEST_MAIN(TestVisaDeviceLinks)
#include "tst_visadevicelinks.moc"

// An upload to an instrument that takes its block in a few bytes at a
// time, on every link: the block's write ends by its deadline, the user's
// Cancel ends it, and the window's events run meanwhile.

#include "base/progressloop.h"
#include "instrument/filetransfer.h"
#include "instrument/visadevice.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/linkrows.h"
#include "tests/support/sessionchecks.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// 64 bytes every 10 ms: a few KB a second, each pause far within any
// time-out, so that the link's own time-out, which counts from the last
// byte taken, does not end the write.
const QString SlowIntake = ":SIM:INTAKE 64,10";
// More than the links' buffers hold on both sides, and far more than such
// an intake takes in by any deadline of its writes: minutes of intake.
const int UploadBytes = 4 * 1024 * 1024 + 4096;
// The first chunk of the upload: a link whose write waits for the
// instrument's answer ends that write only once the instrument has taken it.
const qint64 FirstChunk = 1024 * 1024;
// Short: a chunk's write ends a time-out after the link last saw the
// instrument take bytes (on loopback it sees them only in steps of a whole
// window), or at the chunk's deadline of 36 time-outs, which takes in far
// less than the chunk at this intake. Either way it ends with the time-out.
const int ShortTimeoutMs = 1000;
// What the error queue's reading, the listing and the block's command take
// of the intake, far less than a chunk: the events a call's wait lets run
// come before the block too.
const qint64 CommandsBeforeBlock = 4096;
const int OpenTimeoutMs = 5000;

} // namespace

class TestSlowIntake : public QObject
{
  Q_OBJECT

  QTemporaryDir m_root;
  QTemporaryDir m_local;
  SimInstrumentProcess m_sim;
  QString m_upload;

  bool open(VisaDevice& d, int link)
  {
    return d.open(m_sim.resource(SimInstrumentProcess::Link(link)));
  }

  // Neither the file nor its temporary name is on the instrument: it never
  // had the whole block.
  bool nothingStored(const QString& name)
  {
    return !QFile::exists(m_root.filePath("D/" + name)) &&
           !QFile::exists(m_root.filePath("D/" + name + ".part"));
  }

  static QString uploadName(const char* test)
  {
    return QString("%1-%2.wv").arg(test, QTest::currentDataTag());
  }

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_root.isValid() && m_local.isValid());
    QVERIFY(m_sim.start({"--root", m_root.path(), "--opt", "K01,K02"}));
    m_upload = m_local.filePath("slow.wv");
    QVERIFY(writeFile(m_upload, transferPattern(UploadBytes)));
  }

  void init() { QVERIFY(m_sim.command(SlowIntake)); }

  void cleanup() { QVERIFY(m_sim.command(":SIM:INTAKE 0")); }

  // The instrument keeps taking a few bytes at a time: the write ends by
  // its time-out or its deadline, with the time-out's message, long before
  // the instrument has the block; nothing of it is stored, and the session
  // goes on after it.
  void slowIntakeEndsByItsDeadline_data() { linkRows(); }

  void slowIntakeEndsByItsDeadline()
  {
    QFETCH(int, link);
    const QString name = uploadName("deadline");
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(d.setTimeout(ShortTimeoutMs));
    TraceCapture log;
    const bool sent = FileTransfer(d).copyToInstrument(m_upload, "D:/" + name);
    const QStringList lines = log.texts();
    QVERIFY(!sent);
    QVERIFY2(!lines.filter(QRegularExpression("^ERROR: The time-out expired")).isEmpty(),
             qPrintable(lines.join('\n')));
    QVERIFY(!lines.contains("*** Transfer aborted by user."));
    QVERIFY(m_sim.query(":SIM:INTAKE:TAKEN?").toLongLong() < UploadBytes);
    QVERIFY(nothingStored(name));
    QVERIFY(d.setTimeout(OpenTimeoutMs));
    QVERIFY(answersNextQuery(d));
  }

  // The user cancels while the instrument takes the block in slowly: a
  // queued slot runs before the first chunk's write has ended (the
  // instrument has not taken that chunk yet), a second command into the
  // same session, or its close, is refused meanwhile, and the Cancel ends
  // the upload as one between its pieces does; the session goes on.
  void cancelEndsASlowUpload_data() { linkRows(); }

  void cancelEndsASlowUpload()
  {
    QFETCH(int, link);
    const QString name = uploadName("cancel");
    VisaDevice d;
    QVERIFY(open(d, link));
    QVERIFY(m_sim.command(SlowIntake)); // counts from here
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    bool acted = false;
    qint64 takenThen = -1;
    bool secondCommand = true;
    bool closed = true;
    // The upload tells its first progress once its block holds the session.
    bool blockHeld = false;
    connect(&d, &VisaDevice::ProgressUpdate, this, [&] { blockHeld = true; });
    // Acts as the user, where the first events were processed within the
    // block: the instrument has taken more than the commands before it.
    ProgressLoop::setEventHook([&] {
      if (!ticked || acted || !blockHeld)
        return;
      const qint64 taken = m_sim.query(":SIM:INTAKE:TAKEN?").toLongLong();
      if (taken <= CommandsBeforeBlock)
        return;
      acted = true;
      takenThen = taken;
      QString reply;
      secondCommand = d.query("*OPT?", reply);
      closed = d.close();
      d.cancel();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    TraceCapture log;
    const bool sent = FileTransfer(d).copyToInstrument(m_upload, "D:/" + name);
    const QStringList lines = log.texts();
    QVERIFY(!sent);
    QVERIFY(acted);
    QVERIFY2(takenThen >= 0 && takenThen < FirstChunk, qPrintable(QString::number(takenThen)));
    QVERIFY(!secondCommand);
    QVERIFY(!closed);
    QVERIFY2(lines.contains("The instrument is busy with a transfer: '*OPT?' was not sent."),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("*** Transfer aborted by user."), qPrintable(lines.join('\n')));
    QVERIFY(nothingStored(name));
    QVERIFY(d.isOpen());
    QVERIFY(answersNextQuery(d));
  }
};

ZINTARA_TEST_MAIN(TestSlowIntake)
#include "tst_slowintake.moc"

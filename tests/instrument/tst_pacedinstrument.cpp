// Every road to the instrument waits for it with the caller's events
// running: a query, a listing, a download and an upload over every link,
// against an instrument that drips its reply, takes what it is sent in
// slowly, or holds its reply, and over a slow link whose bytes keep moving
// whatever the instrument does. The instrument moves on only at the test's
// word, which a timer on the caller's thread gives: a road that let no
// events run while it waited would end by its deadline, never by that
// word. So the rows count events, not milliseconds. A Cancel given from
// the same timer ends the road, the session answers the next command, and
// nothing is left on either side. The program's stopwatches read a clock
// that the same timer moves on, so that an upload's rate and the pace of
// its progress count ticks too.

#include "base/monotonicclock.h"
#include "base/progressloop.h"
#include "instrument/filetransfer.h"
#include "instrument/massmemory.h"
#include "instrument/visadevice.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/linkrows.h"
#include "tests/support/sessionchecks.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

namespace {

enum Road { Query, Listing, Download, Upload };
enum Slowness { Dripping, SlowIntake, Held, Moving };

// The instrument's file a download fetches, and what an upload sends: more
// than the links' buffers hold on both sides, so that a slow intake holds
// the upload's data.
const int FetchedBytes = 4096;
// A download over a link that keeps moving: its reply comes in many
// pieces, a piece a step, and its Cancel comes once a few have come; its
// progress moves meanwhile.
const int MovingBytes = 512 * 1024;
const int MovingPiece = 4096;
const int PiecesBeforeCancel = 2;
const int UploadBytes = 2 * 1024 * 1024;
// Pieces of a dripping reply and of the intake, one per step: a text reply
// takes a few steps, a download some dozens, an upload's data as many. The
// paced intake takes nothing before the first step.
const int DripPiece = 8;
const int DownloadDripPiece = 256;
// An intake piece holds a link's message header (HiSLIP's 16 bytes).
const int IntakePiece = 16;
const int UploadIntakePiece = 64 * 1024;
// The first event passes give no step, so that each road waits for at least
// these; the Cancel comes before the first step.
const int FirstStepTick = 3;
const int CancelTick = 2;
// Far beyond any step: a road that lets no events run ends here, failing
// its row.
const int TimeoutMs = 5000;
// A deadline's own line, which no row may show: each ends by the test's word.
const QRegularExpression DeadlineLine("within \\d+ ms|time-out expired");
// A Cancel is the user's: no row that the user cancelled tells of a link
// that broke, since the session answers the next command.
const QRegularExpression LostLine("connection .*lost|lost .*connection|link was reset",
                                  QRegularExpression::CaseInsensitiveOption);
const QString AbortedLine = "*** Transfer aborted by user.";
// Each tick moves the program's clock on by this much: a progress report
// is due every third tick.
const int TickMs = 40;
// What an upload's data may be ahead of the instrument's intake when its
// progress is told: what the links' buffers on both sides hold.
const qint64 LeadBytes = 512 * 1024;
// The bytes the instrument takes of an upload before its data: the
// listing and the block's command.
const qint64 CommandBytes = 1024;
// A transfer at the links' full speed, and the largest piece of it that
// may move between two passes of the events: a download's read, an
// upload's largest piece.
const qint64 FullSpeedBytes = 32 * 1024 * 1024;
const qint64 DownloadPiece = 1024 * 1024;
const qint64 LargestUploadPiece = 8 * 1024 * 1024;
// A transfer of a few pieces, cancelled at each of its stages in turn.
const int StagesBytes = 256 * 1024;
const QRegularExpression RateLine("^Transfer rate was ([0-9.]+) kB/s\\.$");

// The clock of the program's stopwatches, moved on only by the test.
class TickClock : public MonotonicClock
{
public:
  int64_t frequency() const override { return 1000; }
  int64_t count() const override { return m_ms.load(); }
  void tick() { m_ms += TickMs; }

private:
  std::atomic<int64_t> m_ms{0};
};

// What the test saw of a transfer with a slow instrument or link: the
// progress told with what the instrument had moved at that moment (taken
// in, or let out), and the ticks while an upload's data came in.
struct Pace
{
  QList<QPair<int, qint64>> reports;
  int dataTicks = 0;
};

const char* roadName(int road)
{
  static const char* const names[] = {"query", "listing", "download", "upload"};
  return names[road];
}

const char* slownessName(int slowness)
{
  static const char* const names[] = {"dripping", "slow-intake", "held", "moving"};
  return names[slowness];
}

// The command whose reply drips or is held: for an upload, the error query
// that follows its data.
QString awaitedCommand(int road)
{
  static const char* const headers[] = {"*IDN?", "MMEM:CAT?", "MMEM:DATA?", "MMEM:DATA"};
  return headers[road];
}

} // namespace

class TestPacedInstrument : public QObject
{
  Q_OBJECT

  QTemporaryDir m_root;
  QTemporaryDir m_local;
  SimInstrumentProcess m_sim;
  TickClock m_clock;

  qint64 intakeTaken() { return m_sim.query(":SIM:INTAKE:TAKEN?").toLongLong(); }

  // The progress moves with what the instrument moves, never further ahead
  // of it than the lead.
  void checkProgress(const Pace& seen, qint64 total, qint64 lead)
  {
    QSet<int> told;
    for (const QPair<int, qint64>& report : seen.reports) {
      if (report.first > 0 && report.first < 100)
        told.insert(report.first);
      QVERIFY2(
          report.first <= 100.0 * double(report.second + lead) / double(total),
          qPrintable(QString("%1 %% with %2 bytes moved").arg(report.first).arg(report.second)));
    }
    QVERIFY2(told.size() >= 3, qPrintable(QString::number(told.size())));
  }

  // An upload's rate counts until the instrument has answered for the data:
  // at most the data over the ticks while they came in, at least over the
  // whole road's.
  void checkUploadRate(const Pace& seen, const QStringList& lines, int ticks)
  {
    const QStringList rates = lines.filter(RateLine);
    QCOMPARE(rates.size(), 1);
    const double rate = RateLine.match(rates.first()).captured(1).toDouble();
    const double kilobytes = UploadBytes / 1024.0;
    const double slowest = kilobytes / (ticks * TickMs / 1000.0);
    const double fastest = kilobytes / ((seen.dataTicks - 2) * TickMs / 1000.0);
    QVERIFY2(
        seen.dataTicks > 2 && rate >= slowest - 0.1 && rate <= fastest + 0.1,
        qPrintable(QString("%1 kB/s, not within %2 to %3").arg(rate).arg(slowest).arg(fastest)));
  }

  QString uploadSource() const { return m_local.filePath("source.wv"); }
  // What a download fetches: over a link that keeps moving, a file of
  // many pieces.
  static QString fetchedFile(int slowness) { return slowness == Moving ? "moving.wv" : "fetch.wv"; }
  static int fetchedBytes(int slowness) { return slowness == Moving ? MovingBytes : FetchedBytes; }
  QString downloadTarget() const { return m_local.filePath("fetched.wv"); }
  QString instrumentFile(const QString& name) const { return m_root.filePath("D/" + name); }

  bool slowDown(int link, int road, int slowness)
  {
    if (!m_sim.command(":SIM:PACE 1"))
      return false;
    switch (slowness) {
    case Dripping: {
      const int piece = road == Download ? DownloadDripPiece : DripPiece;
      return m_sim.command(
          QString(":SIM:TRIGGER '%1',0,'TRICKLE,%2'").arg(awaitedCommand(road)).arg(piece));
    }
    case SlowIntake:
      return m_sim.command(
          QString(":SIM:INTAKE %1,10").arg(road == Upload ? UploadIntakePiece : IntakePiece));
    case Moving:
      return moveSlowly(link, road == Download ? MovingPiece : DripPiece, awaitedCommand(road));
    default:
      return m_sim.command(QString(":SIM:TRIGGER '%1',0,'HOLD'").arg(awaitedCommand(road)));
    }
  }

  // The bytes of every reply pass a slow network a piece at a time, which
  // no clear calls back; a USB device has no network between: its reply
  // itself comes in pieces.
  bool moveSlowly(int link, int piece, const QString& command)
  {
    if (link == SimInstrumentProcess::UsbTmc)
      return m_sim.command(QString(":SIM:TRIGGER '%1',0,'TRICKLE,%2'").arg(command).arg(piece));
    return m_sim.command(QString(":SIM:OUTFLOW %1").arg(piece));
  }

  bool backToPace()
  {
    return m_sim.command(":SIM:INTAKE 0") && m_sim.command(":SIM:OUTFLOW 0") &&
           m_sim.command(":SIM:TRIGGER:CLEAR") && m_sim.command(":SIM:PACE 0");
  }

  // The road's own result, checked where it succeeded.
  bool travel(VisaDevice& d, int road, int slowness)
  {
    switch (road) {
    case Query: {
      QString reply;
      return d.query("*IDN?", reply) && reply.startsWith("Varnholt,KVR9");
    }
    case Listing: {
      QList<RemoteFileEntry> entries;
      return MassMemory(d).listDirectory(entries, "D:/") &&
             std::any_of(entries.cbegin(), entries.cend(),
                         [](const RemoteFileEntry& e) { return e.name == "fetch.wv"; });
    }
    case Download:
      return FileTransfer(d).copyFromInstrument(downloadTarget(), "D:/" + fetchedFile(slowness)) &&
             readFile(downloadTarget()) == transferPattern(fetchedBytes(slowness));
    default:
      return FileTransfer(d).copyToInstrument(uploadSource(), "D:/sent.wv") &&
             readFile(instrumentFile("sent.wv")) == transferPattern(UploadBytes);
    }
  }

  // Neither side holds more than the road made: the instrument's folder its
  // own file, and the upload's file where it went through; the local
  // folder the source, and the download's file where it went through.
  bool nothingStray(bool through, int road)
  {
    QStringList instrument{"fetch.wv", "moving.wv"};
    if (through && road == Upload)
      instrument << "sent.wv";
    QStringList local{"source.wv"};
    if (through && road == Download)
      local << "fetched.wv";
    const QDir::Filters all = QDir::Files | QDir::Hidden | QDir::System;
    const QStringList onInstrument = QDir(m_root.filePath("D")).entryList(all, QDir::Name);
    const QStringList onDisk = QDir(m_local.path()).entryList(all, QDir::Name);
    instrument.sort();
    local.sort();
    if (onInstrument == instrument && onDisk == local)
      return true;
    qWarning() << "instrument:" << onInstrument << "local:" << onDisk;
    return false;
  }

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_root.isValid() && m_local.isValid());
    QVERIFY(m_sim.start({"--root", m_root.path(), "--opt", "K01,K02"}));
    QVERIFY(writeFile(uploadSource(), transferPattern(UploadBytes)));
    QVERIFY(writeFile(instrumentFile("fetch.wv"), transferPattern(FetchedBytes)));
    QVERIFY(writeFile(instrumentFile("moving.wv"), transferPattern(MovingBytes)));
    MonotonicClock::setCurrent(&m_clock);
  }

  void cleanupTestCase() { MonotonicClock::setCurrent(nullptr); }

  void cleanup()
  {
    QVERIFY(backToPace());
    QFile::remove(instrumentFile("sent.wv"));
    QFile::remove(downloadTarget());
  }

  void roadsLetEventsRun_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("slowness");
    QTest::addColumn<bool>("cancel");
    for (const QPair<QString, int>& link : namedLinks())
      for (int road : {Query, Listing, Download, Upload})
        for (int slowness : {Dripping, SlowIntake, Held, Moving})
          for (bool cancel : {false, true})
            QTest::addRow("%s/%s/%s%s", qPrintable(link.first), roadName(road),
                          slownessName(slowness), cancel ? "/cancel" : "")
                << link.second << road << slowness << cancel;
  }

  void roadsLetEventsRun()
  {
    QFETCH(int, link);
    QFETCH(int, road);
    QFETCH(int, slowness);
    QFETCH(bool, cancel);
    VisaDevice d;
    QVERIFY(d.open(m_sim.resource(SimInstrumentProcess::Link(link))));
    QVERIFY(d.setTimeout(TimeoutMs));
    QVERIFY(slowDown(link, road, slowness));
    // An upload's data are well under way when its Cancel comes, and so
    // is a download's reply that keeps moving.
    const bool awaitData = road == Upload && slowness == SlowIntake;
    const bool awaitReply = road == Download && slowness == Moving;
    // A Cancel of a VXI-11 read that waits for a dripping reply ends it
    // through the instrument's abort, which the paced instrument answers at
    // the test's word: only while the window's events run.
    const bool throughAbort =
        link == SimInstrumentProcess::Vxi11 && road != Upload && slowness == Dripping;
    const int abortsBefore = m_sim.query(":SIM:ABORTS?").toInt();
    const qint64 letOutBefore = m_sim.query(":SIM:LETOUT?").toLongLong();
    const qint64 unsentBefore = m_sim.query(":SIM:UNSENT?").toLongLong();
    Pace pace;
    if ((awaitData || awaitReply) && !cancel)
      connect(&d, &VisaDevice::ProgressUpdate, this, [&](int percent) {
        const qint64 moved =
            awaitData ? intakeTaken() : m_sim.query(":SIM:LETOUT?").toLongLong() - letOutBefore;
        pace.reports << qMakePair(percent, moved);
      });
    int ticks = 0;
    bool cancelled = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
      ++ticks;
      m_clock.tick();
      const qint64 taken = awaitData ? intakeTaken() : 0;
      pace.dataTicks += taken > CommandBytes && taken < UploadBytes;
      if (cancel && !cancelled && ticks >= CancelTick &&
          (!awaitData || taken > UploadIntakePiece) &&
          (!awaitReply || m_sim.query(":SIM:LETOUT?").toLongLong() - letOutBefore >=
                              PiecesBeforeCancel * MovingPiece)) {
        cancelled = true;
        d.cancel();
      }
      if (ticks >= FirstStepTick)
        m_sim.command(":SIM:STEP");
    });
    ticker.start(0);
    TraceCapture log;
    const bool through = travel(d, road, slowness);
    ticker.stop();
    const QStringList lines = log.texts();
    const qint64 unsent = m_sim.query(":SIM:UNSENT?").toLongLong() - unsentBefore;
    const int aborts = m_sim.query(":SIM:ABORTS?").toInt() - abortsBefore;
    QVERIFY(backToPace());
    QVERIFY2(ticks >= (cancel ? CancelTick : FirstStepTick), qPrintable(QString::number(ticks)));
    QVERIFY2(lines.filter(DeadlineLine).isEmpty(), qPrintable(lines.join('\n')));
    QCOMPARE(cancelled, cancel);
    QVERIFY2(through != cancel, qPrintable(lines.join('\n')));
    QVERIFY2(lines.filter(LostLine).isEmpty(), qPrintable(lines.join('\n')));
    if (cancel && (road == Download || road == Upload))
      QVERIFY2(lines.contains(AbortedLine), qPrintable(lines.join('\n')));
    // A reply that keeps moving is not waited for once the user has
    // cancelled: its rest never reached the program.
    if (awaitReply && cancel)
      QVERIFY2(unsent > 0, qPrintable(lines.join('\n')));
    if (throughAbort && cancel)
      QCOMPARE(aborts, 1);
    if (awaitData && !cancel) {
      checkProgress(pace, UploadBytes, LeadBytes);
      checkUploadRate(pace, lines, ticks);
    }
    // (A USB device's reply comes in the transfers the session asks it
    // for, the first of them larger than this whole reply.)
    if (awaitReply && !cancel && link != SimInstrumentProcess::UsbTmc)
      checkProgress(pace, MovingBytes, 0);
    if (QTest::currentTestFailed())
      return;
    QVERIFY(!d.isBusy());
    QVERIFY(answersNextQuery(d));
    QVERIFY(nothingStray(through, road));
  }

  // A transfer at full speed lets the events run between its pieces as a
  // slow one does within them: no more than a piece moves between two
  // passes, whatever the time a piece takes.
  void fullSpeedLetsEventsRun_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("road");
    for (const QPair<QString, int>& link : namedLinks())
      for (int road : {Download, Upload})
        QTest::addRow("%s/%s", qPrintable(link.first), roadName(road)) << link.second << road;
  }

  void fullSpeedLetsEventsRun()
  {
    QFETCH(int, link);
    QFETCH(int, road);
    const QByteArray data = transferPattern(int(FullSpeedBytes));
    QVERIFY(writeFile(road == Upload ? uploadSource() : instrumentFile("full.wv"), data));
    const auto restore = qScopeGuard([this] {
      writeFile(uploadSource(), transferPattern(UploadBytes));
      QFile::remove(instrumentFile("full.wv"));
    });
    VisaDevice d;
    QVERIFY(d.open(m_sim.resource(SimInstrumentProcess::Link(link))));
    int passes = 0;
    ProgressLoop::setEventHook([&] { ++passes; });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    const bool moved = road == Upload
                           ? FileTransfer(d).copyToInstrument(uploadSource(), "D:/full.wv")
                           : FileTransfer(d).copyFromInstrument(downloadTarget(), "D:/full.wv");
    QVERIFY(moved);
    QVERIFY(readFile(road == Upload ? instrumentFile("full.wv") : downloadTarget()) == data);
    const qint64 piece = road == Upload ? LargestUploadPiece : DownloadPiece;
    QVERIFY2(passes >= FullSpeedBytes / piece, qPrintable(QString::number(passes)));
  }

  // The user cancels at every stage of a transfer in turn, at each pass of
  // the events from the first to the last, just as it ends too: the
  // transfer is told aborted and leaves nothing, or, where the Cancel came
  // too late, the file is whole; never a broken link, and the session
  // answers the next command. An upload over a file keeps the older one
  // where it was cancelled; once the instrument has the new file whole the
  // Cancel comes too late, and the new file takes the old one's place.
  // Every reply of a LAN link moves at the test's
  // word, given at each pass, so that every exchange of the transfer is a
  // stage of its own.
  void cancelAtEveryStage_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("road");
    QTest::addColumn<bool>("over");
    for (const QPair<QString, int>& link : namedLinks()) {
      QTest::addRow("%s/download", qPrintable(link.first)) << link.second << int(Download) << false;
      QTest::addRow("%s/upload", qPrintable(link.first)) << link.second << int(Upload) << false;
      QTest::addRow("%s/upload over a file", qPrintable(link.first))
          << link.second << int(Upload) << true;
    }
  }

  void cancelAtEveryStage()
  {
    QFETCH(int, link);
    QFETCH(int, road);
    QFETCH(bool, over);
    const QByteArray data = transferPattern(StagesBytes);
    const QString local = m_local.filePath("stages.wv");
    QVERIFY(writeFile(road == Upload ? local : instrumentFile("stages.wv"), data));
    const auto remove = qScopeGuard([&] {
      QFile::remove(local);
      QFile::remove(instrumentFile("stages.wv"));
      QFile::remove(instrumentFile("stages.wv.part"));
    });
    VisaDevice d;
    QVERIFY(d.open(m_sim.resource(SimInstrumentProcess::Link(link))));
    for (int stage = 1;; ++stage) {
      if (over)
        QVERIFY(writeFile(instrumentFile("stages.wv"), "older"));
      QVERIFY(m_sim.command(":SIM:PACE 1") &&
              m_sim.command(QString(":SIM:OUTFLOW %1").arg(StagesBytes)));
      int passes = 0;
      // Past the Cancel the instrument runs free: what the road sends then
      // has a bound of its own in time, which a paced instrument on a busy
      // machine could miss between two of the test's steps.
      ProgressLoop::setEventHook([&] {
        if (++passes == stage) {
          d.cancel();
          m_sim.command(":SIM:PACE 0");
        }
        m_sim.command(":SIM:STEP");
      });
      TraceCapture log;
      const bool through = road == Upload
                               ? FileTransfer(d).copyToInstrument(local, "D:/stages.wv")
                               : FileTransfer(d).copyFromInstrument(local, "D:/stages.wv");
      ProgressLoop::setEventHook(nullptr);
      QVERIFY(backToPace());
      const QStringList lines = log.texts();
      const QString seen = QString("stage %1 of %2:\n").arg(stage).arg(passes) + lines.join('\n');
      QVERIFY2(lines.filter(DeadlineLine).isEmpty() && lines.filter(LostLine).isEmpty(),
               qPrintable(seen));
      QVERIFY2(through != lines.contains(AbortedLine), qPrintable(seen));
      QVERIFY2(answersNextQuery(d), qPrintable(seen));
      const QStringList left = QDir(m_root.filePath("D")).entryList({"stages*"}, QDir::Files);
      const QByteArray there = readFile(instrumentFile("stages.wv"));
      if (road == Download)
        QVERIFY2(through ? readFile(local) == data : !QFile::exists(local), qPrintable(seen));
      else if (through)
        QVERIFY2(left == QStringList{"stages.wv"} && there == data, qPrintable(seen));
      else
        QVERIFY2(left == (over ? QStringList{"stages.wv"} : QStringList()) &&
                     (!over || there == "older"),
                 qPrintable(seen + "\n" + left.join(' ')));
      if (road == Download || !over)
        QFile::remove(road == Download ? local : instrumentFile("stages.wv"));
      if (passes < stage)
        break; // the Cancel came after the transfer's last pass
    }
  }
};

ZINTARA_TEST_MAIN(TestPacedInstrument)
#include "tst_pacedinstrument.moc"

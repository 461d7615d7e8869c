// Every road to the instrument over every link ends soon after the user's
// Cancel, also where the instrument has fallen silent in the middle of it
// (nothing either way, on any of its connections, new ones too), and where
// it takes the VXI-11 abort but does not end the read. The session's
// time-out is far longer than the whole road may take after the Cancel: a
// road that waited for it lets the events run many times over, so each row
// bounds the passes of the events between the Cancel and the road's end,
// never the milliseconds. The session answers the next command once the
// instrument does, and nothing is lost: a download leaves no file, an
// upload's staged file is recorded with its cause.

#include "instrument/filetransfer.h"
#include "instrument/massmemory.h"
#include "instrument/stagedfiles.h"
#include "instrument/visadevice.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/linkrows.h"
#include "tests/support/sessionchecks.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

enum Road { Listing, Download, Upload, Delete, Rename, NewFolder, Run };
enum Condition { Silent, AbortTaken };

const int FetchedBytes = 64 * 1024;
// More than the links' buffers hold on both sides: an instrument that
// stops taking it holds the upload's data.
const int UploadBytes = 16 * 1024 * 1024;
// The upload's data stop coming in after a piece of this size, at the
// test's word only.
const int IntakePiece = 64 * 1024;
// Far longer than the road may take after the Cancel: one that waits for
// the instrument's time-out shows in the count of the passes of the events.
const int SilentTimeoutMs = 30000;
// The passes of the events between the Cancel and the road's end, each at
// least one slice of a call's wait apart: a road that waited out a
// time-out of the session makes several times as many.
const int PassesAfterCancel = 100;
const int CancelTick = 2;
const QRegularExpression DeadlineLine("within \\d+ ms|time-out expired",
                                      QRegularExpression::CaseInsensitiveOption);
const QString AbortedLine = "*** Transfer aborted by user.";
const QByteArray OlderFile = "older";

const char* roadName(int road)
{
  static const char* const names[] = {"listing", "download",   "upload", "delete",
                                      "rename",  "new-folder", "run"};
  return names[road];
}

// The command whose reply the instrument does not give: for an upload, the
// error query after its data; for Run!, the first query of its wait.
QString awaitedCommand(int road)
{
  static const char* const headers[] = {"MMEM:CAT?", "MMEM:DATA?", "MMEM:DATA",          "MMEM:DEL",
                                        "MMEM:MOVE", "MMEM:MDIR",  "SOUR:BB:ARB:WAV:SEL"};
  return headers[road];
}

} // namespace

class TestSilentInstrument : public QObject
{
  Q_OBJECT

  QTemporaryDir m_root;
  QTemporaryDir m_local;
  SimInstrumentProcess m_sim;
  // Each row uploads to a name of its own, over an older file: what one
  // leaves on record cannot answer for the next.
  QString m_sent;

  QString uploadSource() const { return m_local.filePath("source.wv"); }
  QString downloadTarget() const { return m_local.filePath("fetched.wv"); }
  QString instrumentFile(const QString& name) const { return m_root.filePath("D/" + name); }

  bool travel(VisaDevice& d, int road)
  {
    QList<RemoteFileEntry> entries;
    switch (road) {
    case Listing:
      return MassMemory(d).listDirectory(entries, "D:/");
    case Download:
      return FileTransfer(d).copyFromInstrument(downloadTarget(), "D:/fetch.wv");
    case Upload:
      return FileTransfer(d).copyToInstrument(uploadSource(), "D:/" + m_sent);
    case Delete:
      return MassMemory(d).deleteFile("D:/doomed.wv");
    case Rename:
      return MassMemory(d).renameEntry("D:/", "doomed.wv", "renamed.wv");
    case NewFolder:
      return MassMemory(d).makeDirectory("D:/", "folder");
    default:
      return d.playArbWaveform("D:/fetch.wv");
    }
  }

  // The instrument falls silent at the awaited command's reply; an upload's
  // data stop coming in after a piece, and the instrument falls silent there.
  bool arm(int road, int condition)
  {
    if (condition == AbortTaken)
      return m_sim.command(":SIM:ABORTS:IGNORE 1") &&
             m_sim.command(QString(":SIM:TRIGGER '%1',0,'STALL'").arg(awaitedCommand(road)));
    if (road == Upload)
      return m_sim.command(":SIM:HIST:CLEAR") && m_sim.command(":SIM:PACE 1") &&
             m_sim.command(QString(":SIM:INTAKE %1,10").arg(IntakePiece));
    return m_sim.command(QString(":SIM:TRIGGER '%1',0,'PAUSE'").arg(awaitedCommand(road)));
  }

  // Whether the instrument is silent now (or holds the reply): the Cancel
  // comes after that. An upload's instrument is stopped here once its
  // data have begun to come in.
  bool struck(int road, int condition, int cutBefore)
  {
    if (condition == AbortTaken)
      return m_sim.query(":SIM:CUT?").toInt() > cutBefore;
    if (road != Upload)
      return m_sim.isStopped();
    if (m_sim.isStopped())
      return true;
    if (m_sim.query(":SIM:HIST?").contains((m_sent + ".part").toLatin1()))
      return m_sim.pause();
    m_sim.command(":SIM:STEP");
    return false;
  }

  bool backToNormal()
  {
    return m_sim.resume() && m_sim.command(":SIM:TRIGGER:CLEAR") &&
           m_sim.command(":SIM:ABORTS:IGNORE 0") && m_sim.command(":SIM:INTAKE 0") &&
           m_sim.command(":SIM:PACE 0");
  }

  // Nothing of a road the user cancelled is left where it would be taken
  // for whole: no downloaded file, and the older file stays under the
  // upload's target name. What the upload to a silent instrument may have left under its staged
  // name is on record, its cause told; where the recovery reached the
  // instrument, nothing is left.
  bool nothingLost(VisaDevice& d, int road, int condition, const QStringList& lines)
  {
    const QDir::Filters all = QDir::Files | QDir::Hidden | QDir::System;
    const QStringList onDisk = QDir(m_local.path()).entryList(all, QDir::Name);
    if (onDisk != QStringList{"source.wv"}) {
      qWarning() << "local:" << onDisk;
      return false;
    }
    if (road != Upload)
      return true;
    if (readFile(instrumentFile(m_sent)) != OlderFile)
      return false;
    const bool remembered = StagedFiles::isRemembered(d, TargetPath::fromPath("D:\\" + m_sent));
    if (condition == AbortTaken)
      return !remembered && !QFile::exists(instrumentFile(m_sent + ".part"));
    const QString told =
        QString(
            "*** The instrument does not answer: the partial file 'D:\\%1.part' may stay on it.")
            .arg(m_sent);
    return remembered && lines.contains(told);
  }

private slots:
  void initTestCase()
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    QVERIFY(m_root.isValid() && m_local.isValid());
    QVERIFY(m_sim.start({"--root", m_root.path(), "--opt", "K01,K02"}));
    QVERIFY(writeFile(uploadSource(), transferPattern(UploadBytes)));
    QVERIFY(writeFile(instrumentFile("fetch.wv"), transferPattern(FetchedBytes)));
  }

  void init() { QVERIFY(writeFile(instrumentFile("doomed.wv"), "doomed")); }

  void cleanup()
  {
    QVERIFY(backToNormal());
    QFile::remove(downloadTarget());
    for (const QString& name : {m_sent, m_sent + ".part", QString("renamed.wv")})
      QFile::remove(instrumentFile(name));
    QDir(m_root.filePath("D")).rmdir("folder");
  }

  void cancelEndsTheRoadOfASilentInstrument_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("condition");
    for (const QPair<QString, int>& link : namedLinks())
      for (int road : {Listing, Download, Upload, Delete, Rename, NewFolder, Run})
        QTest::addRow("%s/%s/silent", qPrintable(link.first), roadName(road))
            << link.second << road << int(Silent);
    for (int road : {Listing, Download, Upload, Delete})
      QTest::addRow("vxi-11/%s/abort-taken", roadName(road))
          << int(SimInstrumentProcess::Vxi11) << road << int(AbortTaken);
  }

  void cancelEndsTheRoadOfASilentInstrument()
  {
    QFETCH(int, link);
    QFETCH(int, road);
    QFETCH(int, condition);
    m_sent = QString("sent-%1-%2.wv").arg(link).arg(condition);
    QVERIFY(writeFile(instrumentFile(m_sent), OlderFile));
    VisaDevice d;
    QVERIFY(d.open(m_sim.resource(SimInstrumentProcess::Link(link))));
    QVERIFY(d.setTimeout(SilentTimeoutMs));
    const int cutBefore = m_sim.query(":SIM:CUT?").toInt();
    QVERIFY(arm(road, condition));
    int ticks = 0;
    int cancelledAt = -1;
    int silentSince = -1;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
      ++ticks;
      if (silentSince < 0 && struck(road, condition, cutBefore))
        silentSince = ticks;
      if (cancelledAt < 0 && silentSince >= 0 && ticks >= silentSince + CancelTick) {
        cancelledAt = ticks;
        d.cancel();
      }
    });
    ticker.start(0);
    TraceCapture log;
    const bool through = travel(d, road);
    ticker.stop();
    const QStringList lines = log.texts();
    const QString seen =
        QString("%1 passes after the Cancel:\n").arg(ticks - cancelledAt) + lines.join('\n');
    QVERIFY(backToNormal());
    QVERIFY2(cancelledAt > 0, qPrintable(seen));
    QVERIFY2(!through, qPrintable(seen));
    QVERIFY2(ticks - cancelledAt <= PassesAfterCancel, qPrintable(seen));
    QVERIFY2(lines.filter(DeadlineLine).isEmpty(), qPrintable(seen));
    if (road == Download || road == Upload)
      QVERIFY2(lines.contains(AbortedLine), qPrintable(seen));
    QVERIFY(!d.isBusy());
    QVERIFY(d.setTimeout(VisaLink::OpenTimeoutMs));
    QVERIFY2(answersNextQuery(d), qPrintable(seen));
    QVERIFY2(nothingLost(d, road, condition, lines), qPrintable(seen));
  }
};

ZINTARA_TEST_MAIN(TestSilentInstrument)
#include "tst_silentinstrument.moc"

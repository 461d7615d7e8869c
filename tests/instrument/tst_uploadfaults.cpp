// An upload's swap on the simulated instrument, with a fault at a step of
// the swap (the delete of the older file, the rename of the new one, the
// error queries after them), on every link.

#include "base/progressloop.h"
#include "instrument/filetransfer.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/linkrows.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// Far below the default, so that each exchange a fault strikes ends soon;
// far above what an answer takes on a busy machine.
const int ShortTimeoutMs = 1000;

} // namespace

class TestUploadFaults : public QObject
{
  Q_OBJECT

  SimSession s;
  QTemporaryDir local;

  QString localPath(const QString& name) const { return local.path() + "/" + name; }

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  void init()
  {
    QDir(s.root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(s.host("D:/waves")));
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    QVERIFY(s.openAs("KVR9"));
  }

  // A step of the swap whose exchange does not end in "1" and an empty
  // error queue may still have been done: a listing of the folder decides
  // what stays, on every link, once the session has healed. Where the old
  // file is gone the new one takes its name; where it is listed it stays,
  // and the new one goes.
  void unclearSwapSettledByListing_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("protect");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("told");
    const QString kept = "*** 'D:\\waves\\x.wv' stays on the instrument as it was.";
    const struct
    {
      const char* name;
      const char* trigger;
      bool older;
      bool protect;
      const char* content;
    } cases[] = {
        {"delete stalls", "'MMEM:DEL',0,'STALL'", true, false, "newer"},
        {"delete slower than the time-out", "'MMEM:DEL',0,'DELAY,2000'", true, false, "newer"},
        {"its error query stalls", "'MMEM:DEL',1,'STALL'", true, false, "newer"},
        {"delete answers garbled", "'MMEM:DEL',0,'GARBAGE'", true, false, "newer"},
        {"its error query answers garbled", "'MMEM:DEL',1,'GARBAGE'", true, false, "newer"},
        {"another error entry", "'MMEM:DEL',0,'ERROR,-221,Settings conflict'", true, false,
         "newer"},
        {"link dies at the delete", "'MMEM:DEL',0,'DROP'", true, false, "newer"},
        {"refused delete stalls", "'MMEM:DEL',0,'STALL'", true, true, "older"},
        {"link dies at the rename", "'MMEM:MOVE',0,'DROP'", true, false, "newer"},
        {"rename stalls", "'MMEM:MOVE',0,'STALL'", true, false, "newer"},
        {"rename of a new file stalls", "'MMEM:MOVE',0,'STALL'", false, false, "newer"},
        {"rename's error query answers garbled", "'MMEM:MOVE',1,'GARBAGE'", true, false, "newer"},
    };
    for (const QPair<QString, int>& link : namedLinks())
      for (const auto& c : cases)
        QTest::newRow(qPrintable(link.first + ", " + c.name))
            << link.second << QString(c.trigger) << c.older << c.protect << QByteArray(c.content)
            << (c.protect ? kept : QString());
  }

  void unclearSwapSettledByListing()
  {
    QFETCH(int, link);
    QFETCH(QString, trigger);
    QFETCH(bool, older);
    QFETCH(bool, protect);
    QFETCH(QByteArray, content);
    QFETCH(QString, told);
    QVERIFY(s.openAs("KVR9", "K01", SimInstrumentProcess::Link(link)));
    QVERIFY(s.device.setTimeout(ShortTimeoutMs));
    if (older)
      QVERIFY(writeFile(s.host("D:/waves/x.wv"), "older"));
    QVERIFY(writeFile(localPath("x.wv"), "newer"));
    if (protect)
      QVERIFY(s.sim.command(":SIM:PROTECT 'D:\\waves\\x.wv'"));
    QVERIFY(s.sim.command(":SIM:TRIGGER " + trigger));
    TraceCapture log;
    const bool sent = FileTransfer(s.device).copyToInstrument(localPath("x.wv"), "D:/waves/x.wv");
    QVERIFY(s.sim.command(":SIM:PROTECT ''") && s.sim.command(":SIM:TRIGGER:CLEAR"));
    const QStringList errors = log.texts(TraceError);
    QCOMPARE(sent, content == "newer");
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), QStringList{"x.wv"});
    QCOMPARE(readFile(s.host("D:/waves/x.wv")), content);
    QCOMPARE(errors.filter(".part"), QStringList());
    if (!told.isEmpty())
      QVERIFY2(errors.contains(told), qPrintable(errors.join('\n')));
    QVERIFY(s.device.write("*OPC?"));
  }

  // Where a whole new file stays under its temporary name, or may, the log
  // says where it is; what a listing cannot tell is told as such.
  void swapLeftoversTold_data()
  {
    QTest::addColumn<bool>("older");
    QTest::addColumn<QString>("protect");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("delete and removal of the new file refused")
        << true << "'D:\\waves\\x.wv','D:\\waves\\x.wv.part'" << QString()
        << QStringList{"x.wv", "x.wv.part"}
        << QStringList{"*** 'D:\\waves\\x.wv' stays on the instrument as it was.",
                       "*** The new file stays on the instrument as 'D:\\waves\\x.wv.part'."};
    QTest::newRow("no listing after a stalled delete")
        << true << QString() << "'MMEM:DEL',0,'STALL'" << QStringList{"x.wv.part"}
        << QStringList{"*** The folder cannot be listed: the new file stays on the instrument as "
                       "'D:\\waves\\x.wv.part'; 'D:\\waves\\x.wv' may be gone."};
    QTest::newRow("no listing after a stalled rename")
        << false << QString() << "'MMEM:MOVE',0,'STALL'" << QStringList{"x.wv"}
        << QStringList{"*** The folder cannot be listed: the new file is on the instrument as "
                       "'D:\\waves\\x.wv' or as 'D:\\waves\\x.wv.part'."};
  }

  void swapLeftoversTold()
  {
    QFETCH(bool, older);
    QFETCH(QString, protect);
    QFETCH(QString, trigger);
    QFETCH(QStringList, left);
    QFETCH(QStringList, told);
    QVERIFY(s.device.setTimeout(ShortTimeoutMs));
    if (older)
      QVERIFY(writeFile(s.host("D:/waves/x.wv"), "older"));
    QVERIFY(writeFile(localPath("x.wv"), "newer"));
    FileTransfer transfer(s.device);
    if (!trigger.isEmpty()) {
      // The caller's listing stands for the upload's own; the one after
      // the stall is refused.
      FileTransfer::Destination d;
      d.name = "x.wv";
      d.replaces = older;
      d.temporary = "x.wv.part";
      transfer.knowDestination(d);
      QVERIFY(s.sim.command(":SIM:REFUSE 'MMEM:CAT?'"));
      QVERIFY(s.sim.command(":SIM:TRIGGER " + trigger));
    }
    if (!protect.isEmpty())
      QVERIFY(s.sim.command(":SIM:PROTECT " + protect));
    TraceCapture log;
    const bool sent = transfer.copyToInstrument(localPath("x.wv"), "D:/waves/x.wv");
    QVERIFY(s.sim.command(":SIM:PROTECT ''") && s.sim.command(":SIM:REFUSE ''"));
    QVERIFY(!sent);
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), left);
    const QStringList errors = log.texts(TraceError);
    for (const QString& line : told)
      QVERIFY2(errors.contains(line), qPrintable(errors.join('\n')));
    QVERIFY(s.device.write("*OPC?"));
  }

  // An instrument that stops answering right after an upload's data, time
  // and again: each try leaves its temporary file, and the next one takes
  // that name again rather than one more; once the instrument answers, the
  // new file takes the old one's place and nothing else stays. The user
  // gives up on the instrument while it stands stopped: every call then
  // waiting ends by the Cancel, whatever the time.
  void stalledRetriesTakeOneName_data() { linkRows(); }

  void stalledRetriesTakeOneName()
  {
    QFETCH(int, link);
    QVERIFY(s.openAs("KVR9", "K01", SimInstrumentProcess::Link(link)));
    QVERIFY(writeFile(s.host("D:/waves/r.wv"), "older"));
    QVERIFY(writeFile(localPath("r.wv"), "newer"));
    const QString mayStay =
        "*** The instrument does not answer: the partial file 'D:\\waves\\r.wv.part' may stay "
        "on it.";
    ProgressLoop::setEventHook([this] {
      if (s.sim.isStopped())
        s.device.cancel();
    });
    const auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    for (int attempt = 0; attempt < 3; ++attempt) {
      QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:DATA',0,'PAUSE'"));
      TraceCapture log;
      const bool sent = FileTransfer(s.device).copyToInstrument(localPath("r.wv"), "D:/waves/r.wv");
      QVERIFY(s.sim.resume());
      QVERIFY(!sent);
      const QStringList lines = log.texts();
      QVERIFY2(lines.contains(mayStay), qPrintable(lines.join('\n')));
    }
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), (QStringList{"r.wv", "r.wv.part"}));
    QCOMPARE(readFile(s.host("D:/waves/r.wv")), QByteArray("older"));
    TraceCapture log;
    QVERIFY2(FileTransfer(s.device).copyToInstrument(localPath("r.wv"), "D:/waves/r.wv"),
             qPrintable(log.texts().join('\n')));
    QCOMPARE(QDir(s.host("D:/waves")).entryList(QDir::Files), QStringList{"r.wv"});
    QCOMPARE(readFile(s.host("D:/waves/r.wv")), QByteArray("newer"));
  }

  // However a caller spells the target (either separator, a backslash
  // before the name), the listing, the data, the swap and the record of
  // the file left name one file: a retry in the other spelling takes the
  // left name again.
  void oneTargetWhateverItsSpelling_data()
  {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("retry");
    QTest::newRow("backslashes, then slashes") << "D:\\waves\\sub\\x.wv"
                                               << "D:/waves/sub/x.wv";
    QTest::newRow("slashes, then a backslash before the name") << "D:/waves/sub/x.wv"
                                                               << "D:/waves/sub\\x.wv";
  }

  void oneTargetWhateverItsSpelling()
  {
    QFETCH(QString, first);
    QFETCH(QString, retry);
    QVERIFY(writeFile(s.host("D:/waves/sub/x.wv"), "older"));
    QVERIFY(writeFile(localPath("x.wv"), "newer"));
    QVERIFY(s.sim.command(":SIM:PROTECT 'D:\\waves\\sub\\x.wv','D:\\waves\\sub\\x.wv.part'"));
    const bool sent = FileTransfer(s.device).copyToInstrument(localPath("x.wv"), first);
    QVERIFY(s.sim.command(":SIM:PROTECT ''"));
    QVERIFY(!sent);
    TraceCapture log;
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("x.wv"), retry));
    QVERIFY(log.texts().contains("The file 'D:\\waves\\sub\\x.wv.part', left by an earlier upload "
                                 "of 'D:\\waves\\sub\\x.wv', is written over."));
    QCOMPARE(QDir(s.host("D:/waves/sub")).entryList(QDir::Files), QStringList{"x.wv"});
    QCOMPARE(readFile(s.host("D:/waves/sub/x.wv")), QByteArray("newer"));
    // Every path a command names lies in the target's folder.
    const QStringList commands =
        s.takeHistory().filter(QRegularExpression("^MMEM:(CAT\\?|DATA|DEL|MOVE) "));
    QVERIFY(!commands.isEmpty());
    const QRegularExpression quoted("'([^']*)'");
    for (const QString& command : commands)
      for (const QRegularExpressionMatch& path : quoted.globalMatch(command))
        QVERIFY2(path.captured(1).startsWith("D:\\waves\\sub\\"), qPrintable(command));
  }

  // A file of the left name that a listing shows otherwise than it was left
  // is not the program's: it stays as it is.
  void changedLeftFileNotTaken()
  {
    QVERIFY(writeFile(localPath("u.wv"), "newer"));
    QVERIFY(s.device.setTimeout(ShortTimeoutMs));
    QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:DATA',0,'PAUSE'"));
    const bool sent = FileTransfer(s.device).copyToInstrument(localPath("u.wv"), "D:/waves/u.wv");
    QVERIFY(s.sim.resume());
    QVERIFY(!sent);
    QVERIFY(writeFile(s.host("D:/waves/u.wv.part"), "the user's own, longer"));
    QVERIFY(FileTransfer(s.device).copyToInstrument(localPath("u.wv"), "D:/waves/u.wv"));
    QCOMPARE(readFile(s.host("D:/waves/u.wv")), QByteArray("newer"));
    QCOMPARE(readFile(s.host("D:/waves/u.wv.part")), QByteArray("the user's own, longer"));
  }
};

ZINTARA_TEST_MAIN(TestUploadFaults)
#include "tst_uploadfaults.moc"

// Every road of the file panes on an instrument (a listing, a download and
// an upload of a file, an upload over one, the delete of a file and of a
// folder, a rename, a new folder, the copy of a folder either way) over
// every link, against what users bring to them: an error left in the
// instrument's queue before the command, the user's Cancel, and a local
// file that another program writes while it is sent. Each road ends as the
// user meant (kept), tells what happened (told) or refuses with the cause
// (refused); never a failure naming the wrong cause, nor a file told as
// sent that holds parts of two. The Cancel comes through the road's own
// progress window, at a count of the road's progress reports, and the
// local file changes at the upload's first pass of events: no bound here
// is a time.

#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/panes/panefixture.h"
#include "tests/support/filefixture.h"
#include "tests/support/linkrows.h"
#include "tests/support/oncelogged.h"
#include "tests/support/scriptedrewrite.h"
#include "tests/support/sessionchecks.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

enum Road {
  Listing,
  Download,
  Upload,
  UploadOver,
  DeleteFile,
  DeleteFolder,
  Rename,
  NewFolder,
  FolderUp,
  FolderDown
};
enum Condition { StaleError, Cancel, Silent, Rewritten, Grown, Shrunk, Touched };

const char* roadName(int road)
{
  static const char* const names[] = {
      "listing",          "download",           "upload", "upload over a file",
      "delete of a file", "delete of a folder", "rename", "new folder",
      "folder copy up",   "folder copy down"};
  return names[road];
}

const char* conditionName(int condition)
{
  static const char* const names[] = {"stale error",         "cancel",
                                      "cancel while silent", "rewritten in place",
                                      "grown while sent",    "shrunk while sent",
                                      "touched while sent"};
  return names[condition];
}

// Files of many pieces, so that a Cancel or a change comes before their
// last; a folder of many files, so that its delete is cancelled midway.
const int LargeBytes = 4 * 1024 * 1024;
const int TreeFiles = 30;
const int CancelAtReport = 10;
const QString Stale = "The instrument's error queue held '-113,\"Undefined header\"' before the ";
const QRegularExpression WrongCause("failed|Cannot|Invalid");

// What a road's Cancel tells: a transfer, or the delete of a folder.
const QString AbortedLine = "*** Transfer aborted by user.";
const QRegularExpression TreeCancelled(
    "^Deleting folder structure cancelled: (\\d+) of (\\d+) files removed, the others and the "
    "folders stay\\.$");

bool uploads(int road)
{
  return road == Upload || road == UploadOver || road == FolderUp;
}

// The roads of one exchange each (a command and its reply, the error query
// after it): their Cancel comes while the instrument holds the reply.
bool exchanges(int road)
{
  return road == Listing || road == DeleteFile || road == Rename || road == NewFolder;
}

// The command such a road's Cancel comes at, as the instrument names it and
// as the log shows it sent: the road's first listing, or its change.
const char* heldHeader(int road)
{
  return road == Listing      ? "MMEM:CAT?"
         : road == DeleteFile ? "MMEM:DEL"
         : road == Rename     ? "MMEM:MOVE"
                              : "MMEM:MDIR";
}

QString heldLine(int road)
{
  switch (road) {
  case Listing:
    return "VISA >> ':MMEM:CAT? '/var/user/''";
  case DeleteFile:
    return "VISA >> 'MMEM:DEL '/var/user/big.wv'; *OPC?'";
  case Rename:
    return "VISA >> ':MMEM:MOVE '/var/user/big.wv','/var/user/renamed.wv'; *OPC?'";
  default:
    return "VISA >> ':MMEM:MDIR '/var/user/made'; *OPC?'";
  }
}

// What a change's Cancel tells once its command went out.
const QRegularExpression ChangeCancelled(
    "^(Renaming|Creating the folder|Deleting) '[^']+' was cancelled: whether the instrument made "
    "the change is not known; the folder is read anew\\.$");
const QString ListingCancelled = "Reading /var/user/ was cancelled: the tree lists no more "
                                 "folders until it is read anew.";

// The Cancel of the progress window the pane shows for its command.
QtProgressDialog* shownProgress(QWidget* pane)
{
  const QList<QtProgressDialog*> found = pane->findChildren<QtProgressDialog*>();
  return found.isEmpty() ? nullptr : found.last();
}

} // namespace

class TestPaneRoads : public QObject
{
  Q_OBJECT

  SimSession s;
  QTemporaryDir disk;

  QString here(const QString& name) const { return disk.path() + "/" + name; }
  QStringList onInstrument(const QString& folder) const
  {
    return QDir(s.host(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  }

  // Both sides as every road finds them: a large file each way, a file the
  // upload over a file replaces, a folder of many files each way.
  bool lay()
  {
    bool laid = writeFile(here("big.wv"), transferPattern(LargeBytes)) &&
                writeFile(here("up/big.wv"), transferPattern(LargeBytes)) &&
                QDir().mkpath(here("down")) &&
                writeFile(s.host("/var/user/big.wv"), transferPattern(LargeBytes)) &&
                writeFile(s.host("/var/user/old/big.wv"), "older");
    for (int i = 0; i < TreeFiles; ++i)
      laid = laid &&
             writeFile(s.host(QString("/var/user/tree/f%1.wv").arg(i, 2, 10, QChar('0'))), "t");
    return laid;
  }

  // The road as the user takes it; the answers its questions need.
  bool take(int road, Pane& mine, Pane& instrument)
  {
    const int yes = int(QMessageBox::Yes);
    switch (road) {
    case Listing:
      instrument.view.updateAndExpandTree("/var/user/tree");
      return true;
    case Download:
      return mine.drop(instrument, "/var/user/big.wv", here("down/"));
    case Upload:
      return instrument.drop(mine, here("big.wv"), "/var/user/tree/");
    case UploadOver:
      return instrument.drop(mine, here("big.wv"), "/var/user/old/", {yes});
    case DeleteFile:
      return instrument.command("/var/user/big.wv", "Delete", {yes});
    case DeleteFolder:
      return instrument.command("/var/user/tree/", "Delete", {yes});
    case Rename:
      return instrument.command("/var/user/big.wv", "Rename", {"renamed.wv"});
    case NewFolder:
      return instrument.command("/var/user/", "Create Folder", {"made"});
    case FolderUp:
      return instrument.drop(mine, here("up/"), "/var/user/", {yes, yes});
    default:
      return mine.drop(instrument, "/var/user/tree/", here("down/"), {yes, yes});
    }
  }

  // What the road made when it went through.
  bool went(int road, Pane& instrument)
  {
    const QByteArray large = transferPattern(LargeBytes);
    switch (road) {
    case Listing:
      return instrument.remote.indexOfPath("/var/user/tree/f29.wv").isValid();
    case Download:
      return readFile(here("down/big.wv")) == large;
    case Upload:
      return readFile(s.host("/var/user/tree/big.wv")) == large;
    case UploadOver:
      return readFile(s.host("/var/user/old/big.wv")) == large;
    case DeleteFile:
      return !QFileInfo::exists(s.host("/var/user/big.wv"));
    case DeleteFolder:
      return !QFileInfo::exists(s.host("/var/user/tree"));
    case Rename:
      return QFileInfo::exists(s.host("/var/user/renamed.wv")) &&
             !QFileInfo::exists(s.host("/var/user/big.wv"));
    case NewFolder:
      return QFileInfo(s.host("/var/user/made")).isDir();
    case FolderUp:
      return readFile(s.host("/var/user/up/big.wv")) == large;
    default:
      return QDir(here("down/tree")).entryList(QDir::Files).size() == TreeFiles;
    }
  }

  // What the road left where it was cancelled or refused: the instrument's
  // files as they were (the older one an upload would replace too), and
  // nothing half-made on either side.
  void keptAsItWas(int road)
  {
    QCOMPARE(readFile(s.host("/var/user/old/big.wv")), QByteArray("older"));
    QCOMPARE(onInstrument("/var/user/old"), QStringList{"big.wv"});
    QCOMPARE(onInstrument("/var/user/tree").filter(QRegularExpression("big|part")), QStringList());
    QVERIFY(!QFileInfo::exists(s.host("/var/user/up/big.wv")));
    QCOMPARE(onInstrument("/var/user/up").filter("part"), QStringList());
    if (road == Download)
      QCOMPARE(QDir(here("down")).entryList(QDir::Files | QDir::Hidden), QStringList());
  }

  // Both sides laid anew, on a session over the link.
  bool laidAnew(int link)
  {
    QDir(s.root.path()).removeRecursively();
    QDir(disk.path()).removeRecursively();
    ScriptedPrompts::current()->clear();
    return QDir().mkpath(s.host("/var/user")) && QDir().mkpath(disk.path()) &&
           s.openAs("JOLT7", "K01", SimInstrumentProcess::Link(link)) && lay();
  }

  // An upload's local file, changed by another program once its data are
  // under way.
  static bool change(const QString& path, int condition)
  {
    const QByteArray other = QByteArray(LargeBytes, 'n');
    switch (condition) {
    case Rewritten:
      return ScriptedRewrite::inPlace(path, other);
    case Grown:
      return ScriptedRewrite::inPlace(path, transferPattern(LargeBytes) + "more");
    case Shrunk:
      return ScriptedRewrite::inPlace(path, transferPattern(LargeBytes / 2));
    default:
      return ScriptedRewrite::touch(
          path, ScriptedRewrite::secondsLater(ScriptedRewrite::modified(path), 1));
    }
  }

private slots:
  void initTestCase()
  {
    QVERIFY(disk.isValid());
    QVERIFY(s.start());
    qRegisterMetaType<VisaDevice*>();
  }

  void paneRoadsMeetConditions_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("condition");
    for (const QPair<QString, int>& link : namedLinks())
      for (int road = Listing; road <= FolderDown; ++road) {
        QList<int> conditions{StaleError};
        // A road that shows a progress window offers its Cancel; the others
        // are one exchange each, bounded by the session's time-out.
        if (road == Download || uploads(road) || road == DeleteFolder || road == FolderDown)
          conditions << Cancel;
        // One exchange shows its progress window as the longer roads do.
        if (exchanges(road))
          conditions << Cancel << Silent;
        if (uploads(road))
          conditions << Rewritten << Grown << Shrunk << Touched;
        for (int condition : conditions)
          QTest::addRow("%s/%s/%s", qPrintable(link.first), roadName(road),
                        conditionName(condition))
              << link.second << road << condition;
      }
  }

  void paneRoadsMeetConditions()
  {
    QFETCH(int, link);
    QFETCH(int, road);
    QFETCH(int, condition);
    QVERIFY(laidAnew(link));
    Pane mine(nullptr);
    Pane instrument(&s.device);
    // The panes show the road's folders before the condition comes.
    for (const char* folder : {"/var/user/", "/var/user/tree/", "/var/user/old/"})
      QVERIFY(instrument.at(folder).isValid());
    if (condition == StaleError)
      QVERIFY(s.sim.command(":SIM:ERR:ADD -113,'Undefined header'"));
    // A one-exchange road's instrument holds the reply (slow) or never
    // gives it (silent); the Cancel comes at the first pass of events after
    // the command went out.
    const bool held = exchanges(road) && (condition == Cancel || condition == Silent);
    if (held)
      QVERIFY(s.sim.command(QString(":SIM:TRIGGER '%1',0,'%2'")
                                .arg(heldHeader(road), condition == Cancel ? "HOLD" : "STALL")));
    int reports = 0;
    const QMetaObject::Connection canceller =
        connect(&s.device, &VisaDevice::ProgressUpdate, this, [&] {
          if (condition != Cancel || ++reports != CancelAtReport / (road == DeleteFolder ? 1 : 10))
            return;
          for (QCustomTreeView* pane : {&mine.view, &instrument.view})
            if (QtProgressDialog* progress = shownProgress(pane))
              QMetaObject::invokeMethod(progress, &QtProgressDialog::reject, Qt::QueuedConnection);
        });
    const QString source = road == FolderUp ? here("up/big.wv") : here("big.wv");
    const bool changing = condition >= Rewritten;
    bool changed = false;
    const OnceLogged whileSent(
        held ? heldLine(road) : QString("Sending %1 bytes of binary data...").arg(LargeBytes), [&] {
          changed = changing && change(source, condition);
          for (QCustomTreeView* pane : {&mine.view, &instrument.view})
            if (QtProgressDialog* progress = held ? shownProgress(pane) : nullptr)
              progress->reject();
        });
    QSignalSpy shown(&instrument.view, &QCustomTreeView::errMsg);
    QSignalSpy shownHere(&mine.view, &QCustomTreeView::errMsg);
    TraceCapture log;
    QVERIFY(take(road, mine, instrument));
    disconnect(canceller);
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    // What the road told as a failure, apart: the instrument's own reports
    // of a block the Cancel cut short are traffic.
    QStringList lines;
    QStringList errors;
    for (const TraceLine& line : log.lines()) {
      lines << line.first;
      if (line.second == TraceError)
        errors << line.first;
    }
    const QString seen = lines.join('\n');
    QStringList told;
    for (const QSignalSpy* spy : {&shown, &shownHere})
      for (const QList<QVariant>& e : *spy)
        told << e.at(0).toString();
    QVERIFY2(s.device.write("*OPC?"), qPrintable(seen)); // the session answers
    switch (condition) {
    case StaleError:
      // Kept: told as older than the command, which goes through.
      QVERIFY2(!lines.filter(Stale).isEmpty(), qPrintable(seen));
      QCOMPARE(lines.filter(WrongCause), QStringList());
      QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
      QVERIFY2(went(road, instrument), qPrintable(seen));
      break;
    case Silent:
    case Cancel:
      if (held) {
        cancelledExchange(road, instrument, whileSent.happened(), told, lines, errors);
        break;
      }
      // Told: what the user did, and no fault of the instrument's.
      QVERIFY2(reports >= CancelAtReport / (road == DeleteFolder ? 1 : 10), qPrintable(seen));
      QVERIFY2(errors.filter(QRegularExpression("Cannot|Invalid")).isEmpty(), qPrintable(seen));
      if (road == DeleteFolder) {
        const QRegularExpressionMatch match = TreeCancelled.match(told.value(0));
        QVERIFY2(match.hasMatch(), qPrintable(told.join('\n') + "\n" + seen));
        const int removed = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), TreeFiles);
        QVERIFY2(removed > 0 && removed < TreeFiles, qPrintable(told.join('\n')));
        QCOMPARE(onInstrument("/var/user/tree").size(), TreeFiles - removed);
      } else {
        QVERIFY2(lines.contains(AbortedLine), qPrintable(seen));
        QVERIFY2(told.contains("The transfer was cancelled."), qPrintable(told.join('\n')));
        QVERIFY(!went(road, instrument));
        keptAsItWas(road);
      }
      if (road == FolderUp || road == FolderDown) {
        QStringList asked;
        for (const ScriptedPrompts::Asked& a : ScriptedPrompts::current()->asked)
          asked << a.text;
        QVERIFY2(!asked
                      .filter(QRegularExpression("^Copying .* was cancelled\\. Do you want to "
                                                 "proceed with the next file\\?$"))
                      .isEmpty(),
                 qPrintable(asked.join('\n')));
      }
      break;
    case Touched:
      // Kept: the file's bytes are the ones it had.
      QVERIFY(changed);
      QVERIFY2(went(road, instrument), qPrintable(seen));
      QCOMPARE(lines.filter("changed while it was sent"), QStringList());
      break;
    default:
      // Refused with the cause; the instrument keeps what it had.
      QVERIFY(changed);
      QVERIFY2(lines.contains(QString("*** The local file '%1' changed while it was sent: the "
                                      "instrument does not keep what it got. Send it again once "
                                      "it is written.")
                                  .arg(source)),
               qPrintable(seen));
      QCOMPARE(lines.filter("Transfer rate was"), QStringList());
      QVERIFY(!went(road, instrument));
      keptAsItWas(road);
      break;
    }
  }

  // A one-exchange road cancelled while the instrument held its reply: the
  // Cancel, not the time-out, ended it (the instrument never answered); the
  // pane told it, and shows what the instrument now holds; a listing's
  // Cancel ends the whole reload.
  void cancelledExchange(int road, Pane& instrument, bool cancelled, const QStringList& told,
                         const QStringList& lines, const QStringList& errors)
  {
    const QString seen = lines.join('\n');
    QVERIFY2(cancelled, qPrintable(seen));
    // No failure is told beside the Cancel (no time-out, no failed
    // command): the link's status line of the call it ended names the
    // user's abort.
    for (const QString& error : errors)
      QVERIFY2(told.contains(error) || error.startsWith("ERROR: User abort occurred"),
               qPrintable(error + "\n" + seen));
    if (road == Listing) {
      QCOMPARE(told, QStringList{ListingCancelled});
      QCOMPARE(lines.filter("VISA >> ':MMEM:CAT?").size(), 1);
      return;
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(ChangeCancelled.match(told.at(0)).hasMatch(), qPrintable(told.at(0)));
    for (const char* path : {"/var/user/big.wv", "/var/user/renamed.wv", "/var/user/made/"})
      QCOMPARE(instrument.remote.indexOfPath(path).isValid(), QFileInfo::exists(s.host(path)));
  }

  // A change cancelled before its command went out, while the instrument
  // holds its reply to the road's look at the folder: nothing changed, the
  // pane says so, and the change is never sent.
  void changeCancelledBeforeItWent_data()
  {
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("road");
    QTest::addColumn<QString>("look");
    for (const QPair<QString, int>& link : namedLinks()) {
      QTest::addRow("%s/rename", qPrintable(link.first))
          << link.second << int(Rename) << "VISA >> ':MMEM:CAT? '/var/user/''";
      QTest::addRow("%s/delete of a file", qPrintable(link.first))
          << link.second << int(DeleteFile) << "VISA >> ':MMEM:CAT? '/var/user/*.wv''";
    }
  }

  void changeCancelledBeforeItWent()
  {
    QFETCH(int, link);
    QFETCH(int, road);
    QFETCH(QString, look);
    QVERIFY(laidAnew(link));
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(instrument.at("/var/user/big.wv").isValid());
    QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:CAT?',0,'HOLD'"));
    const OnceLogged whileLooking(look, [&] {
      if (QtProgressDialog* progress = shownProgress(&instrument.view))
        progress->reject();
    });
    QSignalSpy shown(&instrument.view, &QCustomTreeView::errMsg);
    TraceCapture log;
    QVERIFY(take(road, mine, instrument));
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    QVERIFY(whileLooking.happened());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(),
             QString("%1 '/var/user/big.wv' was cancelled: nothing was changed.")
                 .arg(road == Rename ? "Renaming" : "Deleting"));
    for (const TraceLine& line : log.lines())
      QVERIFY2(!line.first.contains(heldHeader(road)), qPrintable(line.first));
    QCOMPARE(readFile(s.host("/var/user/big.wv")), transferPattern(LargeBytes));
    QVERIFY(s.device.write("*OPC?"));
  }

  // A Cancel that comes while the instrument is asked for its errors after
  // a delete it answered as done counts that file among those removed: the
  // pane tells what is gone.
  void folderDeleteCancelledAfterADelete()
  {
    QDir(s.root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(s.host("/var/user")));
    QVERIFY(s.openAs("JOLT7"));
    QVERIFY(lay());
    ScriptedPrompts::current()->clear();
    Pane instrument(&s.device);
    QVERIFY(instrument.at("/var/user/tree/").isValid());
    // The error query after the first delete waits for the test's word.
    QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:DEL',1,'HOLD'"));
    const OnceLogged whileAsked("VISA << '1'", [&] {
      if (QtProgressDialog* progress = shownProgress(&instrument.view))
        progress->reject();
    });
    QSignalSpy shown(&instrument.view, &QCustomTreeView::errMsg);
    QVERIFY(instrument.command("/var/user/tree/", "Delete", {int(QMessageBox::Yes)}));
    QVERIFY(whileAsked.happened());
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    QCOMPARE(onInstrument("/var/user/tree").size(), TreeFiles - 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(),
             QString("Deleting folder structure cancelled: 1 of %1 files removed, the others and "
                     "the folders stay.")
                 .arg(TreeFiles));
  }
};

ZINTARA_TEST_MAIN(TestPaneRoads)
#include "tst_paneroads.moc"

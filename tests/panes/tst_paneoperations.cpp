// The file pane's commands against the local disk and simulated instruments:
// copies in every direction, create, rename, delete and "Run!".

#include "base/progressloop.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/wvinfo.h"
#include "frame/dlgbase.h"
#include "frame/qtprogressdialog.h"
#include "panes/localfilemodel.h"
#include "panes/qcustomtreeview.h"
#include "panes/remotedirmodel.h"
#include "tests/core/tracecapture.h"
#include "tests/panes/panefixture.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/oncelogged.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QFileSystemModel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above what one listing takes, and short enough that a test which
// waits it out a few times stays short.
const int StallTimeoutMs = 1000;
const int OpenTimeoutMs = 5000;

// A catalogue reply of one entry more than a listing takes.
QByteArray moreEntriesThanTaken()
{
  QByteArray reply = "0,0";
  for (int k = 0; k <= 100000; ++k)
    reply += ",\"f" + QByteArray::number(k) + ",BIN,1\"";
  return reply;
}

// Sets or clears the mark that keeps a file or folder from being changed
// or removed, even by the superuser; false where it cannot be set.
bool setImmutable(const QString& path, bool on)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0)
    ::close(fd);
  return done;
}

const int OpenFolders = 16;

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
  return ::remove(path);
}

} // namespace

class TestPaneOperations : public QObject
{
  Q_OBJECT

  SimSession s;
  SimSession t;
  QTemporaryDir disk;

  QString here(const QString& name) const { return disk.path() + "/" + name; }

  QStringList askedTexts()
  {
    QStringList out;
    for (const ScriptedPrompts::Asked& a : ScriptedPrompts::current()->asked)
      if (a.kind != "menu")
        out << a.text;
    ScriptedPrompts::current()->clear();
    return out;
  }

  // A folder of many files beside an unlisted folder, in a list a few rows high.
  void fillListing(Pane& instrument)
  {
    for (int i = 0; i < 20; ++i)
      QVERIFY(writeFile(s.host(QString("/var/user/a/in%1.wv").arg(i, 2, 10, QChar('0'))), "x"));
    for (int i = 0; i < 30; ++i)
      QVERIFY(writeFile(s.host(QString("/var/user/f%1.wv").arg(i, 2, 10, QChar('0'))), "x"));
    instrument.view.resize(400, 200);
    instrument.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&instrument.view));
    instrument.view.expand(instrument.at("/var/user/"));
    QTRY_VERIFY_WITH_TIMEOUT(instrument.at("/var/user/f29.wv").isValid(), GenerousMs);
  }

  // By the names' bytes: some are no valid UTF-8.
  void emptyDisk()
  {
    ::nftw(QFile::encodeName(disk.path()).constData(), removeEntry, OpenFolders,
           FTW_DEPTH | FTW_PHYS);
  }

  static int top(Pane& p, const QString& path) { return p.view.visualRect(p.at(path)).top(); }

  // The line an upload logs once its block holds the session.
  static QString uploadLine(qint64 bytes)
  {
    return QString("Sending %1 bytes of binary data...").arg(bytes);
  }

private slots:
  void cleanupTestCase() { emptyDisk(); }

  void initTestCase()
  {
    QVERIFY(s.start());
    QVERIFY(t.start());
    qRegisterMetaType<VisaDevice*>();
  }

  void init()
  {
    for (SimSession* x : {&s, &t}) {
      QDir(x->root.path()).removeRecursively();
      QVERIFY(QDir().mkpath(x->host("/var/user")));
      QVERIFY(x->openAs("JOLT7"));
    }
    QVERIFY(s.sim.command(":SIM:CAT:CLEAR"));
    QVERIFY(s.sim.command(":SIM:MMEM:CAT:FAIL ''"));
    QVERIFY(s.sim.command(":SIM:MMEM:MDIR:EXISTING 0"));
    emptyDisk();
    QVERIFY(QDir().mkpath(disk.path()));
    ScriptedPrompts::current()->clear();
  }

  // A copy into a folder that exists, into one that does not yet, and
  // back: the instrument is never asked anything it answers with an error.
  void fileUploadAndDownload()
  {
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("a.wv"), "12345"));
    QVERIFY(QDir().mkpath(s.host("/var/user/waves")));
    TraceCapture log;
    QVERIFY(instrument.drop(mine, here("a.wv"), "/var/user/"));
    QCOMPARE(readFile(s.host("/var/user/a.wv")), QByteArray("12345"));
    QVERIFY(instrument.remote.indexOfPath("/var/user/a.wv").isValid()); // the pane reloaded
    QVERIFY(instrument.drop(mine, here("a.wv"), "/var/user/waves/"));
    QCOMPARE(readFile(s.host("/var/user/waves/a.wv")), QByteArray("12345"));
    QCOMPARE(log.texts().filter("Instrument reports"), QStringList());

    // Dropped on a local file: into that file's folder, replacing the older copy.
    QVERIFY(writeFile(here("down/a.wv"), "older"));
    QVERIFY(mine.drop(instrument, "/var/user/a.wv", here("down/a.wv"), {int(QMessageBox::Yes)}));
    QCOMPARE(readFile(here("down/a.wv")), QByteArray("12345"));
  }

  // The journey of a LAN instrument over its other links: browse, copy
  // both ways, Run!.
  void journeyOverEachLanLink_data()
  {
    QTest::addColumn<int>("link");
    QTest::newRow("vxi-11") << int(SimInstrumentProcess::Vxi11);
    QTest::newRow("hislip") << int(SimInstrumentProcess::Hislip);
  }

  void journeyOverEachLanLink()
  {
    QFETCH(int, link);
    QVERIFY(s.openAs("JOLT7", "K01", SimInstrumentProcess::Link(link)));
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("j.wv"), "wave data"));
    QVERIFY(instrument.drop(mine, here("j.wv"), "/var/user/"));
    QCOMPARE(readFile(s.host("/var/user/j.wv")), QByteArray("wave data"));
    QVERIFY(instrument.at("/var/user/j.wv").isValid());
    QVERIFY(writeFile(here("back/j.wv"), "older"));
    QVERIFY(mine.drop(instrument, "/var/user/j.wv", here("back/j.wv"), {int(QMessageBox::Yes)}));
    QCOMPARE(readFile(here("back/j.wv")), QByteArray("wave data"));
    TraceCapture log;
    QVERIFY(instrument.command("/var/user/j.wv", "Run!"));
    QVERIFY2(log.texts(TraceError).isEmpty(), qPrintable(log.texts().join('\n')));
    QCOMPARE(s.sim.query(":SIM:ARB:STAT?"), QByteArray("1,/var/user/j.wv"));
  }

  // On this disk '\\' is an ordinary character of a name: every road of a
  // pane acts on the file of that very name, never on sub/x.wv beside it;
  // the instrument would take it as a separator, so nothing of it is sent
  // there, and no file of the instrument is written over unasked.
  void backslashInALocalName_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("left"); // what pack/sub\\x.wv holds after, empty: gone
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("refused");
    const QString file = "pack/sub\\x.wv";
    QTest::newRow("delete") << "Delete" << QString()
                            << QStringList{"Do you really want to delete the file\n" + file + " ?"}
                            << false;
    QTest::newRow("rename") << "Rename" << QString()
                            << QStringList{"Enter new name for\n'" + file + "'\n\n"} << false;
    QTest::newRow("drag to the instrument") << "drag"
                                            << "backslash" << QStringList() << true;
    QTest::newRow("copy to the other local pane")
        << "local copy"
        << "backslash"
        << QStringList{"Copy operations between local file systems are not supported."} << false;
    QTest::newRow("tool on the file") << "tool"
                                      << "backslash" << QStringList() << false;
    QTest::newRow("folder copy to the instrument")
        << "folder copy"
        << "backslash"
        << QStringList{"/var/user/f/pack/sub/x.wv\n\nThe target file already exists.\nDo you "
                       "want to overwrite this file?",
                       "An error occurred during copying. Do you want to proceed with the next "
                       "file?"}
        << true;
  }

  void backslashInALocalName()
  {
    QFETCH(QString, road);
    QFETCH(QString, left);
    QFETCH(QStringList, asked);
    QFETCH(bool, refused);
    class PathTool : public DlgBase
    {
    public:
      QString got;
      PathTool() { describe({"Path Tool", QString(), ToolDescriptor::Files}); }
      bool init(const QString& path) override
      {
        got = path;
        return false;
      }
    } tool;
    Pane mine(nullptr);
    Pane other(nullptr);
    Pane instrument(&s.device);
    mine.view.setModuleActions({ModuleAction{new QAction(tool.title(), &mine.view), &tool}});
    const QString file = here("pack/sub\\x.wv");
    QVERIFY(writeFile(file, "backslash"));
    QVERIFY(writeFile(here("pack/sub/x.wv"), "other"));
    for (const char* name : {"/var/user/sub/x.wv", "/var/user/f/pack/sub/x.wv"})
      QVERIFY(writeFile(s.host(name), "old"));
    QVERIFY(instrument.at("/var/user/f/").isValid());
    s.takeHistory();
    ScriptedPrompts::current()->clear();
    TraceCapture log;
    if (road == "drag")
      QVERIFY(instrument.drop(mine, mine.pathAt(file), "/var/user/"));
    else if (road == "local copy")
      QVERIFY(other.drop(mine, mine.pathAt(file), disk.path() + "/"));
    else if (road == "folder copy")
      QVERIFY(instrument.drop(mine, mine.pathAt(here("pack/")), "/var/user/f/",
                              {int(QMessageBox::No), int(QMessageBox::Yes)}));
    else if (road == "tool")
      QVERIFY(mine.command(file, "Path Tool"));
    else if (road == "Rename")
      QVERIFY(mine.command(file, road, {"y.wv"}));
    else
      QVERIFY(mine.command(file, road, {int(QMessageBox::Yes)}));
    QStringList texts = askedTexts();
    texts.replaceInStrings(disk.path() + "/", QString());
    QCOMPARE(texts, asked);
    QCOMPARE(readFile(file), left.isEmpty() ? QByteArray("<missing>") : left.toLatin1());
    QCOMPARE(readFile(here("pack/sub/x.wv")), QByteArray("other"));
    if (road == "Rename")
      QCOMPARE(readFile(here("pack/y.wv")), QByteArray("backslash"));
    if (road == "tool")
      QCOMPARE(tool.got, file);
    // The instrument holds what it held, and got nothing of the file.
    for (const char* name : {"/var/user/sub/x.wv", "/var/user/f/pack/sub/x.wv"})
      QCOMPARE(readFile(s.host(name)), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/x.wv")));
    QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(DATA|DEL|MOVE|MDIR)")),
             QStringList());
    QCOMPARE(log.texts(TraceError)
                 .filter("The name 'sub\\x.wv' holds a '\\', which the instrument takes as a "
                         "separator")
                 .size(),
             refused ? 1 : 0);
  }

  // A file already at the target is replaced only when the user agrees;
  // on the instrument "No" sends nothing at all.
  void copyAsksBeforeReplacing_data()
  {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("to the instrument, yes") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("to the instrument, no") << true << int(QMessageBox::No) << false;
    QTest::newRow("to the disk, yes") << false << int(QMessageBox::Yes) << true;
    QTest::newRow("to the disk, no") << false << int(QMessageBox::No) << false;
  }

  void copyAsksBeforeReplacing()
  {
    QFETCH(bool, upload);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    const QString local = here("w.wv");
    const QString remote = s.host("/var/user/w.wv");
    QVERIFY(writeFile(upload ? local : remote, "new"));
    QVERIFY(writeFile(upload ? remote : local, "old"));
    s.takeHistory();
    if (upload)
      QVERIFY(instrument.drop(mine, local, "/var/user/", {answer}));
    else
      QVERIFY(mine.drop(instrument, "/var/user/w.wv", disk.path() + "/", {answer}));
    const QString target = upload ? "/var/user/w.wv" : local;
    QCOMPARE(
        askedTexts(),
        QStringList{target +
                    "\n\nThe target file already exists.\nDo you want to overwrite this file?"});
    QCOMPARE(readFile(upload ? remote : local), QByteArray(replaced ? "new" : "old"));
    if (upload && !replaced)
      QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(DEL|DATA)")), QStringList());
    // Without a file there, nothing is asked.
    QVERIFY(QFile::remove(upload ? remote : local));
    if (upload)
      QVERIFY(instrument.drop(mine, local, "/var/user/"));
    else
      QVERIFY(mine.drop(instrument, "/var/user/w.wv", disk.path() + "/"));
    QCOMPARE(askedTexts(), QStringList());
    QCOMPARE(readFile(upload ? remote : local), QByteArray("new"));
  }

  // A name that differs only in case. The program takes an instrument's
  // names as blind to case, so an upload onto one is asked about as onto
  // the same name, and the question names the file as its folder lists
  // it; "Yes" puts the new file in its place. This disk tells case apart:
  // a download writes a file of its own beside the other, asking nothing.
  void otherCaseName_data()
  {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("upload, yes") << true << int(QMessageBox::Yes) << QStringList{"W.WV"};
    QTest::newRow("upload, no") << true << int(QMessageBox::No) << QStringList{"w.wv"};
    QTest::newRow("download") << false << int(QMessageBox::NoButton) << QStringList{"W.WV", "w.wv"};
  }

  void otherCaseName()
  {
    QFETCH(bool, upload);
    QFETCH(int, answer);
    QFETCH(QStringList, after);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    const QString remote = s.host("/var/user");
    QVERIFY(writeFile((upload ? disk.path() : remote) + "/W.WV", "new"));
    QVERIFY(writeFile((upload ? remote : disk.path()) + "/w.wv", "old"));
    s.takeHistory();
    if (upload)
      QVERIFY(instrument.drop(mine, here("W.WV"), "/var/user/", {answer}));
    else
      QVERIFY(mine.drop(instrument, "/var/user/W.WV", disk.path() + "/"));
    const QString asked =
        "/var/user/w.wv\n\nThe target file already exists.\nDo you want to overwrite this file?";
    QCOMPARE(askedTexts(), upload ? QStringList{asked} : QStringList());
    const QString folder = upload ? remote : disk.path();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), after);
    for (const QString& name : after)
      QCOMPARE(readFile(folder + "/" + name), QByteArray(name == "W.WV" ? "new" : "old"));
    if (upload && answer == QMessageBox::No)
      QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(DEL|DATA|MOVE)")), QStringList());
  }

  // The user agrees to overwrite, then cancels the transfer: the file on
  // the instrument stays as it was, and no part of the new one stays.
  void cancelledOverwriteKeepsOlderFile()
  {
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QFile big(here("w.wv"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1024LL * 1024 * 1024));
    big.close();
    QVERIFY(writeFile(s.host("/var/user/w.wv"), "old"));
    const QMetaObject::Connection canceller =
        connect(&s.device, &VisaDevice::ProgressUpdate, &s.device, &VisaDevice::cancel);
    TraceCapture log;
    const bool dropped = instrument.drop(mine, here("w.wv"), "/var/user/", {int(QMessageBox::Yes)});
    disconnect(canceller);
    QVERIFY(dropped);
    QCOMPARE(QDir(s.host("/var/user")).entryList(QDir::Files), QStringList{"w.wv"});
    QCOMPARE(readFile(s.host("/var/user/w.wv")), QByteArray("old"));
    QStringList lines;
    QStringList errors;
    for (const TraceLine& line : log.lines()) {
      lines << line.first;
      if (line.second == TraceError)
        errors << line.first;
    }
    QVERIFY(lines.contains("*** Transfer aborted by user."));
    QCOMPARE(lines.filter("File does not exist"), QStringList());
    // The user's Cancel is no failure of the copy.
    QVERIFY2(errors.filter("failed").isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY(instrument.at("/var/user/w.wv").isValid());
  }

  // A drop onto an instrument folder that cannot be listed (an error after
  // the catalogue query, more entries than are taken) sends nothing: a
  // file of that name there would be replaced unasked. The copy of that
  // file ends with the reason.
  void unlistableTargetFolderSendsNothing_data()
  {
    QTest::addColumn<bool>("wide");
    QTest::newRow("error after the query") << false;
    QTest::newRow("too many entries") << true;
  }

  void unlistableTargetFolderSendsNothing()
  {
    QFETCH(bool, wide);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("w.wv"), "new"));
    QVERIFY(writeFile(s.host("/var/user/w.wv"), "old"));
    if (wide) {
      QVERIFY(s.hostileCatalogue("/var/user", moreEntriesThanTaken()));
    } else {
      QVERIFY(s.sim.command(":SIM:REFUSE 'MMEM:CAT?'"));
    }
    s.takeHistory();
    QSignalSpy errors(&instrument.view, &QCustomTreeView::errMsg);
    TraceCapture log;
    const bool dropped = instrument.drop(mine, here("w.wv"), "/var/user/");
    QVERIFY(s.sim.command(":SIM:REFUSE ''"));
    QVERIFY(dropped);
    QCOMPARE(readFile(s.host("/var/user/w.wv")), QByteArray("old"));
    QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(DEL|DATA|MOVE)")), QStringList());
    QVERIFY(log.texts(TraceError).contains("Sending file to instrument failed."));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(), QString("Sending file to instrument failed."));
    QCOMPARE(askedTexts(), QStringList());
  }

  // An instrument that takes a folder command for a folder that is there
  // already: a folder whose parent could not be listed (an error, more
  // entries than are taken), was itself made so, or lists the name in
  // another case (an instrument that does not tell case apart), is listed
  // before a file goes into it, so a file there is not replaced unasked.
  void folderMadeUnderUnlistedParentIsListed_data()
  {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("folderCopy");
    for (const char* parent : {"fails", "cut", "other case"}) {
      QTest::addRow("parent %s, file", parent) << QString(parent) << false;
      QTest::addRow("parent %s, folder", parent) << QString(parent) << true;
    }
  }

  void folderMadeUnderUnlistedParentIsListed()
  {
    QFETCH(QString, parent);
    QFETCH(bool, folderCopy);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("pack/sub/x.wv"), "new"));
    const QString target = folderCopy ? "/var/user/big/pack/sub/x.wv" : "/var/user/big/sub/x.wv";
    QVERIFY(writeFile(s.host(target), "old"));
    const QString dropOn = folderCopy ? "/var/user/big/" : "/var/user/big/sub/";
    QVERIFY(instrument.at(dropOn).isValid());
    QVERIFY(s.sim.command(":SIM:MMEM:MDIR:EXISTING 1"));
    if (parent == "cut") {
      QVERIFY(s.hostileCatalogue("/var/user/big", moreEntriesThanTaken()));
    } else if (parent == "other case") {
      QVERIFY(s.hostileCatalogue("/var/user/big",
                                 folderCopy ? "0,0,\"Pack,DIR,0\"" : "0,0,\"SUB,DIR,0\""));
    } else {
      QVERIFY(s.sim.command(":SIM:MMEM:CAT:FAIL '/var/user/big'"));
    }
    const QString source = folderCopy ? here("pack/") : here("pack/sub/x.wv");
    QVERIFY(instrument.drop(mine, source, dropOn, {int(QMessageBox::No)}));
    QCOMPARE(
        askedTexts(),
        QStringList{target +
                    "\n\nThe target file already exists.\nDo you want to overwrite this file?"});
    QCOMPARE(readFile(s.host(target)), QByteArray("old"));
  }

  // A folder copy asks per file that is there already, or once for all of
  // them; a file kept is no error, and the other files are copied.
  void folderCopyAsksPerFileOrForAll_data()
  {
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("no, no") << QVariantList{int(QMessageBox::No), int(QMessageBox::No)} << 2
                            << false;
    QTest::newRow("yes, yes") << QVariantList{int(QMessageBox::Yes), int(QMessageBox::Yes)} << 2
                              << true;
    QTest::newRow("no to all") << QVariantList{int(QMessageBox::NoToAll)} << 1 << false;
    QTest::newRow("yes to all") << QVariantList{int(QMessageBox::YesToAll)} << 1 << true;
  }

  void folderCopyAsksPerFileOrForAll()
  {
    QFETCH(QVariantList, answers);
    QFETCH(int, questions);
    QFETCH(bool, replaced);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    for (const char* name : {"tree/a.wv", "tree/sub/b.wv", "tree/sub/c.wv"})
      QVERIFY(writeFile(here(name), "new"));
    for (const char* name : {"/var/user/tree/a.wv", "/var/user/tree/sub/b.wv"})
      QVERIFY(writeFile(s.host(name), "old"));
    TraceCapture log;
    QVERIFY(instrument.drop(mine, here("tree/"), "/var/user/", answers));
    const QStringList asked = askedTexts();
    QCOMPARE(asked.size(), questions);
    for (const QString& text : asked)
      QVERIFY(
          text.endsWith("The target file already exists.\nDo you want to overwrite this file?"));
    const QByteArray expected = replaced ? "new" : "old";
    QCOMPARE(readFile(s.host("/var/user/tree/a.wv")), expected);
    QCOMPARE(readFile(s.host("/var/user/tree/sub/b.wv")), expected);
    QCOMPARE(readFile(s.host("/var/user/tree/sub/c.wv")), QByteArray("new"));
    QCOMPARE(log.texts(TraceError), QStringList());
  }

  // A listing that arrives above the rows in sight moves nothing the user
  // sees; a refresh keeps the selection and the rows in sight.
  void listStaysPutUnderLateListingAndRefresh()
  {
    Pane instrument(&s.device);
    fillListing(instrument);
    QCustomTreeView& view = instrument.view;
    view.setCurrentIndex(instrument.at("/var/user/f15.wv"));
    view.scrollTo(instrument.at("/var/user/f10.wv"), QAbstractItemView::PositionAtTop);
    QCOMPARE(top(instrument, "/var/user/f10.wv"), 0);

    const QModelIndex folder = instrument.remote.indexOfPath("/var/user/a/");
    view.expand(folder);
    QTRY_COMPARE_WITH_TIMEOUT(instrument.remote.rowCount(folder), 20, GenerousMs);
    QCOMPARE(top(instrument, "/var/user/f10.wv"), 0);

    view.updateAndExpandTree();
    QString current;
    view.pathOf(view.currentIndex(), current);
    QCOMPARE(current, QString("/var/user/f15.wv"));
    QCOMPARE(top(instrument, "/var/user/f10.wv"), 0);
  }

  // Files that vanish from an instrument above the rows in sight, deleted
  // by another program (seen at a refresh) or by this pane, move nothing
  // the user sees: a press then finds the row it was aimed at.
  void rowsStayPutWhenEntriesAboveVanish_data()
  {
    QTest::addColumn<bool>("byThePane");
    QTest::newRow("another program") << false;
    QTest::newRow("this pane") << true;
  }

  void rowsStayPutWhenEntriesAboveVanish()
  {
    QFETCH(bool, byThePane);
    Pane pane(&s.device);
    const auto path = [](int i) {
      return QString("/var/user/rows/f%1.wv").arg(i, 2, 10, QChar('0'));
    };
    for (int i = 0; i < 40; ++i)
      QVERIFY(writeFile(s.host(path(i)), "x"));
    pane.view.resize(400, 200);
    pane.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane.view));
    pane.view.updateAndExpandTree("/var/user/rows/");
    QVERIFY(pane.at(path(39)).isValid());
    // By another program: rows above those in sight. By the pane: the row
    // at the top each time, whose place the next one takes.
    const int shown = byThePane ? 2 : 20;
    pane.view.scrollTo(pane.at(path(shown)), QAbstractItemView::PositionAtTop);
    const int y = top(pane, path(shown));
    for (int i = 2; i < 8; ++i) {
      if (byThePane)
        QVERIFY(pane.command(path(i), "Delete", {int(QMessageBox::Yes)}));
      else
        QVERIFY(QFile::remove(s.host(path(i))));
    }
    if (!byThePane)
      pane.view.updateAndExpandTree();
    QVERIFY(!pane.at(path(7)).isValid());
    const QString expected = path(byThePane ? 8 : 20);
    QCOMPARE(top(pane, expected), y);
    QString under;
    pane.view.pathOf(pane.view.indexAt(QPoint(5, y + 2)), under);
    QCOMPARE(under, expected);
  }

  // The local pane as the program makes it, scrolled by the user: files
  // that another program deletes above the rows in sight move nothing.
  void localRowsStayPutWhenFilesAboveVanish()
  {
    for (int i = 0; i < 40; ++i)
      QVERIFY(writeFile(here(QString("local/f%1.wv").arg(i, 2, 10, QChar('0'))), "x"));
    LocalFileModel model;
    model.setRootPath("");
    model.setFilter(QDir::Files | QDir::AllDirs | QDir::Drives | QDir::NoSymLinks |
                    QDir::NoDotAndDotDot);
    QCustomTreeView view;
    view.setModel(&model);
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.updateAndExpandTree(here("local"));
    QTRY_VERIFY_WITH_TIMEOUT(model.index(here("local/f39.wv")).isValid(), GenerousMs);
    // Three rows further down by the user's wheel, which ends the hold on
    // the folder put in sight.
    // The model goes on reading the folders above while the view follows
    // the folder it was put at; the user scrolls until it has settled.
    const QString shown = "f20.wv";
    const auto scrolled = [&] {
      view.scrollTo(model.index(here("local/f17.wv")), QAbstractItemView::PositionAtTop);
      QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view.viewport(), &wheel);
      return view.indexAt(QPoint(0, 0)).data().toString() == shown;
    };
    QTRY_VERIFY_WITH_TIMEOUT(scrolled(), GenerousMs);
    for (int i = 2; i < 8; ++i)
      QVERIFY(QFile::remove(here(QString("local/f%1.wv").arg(i, 2, 10, QChar('0')))));
    QTRY_VERIFY_WITH_TIMEOUT(!model.index(here("local/f07.wv")).isValid(), GenerousMs);
    QCOMPARE(view.indexAt(QPoint(0, 0)).data().toString(), shown);
  }

  // A drag carries the row the button went down on, also when rows have
  // moved under the pointer since.
  void dragCarriesThePressedRow()
  {
    Pane instrument(&s.device);
    fillListing(instrument);
    QCustomTreeView& view = instrument.view;
    view.scrollToTop();
    const QPoint press = view.visualRect(instrument.at("/var/user/f02.wv")).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, press);
    const QModelIndex folder = instrument.remote.indexOfPath("/var/user/a/");
    view.expand(folder);
    QTRY_COMPARE_WITH_TIMEOUT(instrument.remote.rowCount(folder), 20, GenerousMs);
    QString under;
    view.pathOf(view.indexAt(press), under);
    QVERIFY(under != "/var/user/f02.wv"); // the rows did move
    QCOMPARE(view.dragPath(), QString("/var/user/f02.wv"));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, press);
  }

  void refusedCopies()
  {
    Pane one(nullptr);
    Pane two(nullptr);
    QVERIFY(writeFile(here("a.wv"), "x"));
    QVERIFY(two.drop(one, here("a.wv"), disk.path() + "/"));
    QCOMPARE(askedTexts(),
             QStringList{"Copy operations between local file systems are not supported."});
  }

  void folderTreeBothWays()
  {
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("tree/a.wv"), "a"));
    QVERIFY(writeFile(here("tree/sub/b.wv"), "bb"));
    QVERIFY(writeFile(here("tree/sub/deep/c.wv"), "ccc"));
    TraceCapture log;
    s.takeHistory();
    QVERIFY(instrument.drop(mine, here("tree/"), "/var/user/"));
    // The folders the copy made are never listed: it knows what they hold.
    QCOMPARE(s.takeHistory().filter("MMEM:CAT?").filter("tree"), QStringList());
    const QStringList copied = log.texts();
    QVERIFY(copied.contains("3 files found."));
    QCOMPARE(copied.filter("Instrument reports"), QStringList());
    QVERIFY(askedTexts().isEmpty());
    QCOMPARE(readFile(s.host("/var/user/tree/a.wv")), QByteArray("a"));
    QCOMPARE(readFile(s.host("/var/user/tree/sub/b.wv")), QByteArray("bb"));
    QCOMPARE(readFile(s.host("/var/user/tree/sub/deep/c.wv")), QByteArray("ccc"));

    // A name that begins with a dot is shown and copied like any other.
    QVERIFY(writeFile(s.host("/var/user/tree/.hidden.wv"), "h"));
    instrument.view.updateAndExpandTree("/var/user/tree/");
    QVERIFY(instrument.at("/var/user/tree/.hidden.wv").isValid());
    QVERIFY(QDir().mkpath(here("back")));
    QVERIFY(mine.drop(instrument, "/var/user/tree/", here("back/")));
    QCOMPARE(readFile(here("back/tree/a.wv")), QByteArray("a"));
    QCOMPARE(readFile(here("back/tree/sub/deep/c.wv")), QByteArray("ccc"));
    QCOMPARE(readFile(here("back/tree/.hidden.wv")), QByteArray("h"));
  }

  // An error left in an instrument's queue before a pane's step (by
  // another connection, or put there at the instrument) is told as older
  // than the step and fails none of it: a listing in the pane, a copy
  // either way.
  void staleErrorFailsNoPaneStep_data()
  {
    QTest::addColumn<QString>("source"); // empty: the pane lists its folder
    QTest::addColumn<QString>("target"); // a folder of the other pane
    QTest::addColumn<QString>("copied"); // where the file lands
    QTest::addColumn<QString>("step");   // as the log names it
    QTest::newRow("listing") << QString() << QString() << QString() << "listing of '/var/user/'";
    QTest::newRow("file to the instrument") << "local:a.wv"
                                            << "/var/user/"
                                            << "/var/user/a.wv"
                                            << "copy of";
    QTest::newRow("folder to the instrument") << "local:tree/"
                                              << "/var/user/"
                                              << "/var/user/tree/a.wv"
                                              << "copy of";
    QTest::newRow("file from the instrument") << "/var/user/a.wv"
                                              << "local:down/"
                                              << "local:down/a.wv"
                                              << "copy of";
  }

  void staleErrorFailsNoPaneStep()
  {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, copied);
    QFETCH(QString, step);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    const bool toInstrument = !target.startsWith("local:");
    const auto place = [this](const QString& path) {
      return path.startsWith("local:") ? here(path.mid(6)) : path;
    };
    QVERIFY(writeFile(here("a.wv"), "a"));
    QVERIFY(writeFile(here("tree/a.wv"), "a"));
    QVERIFY(QDir().mkpath(here("down")));
    QVERIFY(writeFile(s.host("/var/user/a.wv"), "a"));
    QVERIFY(writeFile(s.host("/var/user/other.wv"), "o"));
    if (copied.startsWith("/"))
      QFile::remove(s.host(copied));
    // The panes have listed the copy's folders: the error comes after.
    if (!source.isEmpty()) {
      QVERIFY(mine.at(place(toInstrument ? source : target)).isValid());
      QVERIFY(instrument.at(toInstrument ? target : source).isValid());
    }
    QVERIFY(s.sim.command(":SIM:ERR:ADD -113,'Undefined header'"));
    TraceCapture log;
    if (source.isEmpty())
      QVERIFY(instrument.at("/var/user/other.wv").isValid());
    else
      QVERIFY(toInstrument ? instrument.drop(mine, place(source), target)
                           : mine.drop(instrument, source, place(target)));
    const QStringList lines = log.texts();
    QVERIFY2(!lines
                  .filter("The instrument's error queue held '-113,\"Undefined header\"' before "
                          "the " +
                          step)
                  .isEmpty(),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter(QRegularExpression("failed|Cannot")), QStringList());
    if (!copied.isEmpty())
      QCOMPARE(readFile(copied.startsWith("/") ? s.host(copied) : place(copied)), QByteArray("a"));
    QCOMPARE(instrument.remote.index(0, 1).data(), QVariant());
    QVERIFY(askedTexts().isEmpty());
  }

  // A folder copy to the instrument sends files and folders: what is
  // neither (a symbolic link, wherever it leads, a FIFO) is left out, and
  // each such entry is named in the log before anything is sent, while
  // the rest of the folder is copied.
  void folderCopyNamesWhatItLeavesOut_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    const QString link = "'%1' is a symbolic link: the copy leaves it out.";
    QTest::newRow("link to a file") << "file link" << link;
    QTest::newRow("link to a folder") << "folder link" << link;
    QTest::newRow("broken link") << "broken link" << link;
    QTest::newRow("fifo") << "fifo"
                          << "'%1' is neither a file nor a folder: the copy leaves it out.";
  }

  void folderCopyNamesWhatItLeavesOut()
  {
    QFETCH(QString, kind);
    QFETCH(QString, told);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("outside/kept.wv"), "outside"));
    QVERIFY(writeFile(here("tree/a.wv"), "a"));
    const QString odd = here("tree/odd");
    if (kind == "file link")
      QVERIFY(QFile::link(here("outside/kept.wv"), odd));
    else if (kind == "folder link")
      QVERIFY(QFile::link(here("outside"), odd));
    else if (kind == "broken link")
      QVERIFY(QFile::link(here("nowhere"), odd));
    else
      QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    TraceCapture log;
    QVERIFY(instrument.drop(mine, here("tree/"), "/var/user/"));
    QStringList lines;
    for (const TraceLine& line : log.lines()) {
      QVERIFY2(line.second != TraceError, qPrintable(line.first));
      lines << line.first;
    }
    const int named = lines.indexOf(told.arg(odd));
    QVERIFY2(named >= 0, qPrintable(lines.join('\n')));
    QVERIFY(named < lines.indexOf(QRegularExpression("Copying .*a\\.wv to .*")));
    QVERIFY(askedTexts().isEmpty());
    QCOMPARE(readFile(s.host("/var/user/tree/a.wv")), QByteArray("a"));
    QCOMPARE(QDir(s.host("/var/user/tree")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"a.wv"});
  }

  void largeFolderAsksFirst_data()
  {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("asks");
    QTest::newRow("exactly 10 MiB") << qint64(10485760) << false;
    QTest::newRow("one byte more") << qint64(10485761) << true;
  }

  void largeFolderAsksFirst()
  {
    QFETCH(qint64, size);
    QFETCH(bool, asks);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QFile big(here("big/b.wv"));
    QVERIFY(QDir().mkpath(here("big")) && big.open(QIODevice::WriteOnly) && big.resize(size));
    big.close();
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer("Copy to");
    if (asks)
      ScriptedPrompts::current()->answer(int(QMessageBox::No));
    QVERIFY(instrument.view.handleDrop(&mine.view, here("big/"), instrument.at("/var/user/"),
                                       QPoint()));
    QCOMPARE(askedTexts(),
             asks ? QStringList{"The total file size is 10 MB.\nDo you really want to proceed?"}
                  : QStringList());
    QCOMPARE(QFileInfo(s.host("/var/user/big/b.wv")).size(), asks ? 0 : size);
  }

  // A hostile catalogue: a name that climbs out of the target folder is
  // never written, sizes that would wrap the total still ask first.
  void hostileFolderCopy()
  {
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(s.host("/var/escape.wv"), "evil"));
    QVERIFY(writeFile(s.host("/var/user/tree/ok.wv"), "ok"));
    QVERIFY(
        s.hostileCatalogue("/var/user/tree", "0,0,\"x/../../../escape.wv,BIN,4\",\"ok.wv,BIN,2\""));
    QVERIFY(QDir().mkpath(here("back")));
    QVERIFY(mine.drop(instrument, "/var/user/tree/", here("back/")));
    QCOMPARE(readFile(here("back/tree/ok.wv")), QByteArray("ok"));
    QVERIFY(!QFileInfo::exists(here("escape.wv")));
    QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"back"});

    QVERIFY(s.hostileCatalogue("/var/user/tree", "0,0,\"a.wv,BIN,9223372036854775807\","
                                                 "\"b.wv,BIN,9223372036854775807\""));
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer("Copy to");
    ScriptedPrompts::current()->answer(int(QMessageBox::No));
    QVERIFY(mine.view.handleDrop(&instrument.view, "/var/user/tree/", mine.at(here("back/")),
                                 QPoint()));
    QCOMPARE(
        askedTexts(),
        QStringList{"The total file size is 8796093022207 MB.\nDo you really want to proceed?"});
  }

  // Through a store without a name: nothing shows in the temporary folder
  // even while the copy runs, so a kill can leave nothing behind; nothing
  // is left when the second half fails either.
  void instrumentToInstrument()
  {
    QTemporaryDir temporary;
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    QVERIFY(writeFile(s.host("/var/user/w.wv"), QByteArray(3 * 1024 * 1024, 'b')));
    QStringList during{"<not looked>"};
    {
      Pane from(&s.device);
      Pane to(&t.device);
      QMetaObject::invokeMethod(
          this,
          [&] {
            during = QDir(temporary.path())
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
          },
          Qt::QueuedConnection);
      QVERIFY(to.drop(from, "/var/user/w.wv", "/var/user/"));
      QCOMPARE(during, QStringList());
      QCOMPARE(readFile(t.host("/var/user/w.wv")), QByteArray(3 * 1024 * 1024, 'b'));

      // The link breaks in the middle of the block.
      QVERIFY(t.sim.command(":SIM:FAULT:RECEIVE 50000"));
      QVERIFY(writeFile(s.host("/var/user/x.wv"), QByteArray(100000, 'x')));
      QSignalSpy errors(&to.view, &QCustomTreeView::errMsg);
      QVERIFY(to.drop(from, "/var/user/x.wv", "/var/user/"));
      QCOMPARE(errors.count(), 1);
      QVERIFY(!QFileInfo::exists(t.host("/var/user/x.wv")));
    }
    QCOMPARE(
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    qunsetenv("TMPDIR");
  }

  void commandsDuringTransferRefused_data()
  {
    QTest::addColumn<QString>("before");
    QTest::newRow("instrument answers at once") << QString();
    // The listing before the upload lets events run while it waits.
    QTest::newRow("listing answered late") << ":SIM:TRIGGER 'MMEM:CAT?',0,'DELAY,300'";
  }

  // While a drop's transfer holds the instrument, every command of either
  // pane on it is refused with the line that says so: nothing reaches the
  // open block, and the copy arrives whole.
  void commandsDuringTransferRefused()
  {
    QFETCH(QString, before);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    Pane other(&s.device);
    const QByteArray data(3 * 1024 * 1024, 'd');
    QVERIFY(writeFile(here("big.wv"), data));
    QVERIFY(writeFile(s.host("/var/user/keep.wv"), "keep"));
    QVERIFY(writeFile(here("second.wv"), "second"));
    QSignalSpy errors(&instrument.view, &QCustomTreeView::errMsg);
    QSignalSpy otherErrors(&other.view, &QCustomTreeView::errMsg);
    // Once the block holds the session, not at the first events that a
    // slow listing before it lets run.
    bool found = true;
    const OnceLogged during(uploadLine(data.size()), [&] {
      found = instrument.command("/var/user/", "Create Folder") &&
              instrument.command("/var/user/keep.wv", "Rename") &&
              instrument.command("/var/user/keep.wv", "Delete") &&
              instrument.command("/var/user/keep.wv", "Run!");
      other.view.updateAndExpandTree();
      instrument.drop(mine, here("second.wv"), "/var/user/");
    });
    s.takeHistory();
    QVERIFY(before.isEmpty() || s.sim.command(before));
    QVERIFY(instrument.drop(mine, here("big.wv"), "/var/user/"));
    QVERIFY(s.sim.command(":SIM:TRIGGER:CLEAR"));
    QVERIFY(during.happened());
    QVERIFY(found);
    QCOMPARE(readFile(s.host("/var/user/big.wv")), data);
    QCOMPARE(readFile(s.host("/var/user/keep.wv")), QByteArray("keep"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/second.wv")));
    const QString busy = "The instrument is busy with a transfer: try again when it has ended.\n";
    QCOMPARE(errors.count(), 5);
    for (const QList<QVariant>& e : errors)
      QCOMPARE(e.at(0).toString(), busy);
    QCOMPARE(otherErrors.count(), 1);
    // The copy's own rename of its whole file is all that moved.
    QStringList sent = s.takeHistory();
    QCOMPARE(sent.removeAll("MMEM:MOVE '/var/user/big.wv.part','/var/user/big.wv'"), 1);
    QCOMPARE(sent.filter(QRegularExpression("MDIR|MOVE|keep|SEL|second")), QStringList());
  }

  // A copy that breaks off on an instrument that stopped answering: the
  // pane's reload after it tries one listing, which fails too, and shows the
  // drive's read error, rather than waiting the time-out once for each
  // folder it would list. Once the instrument answers, a reload shows all.
  void stalledCopyReloadsOnce()
  {
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(s.host("/var/user/a/b/old.wv"), "old"));
    QVERIFY(writeFile(here("big.wv"), QByteArray(3 * 1024 * 1024, 'b')));
    for (const char* folder : {"/var/user/", "/var/user/a/", "/var/user/a/b/"})
      instrument.view.expand(instrument.at(folder));
    QVERIFY(s.device.setTimeout(StallTimeoutMs));
    // The instrument stops answering once the upload's block holds the
    // session, whatever events the listings before it let run.
    bool paused = false;
    const OnceLogged stall(uploadLine(3 * 1024 * 1024), [&] { paused = s.sim.pause(); });
    TraceCapture log;
    QVERIFY(instrument.drop(mine, here("big.wv"), "/var/user/a/b/"));
    QVERIFY(s.sim.resume());
    QVERIFY(paused);
    const QStringList lines = log.texts();
    const qsizetype failed = lines.indexOf("Sending file to instrument failed.");
    QVERIFY2(failed >= 0, qPrintable(lines.join('\n')));
    // One exchange waits: the listing, or the error queue's reading before it.
    const QStringList reload = lines.mid(failed);
    QCOMPARE(
        reload.filter(QRegularExpression("^(VISA >> ':MMEM:CAT\\?|No response from :SYST:ERR\\?)"))
            .size(),
        1);
    QCOMPARE(instrument.remote.index(0, 1).data().toString(), QString("Read Error"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/a/b/big.wv")));
    QVERIFY(s.device.setTimeout(OpenTimeoutMs));
    instrument.view.updateAndExpandTree();
    QCOMPARE(instrument.remote.index(0, 1).data(), QVariant());
    QVERIFY(instrument.at("/var/user/a/b/old.wv").isValid());
  }

  void cancelledFolderCopyAsksToGoOn()
  {
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QFile big(here("c/big.wv"));
    QVERIFY(QDir().mkpath(here("c")) && big.open(QIODevice::WriteOnly) && big.resize(900000000));
    big.close();
    QVERIFY(writeFile(here("c/small.wv"), "s"));
    // The user cancels the first file only; the second must still arrive.
    const QMetaObject::Connection canceller =
        connect(&s.device, &VisaDevice::ProgressUpdate, &s.device, &VisaDevice::cancel,
                Qt::SingleShotConnection);
    ScriptedPrompts::current()->answer("Copy to");
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes)); // the size question
    ScriptedPrompts::current()->answer(int(QMessageBox::Yes)); // go on after the cancel
    QVERIFY(
        instrument.view.handleDrop(&mine.view, here("c/"), instrument.at("/var/user/"), QPoint()));
    disconnect(canceller);
    QVERIFY(askedTexts().contains("Copying " + here("c/big.wv") +
                                  " was cancelled. Do you want to proceed with the next file?"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/c/big.wv")));
    QCOMPARE(readFile(s.host("/var/user/c/small.wv")), QByteArray("s"));
  }

  // A folder copy onto a place where a file of the folder's name stands
  // names that file, on the instrument and on the local disk alike; the
  // file stays, and nothing goes into a folder that is not there.
  void folderCopyNamesFileInTheWay_data()
  {
    QTest::addColumn<bool>("toInstrument");
    QTest::newRow("to the instrument") << true;
    QTest::newRow("from the instrument") << false;
  }

  void folderCopyNamesFileInTheWay()
  {
    QFETCH(bool, toInstrument);
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(writeFile(here("tree/a.wv"), "a"));
    QVERIFY(writeFile(s.host("/var/user/tree/a.wv"), "a"));
    const QString inTheWay = toInstrument ? "/var/user/into/tree" : here("into/tree");
    QVERIFY(writeFile(toInstrument ? s.host(inTheWay) : inTheWay, "file"));
    QSignalSpy errors(toInstrument ? &instrument.view : &mine.view, &QCustomTreeView::errMsg);
    TraceCapture log;
    QVERIFY(toInstrument ? instrument.drop(mine, here("tree/"), "/var/user/into/")
                         : mine.drop(instrument, "/var/user/tree/", here("into/")));
    const QString told =
        QString("The folder '%1' cannot be made: a file '%1' stands in its place%2.")
            .arg(inTheWay, toInstrument ? " on the instrument" : "");
    const QStringList lines = log.texts();
    QVERIFY2(lines.contains(told), qPrintable(lines.join('\n')));
    QVERIFY(errors.count() >= 1);
    QCOMPARE(errors.at(0).at(0).toString(), told);
    QCOMPARE(readFile(toInstrument ? s.host(inTheWay) : inTheWay), QByteArray("file"));
  }

  void localCreateRenameDelete()
  {
    Pane mine(nullptr);
    QVERIFY(writeFile(here("f.wv"), "f"));
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    QVERIFY(mine.command(here("f.wv"), "Create Folder", {"bad%name"}));
    QVERIFY(mine.command(here("f.wv"), "Create Folder", {"new folder-1"}));
    QVERIFY(QFileInfo(here("new folder-1")).isDir());
    QVERIFY(mine.command(here("f.wv"), "Create Folder", {"new folder-1"}));
    QVERIFY(mine.command(here("f.wv"), "Rename", {"f.wv"}));
    QVERIFY(mine.command(here("f.wv"), "Rename", {"g.wv"}));
    QVERIFY(QFileInfo::exists(here("g.wv")));
    QCOMPARE(errors.count(), 3);
    QCOMPARE(errors.at(0).at(0).toString(),
             QString("The new folder name contains invalid characters."));
    QCOMPARE(errors.at(1).at(0).toString(), QString("An entry with this name already exists."));
    QCOMPARE(errors.at(2).at(0).toString(), QString("An entry with this name already exists."));

    // A file asks; an empty folder does not.
    ScriptedPrompts::current()->clear();
    QVERIFY(mine.command(here("g.wv"), "Delete", {int(QMessageBox::Yes)}));
    QVERIFY(!QFileInfo::exists(here("g.wv")));
    QVERIFY(mine.command(here("new folder-1/"), "Delete"));
    QVERIFY(!QFileInfo::exists(here("new folder-1")));
    QCOMPARE(askedTexts(),
             QStringList{"Do you really want to delete the file\n" + here("g.wv") + " ?"});
  }

  // The local pane's commands by what the name is and what it names: the
  // name given (another case, "..", ".", a blank at its end), links, hard
  // links, a write-protected file, a FIFO in a tree, a drive mounted inside
  // a tree, an entry removed while the question is open. The row's name
  // says its outcome.
  void localCommandConditions_data()
  {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QString>("asked"); // in the question; empty: none asked
    QTest::addColumn<QString>("told");  // the status bar; empty: nothing
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QString exists = "An entry with this name already exists.";
    const int yes = int(QMessageBox::Yes);
    QTest::newRow("new folder of a file's name in another case: kept")
        << "f.wv"
        << "Create Folder" << QVariantList{"F.WV"} << QString() << QString()
        << QStringList{"F.WV", "f.wv"} << QStringList();
    QTest::newRow("new folder '..': refused") << "f.wv"
                                              << "Create Folder" << QVariantList{".."} << QString()
                                              << exists << QStringList() << QStringList();
    QTest::newRow("new folder with a blank at its end: kept")
        << "f.wv"
        << "Create Folder" << QVariantList{"blank "} << QString() << QString()
        << QStringList{"blank "} << QStringList();
    QTest::newRow("rename to another case: kept")
        << "f.wv"
        << "Rename" << QVariantList{"F.WV"} << QString() << QString() << QStringList{"F.WV"}
        << QStringList{"f.wv"};
    QTest::newRow("rename onto a link to nothing: refused")
        << "f.wv"
        << "Rename" << QVariantList{"dangling"} << QString() << exists
        << QStringList{"f.wv", "dangling"} << QStringList();
    QTest::newRow("rename to '.': refused") << "f.wv"
                                            << "Rename" << QVariantList{"."} << QString() << exists
                                            << QStringList{"f.wv"} << QStringList();
    QTest::newRow("rename a link: kept")
        << "link.wv"
        << "Rename" << QVariantList{"moved.wv"} << QString() << QString()
        << QStringList{"moved.wv", "f.wv"} << QStringList{"link.wv"};
    QTest::newRow("delete a write-protected file: told")
        << "ro.wv"
        << "Delete" << QVariantList{yes} << "\nIt is write-protected." << QString() << QStringList()
        << QStringList{"ro.wv"};
    QTest::newRow("delete one of two hard links: kept")
        << "hard.wv"
        << "Delete" << QVariantList{yes} << "delete the file" << QString()
        << QStringList{"hard2.wv"} << QStringList{"hard.wv"};
    QTest::newRow("delete a folder holding a FIFO: kept")
        << "piped/"
        << "Delete" << QVariantList{yes} << "It holds 2 files" << QString() << QStringList()
        << QStringList{"piped"};
    QTest::newRow("delete a file removed while asked: told")
        << "gone.wv"
        << "Delete" << QVariantList{yes} << "delete the file"
        << "Deleting file failed." << QStringList() << QStringList{"gone.wv"};
    QTest::newRow("delete a folder with a drive mounted in it: refused")
        << "mnt/"
        << "Delete" << QVariantList{yes} << QString() << "Deleting folder structure failed."
        << QStringList{"mnt/a.wv", "mnt/drive/m.wv"} << QStringList();
  }

  void localCommandConditions()
  {
    QFETCH(QString, row);
    QFETCH(QString, command);
    QFETCH(QVariantList, answers);
    QFETCH(QString, asked);
    QFETCH(QString, told);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const auto onDisk = [this](const QString& name) { return QFile::encodeName(here(name)); };
    for (const char* name : {"f.wv", "ro.wv", "hard.wv", "gone.wv", "piped/a.wv", "mnt/a.wv"})
      QVERIFY(writeFile(here(name), name));
    QVERIFY(::link(onDisk("hard.wv").constData(), onDisk("hard2.wv").constData()) == 0);
    QVERIFY(::chmod(onDisk("ro.wv").constData(), 0444) == 0);
    QVERIFY(::mkfifo(onDisk("piped/p").constData(), 0644) == 0);
    QVERIFY(QFile::link(here("nowhere"), here("dangling")));
    QVERIFY(QFile::link(here("f.wv"), here("link.wv")));
    QVERIFY(QDir().mkpath(here("mnt/drive")));
    bool mounted = false;
    auto unmount = qScopeGuard([&] {
      if (mounted)
        ::umount2(onDisk("mnt/drive").constData(), MNT_DETACH);
    });
    if (row == "mnt/") {
      mounted = ::mount("none", onDisk("mnt/drive").constData(), "tmpfs", 0, nullptr) == 0;
      if (!mounted)
        QSKIP("No file system can be mounted here.");
      QVERIFY(writeFile(here("mnt/drive/m.wv"), "m"));
    }
    Pane mine(nullptr);
    mine.local.fetchMore(mine.local.index(disk.path()));
    QTRY_VERIFY_WITH_TIMEOUT(mine.at(here(row)).isValid(), GenerousMs);
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->onAsk([&](const ScriptedPrompts::Asked& prompt) {
      if (row == "gone.wv" && prompt.kind == "message")
        QVERIFY(QFile::remove(here(row)));
    });
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    QVERIFY(mine.command(here(row), command, answers));
    ScriptedPrompts::current()->onAsk(nullptr);
    QStringList questions;
    for (const ScriptedPrompts::Asked& a : ScriptedPrompts::current()->asked)
      if (a.kind == "message")
        questions << a.text;
    QCOMPARE(questions.size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty())
      QVERIFY2(questions.first().contains(asked), qPrintable(questions.first()));
    QCOMPARE(errors.count(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
      QCOMPARE(errors.first().at(0).toString(), told);
    struct stat info;
    for (const QString& name : present)
      QVERIFY2(::lstat(onDisk(name).constData(), &info) == 0, qPrintable(name));
    for (const QString& name : absent)
      QVERIFY2(::lstat(onDisk(name).constData(), &info) != 0, qPrintable(name));
    QCOMPARE(readFile(here("hard2.wv")), QByteArray("hard.wv"));
    QCOMPARE(readFile(here("f.wv")) == "f.wv", !absent.contains("f.wv"));
  }

  // A local delete removes the row, and all a folder holds, never what a
  // link leads to: a link inside the tree goes, and a row that is a link
  // goes itself, after a question that says so and where it leads. A
  // folder of the tree swapped for a link while the question is open (to
  // a twin of the tree, with the same names) stops the delete there. The
  // row's name says its outcome.
  void localDeleteKeepsWhatLinksLeadTo_data()
  {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("asked"); // <d> stands for the test's folder
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("swapped"); // made a link to the twin while asked
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QString>("told");
    const QString link = "<d>/%1 is a symbolic link to <d>/%2.\nOnly the link is removed: what "
                         "it leads to stays.\nDo you really want to delete the link?";
    const QString tree = "The selected folder <d>/doomed/ is not empty.\nIt holds 7 files and "
                         "folders.\nDo you really want to delete this folder and all its contents?";
    const int yes = int(QMessageBox::Yes);
    QTest::newRow("links inside the tree: kept")
        << "doomed/" << tree << yes << QString() << QStringList{"doomed"} << QString();
    QTest::newRow("the row a link to a folder: told")
        << "dirlink/" << link.arg("dirlink", "outside") << yes << QString()
        << QStringList{"dirlink"} << QString();
    QTest::newRow("the row a link to a folder, no: kept")
        << "dirlink/" << link.arg("dirlink", "outside") << int(QMessageBox::No) << QString()
        << QStringList() << QString();
    QTest::newRow("the row a link to a file: told")
        << "filelink.wv" << link.arg("filelink.wv", "outside/keep.wv") << yes << QString()
        << QStringList{"filelink.wv"} << QString();
    QTest::newRow("the folder made a link while asked: refused")
        << "doomed/" << tree << yes << "doomed" << QStringList()
        << "Deleting folder structure failed.";
    QTest::newRow("a sub-folder made a link while asked: refused")
        << "doomed/" << tree << yes << "doomed/sub" << QStringList{"doomed/a.wv"}
        << "Deleting folder structure failed.";
  }

  void localDeleteKeepsWhatLinksLeadTo()
  {
    QFETCH(QString, row);
    QFETCH(QString, asked);
    QFETCH(int, answer);
    QFETCH(QString, swapped);
    QFETCH(QStringList, gone);
    QFETCH(QString, told);
    const QStringList tree = {"a.wv", "sub/x.wv", "sub/deep/y.wv"};
    for (const QString& name : tree) {
      QVERIFY(writeFile(here("doomed/" + name), "doomed"));
      QVERIFY(writeFile(here("twin/" + name), "twin"));
    }
    // The twin holds files of the links' names too.
    for (const char* name : {"filelink", "sub/folderlink"})
      QVERIFY(writeFile(here("twin/") + name, "twin"));
    QVERIFY(writeFile(here("outside/keep.wv"), "keep"));
    QVERIFY(writeFile(here("outside/sub/deep.wv"), "deep"));
    QVERIFY(QFile::link(here("outside"), here("doomed/sub/folderlink")));
    QVERIFY(QFile::link(here("outside/keep.wv"), here("doomed/filelink")));
    QVERIFY(QFile::link(here("outside"), here("dirlink")));
    QVERIFY(QFile::link(here("outside/keep.wv"), here("filelink.wv")));
    Pane mine(nullptr);
    ScriptedPrompts::current()->onAsk([&](const ScriptedPrompts::Asked& prompt) {
      if (swapped.isEmpty() || prompt.kind != "message")
        return;
      QVERIFY(QDir().rename(here(swapped), here(swapped + ".moved")));
      QVERIFY(QFile::link(here(QString(swapped).replace("doomed", "twin")), here(swapped)));
    });
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    QVERIFY(mine.command(here(row), "Delete", {answer}));
    QCOMPARE(askedTexts(), QStringList{QString(asked).replace("<d>", disk.path())});
    ScriptedPrompts::current()->onAsk(nullptr);
    QCOMPARE(errors.count(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
      QCOMPARE(errors.at(0).at(0).toString(), told);
    for (const QString& name : gone)
      QVERIFY2(!QFileInfo(here(name)).exists() && !QFileInfo(here(name)).isSymLink(),
               qPrintable(name));
    // What the links lead to stays whole.
    QCOMPARE(readFile(here("outside/keep.wv")), QByteArray("keep"));
    QCOMPARE(readFile(here("outside/sub/deep.wv")), QByteArray("deep"));
    for (const QString& name : tree)
      QCOMPARE(readFile(here("twin/" + name)), QByteArray("twin"));
    if (!gone.contains(row.chopped(row.endsWith('/'))))
      QVERIFY(QFileInfo(here(row)).isSymLink() || QFileInfo::exists(here(row)));
  }

  // A name that is no valid UTF-8 (Latin-1 from copied media): Qt shows
  // no such entry and reads U+FFFD in place of its byte, so no path opens
  // it. Every road that meets one says so, naming the cause: the pane that
  // reads its folder, a reader given the name as Qt reads it, a folder copy
  // (before anything is sent), a folder delete (which counts it among the
  // entries the pane does not show). The row's name says its outcome.
  void undecodableName_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("told"); // in the log
    QTest::addColumn<QString>("asked");
    const QString notice = "The folder <d>/odd holds names that are not valid UTF-8 (1), which "
                           "can be neither shown nor opened here: rename them.";
    const QString cause = "Cannot open <d>/odd/caf\uFFFD.wv: the name 'caf\uFFFD.wv' in the "
                          "folder <d>/odd is not valid UTF-8, so it cannot be opened: rename it.";
    const QString copy = "Names below <d>/odd that are not valid UTF-8 (1) cannot be copied: "
                         "rename them first.";
    QTest::newRow("its folder read by the pane: told") << "listing" << notice << QString();
    QTest::newRow("File Info: told") << "info" << cause << QString();
    QTest::newRow("a waveform read: told") << "read" << cause << QString();
    QTest::newRow("its folder copied to the instrument, no: refused")
        << "copy no" << copy << copy + "\nCopy the other files?";
    QTest::newRow("its folder copied to the instrument, yes: told")
        << "copy yes" << copy << copy + "\nCopy the other files?";
    QTest::newRow("its folder deleted: kept")
        << "delete" << QString()
        << "The selected folder <d>/odd/ is not empty.\nIt holds 2 files and folders, 1 of them "
           "hidden.\nDo you really want to delete this folder and all its contents?";
  }

  void undecodableName()
  {
    QFETCH(QString, road);
    QFETCH(QString, told);
    QFETCH(QString, asked);
    told.replace("<d>", disk.path());
    asked.replace("<d>", disk.path());
    const QByteArray latin = QFile::encodeName(here("odd/caf")) + "\xe9.wv";
    QVERIFY(writeFile(here("odd/ok.wv"), "ok"));
    const int fd = ::open(latin.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0 && ::write(fd, "latin", 5) == 5 && ::close(fd) == 0);
    const QString shown = here("odd/caf\uFFFD.wv");
    Pane mine(nullptr);
    Pane instrument(&s.device);
    QVERIFY(mine.at(here("odd/")).isValid());
    s.takeHistory();
    ScriptedPrompts::current()->clear();
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    TraceCapture log;
    if (road == "listing") {
      mine.local.fetchMore(mine.at(here("odd")));
      QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, GenerousMs);
      QCOMPARE(errors.first().at(0).toString(), told);
    } else if (road == "info") {
      WvInfo info;
      QVERIFY(!VhFileIO::readInformation(shown, &info));
    } else if (road == "read") {
      WaveformSource source;
      QVERIFY(!VhFileIO().openWaveform(&source, shown));
    } else if (road.startsWith("copy")) {
      const int answer = road == "copy yes" ? QMessageBox::Yes : QMessageBox::No;
      QVERIFY(instrument.drop(mine, here("odd/"), "/var/user/", {answer}));
      QCOMPARE(readFile(s.host("/var/user/odd/ok.wv")),
               QByteArray(answer == QMessageBox::Yes ? "ok" : "<missing>"));
    } else {
      QVERIFY(mine.command(here("odd/"), "Delete", {int(QMessageBox::Yes)}));
    }
    QCOMPARE(askedTexts(), asked.isEmpty() ? QStringList() : QStringList{asked});
    if (!told.isEmpty())
      QVERIFY2(log.texts().contains(told),
               qPrintable(log.texts().join("\n") + "\n>" + told + askedTexts().join("|")));
    QCOMPARE(log.texts().filter("does not exist"), QStringList());
    QCOMPARE(log.texts(TraceError), QStringList());
    // Only the delete removes it; nothing is written beside it under the name shown.
    struct stat info;
    QCOMPARE(::lstat(latin.constData(), &info) == 0, road != "delete");
    QVERIFY(!QFileInfo::exists(shown));
    QCOMPARE(s.takeHistory().filter("caf"), QStringList());
  }

  // A folder's hidden entries count as much as the others: the question
  // counts every entry the delete removes and those the pane does not show
  // (in a hidden folder too), "Yes" removes the whole tree, "No" leaves
  // every entry.
  void folderDeleteCountsHiddenEntries_data()
  {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("holds");
    QTest::addColumn<int>("answer");
    const QStringList mixed = {"a.wv", ".hidden", "sub/b.wv", ".cache/c.wv", ".cache/.d"};
    QTest::newRow("visible and hidden, yes")
        << mixed << "It holds 7 files and folders, 4 of them hidden." << int(QMessageBox::Yes);
    QTest::newRow("visible and hidden, no")
        << mixed << "It holds 7 files and folders, 4 of them hidden." << int(QMessageBox::No);
    QTest::newRow("only hidden") << QStringList{".hidden"}
                                 << "It holds 1 files and folders, 1 of them hidden."
                                 << int(QMessageBox::Yes);
    QTest::newRow("none hidden") << QStringList{"a.wv", "sub/b.wv"}
                                 << "It holds 3 files and folders." << int(QMessageBox::Yes);
  }

  void folderDeleteCountsHiddenEntries()
  {
    QFETCH(QStringList, files);
    QFETCH(QString, holds);
    QFETCH(int, answer);
    Pane mine(nullptr);
    for (const QString& file : files)
      QVERIFY(writeFile(here("h/" + file), "x"));
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    QVERIFY(mine.command(here("h/"), "Delete", {answer}));
    QCOMPARE(askedTexts(),
             QStringList{"The selected folder " + here("h/") + " is not empty.\n" + holds +
                         "\nDo you really want to delete this folder and all its "
                         "contents?"});
    QCOMPARE(errors.count(), 0);
    const bool removed = answer == QMessageBox::Yes;
    QCOMPARE(QFileInfo::exists(here("h")), !removed);
    for (const QString& file : files)
      QCOMPARE(QFileInfo::exists(here("h/" + file)), !removed);
  }

  // A tree that cannot go whole stays whole: nothing is removed, nothing
  // asked, and the log says which entry stops the delete. The marks that
  // keep an entry even from the superuser are tried wherever the file
  // system lets them be set; a folder's mode only where the tests do not
  // run as the superuser, whom no mode stops.
  void unremovableTreeStaysWhole_data()
  {
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("told");
    QTest::newRow("immutable hidden file") << "immutable"
                                           << "sub/.keep"
                                           << "it is marked as not to be changed";
    QTest::newRow("immutable folder") << "immutable"
                                      << "sub"
                                      << "it is marked as not to be changed";
    QTest::newRow("write-protected folder") << "0555"
                                            << "sub"
                                            << "is write-protected";
    QTest::newRow("unreadable folder") << "0000"
                                       << "sub"
                                       << "cannot be read";
  }

  void unremovableTreeStaysWhole()
  {
    QFETCH(QString, mark);
    QFETCH(QString, entry);
    QFETCH(QString, told);
    const QStringList files = {"a.wv", ".hidden", "sub/b.wv", "sub/.keep"};
    for (const QString& file : files)
      QVERIFY(writeFile(here("t/" + file), "x"));
    const QString marked = here("t/" + entry);
    const bool immutable = mark == "immutable";
    if (!immutable && ::geteuid() == 0)
      QSKIP("The superuser passes over a folder's mode.");
    if (immutable && !setImmutable(marked, true))
      QSKIP("This file system or process cannot mark a file immutable.");
    const auto restore = [&] {
      if (immutable)
        setImmutable(marked, false);
      else
        QFile::setPermissions(marked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    };
    auto unmark = qScopeGuard(restore);
    if (!immutable)
      QVERIFY(::chmod(QFile::encodeName(marked).constData(), mark.toUInt(nullptr, 8)) == 0);
    Pane mine(nullptr);
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    TraceCapture log;
    QVERIFY(mine.command(here("t/"), "Delete", {int(QMessageBox::Yes)}));
    QCOMPARE(askedTexts(), QStringList());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Deleting folder structure failed."));
    const QStringList lines = log.texts(TraceError).filter("Cannot delete the folder");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(told), qPrintable(lines.first()));
    restore();
    unmark.dismiss();
    for (const QString& file : files)
      QVERIFY2(QFileInfo::exists(here("t/" + file)), qPrintable(file));
  }

  // A large folder's delete lets events run between its entries, with its
  // progress window: what the user reaches meanwhile that would start a
  // second command in either pane is refused and told, and a Cancel stops
  // the delete, leaving what it had not yet removed and saying so. The
  // user acts where the loop lets events run, once the question is answered.
  void localDeleteWhileItRuns_data()
  {
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("told");
    const QString busy =
        "A file operation of a pane is under way: wait until it ends, or cancel it.";
    QTest::newRow("second Delete, same pane") << "delete here" << true << busy;
    QTest::newRow("Delete, other pane") << "delete there" << true << busy;
    QTest::newRow("Rename, other pane") << "rename there" << true << busy;
    QTest::newRow("Create Folder, other pane") << "create there" << true << busy;
    QTest::newRow("drop onto the other pane") << "drop" << true << busy;
    QTest::newRow("Cancel") << "cancel" << false
                            << "Deleting folder structure cancelled: 0 of 41 files and folders "
                               "removed, the others stay.";
  }

  void localDeleteWhileItRuns()
  {
    QFETCH(QString, act);
    QFETCH(bool, removed);
    QFETCH(QString, told);
    QStringList files;
    for (int i = 0; i < 20; ++i)
      files << QString("big/f%1.wv").arg(i) << QString("big/sub/g%1.wv").arg(i);
    for (const QString& file : files)
      QVERIFY(writeFile(here(file), "x"));
    QVERIFY(writeFile(here("keep/k.wv"), "k"));
    Pane mine(nullptr);
    Pane other(nullptr);
    QSignalSpy errors(&mine.view, &QCustomTreeView::errMsg);
    QSignalSpy otherErrors(&other.view, &QCustomTreeView::errMsg);
    int polls = 0;
    bool acted = false;
    ProgressLoop::setEventHook([&] {
      ++polls;
      const QList<ScriptedPrompts::Asked>& asked = ScriptedPrompts::current()->asked;
      if (acted || std::none_of(asked.begin(), asked.end(), [](const ScriptedPrompts::Asked& a) {
            return a.kind == "message";
          }))
        return;
      acted = true;
      if (act == "delete here")
        mine.command(here("big/"), "Delete", {int(QMessageBox::Yes)});
      else if (act == "delete there")
        other.command(here("keep/"), "Delete", {int(QMessageBox::Yes)});
      else if (act == "rename there")
        other.command(here("keep/k.wv"), "Rename", {"moved.wv"});
      else if (act == "create there")
        other.command(here("keep/"), "Create Folder", {"made"});
      else if (act == "drop")
        other.drop(mine, here("big/f1.wv"), here("keep/"));
      else if (auto* progress = mine.view.findChild<QtProgressDialog*>())
        progress->reject();
    });
    auto unhook = qScopeGuard([] { ProgressLoop::setEventHook(nullptr); });
    QVERIFY(mine.command(here("big/"), "Delete", {int(QMessageBox::Yes)}));
    QVERIFY2(acted, "no events ran while the folder was deleted");
    QVERIFY(polls > 0);
    QCOMPARE(QFileInfo::exists(here("big")), !removed);
    for (const QString& file : files)
      QCOMPARE(QFileInfo::exists(here(file)), !removed);
    QVERIFY(QFileInfo::exists(here("keep/k.wv")));
    QVERIFY(!QFileInfo::exists(here("keep/made")));
    QStringList shown;
    for (const QSignalSpy* spy : {&errors, &otherErrors})
      for (const QList<QVariant>& e : *spy)
        shown << e.at(0).toString();
    QCOMPARE(shown, QStringList{told});
  }

  void instrumentCreateRenameDelete()
  {
    Pane instrument(&s.device);
    QVERIFY(instrument.command("/var/user/", "Create Folder", {"made"}));
    QVERIFY(QFileInfo(s.host("/var/user/made")).isDir());
    QVERIFY(writeFile(s.host("/var/user/made/w.wv"), "w"));
    QVERIFY(instrument.command("/var/user/made/w.wv", "Rename", {"v.wv"}));
    QVERIFY(QFileInfo::exists(s.host("/var/user/made/v.wv")));
    QVERIFY(instrument.command("/var/user/made/", "Rename", {"moved"}));
    QVERIFY(QFileInfo(s.host("/var/user/moved")).isDir());
    // The file may be the only copy of a waveform: asked as on the local disk.
    ScriptedPrompts::current()->clear();
    s.takeHistory();
    QVERIFY(instrument.command("/var/user/moved/v.wv", "Delete", {int(QMessageBox::No)}));
    QVERIFY(ScriptedPrompts::current()->titles().contains("Delete File"));
    QCOMPARE(askedTexts(),
             QStringList{"Do you really want to delete the file\n/var/user/moved/v.wv ?"});
    QVERIFY(QFileInfo::exists(s.host("/var/user/moved/v.wv")));
    QCOMPARE(s.takeHistory().filter("DEL"), QStringList());
    QVERIFY(instrument.command("/var/user/moved/v.wv", "Delete", {int(QMessageBox::Yes)}));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/moved/v.wv")));
    QVERIFY(writeFile(s.host("/var/user/moved/in/z.wv"), "z"));
    // A folder with entries: asked with the text and the question apart,
    // No the default; No keeps it.
    QList<QVariant> asked;
    ScriptedPrompts::current()->onDialog([&asked](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      if (box)
        asked << box->windowTitle() << box->text() << box->informativeText() << int(box->icon())
              << int(box->standardButtons()) << int(box->standardButton(box->defaultButton()));
      return int(QMessageBox::No);
    });
    QVERIFY(instrument.command("/var/user/moved/", "Delete"));
    QCOMPARE(asked, (QList<QVariant>{
                        QString(), "The folder you wish to delete is not empty.",
                        "Do you want to delete the folder '/var/user/moved'\nand all its content?",
                        int(QMessageBox::Question), int(QMessageBox::Yes | QMessageBox::No),
                        int(QMessageBox::No)}));
    QVERIFY(QFileInfo::exists(s.host("/var/user/moved/in/z.wv")));
    QVERIFY(instrument.command("/var/user/moved/", "Delete", {int(QMessageBox::Yes)}));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/moved")));
  }

  // Rename and Delete look at the instrument's folder before they send
  // anything: a move over an entry of the new name (in any case) would lose
  // it, and a folder that cannot be listed is not taken as empty.
  void instrumentCommandsLookFirst_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("told");
    const QString exists = "An entry with this name already exists.";
    QTest::newRow("rename onto a file") << "/var/user/full/a.wv"
                                        << "Rename" << QVariantList{"b.wv"} << QString() << exists;
    QTest::newRow("rename onto a file in another case")
        << "/var/user/full/a.wv"
        << "Rename" << QVariantList{"B.WV"} << QString() << exists;
    QTest::newRow("rename a folder onto a file")
        << "/var/user/full/"
        << "Rename" << QVariantList{"other.wv"} << QString() << exists;
    QTest::newRow("rename in a folder not listed")
        << "/var/user/full/a.wv"
        << "Rename" << QVariantList{"c.wv"} << "/var/user/full"
        << "Renaming file failed.";
    QTest::newRow("delete a folder not listed")
        << "/var/user/full/"
        << "Delete" << QVariantList{int(QMessageBox::Yes)} << "/var/user/full"
        << "Cannot read directory information.";
  }

  void instrumentCommandsLookFirst()
  {
    QFETCH(QString, path);
    QFETCH(QString, entry);
    QFETCH(QVariantList, answers);
    QFETCH(QString, failing);
    QFETCH(QString, told);
    Pane instrument(&s.device);
    for (const char* name : {"/var/user/full/a.wv", "/var/user/full/b.wv", "/var/user/other.wv"})
      QVERIFY(writeFile(s.host(name), name));
    QVERIFY(instrument.at(path).isValid());
    if (!failing.isEmpty())
      QVERIFY(s.sim.command(":SIM:MMEM:CAT:FAIL '" + failing + "'"));
    QSignalSpy errors(&instrument.view, &QCustomTreeView::errMsg);
    s.takeHistory();
    QVERIFY(instrument.command(path, entry, answers));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), told);
    QCOMPARE(s.takeHistory().filter(QRegularExpression("MMEM:(MOVE|DEL|RDIR)")), QStringList());
    for (const char* name : {"/var/user/full/a.wv", "/var/user/full/b.wv", "/var/user/other.wv"})
      QCOMPARE(readFile(s.host(name)), QByteArray(name));
  }

  void instrumentRootRefused()
  {
    QVERIFY(s.openAs("KVR9"));
    QVERIFY(QDir().mkpath(s.host("D:/")));
    Pane instrument(&s.device);
    QSignalSpy errors(&instrument.view, &QCustomTreeView::errMsg);
    s.takeHistory();
    QVERIFY(instrument.command("D:/", "Delete"));
    QVERIFY(instrument.command("D:/", "Rename", {"E:"}));
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Cannot delete root node."));
    QCOMPARE(errors.at(1).at(0).toString(), QString("Cannot rename root node."));
    QVERIFY(s.takeHistory().filter("MMEM:").filter(QRegularExpression("DEL|RDIR|MOVE")).isEmpty());
  }

  void runRestoresTimeout_data()
  {
    QTest::addColumn<bool>("present");
    QTest::newRow("plays") << true;
    QTest::newRow("fails") << false;
  }

  void runRestoresTimeout()
  {
    QFETCH(bool, present);
    QVERIFY(writeFile(s.host("/var/user/play.wv"), "wave"));
    Pane instrument(&s.device);
    QVERIFY(instrument.at("/var/user/play.wv").isValid());
    if (!present)
      QVERIFY(s.sim.command(":SIM:REFUSE 'SOUR:BB:ARB:WAV:SEL'"));
    QVERIFY(s.device.setTimeout(1234));
    TraceCapture log;
    QVERIFY(instrument.command("/var/user/play.wv", "Run!"));
    QCOMPARE(s.device.timeout(), 1234);
    bool offered = false;
    for (QAction* a : instrument.view.contextMenu()->actions())
      offered = offered || (a->text() == "Run!" && a->isVisible());
    QVERIFY(offered);
    QCOMPARE(log.texts().contains("Cannot select ARB waveform."), !present);
    QVERIFY(s.sim.command(":SIM:REFUSE"));
    QVERIFY(s.device.setTimeout(5000));
  }
};

ZINTARA_TEST_MAIN(TestPaneOperations)
#include "tst_paneoperations.moc"

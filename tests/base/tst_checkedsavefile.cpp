#include "base/checkedsavefile.h"
#include "base/leftoversweep.h"
#include "base/owntempfile.h"
#include "tests/core/tracecapture.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/leftoverfiles.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Pair = QPair<QByteArray, QByteArray>;

const Pair OldPair{"old first", "old second"};
const Pair NewPair{"new first", "new second"};
const Pair NoPair{"<missing>", "<missing>"};

// The exit codes of a pair's write in a process of its own: both written
// (with the call failed), not written, both written without reaching the call.
const int PairWritten = 0;
const int PairFailed = 1;
const int CallNotReached = 2;

// Writes NewPair into first and second together, in a process of its own
// whose given I/O call under root fails as kind says (by default, the
// process ends there as a kill would end it); the process's exit code.
int writePairKilledAt(const QString& first, const QString& second, const QString& root, long call,
                      IoFault::Kind kind = IoFault::Kind::Dies)
{
  const pid_t child = fork();
  if (child == 0) {
    IoFault::arm(QFile::encodeName(root).constData(), call, kind);
    CheckedSaveFile one(first);
    CheckedSaveFile two(second);
    QString failure;
    const bool written = one.open() && one.write(NewPair.first) && two.open() &&
                         two.write(NewPair.second) &&
                         CheckedSaveFile::commitBoth(one, two, &failure);
    const bool reached = IoFault::disarm() >= call;
    _exit(!written ? PairFailed : reached ? PairWritten : CallNotReached);
  }
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// What the sweep tells when it puts the first file of a cut pair back.
QString putBackLine(const QString& first, const QString& second)
{
  return "The write of " + QDir::toNativeSeparators(first) + " and " +
         QDir::toNativeSeparators(second) + " was cut short: " + QDir::toNativeSeparators(first) +
         " is put back as it was.";
}

// The next run's own write into the folder, or the start's sweep.
bool putRightAfterKill(bool byStart, const QString& folder)
{
  if (byStart) {
    LeftoverSweep::sweep(QDir::tempPath());
    return true;
  }
  CheckedSaveFile another(folder + "/another.bin");
  return another.open() && another.write("x") && another.commit();
}

// A pair's write into one folder killed at each call in turn, over the old
// files or none, until the first file is new: the run ended between the
// two renames. False when no call leaves it so.
bool cutBetweenRenames(const QString& first, const QString& second, bool oldFiles)
{
  const QString out = QFileInfo(first).path();
  for (long call = 1;; ++call) {
    QDir(out).removeRecursively();
    if (!QDir().mkpath(out) ||
        (oldFiles && !(writeFile(first, OldPair.first) && writeFile(second, OldPair.second))) ||
        writePairKilledAt(first, second, out, call) != IoFault::DiedExitCode)
      return false;
    if (readFile(first) == NewPair.first)
      return true;
  }
}

// A file's permission bits, as its mode holds them.
int modeOf(const QString& path)
{
  struct stat entry;
  return ::stat(QFile::encodeName(path).constData(), &entry) == 0 ? int(entry.st_mode & 07777) : -1;
}

// The lines logged besides one for each file of ours removed from folders.
QStringList toldBeyondRemovals(TraceCapture& log, const QStringList& folders)
{
  QStringList told;
  for (const TraceLine& line : log.lines()) {
    const QRegularExpressionMatch removed =
        QRegularExpression("^Removed (.+), left behind by a run of this program that has ended\\.$")
            .match(line.first);
    OwnTempFile::Name name;
    const QFileInfo file(removed.captured(1));
    if (line.second != TraceInfo || !removed.hasMatch() || !folders.contains(file.absolutePath()) ||
        !OwnTempFile::parse(file.fileName(), &name))
      told << line.first;
  }
  return told;
}

} // namespace

// Every call of a checked save failing in turn: the old file stays or the
// new one is exact, and the holes left by skip() read back as zeros.
class TestCheckedSaveFile : public QObject
{
  Q_OBJECT

private slots:
  void writesSkipsAndReplaces_data()
  {
    QTest::addColumn<bool>("holeAtEnd");
    QTest::newRow("hole inside") << false;
    QTest::newRow("hole at the end") << true;
  }

  void writesSkipsAndReplaces()
  {
    QFETCH(bool, holeAtEnd);
    QTemporaryDir dir;
    const QString target = dir.filePath("out/target.bin");
    QByteArray expected = QByteArray(70000, 'a') + QByteArray(5000, '\0');
    if (!holeAtEnd)
      expected += "tail";
    FaultSweep sweep;
    sweep.folder = dir.filePath("out");
    sweep.prepare = [&] { QVERIFY(writeFile(target, "old contents")); };
    sweep.run = [&] {
      CheckedSaveFile file(target);
      if (!file.open() || !file.write(QByteArray(70000, 'a')) || !file.skip(5000) ||
          (!holeAtEnd && !file.write("tail")) || !file.commit())
        return traceFailure(file.failureText());
      return true;
    };
    sweep.checkSuccess = [&] { QCOMPARE(readFile(target), expected); };
    sweep.failureMessage = QRegularExpression("^Cannot write .*target\\.bin: .+\\.$");
    QVERIFY(sweep.sweep() > 0);
  }

  // Two files put in place together, each call of either failing in turn:
  // both old files stay, or both new ones are exact.
  void twoFilesReplaceTheirTargetsTogether_data()
  {
    QTest::addColumn<bool>("oldFiles");
    QTest::newRow("replacing") << true;
    QTest::newRow("new") << false;
  }

  void twoFilesReplaceTheirTargetsTogether()
  {
    QFETCH(bool, oldFiles);
    QTemporaryDir dir;
    // A mark whose removal fails is recorded there for the next start.
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    const TempFolder temps(dir.filePath("tmp"));
    const QString first = dir.filePath("out/first.bin");
    const QString second = dir.filePath("out/second.bin");
    QStringList warnings;
    FaultSweep sweep;
    sweep.folder = dir.filePath("out");
    sweep.prepare = [&] {
      if (oldFiles) {
        QVERIFY(writeFile(first, "old first"));
        QVERIFY(writeFile(second, "old second"));
      }
    };
    sweep.run = [&] {
      CheckedSaveFile one(first);
      CheckedSaveFile two(second);
      QString failure;
      if (!one.open() || !one.write("new first") || !one.finish())
        return traceFailure(one.failureText());
      if (!two.open() || !two.write("new second"))
        return traceFailure(two.failureText());
      TraceCapture log;
      const bool ok = CheckedSaveFile::commitBoth(one, two, &failure);
      warnings = log.texts(TraceWarning);
      return ok || traceFailure(failure);
    };
    sweep.checkSuccess = [&] {
      QCOMPARE(readFile(first), QByteArray("new first"));
      QCOMPARE(readFile(second), QByteArray("new second"));
      LeftoverFiles::onlyToldLeftover(dir.filePath("out"), {"first.bin", "second.bin"}, warnings);
    };
    sweep.failureMessage = QRegularExpression("^Cannot write .*(first|second)\\.bin: .+\\.$");
    QVERIFY(sweep.sweep() > 10);
  }

  // A disk that fills up is told as such, also when the write that fills
  // it puts out part of its bytes and says nothing of why.
  void fullDiskIsNamed_data()
  {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("call");
    QTest::newRow("full") << int(IoFault::Kind::Full) << 1;
    QTest::newRow("fills up on the first write") << int(IoFault::Kind::FillsUp) << 1;
    QTest::newRow("fills up on the second write") << int(IoFault::Kind::FillsUp) << 2;
  }

  void fullDiskIsNamed()
  {
    QFETCH(int, kind);
    QFETCH(int, call);
    QTemporaryDir dir;
    const QString target = dir.filePath("target.bin");
    CheckedSaveFile file(target);
    QVERIFY(file.open());
    IoFault::arm(QFile::encodeName(dir.path()).constData(), call, IoFault::Kind(kind));
    const bool written =
        file.write(QByteArray(50000, 'a')) && file.write(QByteArray(50000, 'b')) && file.commit();
    IoFault::disarm();
    QVERIFY(!written);
    QCOMPARE(file.failureText(),
             "Cannot write " + QDir::toNativeSeparators(target) + ": No space left on device.");
    QCOMPARE(FaultSweep::contents(dir.path()).keys(), QStringList());
  }

  // Another user's files in a shared folder are passed by in silence,
  // whatever their names say: they are not this user's to remove.
  void otherUsersFilesArePassedBy()
  {
    QTemporaryDir dir;
    const pid_t ended = LeftoverFiles::endedProcess();
    const QStringList theirs = {LeftoverFiles::name("", ended),
                                LeftoverFiles::name("target.wv.", ended)};
    for (const QString& name : theirs) {
      QVERIFY(writeFile(dir.filePath(name), "bytes"));
      if (!LeftoverFiles::giveToAnotherUser(dir.filePath(name)))
        QSKIP("Only the superuser can give a file to another user.");
    }
    TraceCapture log;
    CheckedSaveFile file(dir.filePath("target.wv"));
    QVERIFY(file.open() && file.write("new") && file.commit());
    for (const QString& name : theirs)
      QVERIFY2(readFile(dir.filePath(name)) == "bytes", qPrintable(name));
    QCOMPARE(log.texts(), QStringList());
  }

  // A pair's write killed at each of its calls in turn, its targets in one
  // folder or two: the next write into the first's folder, or the next
  // start, leaves both old files or both new ones, tells when it put the
  // old first file back, and leaves nothing of ours behind.
  void killedPairIsPutRight_data()
  {
    QTest::addColumn<bool>("oldFiles");
    QTest::addColumn<bool>("apart");
    QTest::addColumn<bool>("byStart");
    QTest::newRow("replacing, next write") << true << false << false;
    QTest::newRow("replacing, next start") << true << false << true;
    QTest::newRow("replacing, two folders, next write") << true << true << false;
    QTest::newRow("replacing, two folders, next start") << true << true << true;
    QTest::newRow("new, next write") << false << false << false;
    QTest::newRow("new, next start") << false << false << true;
  }

  void killedPairIsPutRight()
  {
    QFETCH(bool, oldFiles);
    QFETCH(bool, apart);
    QFETCH(bool, byStart);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString temps = dir.filePath("tmp");
    const TempFolder tempFolder(temps);
    const QString first = out + "/first.bin";
    const QString second = dir.filePath(apart ? "apart/second.bin" : "out/second.bin");
    const Pair before = oldFiles ? OldPair : NoPair;
    int cut = 0;
    for (long call = 1;; ++call) {
      const QString where = QString("killed at call %1").arg(call);
      for (const QString& folder : {out, temps, dir.filePath("apart")}) {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
      }
      if (oldFiles)
        QVERIFY(writeFile(first, OldPair.first) && writeFile(second, OldPair.second));
      const int exitCode = writePairKilledAt(first, second, dir.path(), call);
      const Pair left{readFile(first), readFile(second)};
      if (exitCode == CallNotReached) {
        QCOMPARE(left, NewPair);
        break;
      }
      QVERIFY2(exitCode == IoFault::DiedExitCode, qPrintable(where));
      const bool mismatched = left != before && left != NewPair;
      cut += mismatched;
      TraceCapture log;
      QVERIFY(putRightAfterKill(byStart, out));
      const Pair now{readFile(first), readFile(second)};
      QVERIFY2(now == before || now == NewPair, qPrintable(where));
      const QStringList told = mismatched ? QStringList{putBackLine(first, second)} : QStringList();
      const QStringList said = toldBeyondRemovals(log, {out, temps, dir.filePath("apart")});
      QVERIFY2(said == told, qPrintable(where + ": " + said.join(" | ")));
      if (byStart) {
        QVERIFY2(FaultSweep::contents(temps).isEmpty(), qPrintable(where));
      } else {
        QStringList expected = {"another.bin"};
        if (now.first != NoPair.first)
          expected << "first.bin";
        if (!apart && now.second != NoPair.second)
          expected << "second.bin";
        expected.sort();
        QVERIFY2(FaultSweep::contents(out).keys() == expected,
                 qPrintable(where + ": " + FaultSweep::contents(out).keys().join(", ")));
      }
    }
    QVERIFY(cut > 0);
  }

  // An old first file that cannot be put back is told with both files and
  // kept, its pair marked, so that a later sweep puts it back.
  void cutPairThatCannotBePutBackIsTold()
  {
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const TempFolder tempFolder(dir.filePath("tmp"));
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    const QString first = out + "/first.bin";
    const QString second = out + "/second.bin";
    QVERIFY(cutBetweenRenames(first, second, true));
    QCOMPARE(Pair(readFile(first), readFile(second)), Pair(NewPair.first, OldPair.second));
    TraceCapture log;
    IoFault::arm(QFile::encodeName(out).constData(), 1, IoFault::Kind::Eio);
    LeftoverSweep::sweep(out);
    IoFault::disarm();
    QCOMPARE(log.texts(TraceError),
             QStringList{QDir::toNativeSeparators(first) + " does not match " +
                         QDir::toNativeSeparators(second) + ": their write was cut short, and " +
                         QDir::toNativeSeparators(first) +
                         " cannot be put back as it was: Input/output error."});
    QVERIFY(FaultSweep::contents(out).values().contains(OldPair.first));
    LeftoverSweep::sweep(out);
    QCOMPARE(log.texts(TraceWarning), QStringList{putBackLine(first, second)});
    QCOMPARE(Pair(readFile(first), readFile(second)), OldPair);
    QCOMPARE(FaultSweep::contents(out).keys(), (QStringList{"first.bin", "second.bin"}));
  }

  // A first file that another program put in its target's place after a
  // pair's write was cut short is no file of ours to take back: it stays,
  // the second keeps what it held, and the user is told.
  void firstFileReplacedSinceTheCutStays_data()
  {
    QTest::addColumn<bool>("oldFiles");
    QTest::newRow("replacing") << true;
    QTest::newRow("new") << false;
  }

  void firstFileReplacedSinceTheCutStays()
  {
    QFETCH(bool, oldFiles);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const TempFolder tempFolder(dir.filePath("tmp"));
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    const QString first = out + "/first.bin";
    const QString second = out + "/second.bin";
    const Pair before = oldFiles ? OldPair : NoPair;
    QVERIFY(cutBetweenRenames(first, second, oldFiles));
    QCOMPARE(Pair(readFile(first), readFile(second)), Pair(NewPair.first, before.second));
    // Saved as editors save: a new file renamed over the old.
    QVERIFY(writeFile(out + "/edited", "user's"));
    QCOMPARE(::rename(QFile::encodeName(out + "/edited").constData(),
                      QFile::encodeName(first).constData()),
             0);
    TraceCapture log;
    QVERIFY(putRightAfterKill(false, out));
    QCOMPARE(Pair(readFile(first), readFile(second)), Pair("user's", before.second));
    QCOMPARE(log.texts(TraceWarning),
             QStringList{"The write of " + QDir::toNativeSeparators(first) + " and " +
                         QDir::toNativeSeparators(second) + " was cut short, and " +
                         QDir::toNativeSeparators(first) +
                         " was changed since: both stay as they are."});
    QStringList expected = {"another.bin", "first.bin"};
    if (oldFiles)
      expected << "second.bin";
    QCOMPARE(FaultSweep::contents(out).keys(), expected);
  }

  // A pair's mark whose removal failed after both files were in place is
  // told, and goes at the next start once its process has ended.
  void markLeftByAFinishedPairGoesAtTheNextStart()
  {
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString temps = dir.filePath("tmp");
    const TempFolder tempFolder(temps);
    const QString first = out + "/first.bin";
    const QString second = out + "/second.bin";
    int left = 0;
    int exitCode = PairFailed;
    for (long call = 1; exitCode != CallNotReached; ++call) {
      for (const QString& folder : {out, temps}) {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
      }
      QVERIFY(writeFile(first, OldPair.first) && writeFile(second, OldPair.second));
      exitCode = writePairKilledAt(first, second, out, call, IoFault::Kind::Eio);
      if (exitCode != PairWritten || FaultSweep::contents(out).size() == 2)
        continue;
      ++left;
      LeftoverSweep::sweep(QDir::tempPath());
      QCOMPARE(Pair(readFile(first), readFile(second)), NewPair);
      QCOMPARE(FaultSweep::contents(out).keys(), (QStringList{"first.bin", "second.bin"}));
      QCOMPARE(FaultSweep::contents(temps).keys(), QStringList());
    }
    QVERIFY(left > 0);
  }

  // A file, or a folder, that the user protected from writing by its mode
  // is left as it is, however the name reaches it and also when it is
  // protected while the new file is written; the failure names the reason.
  // The mode decides, so the superuser's write is refused too.
  void protectedTargetIsRefused_data()
  {
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("protectFolder");
    QTest::addColumn<bool>("protectWhileWritten");
    QTest::addColumn<QString>("reason");
    const QString file = "the file is write-protected";
    QTest::newRow("write-protected file") << "target.bin" << false << false << file;
    QTest::newRow("a link to a write-protected file") << "link.bin" << false << false << file;
    QTest::newRow("protected while written") << "target.bin" << false << true << file;
    QTest::newRow("write-protected folder")
        << "target.bin" << true << false << "the folder is write-protected";
  }

  void protectedTargetIsRefused()
  {
    QFETCH(QString, named);
    QFETCH(bool, protectFolder);
    QFETCH(bool, protectWhileWritten);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString target = out + "/target.bin";
    QVERIFY(writeFile(target, "the user's file"));
    QVERIFY(QFile::link(target, out + "/link.bin"));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions folderMode = QFile(out).permissions();
    if (!protectFolder && !protectWhileWritten)
      QVERIFY(QFile::setPermissions(target, readOnly));
    if (protectFolder)
      QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
    const int targetMode = protectWhileWritten ? 0444 : modeOf(target);
    CheckedSaveFile file(out + "/" + named);
    bool written = file.open() && file.write("new bytes");
    if (protectWhileWritten)
      QVERIFY(QFile::setPermissions(target, readOnly));
    written = written && file.commit();
    QVERIFY(QFile::setPermissions(out, folderMode));
    QVERIFY(!written);
    QCOMPARE(file.failureText(),
             "Cannot write " + QDir::toNativeSeparators(out + "/" + named) + ": " + reason + ".");
    QCOMPARE(readFile(target), QByteArray("the user's file"));
    QCOMPARE(modeOf(target), targetMode);
    QVERIFY(QFileInfo(out + "/link.bin").isSymLink());
    QCOMPARE(FaultSweep::contents(out).keys(), (QStringList{"link.bin", "target.bin"}));
  }

  // What stands in the target's place and is no file (a folder, a FIFO, a
  // device, a link to one of them or round in a loop) is never replaced:
  // the open fails with the reason and the entry stays as it was.
  void noFileIsLeftInTheTargetsPlace_data()
  {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder"
                              << "it is a folder";
    QTest::newRow("a link to a folder") << "link to folder"
                                        << "it is a folder";
    QTest::newRow("a FIFO") << "fifo"
                            << "it is a FIFO or a device, not a file";
    QTest::newRow("a link to a FIFO") << "link to fifo"
                                      << "it is a FIFO or a device, not a file";
    QTest::newRow("a device") << "device"
                              << "it is a FIFO or a device, not a file";
    QTest::newRow("a link in a loop") << "loop"
                                      << "Too many levels of symbolic links";
  }

  void noFileIsLeftInTheTargetsPlace()
  {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString target = dir.filePath("target.bin");
    const QByteArray named = QFile::encodeName(target);
    const QString elsewhere = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    if (kind == "folder")
      QVERIFY(QDir().mkpath(target));
    else if (kind == "link to folder")
      QVERIFY(QFile::link(elsewhere, target));
    else if (kind == "fifo")
      QVERIFY(::mkfifo(named.constData(), 0644) == 0);
    else if (kind == "link to fifo")
      QVERIFY(::mkfifo(QFile::encodeName(elsewhere + "/fifo").constData(), 0644) == 0 &&
              QFile::link(elsewhere + "/fifo", target));
    else if (kind == "device" && ::mknod(named.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      QSKIP("Only the superuser makes a device node.");
    else if (kind == "loop")
      QVERIFY(QFile::link(target, target));
    const QMap<QString, QByteArray> before = FaultSweep::contents(dir.path());
    struct stat was;
    QVERIFY(::lstat(named.constData(), &was) == 0);
    CheckedSaveFile file(target);
    const bool written = file.open() && file.write("new bytes") && file.commit();
    QVERIFY(!written);
    QCOMPARE(file.failureText(),
             "Cannot write " + QDir::toNativeSeparators(target) + ": " + reason + ".");
    struct stat is;
    QVERIFY(::lstat(named.constData(), &is) == 0);
    QCOMPARE(is.st_mode, was.st_mode);
    QCOMPARE(is.st_ino, was.st_ino);
    QCOMPARE(FaultSweep::contents(dir.path()), before);
  }

  // A file that has other names (hard links) becomes a file of its own: its
  // other names keep the old bytes whole, the log names the file, and the
  // new file takes the old one's mode.
  void hardLinkedTargetBecomesAFileOfItsOwn()
  {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.bin");
    const QString twin = dir.filePath("twin.bin");
    QVERIFY(writeFile(target, "shared bytes"));
    QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(twin).constData()) ==
            0);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    TraceCapture log;
    CheckedSaveFile file(target);
    QVERIFY(file.open() && file.write("new bytes") && file.commit());
    QCOMPARE(readFile(target), QByteArray("new bytes"));
    QCOMPARE(readFile(twin), QByteArray("shared bytes"));
    QCOMPARE(modeOf(target), 0640);
    const QString name = QDir::toNativeSeparators(target);
    QCOMPARE(log.texts(TraceWarning),
             QStringList{name + " had another name (a hard link), which keeps the old content: " +
                         name + " is a file of its own now."});
    // Now a file of one name, it is written without a word.
    CheckedSaveFile again(target);
    QVERIFY(again.open() && again.write("newer") && again.commit());
    QCOMPARE(log.texts(), QStringList());
  }

  void cancelKeepsTheOldFile()
  {
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    QVERIFY(writeFile(target, "old"));
    CheckedSaveFile file(target);
    QVERIFY(file.open());
    QVERIFY(file.write("new"));
    file.cancel();
    QVERIFY(!file.commit());
    QCOMPARE(FaultSweep::contents(dir.path()).keys(), QStringList{"target"});
    QCOMPARE(readFile(target), QByteArray("old"));
  }
};

ZINTARA_TEST_MAIN(TestCheckedSaveFile)
#include "tst_checkedsavefile.moc"

#include "base/checkedsavefile.h"
#include "base/leftoversweep.h"
#include "base/owntempfile.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/leftoverfiles.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QString removedLine(const QString& path)
{
  return "Removed " + QDir::toNativeSeparators(path) +
         ", left behind by a run of this program that has ended.";
}

// The next write into the folder, which sweeps it first.
bool writeInto(const QString& folder)
{
  CheckedSaveFile file(folder + "/target.wv");
  return file.open() && file.write("new") && file.commit();
}

OwnTempFile::Origin otherOrigin(const QString& field)
{
  OwnTempFile::Origin origin = OwnTempFile::here();
  QString& changed = field == "host" ? origin.host : field == "boot" ? origin.boot : origin.space;
  changed = changed == "00000000" ? "00000001" : "00000000";
  return origin;
}

} // namespace

// The sweep removes only what a run of this program that has ended left,
// and says so; a name a user gave, or one that only looks like ours, and
// the files of a run that may still be at work stay.
class TestLeftoverSweep : public QObject
{
  Q_OBJECT

private slots:
  void onlyProvablyOwnLeftoversGo()
  {
    QTemporaryDir dir;
    const pid_t ended = LeftoverFiles::endedProcess();
    const QString own = LeftoverFiles::name("target.wv.", ended);
    QStringList leftovers = LeftoverFiles::leftByKilledRun(dir.path(), {"", "target.wv.", "x."});
    QCOMPARE(leftovers.size(), 3);
    leftovers << own;
    QString otherTail = own;
    otherTail.replace("Ab12Cd34Ef56", "Ab12Cd34Ef57");
    QString otherCheck = own;
    otherCheck[otherCheck.size() - 5] = otherCheck[otherCheck.size() - 5] == '0' ? '1' : '0';
    QString otherPrefix = own;
    otherPrefix.replace(".target.wv.", ".targex.wv.");
    const QStringList kept = {
        // Names users give.
        "zintara-2024-backup",
        "notes.zintara-31337-draft1",
        "zintara-old-4711-v2copy",
        ".zintara-2024-backup",
        "target.wv.Ab12Cd",
        // The form earlier versions gave, with the number of an ended process.
        "zintara-" + QString::number(ended) + "-Ab12Cd",
        "target.wv.zintara-old-" + QString::number(ended) + "-Ab12Cd",
        // Ours but for one thing.
        own.mid(1),
        otherTail,
        otherCheck,
        otherPrefix,
        own.chopped(4),
        own + ".bak",
        own.toUpper(),
        "sub/" + own,
    };
    for (const QString& name : kept + QStringList{own})
      QVERIFY(writeFile(dir.filePath(name), "bytes"));
    const QString folderOfThatName = dir.filePath(LeftoverFiles::name("folder.", ended));
    QVERIFY(QDir().mkpath(folderOfThatName));

    TraceCapture log;
    QVERIFY(writeInto(dir.path()));
    QCOMPARE(readFile(dir.filePath("target.wv")), QByteArray("new"));
    QStringList removed;
    for (const QString& name : leftovers) {
      QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
      removed << removedLine(dir.filePath(name));
    }
    QStringList told = log.texts();
    told.sort();
    removed.sort();
    QCOMPARE(told, removed);
    for (const QString& name : kept)
      QVERIFY2(readFile(dir.filePath(name)) == "bytes", qPrintable(name));
    QVERIFY(QFileInfo(folderOfThatName).isDir());
  }

  // Another machine or container that shares the folder may still be
  // writing, whatever its process number says here; an earlier boot of
  // this machine is over, whatever its number says.
  void runsThatMayStillWorkKeepTheirFiles_data()
  {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("stays");
    QTest::newRow("this process") << "here" << true << true;
    QTest::newRow("an ended process here") << "here" << false << false;
    QTest::newRow("another machine") << "host" << false << true;
    QTest::newRow("another space of process numbers") << "space" << false << true;
    QTest::newRow("an earlier boot") << "boot" << true << false;
  }

  void runsThatMayStillWorkKeepTheirFiles()
  {
    QFETCH(QString, origin);
    QFETCH(bool, running);
    QFETCH(bool, stays);
    QTemporaryDir dir;
    const qint64 pid = running ? getpid() : LeftoverFiles::endedProcess();
    const QString name = LeftoverFiles::name(
        "target.wv.", pid, origin == "here" ? OwnTempFile::here() : otherOrigin(origin));
    QVERIFY(writeFile(dir.filePath(name), "bytes"));
    TraceCapture log;
    LeftoverSweep::sweep(dir.path());
    QCOMPARE(QFileInfo::exists(dir.filePath(name)), stays);
    QCOMPARE(log.texts(), stays ? QStringList() : QStringList{removedLine(dir.filePath(name))});
  }

  // A target whose name is as long as the file system takes, in bytes, is
  // written; its temporary name takes what fits of it, and is found again
  // when a killed run left it.
  void longestNamesAreWrittenAndSwept()
  {
    QTemporaryDir dir;
    const QString longest = QString(83, QChar(0x00e9)) + QString(86, 'a') + ".wv";
    QCOMPARE(QFile::encodeName(longest).size(), 255);
    const QStringList left = LeftoverFiles::leftByKilledRun(dir.path(), {longest + "."});
    QCOMPARE(left.size(), 1);
    CheckedSaveFile file(dir.filePath(longest));
    QVERIFY(file.open() && file.write("new") && file.commit());
    QCOMPARE(readFile(dir.filePath(longest)), QByteArray("new"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{longest});
  }

  // A second process's write under a name of ours stays while it works,
  // and goes with the first sweep after that process was killed.
  void liveWriteOfAnotherProcessStays()
  {
    QTemporaryDir dir;
    int made[2];
    int go[2];
    QCOMPARE(::pipe(made), 0);
    QCOMPARE(::pipe(go), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      QString path;
      const int fd = OwnTempFile::create(dir.path(), "big.wv.", 0600, &path);
      char token = 0;
      const bool ok = fd >= 0 && ::write(fd, "bytes", 5) == 5 && ::write(made[1], "m", 1) == 1 &&
                      ::read(go[0], &token, 1) == 1;
      _exit(ok ? 0 : 1);
    }
    QVERIFY(writer > 0);
    char token = 0;
    QCOMPARE(::read(made[0], &token, 1), ssize_t(1));
    const QStringList live = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(live.size(), 1);
    TraceCapture log;
    QVERIFY(writeInto(dir.path()));
    QCOMPARE(readFile(dir.filePath(live[0])), QByteArray("bytes"));
    QCOMPARE(log.texts(), QStringList());
    QCOMPARE(::write(go[1], "g", 1), ssize_t(1));
    int status = -1;
    QCOMPARE(waitpid(writer, &status, 0), writer);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {made[0], made[1], go[0], go[1]})
      ::close(fd);
    QVERIFY(writeInto(dir.path()));
    QVERIFY(!QFileInfo::exists(dir.filePath(live[0])));
    QCOMPARE(log.texts(), QStringList{removedLine(dir.filePath(live[0]))});
  }
};

ZINTARA_TEST_MAIN(TestLeftoverSweep)
#include "tst_leftoversweep.moc"

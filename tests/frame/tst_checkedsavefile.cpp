#include "frame/checkedsavefile.h"
#include "tests/core/tracecapture.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/leftoverfiles.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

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

  // What a killed write left beside its target (a full copy under a name of
  // ours) goes with the next write of that target; a file of another
  // program, of a running write, of another target or in another folder stays.
  void nextWriteRemovesLeftoversOfKilledRuns()
  {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.wv");
    const pid_t ended = LeftoverFiles::endedProcess();
    const QStringList leftovers = {LeftoverFiles::name("target.wv.", ended),
                                   LeftoverFiles::name("", ended)};
    const QStringList kept = {
        LeftoverFiles::name("target.wv.", getpid()), // a write of this process that still runs
        LeftoverFiles::name("other.wv.", ended),     // another target's
        "target.wv.Ab12Cd",                          // another program's
        "target.wv.zintara-notes",
        LeftoverFiles::name("target.wv.", ended, "Ab12C"),
        LeftoverFiles::name("target.wv.", ended) + ".bak",
        LeftoverFiles::name("xtarget.wv.", ended),
        "sub/" + LeftoverFiles::name("target.wv.", ended)};
    for (const QString& name : leftovers + kept)
      QVERIFY(writeFile(dir.filePath(name), "bytes"));
    const QString folderOfThatName =
        dir.filePath(LeftoverFiles::name("target.wv.", ended, "Dir123"));
    QVERIFY(QDir().mkpath(folderOfThatName));
    CheckedSaveFile file(target);
    QVERIFY(file.open() && file.write("new") && file.commit());
    QCOMPARE(readFile(target), QByteArray("new"));
    for (const QString& name : leftovers)
      QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    for (const QString& name : kept)
      QVERIFY2(readFile(dir.filePath(name)) == "bytes", qPrintable(name));
    QVERIFY(QFileInfo(folderOfThatName).isDir());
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

#include "checkedsavefile.h"
#include "faultsweep.h"
#include "filefixture.h"
#include "testmain.h"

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
      if (!file.open() || !file.write(QByteArray(70000, 'a')) || !file.skip(5000)
          || (!holeAtEnd && !file.write("tail")) || !file.commit())
        return traceFailure(file.failureText());
      return true;
    };
    sweep.checkSuccess = [&] { QCOMPARE(readFile(target), expected); };
    sweep.failureMessage = QRegularExpression("^Cannot write .*target\\.bin: .+\\.$");
    QVERIFY(sweep.sweep() > 0);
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

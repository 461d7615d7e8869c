#include "panes/localfiles.h"
#include "tests/support/filefixture.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

class TestLocalFiles : public QObject
{
  Q_OBJECT
private slots:
  void listsLocalFiles()
  {
    QTemporaryDir dir;
    QStringList files;
    qint64 total = -1;
    QStringList leftOut;
    QVERIFY(listLocalFiles(&files, &total, dir.path(), &leftOut));
    QVERIFY(files.isEmpty());
    QVERIFY(leftOut.isEmpty());
    QCOMPARE(total, qint64(0));
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    QVERIFY(writeFile(dir.filePath("top.wv"), "12345"));
    QVERIFY(writeFile(dir.filePath("sub/inner.wv"), "123"));
    QVERIFY(QFile::link(dir.filePath("top.wv"), dir.filePath("link.wv")));
    QVERIFY(QFile::link(dir.filePath("sub"), dir.filePath("sub/loop")));
    QVERIFY(listLocalFiles(&files, &total, dir.path(), &leftOut));
    QCOMPARE(files, QStringList({dir.path() + "/sub/inner.wv", dir.path() + "/top.wv"}));
    QCOMPARE(total, qint64(8));
    QCOMPARE(leftOut, QStringList({dir.path() + "/link.wv", dir.path() + "/sub/loop"}));
  }
};

ZINTARA_TEST_MAIN(TestLocalFiles)
#include "tst_localfiles.moc"

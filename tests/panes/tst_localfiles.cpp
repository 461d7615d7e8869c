/*
 * Tests listLocalFiles, which walks a folder tree and fills in its regular files in sorted order,
 * their total size in bytes, and the symbolic links it leaves out. When a fifth pointer is given,
 * it also counts the names that are not valid UTF-8.
 */
#include "panes/localfiles.h"
#include "tests/support/filefixture.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // An empty folder still succeeds, and the total goes from -1 to zero.
    QCOMPARE(total, qint64(0));
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    QVERIFY(writeFile(dir.filePath("top.wv"), "12345"));
    QVERIFY(writeFile(dir.filePath("sub/inner.wv"), "123"));
    QVERIFY(QFile::link(dir.filePath("top.wv"), dir.filePath("link.wv")));
    // This link leads from sub back to sub. It is only named in leftOut, so the walk ends and
    // inner.wv is listed once.
    QVERIFY(QFile::link(dir.filePath("sub"), dir.filePath("sub/loop")));
    QVERIFY(listLocalFiles(&files, &total, dir.path(), &leftOut));
    QCOMPARE(files, QStringList({dir.path() + "/sub/inner.wv", dir.path() + "/top.wv"}));
    // The total is 5 bytes of top.wv plus 3 of inner.wv. link.wv adds nothing, though it leads to
    // top.wv.
    QCOMPARE(total, qint64(8));
    QCOMPARE(leftOut, QStringList({dir.path() + "/link.wv", dir.path() + "/sub/loop"}));

    // Names that are no valid UTF-8 (Latin-1), which no listing of Qt
    // holds, are counted, a folder so named as one; the rest is as before.
    const QByteArray base = QFile::encodeName(dir.path());
    QVERIFY(::mkdir(base + "/d\xe9mo", 0755) == 0);
    for (const QByteArray& name : {base + "/sub/caf\xe9.wv", base + "/d\xe9mo/x.wv"}) {
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      QVERIFY(fd >= 0 && ::close(fd) == 0);
    }
    qint64 unlisted = 0;
    files.clear();
    leftOut.clear();
    QVERIFY(listLocalFiles(&files, &total, dir.path(), &leftOut, &unlisted));
    QCOMPARE(files, QStringList({dir.path() + "/sub/inner.wv", dir.path() + "/top.wv"}));
    QCOMPARE(total, qint64(8));
    QCOMPARE(unlisted, qint64(2));
    QCOMPARE(leftOut, QStringList({dir.path() + "/link.wv", dir.path() + "/sub/loop"}));
    // These entries are removed by the same byte names that made them.
    QVERIFY(::unlink(base + "/d\xe9mo/x.wv") == 0 && ::rmdir(base + "/d\xe9mo") == 0 &&
            ::unlink(base + "/sub/caf\xe9.wv") == 0);
  }
};

ZINTARA_TEST_MAIN(TestLocalFiles)
#include "tst_localfiles.moc"

// The local disk as a pane shows it.

#include "panes/localfilemodel.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

class TestLocalFileModel : public QObject
{
  Q_OBJECT

private slots:
  // A file that another program goes on writing shows its size as it is
  // whenever its row is shown again, not as the model first read it.
  void sizeFollowsAFileBeingWritten()
  {
    QTemporaryDir disk;
    const QString path = disk.path() + "/growing.wv";
    QVERIFY(writeFile(path, QByteArray(100, 'x')));
    LocalFileModel model;
    model.setRootPath(disk.path());
    QTRY_VERIFY_WITH_TIMEOUT(model.index(path).isValid(), GenerousMs);
    const QModelIndex size = model.index(path).siblingAtColumn(1);
    QTRY_COMPARE_WITH_TIMEOUT(size.data().toString(), QString("100 bytes"), GenerousMs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append) && file.write(QByteArray(2048, 'y')) == 2048);
    file.close();
    QCOMPARE(size.data().toString(), QString("2.097 KB"));
  }

  // Names that are no valid UTF-8 (Latin-1 from copied media) the model
  // cannot show: a folder read that holds them is told once, with their
  // count, and a folder without them is not.
  void folderWithUnshownNamesIsTold()
  {
    QTemporaryDir disk;
    QVERIFY(writeFile(disk.path() + "/plain/a.wv", "a"));
    QVERIFY(writeFile(disk.path() + "/odd/b.wv", "b"));
    const QByteArray odd = QFile::encodeName(disk.path()) + "/odd/";
    for (const QByteArray& name : {odd + "caf\xe9.wv", odd + "\xe0 la.wv"}) {
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      QVERIFY(fd >= 0 && ::close(fd) == 0);
    }
    LocalFileModel model;
    QSignalSpy told(&model, &LocalFileModel::unshownNames);
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    model.setRootPath(disk.path());
    for (const char* folder : {"/plain", "/odd"}) {
      const int before = int(loaded.count());
      model.fetchMore(model.index(disk.path() + folder));
      QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > before, GenerousMs);
    }
    // Read again, as after a change in it: not told again.
    emit model.directoryLoaded(disk.path() + "/odd");
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toString(),
             "The folder " + disk.path() +
                 "/odd holds names that are not valid UTF-8 (2), which "
                 "can be neither shown nor opened here: rename them.");
    QCOMPARE(model.rowCount(model.index(disk.path() + "/odd")), 1);
    QVERIFY(::unlink(odd + "caf\xe9.wv") == 0 && ::unlink(odd + "\xe0 la.wv") == 0);
  }
};

ZINTARA_TEST_MAIN(TestLocalFileModel)
#include "tst_localfilemodel.moc"

// The local disk as a pane shows it.

#include "panes/localfilemodel.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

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
};

ZINTARA_TEST_MAIN(TestLocalFileModel)
#include "tst_localfilemodel.moc"

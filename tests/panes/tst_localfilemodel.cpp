// The local disk as a pane shows it.

#include "panes/localfilemodel.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/testmain.h"

#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How often the model has read the folder.
int readings(const QSignalSpy& loaded, const QString& folder)
{
  return int(std::count(loaded.cbegin(), loaded.cend(), QVariantList{folder}));
}

// A model read from the top of the file system, as a pane's, that has read
// the folder once.
bool readOnce(LocalFileModel& model, QSignalSpy& loaded, const QString& folder)
{
  model.setRootPath(QString());
  model.fetchMore(model.index(folder));
  return QTest::qWaitFor([&] { return readings(loaded, folder) > 0; }, GenerousMs);
}

} // namespace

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

  // A folder that other programs write all the time is not read again on
  // each change: the changes gather and the folder is read once for them
  // all, and then shows every one of them.
  void burstOfChangesIsReadOnce()
  {
    QTemporaryDir disk;
    const QString folder = disk.path();
    QVERIFY(writeFile(folder + "/kept.wv", "k"));
    LocalFileModel model;
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    QVERIFY(readOnce(model, loaded, folder));
    auto* reread = model.findChild<QTimer*>("rereadTimer");
    QVERIFY(reread);
    // Held until every change has reached the model.
    reread->setInterval(std::numeric_limits<int>::max());
    QFileSystemWatcher heard;
    QVERIFY(heard.addPath(folder));
    QSignalSpy changed(&heard, &QFileSystemWatcher::directoryChanged);
    const int changes = 40;
    for (int i = 0; i < changes; ++i) {
      const QString name = folder + QString("/w%1.wv").arg(i);
      QVERIFY(writeFile(name, "w"));
      QVERIFY(i % 2 == 0 || QFile::rename(name, folder + QString("/r%1.wv").arg(i)));
      QVERIFY(i % 4 != 0 || QFile::remove(name));
      QVERIFY(changed.wait(GenerousMs));
    }
    QCOMPARE(readings(loaded, folder), 1);
    QVERIFY(reread->isActive());

    reread->start(0);
    QTRY_COMPARE_WITH_TIMEOUT(readings(loaded, folder), 2, GenerousMs);
    const int shown = 1 + changes - changes / 4;
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(model.index(folder)), shown, GenerousMs);
    QVERIFY(model.index(folder + "/r1.wv").isValid());
    QVERIFY(model.index(folder + "/w2.wv").isValid());
    QVERIFY(!model.index(folder + "/w4.wv").isValid());
    QVERIFY(!reread->isActive());
    QCOMPARE(readings(loaded, folder), 2);
  }

  // Left to itself, a pane follows its folder: a file another program adds
  // shows, and one it removes goes.
  void folderChangesShowByThemselves()
  {
    QTemporaryDir disk;
    const QString folder = disk.path();
    LocalFileModel model;
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    QVERIFY(readOnce(model, loaded, folder));
    const QString path = folder + "/new.wv";
    QVERIFY(writeFile(path, "n"));
    QTRY_VERIFY_WITH_TIMEOUT(model.index(path).isValid(), GenerousMs);
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY_WITH_TIMEOUT(!model.index(path).isValid(), GenerousMs);
    QCOMPARE(model.rowCount(model.index(folder)), 0);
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

// A download from the simulated instrument with each local I/O call failing in turn.

#include "instrument/filetransfer.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

class TestDownloadFaults : public QObject
{
  Q_OBJECT

  SimSession s;

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  // One block; and blocks written on the writer's thread while the next
  // come in, past the first stretch handed to the disk early.
  void everyCallMayFail_data()
  {
    QTest::addColumn<int>("size");
    QTest::newRow("one block") << 100001;
    QTest::newRow("blocks past a write-behind") << 9 * 1024 * 1024 + 1;
  }

  void everyCallMayFail()
  {
    QFETCH(int, size);
    QByteArray data(size, Qt::Uninitialized);
    for (int k = 0; k < data.size(); ++k)
      data[k] = char((qint64(k) * 7919) >> 3);
    QVERIFY(QDir().mkpath(s.host("D:/waves")));
    QVERIFY(writeFile(s.host("D:/waves/big.wv"), data));
    QTemporaryDir local;
    const QString target = local.filePath("down/big.wv");
    FaultSweep sweep;
    sweep.folder = local.filePath("down");
    // A failed download may leave the link mid-block: each run starts on a fresh session.
    sweep.prepare = [&] {
      QVERIFY(writeFile(target, "older and longer content"));
      QVERIFY(s.openAs("KVR9"));
    };
    sweep.run = [&] {
      return FileTransfer(s.device).copyFromInstrument(target, "D:/waves/big.wv");
    };
    sweep.checkSuccess = [&] { QCOMPARE(readFile(target), data); };
    sweep.failureMessage = QRegularExpression("^Cannot write .*big\\.wv: ");
    QVERIFY(sweep.sweep() > 3);
  }
};

ZINTARA_TEST_MAIN(TestDownloadFaults)
#include "tst_downloadfaults.moc"

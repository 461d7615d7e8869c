/*
 * Checks a directory model with no instrument attached, and the static text it gives for file
 * sizes. Without an instrument, refresh leaves one disabled-for-selection placeholder row that has
 * no path and no children, and every path lookup or read fails. The only exception is readPaths on
 * an empty list, which succeeds. The size rows pin where the units change and how fractions are
 * shown.
 */
#include "remotedirmodel.h"
#include "testmain.h"

#include <QAbstractItemModelTester>

class TestRemoteDirModel : public QObject
{
  Q_OBJECT

private slots:
  void withoutInstrumentShowsPlaceholder()
  {
    RemoteDirModel model;
    // The tester checks the model's consistency on every change the refresh makes, and reports any
    // breach as a QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.refresh();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString());
    const QModelIndex placeholder = model.index(0, 0);
    QCOMPARE(placeholder.data().toString(), QString("no data for ..."));
    QCOMPARE(model.filePath(placeholder), QString());
    QCOMPARE(model.flags(placeholder), Qt::ItemIsEnabled);
    QVERIFY(!model.hasChildren(placeholder));
    QVERIFY(model.expandedFolders().isEmpty());
    QVERIFY(!model.indexOfPath("D:/").isValid());
    QVERIFY(!model.readPath("D:/"));
    // An empty list reads as success even with no instrument, unlike the single readPath just
    // above.
    QVERIFY(model.readPaths({}));
  }

  void sizeText_data()
  {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    // The unit changes at 1024 bytes and at 1048576 bytes, and there is no unit above MB.
    QTest::newRow("bytes") << qint64(512) << "512 bytes";
    QTest::newRow("below a kilobyte") << qint64(1023) << "1023 bytes";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    QTest::newRow("fraction") << qint64(1536) << "1.5 KB";
    QTest::newRow("two kilobytes") << qint64(2048) << "2 KB";
    // The expected texts fit four significant digits: 1048575 / 1024 ≈ 1023.999 gives "1024 KB",
    // still in KB because the value is below 1048576.
    QTest::newRow("just below a megabyte") << qint64(1048575) << "1024 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1 MB";
    // 1234567 / 1048576 ≈ 1.1774, shown as "1.177".
    QTest::newRow("cut after three decimals") << qint64(1234567) << "1.177 MB";
    // The value exceeds a 32-bit int, so the size must stay 64-bit: 3221225472 / 1048576 = 3072,
    // still in MB.
    QTest::newRow("above 2 GiB") << qint64(3221225472) << "3072 MB";
  }

  void sizeText()
  {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(RemoteDirModel::sizeText(size), text);
  }
};

ZINTARA_TEST_MAIN(TestRemoteDirModel)
#include "tst_remotedirmodel.moc"

/*
 * Exercises RemoteDirModel against a simulated instrument process whose mass memory is a temporary
 * directory served as drive D:. initTestCase builds the fixture tree and opens one VisaDevice that
 * every test shares. Each test makes its own model, attaches the device, refreshes, and then
 * fetches folders on demand through listed and child, as an expanding view would. The simulator's
 * command history and a TraceCapture log count what was actually sent, and pausing the simulator
 * under a short time-out provokes read errors. Tests change the shared tree (gone is removed and
 * remade, empty gains and loses children) and put it back for the tests after them.
 */
#include "instrument/visadevice.h"
#include "panes/remotedirmodel.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"
#include "tests/support/generousbound.h"
#include "tests/support/modelrows.h"
#include "tests/support/siminstrumentprocess.h"
#include "tests/support/testmain.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QRegularExpression>

#include <limits>

namespace {

// Time-out set on the device while the simulator is paused, so a stalled exchange fails after one
// second; the tests set 5000 ms back before reading normally again.
const int StallTimeoutMs = 1000;

// Lists a folder the way a view does when it is expanded.
QModelIndex listed(RemoteDirModel& model, const QModelIndex& folder)
{
  // fetchMore runs only while the folder is unread; after a listing, or after a failed one,
  // canFetchMore is false, so calling this twice sends one query. Returning the folder lets calls
  // nest.
  if (model.canFetchMore(folder))
    model.fetchMore(folder);
  return folder;
}

} // namespace

class TestRemoteDirModel : public QObject
{
  Q_OBJECT

  QTemporaryDir m_memory;
  SimInstrumentProcess m_sim;
  VisaDevice* m_device = nullptr;

  void makeFile(const QString& path, int bytes)
  {
    // Only the byte count matters: the size and type columns are derived from the size and the
    // name, not the content.
    QVERIFY(writeFile(m_memory.path() + "/D/" + path, QByteArray(bytes, 'x')));
  }

  // The model on the instrument, its drive listed.
  QModelIndex listedRoot(RemoteDirModel& model)
  {
    // setDevice alone does not list the drive; refresh must follow before index(0, 0) is the drive
    // row.
    model.setDevice(m_device);
    model.refresh();
    return listed(model, model.index(0, 0));
  }

  QModelIndex child(RemoteDirModel& model, const QModelIndex& parent, const QString& name)
  {
    listed(model, parent);
    // indexOf gives -1 for a name not shown, which becomes an invalid index instead of row -1.
    const int row = int(rowNames(model, parent).indexOf(name));
    return row < 0 ? QModelIndex() : model.index(row, 0, parent);
  }

private slots:
  void initTestCase()
  {
    // An instrument whose mass memory is the drive D: with '\\' paths.
    QDir(m_memory.path()).mkpath("D/abc/inner");
    QDir(m_memory.path()).mkpath("D/empty");
    QDir(m_memory.path()).mkpath("D/gone");
    // Each file feeds a check: 1536 bytes shows 1.5 KB, an upper-case .WV extension, a name with
    // no extension, and 1234567 bytes shown as 1.177 MB.
    makeFile("TEST.WV", 1536);
    makeFile("notes.txt", 10);
    makeFile("README", 3);
    makeFile("abc/x.wv", 1234567);
    // --root makes the simulator serve the temporary directory as the instrument's memory.
    QVERIFY(m_sim.start(
        {"--idn", "Varnholt,KVR9,1412.0000K02/100123,2.10", "--root", m_memory.path()}));
    m_device = new VisaDevice;
    QVERIFY(m_device->open(m_sim.resource()));
  }

  void cleanupTestCase()
  {
    // The device is closed first, while the simulator it talks to still runs.
    delete m_device;
    m_sim.stop();
  }

  void rootsAndLazyListing()
  {
    RemoteDirModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDevice(m_device);
    QCOMPARE(model.rowCount(), 1);
    model.refresh();
    // Three columns appear only once the drive is read; column 1 is headed Size and column 2 holds
    // the type text.
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(rowNames(model, QModelIndex()), QStringList{"D:"});
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(model.filePath(root), QString("D:/"));
    QCOMPARE(model.index(0, 2).data().toString(), QString("Drive"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Size"));
    QVERIFY(model.hasChildren(root));
    QVERIFY(model.canFetchMore(root));

    listed(model, root);
    // Folders first, then files, each in catalogue order until sorted.
    QCOMPARE(rowNames(model, root).mid(0, 3), (QStringList{"abc", "empty", "gone"}));
    // Six rows: the three folders and the three files of D/.
    QCOMPARE(rowNames(model, root).size(), 6);
    QVERIFY(!model.canFetchMore(root));

    // Clearing the history lets the check below see only the listing of abc.
    m_sim.command(":SIM:HISTORY:CLEAR");
    const QModelIndex abc = child(model, root, "abc");
    QCOMPARE(model.filePath(abc), QString("D:/abc/"));
    const QModelIndex x = child(model, abc, "x.wv");
    // Listings go to the instrument with '\\' separators, while filePath shows '/'.
    QVERIFY(m_sim.query(":SIM:HISTORY?").contains("D:\\abc\\"));
    QCOMPARE(model.filePath(x), QString("D:/abc/x.wv"));
    // 1234567 / 1048576 = 1.17737..., shown with three decimals.
    QCOMPARE(model.index(x.row(), 1, abc).data().toString(), QString("1.177 MB"));
    // A waveform is named as the local pane names it, whatever its owner.
    QCOMPARE(model.index(x.row(), 2, abc).data().toString(), QString("Waveform File"));
    const QModelIndex upper = child(model, root, "TEST.WV");
    QCOMPARE(model.index(upper.row(), 2, root).data().toString(), QString("Waveform File"));
    const QModelIndex readme = child(model, root, "README");
    QCOMPARE(model.index(readme.row(), 2, root).data().toString(), QString("Binary File"));
    QVERIFY(!model.hasChildren(x));
    // A folder's size cell holds no data at all, not an empty string.
    QCOMPARE(model.index(abc.row(), 1, root).data(), QVariant());
    QCOMPARE(model.index(abc.row(), 2, root).data().toString(), QString("File Folder"));

    const QModelIndex empty = child(model, root, "empty");
    listed(model, empty);
    QCOMPARE(model.rowCount(empty), 0);
    QVERIFY(!model.hasChildren(empty));

    // A folder that holds children is not read again.
    m_sim.command(":SIM:HISTORY:CLEAR");
    model.refresh(abc);
    // No MMEM command in the history: refresh skipped the folder because it is already populated.
    QVERIFY(!m_sim.query(":SIM:HISTORY?").contains("MMEM"));
  }

  void failedListingShowsReadError()
  {
    RemoteDirModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex root = listedRoot(model);
    // gone is found while it still exists; removing it only afterwards makes its own listing fail.
    const QModelIndex gone = child(model, root, "gone");
    QVERIFY(QDir(m_memory.path() + "/D/gone").removeRecursively());
    m_sim.command(":SIM:HISTORY:CLEAR");
    listed(model, gone);
    // The failure shows in the folder's size cell, in its parent's row.
    QCOMPARE(model.index(gone.row(), 1, root).data().toString(), QString("Read Error"));
    // One query per failed read: the view's further requests send none.
    QVERIFY(!model.canFetchMore(gone));
    listed(model, gone);
    QCOMPARE(model.rowCount(gone), 0);
    QCOMPARE(m_sim.query(":SIM:HISTORY?").count("MMEM:CAT?"), 1);
    // A refresh asks again.
    QVERIFY(QDir(m_memory.path()).mkpath("D/gone/inner"));
    // Unlike fetchMore, refresh on the folder queries again after a failure; gone now holds inner.
    model.refresh(gone);
    QCOMPARE(rowNames(model, gone), QStringList{"inner"});
    QVERIFY(!model.canFetchMore(gone));
    // The mark of the failure stays.
    QCOMPARE(model.index(gone.row(), 1, root).data().toString(), QString("Read Error"));
  }

  // An instrument that stops answering while its drive is listed shows
  // "Read Error"; once it answers again (late, to the listing that timed
  // out), a full refresh shows the drive as it is.
  void refreshHealsAfterStall()
  {
    RemoteDirModel model;
    QVERIFY(m_device->setTimeout(StallTimeoutMs));
    m_sim.command(":SIM:HISTORY:CLEAR");
    // With the simulator paused, the listing inside listedRoot waits out the one-second time-out
    // and fails.
    QVERIFY(m_sim.pause());
    QModelIndex root = listedRoot(model);
    QVERIFY(m_sim.resume());
    // Row 0 of the top level is the drive; its size cell carries the error mark.
    QCOMPARE(model.index(0, 1).data().toString(), QString("Read Error"));
    // The stalled exchange: the error queue's reading before the listing.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.query(":SIM:HISTORY?").contains("SYST:ERR?"), GenerousMs);
    QVERIFY(m_device->setTimeout(5000));
    // listedRoot refreshes the whole model, so the drive's size cell is empty again.
    root = listedRoot(model);
    QCOMPARE(rowNames(model, root).mid(0, 3), (QStringList{"abc", "empty", "gone"}));
    QCOMPARE(model.index(0, 1).data(), QVariant());
  }

  // A listing that fails on an instrument that stopped answering leaves the
  // tree out of reach: the other folders a reload reads show "Read Error"
  // at once, rather than each waiting out the time-out. A refresh tries
  // again.
  void outOfReachTreeListsOnce()
  {
    RemoteDirModel model;
    const QModelIndex root = listedRoot(model);
    const QStringList folders{"abc", "empty", "gone"};
    QCOMPARE(rowNames(model, root).mid(0, 3), folders);
    // The drive was listed under the normal time-out; only the reads below run against the paused
    // simulator.
    QVERIFY(m_device->setTimeout(StallTimeoutMs));
    QVERIFY(m_sim.pause());
    TraceCapture log;
    model.readPaths({"D:/abc/", "D:/empty/", "D:/gone/"});
    QVERIFY(m_sim.resume());
    // One exchange waits: the listing, or the error queue's reading before it.
    QCOMPARE(
        log.texts()
            .filter(QRegularExpression("^(VISA >> ':MMEM:CAT\\?|No response from :SYST:ERR\\?)"))
            .size(),
        1);
    // After one failed exchange the model marks the tree out of reach and fails the remaining
    // folders without sending anything.
    QVERIFY(model.outOfReach());
    for (int row = 0; row < folders.size(); ++row)
      QCOMPARE(model.index(row, 1, root).data().toString(), QString("Read Error"));
    QVERIFY(m_device->setTimeout(5000));
    // A full refresh clears the out-of-reach mark and lists normally again.
    model.refresh();
    QVERIFY(!model.outOfReach());
    QCOMPARE(rowNames(model, listed(model, child(model, model.index(0, 0), "abc"))),
             (QStringList{"inner", "x.wv"}));
  }

  // Filters apply to files only; folders are always listed first. "*.wv" matches TEST.WV, so
  // matching ignores case; "*.*" leaves out README, which has no dot; an empty list shows every
  // file.
  void nameFilters_data()
  {
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("waveforms") << QStringList{"*.wv"} << QStringList{"TEST.WV"};
    QTest::newRow("two patterns") << QStringList{"*.wv", "*.txt"}
                                  << QStringList{"TEST.WV", "notes.txt"};
    QTest::newRow("dot pattern") << QStringList{"*.*"} << QStringList{"TEST.WV", "notes.txt"};
    QTest::newRow("no filter") << QStringList{} << QStringList{"README", "TEST.WV", "notes.txt"};
  }

  void nameFilters()
  {
    QFETCH(QStringList, filters);
    QFETCH(QStringList, files);
    RemoteDirModel model;
    model.setDevice(m_device);
    model.setNameFilters(filters);
    model.refresh();
    const QModelIndex root = listed(model, model.index(0, 0));
    QStringList shown = rowNames(model, root);
    QCOMPARE(shown.mid(0, 3), (QStringList{"abc", "empty", "gone"}));
    // The file order is not under test here, so names are sorted first; QStringList::sort puts
    // upper case first: README, TEST.WV, notes.txt.
    shown = shown.mid(3);
    shown.sort();
    QCOMPARE(shown, files);
  }

  void sortKeepsFoldersFirst()
  {
    RemoteDirModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex root = listedRoot(model);
    const QPersistentModelIndex abc = child(model, root, "abc");
    // Descending by name keeps folders ahead of files. TEST.WV, README, notes.txt shows that case
    // is ignored; a case-sensitive order would put notes.txt first.
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(rowNames(model, root),
             (QStringList{"gone", "empty", "abc", "TEST.WV", "README", "notes.txt"}));
    QCOMPARE(abc.data().toString(), QString("abc"));
    // The persistent index follows abc from row 0 to row 2.
    QCOMPARE(abc.row(), 2);
    // A folder listed later takes the order last asked for.
    QVERIFY(QDir(m_memory.path()).mkpath("D/empty/b"));
    makeFile("empty/a.wv", 1);
    QVERIFY(QDir(m_memory.path()).mkpath("D/empty/c"));
    model.refresh();
    const QModelIndex again = listed(model, model.index(0, 0));
    QCOMPARE(rowNames(model, listed(model, child(model, again, "empty"))),
             (QStringList{"c", "b", "a.wv"}));
    // Puts empty back with no children, as initTestCase made it.
    QVERIFY(QDir(m_memory.path() + "/D/empty").removeRecursively());
    QVERIFY(QDir(m_memory.path()).mkpath("D/empty"));
  }

  void pathsAreFoundAgain()
  {
    RemoteDirModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex root = listedRoot(model);
    const QModelIndex abc = child(model, root, "abc");
    const QModelIndex inner = child(model, abc, "inner");
    model.slotExpanded(root);
    // inner is expanded while abc is not: expandedFolders holds only D:/, yet once abc is expanded
    // inner appears too, so the expansion was kept.
    model.slotExpanded(inner);
    QCOMPARE(model.expandedFolders(), QStringList{"D:/"});
    model.slotExpanded(abc);
    QCOMPARE(model.expandedFolders(), (QStringList{"D:/", "D:/abc/", "D:/abc/inner/"}));
    // A doubled slash still finds abc, while the lookup is case-sensitive.
    QCOMPARE(model.indexOfPath("D://abc/"), abc);
    QVERIFY(!model.indexOfPath("D:/ABC/").isValid());

    // refresh clears the expanded folders and drops listed children, so inner is unknown until
    // read again.
    model.refresh();
    QVERIFY(model.expandedFolders().isEmpty());
    QVERIFY(!model.indexOfPath("D:/abc/inner/").isValid());
    // false because D:/nowhere/ is missing, yet the other paths are still read: inner is found
    // afterwards.
    QVERIFY(!model.readPaths({"D:/abc/", "D:/nowhere/", "D:/abc/inner/"}));
    const QModelIndex innerAgain = model.indexOfPath("D:/abc/inner/");
    QVERIFY(innerAgain.isValid());
    QCOMPARE(model.filePath(innerAgain), QString("D:/abc/inner/"));
    QVERIFY(model.readPaths({"D:/", "D:/abc/"}));
  }

  void withoutInstrumentShowsPlaceholder()
  {
    RemoteDirModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Without a device the model shows one placeholder row in a single column with an empty
    // header.
    model.refresh();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString());
    const QModelIndex placeholder = model.index(0, 0);
    QCOMPARE(placeholder.data().toString(), QString("no data for ..."));
    QCOMPARE(model.filePath(placeholder), QString());
    // Only enabled, so the placeholder cannot be selected.
    QCOMPARE(model.flags(placeholder), Qt::ItemIsEnabled);
    QVERIFY(!model.hasChildren(placeholder));
    QVERIFY(model.expandedFolders().isEmpty());
    QVERIFY(!model.indexOfPath("D:/").isValid());
    QVERIFY(!model.readPath("D:/"));
    // readPath fails without a device, but an empty list succeeds, as no path in it fails.
    QVERIFY(model.readPaths({}));
  }

  // Below 1024 the size is in bytes, from 1024 in KB, from 1048576 in MB, which is the largest
  // unit: 1048575 bytes is still KB and shows as 1024 KB, and 2^40 shows as 1048576 MB. The
  // largest qint64 / 1048576 = 8796093022207.99... is shown without the fraction.
  void sizeText_data()
  {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(512) << "512 bytes";
    QTest::newRow("below a kilobyte") << qint64(1023) << "1023 bytes";
    QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
    QTest::newRow("fraction") << qint64(1536) << "1.5 KB";
    QTest::newRow("two kilobytes") << qint64(2048) << "2 KB";
    QTest::newRow("just below a megabyte") << qint64(1048575) << "1024 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1 MB";
    QTest::newRow("cut after three decimals") << qint64(1234567) << "1.177 MB";
    QTest::newRow("above 2 GiB") << qint64(3221225472) << "3072 MB";
    QTest::newRow("just below a million megabytes") << qint64(999999) * 1048576 << "999999 MB";
    QTest::newRow("a tebibyte") << (qint64(1) << 40) << "1048576 MB";
    QTest::newRow("largest listed") << std::numeric_limits<qint64>::max() << "8796093022207 MB";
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

/*
 * Tests RemoteEntry, the tree node behind the remote pane, and iconForEntry, with no instrument
 * involved. Entries are built from RemoteEntryInfo::folder and plainFile; paths are joined from
 * the root's name downward, icons are compared pixel by pixel with resources, and sortChildren is
 * checked for every column and order on one fixed catalogue.
 */
#include "panes/remoteentry.h"
#include "tests/support/testmain.h"

#include <QPixmap>

namespace {

// Children are handed out by name so the tests read like the catalogue.
QStringList names(const RemoteEntry& parent)
{
  QStringList out;
  for (const RemoteEntry* e : parent.children())
    out << e->info().name;
  return out;
}

bool sameIcon(const QIcon& icon, const QString& resource)
{
  // Both sides are rendered at 32 px and converted to ARGB32, so only the pixels count, not the
  // image format.
  return icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32) ==
         QPixmap(resource).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestRemoteEntry : public QObject
{
  Q_OBJECT

private slots:
  void paths_data()
  {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("rootPath");
    QTest::addColumn<QString>("filePath");
    // A root name without a trailing '/' gets one, and an empty root becomes "/".
    QTest::newRow("drive") << "D:"
                           << "D:/"
                           << "D:/abc/x.wv";
    QTest::newRow("unix root") << "/var/user/"
                               << "/var/user/"
                               << "/var/user/abc/x.wv";
    QTest::newRow("empty root") << ""
                                << "/"
                                << "/abc/x.wv";
  }

  void paths()
  {
    QFETCH(QString, root);
    QFETCH(QString, rootPath);
    QFETCH(QString, filePath);
    RemoteEntry r(RemoteEntryInfo::folder(root, "ROOT", 0));
    r.addChild(RemoteEntryInfo::folder("abc", "DIR", 0));
    RemoteEntry* abc = r.child(0);
    abc->addChild(RemoteEntryInfo::plainFile("x.wv", "BIN", 10));
    QCOMPARE(r.path(), rootPath);
    QCOMPARE(abc->path(), rootPath + "abc/");
    QCOMPARE(abc->child(0)->path(), filePath);
    QCOMPARE(abc->parent(), &r);
    // addChild does not mark a folder populated; a file counts as populated from the start.
    QVERIFY(!abc->isPopulated());
    QVERIFY(abc->child(0)->isPopulated());
  }

  void icons_data()
  {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("icon");
    const QString base = ":/icons32/Resources/";
    // The drive icon needs owner ROOT and a non-empty name; an empty root, or a folder merely
    // named "D:", gets the folder icon.
    QTest::newRow("drive letter") << true << "D:"
                                  << "ROOT" << base + "drive.png";
    QTest::newRow("unix root") << true << "/var/user/"
                               << "ROOT" << base + "drive.png";
    QTest::newRow("empty root") << true << ""
                                << "ROOT" << base + "folder.png";
    QTest::newRow("folder named like a drive") << true << "D:"
                                               << "DIR" << base + "folder.png";
    // The waveform icon needs owner BIN and a .wv extension in either case; the same extension
    // with owner XYZ gets the binary icon.
    QTest::newRow("waveform") << false << "a.WV"
                              << "BIN" << base + "file_waveform.png";
    QTest::newRow("binary") << false << "a.bin"
                            << "BIN" << base + "file_binary.png";
    QTest::newRow("text") << false << "a.txt"
                          << "ASC" << base + "file_ascii.png";
    QTest::newRow("settings") << false << "a.savrcl"
                              << "SET" << base + "file_settings.png";
    QTest::newRow("other type") << false << "a.wv"
                                << "XYZ" << base + "file_binary.png";
  }

  void icons()
  {
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(QString, icon);
    const RemoteEntryInfo info = folder ? RemoteEntryInfo::folder(name, owner, 0)
                                        : RemoteEntryInfo::plainFile(name, owner, 0);
    // Checks that the resource loads, so two null images cannot pass sameIcon as equal.
    QVERIFY(!QPixmap(icon).isNull());
    QVERIFY(sameIcon(iconForEntry(info), icon));
  }

  void sorting_data()
  {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Catalogue order: b.wv (20, BIN), dirZ (DIR, 2 children), A.txt (20, ASC),
    // dirA (DIR, never listed), c.wv (5, BIN).
    QTest::newRow("name ascending")
        << 0 << int(Qt::AscendingOrder) << QStringList{"dirA", "dirZ", "A.txt", "b.wv", "c.wv"};
    QTest::newRow("name descending keeps folders first")
        << 0 << int(Qt::DescendingOrder) << QStringList{"dirZ", "dirA", "c.wv", "b.wv", "A.txt"};
    // Equal file sizes keep catalogue order: b.wv stays before A.txt in both directions, while
    // c.wv with 5 bytes comes first ascending and last descending.
    QTest::newRow("size ascending, equal sizes stable")
        << 1 << int(Qt::AscendingOrder) << QStringList{"dirA", "dirZ", "c.wv", "b.wv", "A.txt"};
    QTest::newRow("size descending")
        << 1 << int(Qt::DescendingOrder) << QStringList{"dirZ", "dirA", "b.wv", "A.txt", "c.wv"};
    // By the text shown ("File Folder" < "Text File" < "Waveform File"), not
    // by the catalogue's token ("ASC" < "BIN" < "DIR").
    QTest::newRow("type ascending")
        << 2 << int(Qt::AscendingOrder) << QStringList{"dirA", "dirZ", "A.txt", "b.wv", "c.wv"};
    // "File Folder" sorts lowest, so in type descending the folders come last; folders-first holds
    // only for name and size.
    QTest::newRow("type descending, names still ascending")
        << 2 << int(Qt::DescendingOrder) << QStringList{"b.wv", "c.wv", "A.txt", "dirA", "dirZ"};
  }

  void sorting()
  {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    RemoteEntry root(RemoteEntryInfo::folder("D:", "ROOT", 0));
    root.addChild(RemoteEntryInfo::plainFile("b.wv", "BIN", 20));
    root.addChild(RemoteEntryInfo::folder("dirZ", "DIR", 0));
    root.addChild(RemoteEntryInfo::plainFile("A.txt", "ASC", 20));
    root.addChild(RemoteEntryInfo::folder("dirA", "DIR", 0));
    root.addChild(RemoteEntryInfo::plainFile("c.wv", "BIN", 5));
    // dirZ, at row 1, gets two children, so it is listed while dirA is not.
    root.child(1)->addChild(RemoteEntryInfo::plainFile("1", "BIN", 0));
    root.child(1)->addChild(RemoteEntryInfo::plainFile("2", "BIN", 0));
    root.sortChildren(column, Qt::SortOrder(order));
    QCOMPARE(names(root), expected);
  }
};

ZINTARA_TEST_MAIN(TestRemoteEntry)
#include "tst_remoteentry.moc"

// Mass-memory operations of a session against the simulated instrument.

#include "instrument/massmemory.h"
#include "instrument/remotefileentry.h"
#include "tests/core/tracecapture.h"
#include "tests/support/simsession.h"
#include "tests/support/testmain.h"

#include <QSignalSpy>

#include <limits>

namespace {

const char* const Unix = "JOLT7";
const char* const Windows = "KVR9";

// Keys each entry by name and folds type and size into one "type,size" string, so tests compare
// listings without regard to order; for example {"a.wv","BIN",3} becomes "a.wv" -> "BIN,3".
// QMap::insert replaces on a repeated name, so duplicates collapse to the last one.
QMap<QString, QString> byName(const QList<RemoteFileEntry>& entries)
{
  QMap<QString, QString> map;
  for (const RemoteFileEntry& e : entries)
    map.insert(e.name, e.type + "," + QString::number(e.size));
  return map;
}

// Matches a whole captured line exactly, not a substring, because QStringList::contains compares
// each element for equality.
bool contains(const QStringList& lines, const QString& text)
{
  return lines.contains(text);
}

// The process's peak resident memory in kB since the last reset.
qint64 peakResidentKb()
{
  // Reads the VmHWM line of Linux's /proc status. It returns -1 when the file or the line is
  // missing, and the caller's before > 0 check turns that into a failure.
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

bool resetPeakResident()
{
  QFile refs("/proc/self/clear_refs");
  // Writing "5" to clear_refs resets the process's peak resident counter on Linux. Success needs
  // both the open and a one-byte write.
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// Every test shares the session s. initTestCase starts it once, and init resets its state before
// each test and each data row.
class TestMassMemory : public QObject
{
  Q_OBJECT

  SimSession s;

private slots:
  void initTestCase() { QVERIFY(s.start()); }

  void init()
  {
    // Drops catalogue replies scripted by hostileCatalogue; hostileTreesAreBounded relies on this
    // command to make listings honest again.
    QVERIFY(s.sim.command(":SIM:CAT:CLEAR"));
    // Wipes the host folder behind the simulator, then recreates both roots, so each test starts
    // with an empty /var/user and D:/.
    QDir(s.root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(s.host("/var/user")));
    QVERIFY(QDir().mkpath(s.host("D:/")));
  }

  // A simulator started on an empty folder lists every root an instrument
  // reports, without folders made by hand.
  void simulatorCreatesItsRoots()
  {
    // A second simulator on a fresh folder, separate from s, so the roots are made by the
    // simulator itself and not by init.
    QTemporaryDir empty;
    SimInstrumentProcess sim;
    QVERIFY(sim.start({"--root", empty.path(), "--idn", "Varnholt,PEL,123456,1.0"}));
    VisaDevice d;
    QVERIFY(d.open(sim.resource()));
    QList<RemoteFileEntry> entries;
    for (const QString& root : d.rootFolders())
      QVERIFY2(MassMemory(d).listDirectory(entries, root), qPrintable(root));
    // Switches the identity and options so the reopened device reports the /hdd/ root as well.
    QVERIFY(sim.command(":SIM:IDN 'Varnholt,JOLT7,123456,1.0'"));
    QVERIFY(sim.command(":SIM:OPT 'JOLT-DK'"));
    d.close();
    // Reopened because rootFolders keeps its answer after close (see rootFolders), so the new
    // identity only shows after a fresh open.
    QVERIFY(d.open(sim.resource()));
    QCOMPARE(d.rootFolders(), (QStringList{"/var/user/", "/hdd/"}));
    for (const QString& root : d.rootFolders())
      QVERIFY2(MassMemory(d).listDirectory(entries, root), qPrintable(root));
  }

  void rootFolders_data()
  {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("roots");
    QTest::newRow("drive") << "KVR9"
                           << "KVR-MB" << QStringList{"D:"};
    QTest::newRow("unix") << "ZEB7"
                          << "JOLT-DK" << QStringList{"/var/user/"};
    QTest::newRow("hard disk") << "JOLT7"
                               << "JOLT-MA,JOLT-DK" << QStringList{"/var/user/", "/hdd/"};
    // Differs from the row above only in the case of the option, so the option match is
    // case-sensitive.
    QTest::newRow("no hard disk") << "JOLT7"
                                  << "JOLT-MA,jolt-dk" << QStringList{"/var/user/"};
    QTest::newRow("three drives") << "PEL"
                                  << "K01" << QStringList{"D:", "E:", "F:"};
    // An unrecognised model still gives one empty root, not an empty list.
    QTest::newRow("none") << "GALP"
                          << "K01" << QStringList{""};
  }

  void rootFolders()
  {
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(QStringList, roots);
    QVERIFY(s.openAs(model, options));
    QCOMPARE(s.device.rootFolders(), roots);
    s.device.close();
    // The roots outlive close.
    QCOMPARE(s.device.rootFolders(), roots);
    // Only a device never opened reports no roots at all.
    QVERIFY(VisaDevice().rootFolders().isEmpty());
  }

  void catalogueWithOddNames()
  {
    QVERIFY(s.openAs(Unix));
    QVERIFY(QDir().mkpath(s.host("/var/user/sub")));
    // The comma inside the name checks that entries are split at their quotes and not at every
    // comma.
    QVERIFY(s.makeFile("/var/user/a,b.wv", 1200));
    QVERIFY(s.makeFile("/var/user/two  blanks.wv", 5));
    QVERIFY(s.makeFile("/var/user/ lead.wv", 6));
    QVERIFY(s.makeFile("/var/user/.hidden", 7));
    // Three GiB, beyond the 32-bit range, so the size must travel as a 64-bit value. The file is
    // sparse, so it takes little real disk.
    QVERIFY(s.makeFile("/var/user/big.wv", 3221225472LL)); // sparse
    QList<RemoteFileEntry> entries;
    // A leftover entry that listDirectory has to discard: the listing replaces the list instead of
    // appending to it.
    entries << RemoteFileEntry{"stale", "BIN", 1};
    QVERIFY(MassMemory(s.device).listDirectory(entries, "/var/user/"));
    const QMap<QString, QString> expected{
        {"sub", "DIR,0"},      {"a,b.wv", "BIN,1200"}, {"two  blanks.wv", "BIN,5"},
        {" lead.wv", "BIN,6"}, {".hidden", "BIN,7"},   {"big.wv", "BIN,3221225472"}};
    QCOMPARE(byName(entries), expected);
    // The test expects the one folder ahead of all the files.
    QCOMPARE(entries.first().name, QString("sub"));
    // The first command quotes the folder exactly as it was passed.
    QCOMPARE(s.takeHistory().first(), QString("MMEM:CAT? '/var/user/'"));
  }

  void emptyFolderListsNothing()
  {
    QVERIFY(s.openAs(Unix));
    QVERIFY(QDir().mkpath(s.host("/var/user/empty")));
    QList<RemoteFileEntry> entries;
    QVERIFY(MassMemory(s.device).listDirectory(entries, "/var/user/empty"));
    QVERIFY(entries.isEmpty());
    // Unlike listDirectory, listTree appends to files and keeps what was already there, while
    // total is overwritten (-1 becomes 0).
    QStringList files{"kept"};
    qint64 total = -1;
    QVERIFY(MassMemory(s.device).listTree(files, total, "/var/user/empty"));
    QCOMPARE(files, QStringList{"kept"});
    QCOMPARE(total, 0);
  }

  void unreadableCatalogue()
  {
    QVERIFY(s.openAs(Unix));
    TraceCapture log;
    QList<RemoteFileEntry> entries{RemoteFileEntry{"stale", "BIN", 1}};
    // A missing folder makes the listing fail.
    QVERIFY(!MassMemory(s.device).listDirectory(entries, "/var/user/missing/"));
    // The stale entry is cleared even on failure.
    QVERIFY(entries.isEmpty());
    QVERIFY(contains(log.texts(), "Cannot read files list from instrument."));
    // The error the query raised is consumed, so no message is left in the device queue.
    QVERIFY(s.device.takeMessages().isEmpty());
    QStringList files;
    qint64 total = 0;
    QVERIFY(!MassMemory(s.device).listTree(files, total, "/var/user/missing"));
  }

  // An error 469 in the queue does not stop the listing, of either sign;
  // a 469 elsewhere in an entry (the path it quotes) is no such error.
  void error469KeepsListing_data()
  {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("listed");
    QTest::newRow("469") << "469,Settings conflict" << true;
    QTest::newRow("-469") << "-469,Settings conflict" << true;
    QTest::newRow("469 in the text") << "-256,File name not found;/var/user/run469" << false;
    // 4690 must not count as 469: the code is compared as a whole number, not as a prefix.
    QTest::newRow("4690") << "4690,Settings conflict" << false;
  }

  void error469KeepsListing()
  {
    QFETCH(QString, entry);
    QFETCH(bool, listed);
    QVERIFY(s.openAs(Unix));
    QVERIFY(s.makeFile("/var/user/w.wv", 4));
    // Scripts the simulator so that the given entry reaches the error queue along with the
    // catalogue query.
    QVERIFY(s.sim.command(":SIM:TRIGGER 'MMEM:CAT?',0,'ERROR," + entry + "'"));
    QList<RemoteFileEntry> entries;
    TraceCapture log;
    QCOMPARE(MassMemory(s.device).listDirectory(entries, "/var/user/"), listed);
    const QMap<QString, QString> expected =
        listed ? QMap<QString, QString>{{"w.wv", "BIN,4"}} : QMap<QString, QString>();
    QCOMPARE(byName(entries), expected);
    QCOMPARE(contains(log.texts(), "Cannot read files list from instrument."), !listed);
    // Whether the listing succeeds or fails, the queue ends empty.
    QVERIFY(s.device.takeMessages().isEmpty());
  }

  // Catalogues no real folder gives: a folder that always holds a folder,
  // names too long, folders too wide, a folder listed twice. The walk stops
  // with a message, and the link stays usable.
  void hostileTreesAreBounded_data()
  {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("endless depth")
        << "*" << QByteArray("0,0,\".,DIR,0\",\"..,DIR,0\",\"sub,DIR,0\"")
        << "*** The folder '/var/user/t" + QString("/sub").repeated(65) +
               "' lies more than 64 levels deep.";
    QByteArray longName = "0,0,\"" + QByteArray(300, 'n') + ",DIR,0\"";
    // Each level adds 301 characters. Three levels give a 914-character path, which is accepted;
    // the fourth gives 1215 and is refused.
    QTest::newRow("long path") << "*" << longName
                               << "*** The path '/var/user/t" +
                                      QString("/" + QString(300, 'n')).repeated(4) +
                                      "' is longer than the instrument accepts.";
    QByteArray wide = "0,0";
    for (int k = 0; k < 3000; ++k)
      wide += ",\"d" + QByteArray::number(k) + ",DIR,0\"";
    QTest::newRow("endless width")
        << "*" << wide << "*** The folder '/var/user/t' holds more than 100000 entries.";
    // The host really holds t/a, but the scripted reply names a twice, and a second visit is
    // refused.
    QTest::newRow("listed twice") << "/var/user/t" << QByteArray("0,0,\"a,DIR,0\",\"a,DIR,0\"")
                                  << "*** The folder '/var/user/t/a' is listed more than once.";
  }

  void hostileTreesAreBounded()
  {
    QFETCH(QString, folder);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QVERIFY(s.openAs(Unix));
    QVERIFY(QDir().mkpath(s.host("/var/user/t/a")));
    // Replaces the simulator's answer for folder with the raw reply.
    QVERIFY(s.hostileCatalogue(folder, reply));
    TraceCapture log;
    QStringList files;
    qint64 total = 0;
    QVERIFY(!MassMemory(s.device).listTree(files, total, "/var/user/t"));
    QVERIFY2(contains(log.texts(), message), qPrintable(log.texts().filter("***").join('\n')));
    QVERIFY(s.sim.command(":SIM:CAT:CLEAR"));
    // After clearing, the same walk succeeds, so the failed walk left nothing behind on the link.
    QVERIFY(MassMemory(s.device).listTree(files, total, "/var/user/t"));
  }

  // The bound holds for the whole tree, and its message names the tree the
  // walk or the removal started from, not the folder that passed it.
  void treeBoundNamesTheTree()
  {
    QVERIFY(s.openAs(Unix));
    QVERIFY(QDir().mkpath(s.host("/var/user/tree")));
    const auto files = [](const char* prefix, int count) {
      // Each reply starts with "." and "..", which the walk must skip without counting them as
      // files.
      QByteArray reply = "0,0,\".,DIR,0\",\"..,DIR,0\"";
      for (int k = 0; k < count; ++k)
        reply += ",\"" + QByteArray(prefix) + QByteArray::number(k) + ".wv,BIN,1\"";
      return reply;
    };
    // Neither subfolder passes the bound alone: 60000 + 40000 files plus the two folders make
    // 100002 entries for the whole tree.
    QVERIFY(s.hostileCatalogue("/var/user/tree", "0,0,\".,DIR,0\",\"a,DIR,0\",\"b,DIR,0\""));
    QVERIFY(s.hostileCatalogue("/var/user/tree/a", files("a", 60000)));
    QVERIFY(s.hostileCatalogue("/var/user/tree/b", files("b", 40000)));
    const QString message = "*** The folder '/var/user/tree' holds more than 100000 entries.";
    TraceCapture log;
    QStringList listed;
    qint64 total = 0;
    QVERIFY(!MassMemory(s.device).listTree(listed, total, "/var/user/tree"));
    // texts() is treated as taking the lines captured so far. That is why removeTree adds exactly
    // one more bound message, and why the filter still yields a single line.
    QCOMPARE(log.texts().filter("holds more than"), QStringList{message});
    QVERIFY(!MassMemory(s.device).removeTree("/var/user/", "tree"));
    QCOMPARE(log.texts().filter("holds more than"), QStringList{message});
    // removeTree walks the whole tree before deleting anything, so nothing is deleted once the
    // bound is passed.
    QVERIFY(s.takeHistory().filter("MMEM:DEL").isEmpty());
  }

  // A catalogue of 700000 entries, within the reply's cap, is refused as the
  // bound is passed: what it costs stays near the reply's own size.
  void wideCatalogueCostsItsSize()
  {
#ifdef ZINTARA_SANITIZED
    // In a sanitized build, freed memory is not returned, so the peak cannot measure the listing.
    QSKIP("The checked build keeps freed memory aside: its peak says nothing of the listing.");
#endif
    QVERIFY(s.openAs(Unix));
    QVERIFY(QDir().mkpath(s.host("/var/user/t")));
    QByteArray reply = "0,0";
    for (int k = 0; k < 700000; ++k)
      reply += ",\"" + QByteArray::number(k, 36) + ",B,1\"";
    QVERIFY(reply.size() < 8 * 1024 * 1024);
    QVERIFY(s.hostileCatalogue("/var/user/t", reply));
    // Frees the test's own copy before the peak is reset, so only the listing's cost is measured.
    reply.clear();
    QVERIFY(resetPeakResident());
    const qint64 before = peakResidentKb();
    TraceCapture log;
    QStringList files;
    qint64 total = 0;
    QVERIFY(!MassMemory(s.device).listTree(files, total, "/var/user/t"));
    const qint64 grown = peakResidentKb() - before;
    QVERIFY(contains(log.texts(), "*** The folder '/var/user/t' holds more than 100000 entries."));
    // The peak may grow by less than 100 MiB (100 × 1024 kB), far below what holding all 700000
    // entries would cost.
    QVERIFY2(before > 0 && grown < 100 * 1024, qPrintable(QString("%1 kB more").arg(grown)));
  }

  // Names that would leave the folder they are copied into, or hide what
  // they are, and sizes no file has, are left out; what is left counts.
  void hostileNamesAndSizes()
  {
    QVERIFY(s.openAs(Unix));
    // Two names climb out of the folder, with / and with \, one holds a control character, and one
    // has a negative size. Only ok.wv is valid.
    QVERIFY(s.hostileCatalogue("/var/user",
                               "0,0,\"x/../../../escape.wv,BIN,4\",\"a\\..\\up.wv,BIN,4\","
                               "\"bell\x07.wv,BIN,4\",\"neg.wv,BIN,-5\",\"ok.wv,BIN,3\""));
    TraceCapture log;
    QList<RemoteFileEntry> entries;
    QVERIFY(MassMemory(s.device).listDirectory(entries, "/var/user"));
    QCOMPARE(byName(entries), (QMap<QString, QString>{{"ok.wv", "BIN,3"}}));
    const QStringList refused = log.texts().filter("unsafe name");
    // The control character is logged as '?'. The negative size is dropped without an unsafe-name
    // line.
    QCOMPARE(refused,
             (QStringList{
                 "*** The instrument lists the unsafe name 'x/../../../escape.wv': it is left out.",
                 "*** The instrument lists the unsafe name 'a\\..\\up.wv': it is left out.",
                 "*** The instrument lists the unsafe name 'bell?.wv': it is left out."}));
  }

  // Two files of the largest size a catalogue can state do not wrap the
  // total round to a small number.
  void hugeSizesSaturate()
  {
    QVERIFY(s.openAs(Unix));
    // Two sizes at the qint64 maximum plus one more byte: adding them would wrap, so the total is
    // clamped at the maximum instead.
    QVERIFY(s.hostileCatalogue("/var/user/big", "0,0,\"a.wv,BIN,9223372036854775807\","
                                                "\"b.wv,BIN,9223372036854775807\",\"c.wv,BIN,1\""));
    QStringList files;
    qint64 total = 0;
    QVERIFY(MassMemory(s.device).listTree(files, total, "/var/user/big"));
    QCOMPARE(files.size(), 3);
    QCOMPARE(total, std::numeric_limits<qint64>::max());
  }

  void windowsSeparators()
  {
    QVERIFY(s.openAs(Windows));
    QVERIFY(QDir().mkpath(s.host("D:/waves")));
    // The leading slash in "/new" does not double the separator. The commands below show slashes
    // sent as backslashes for this model.
    QVERIFY(MassMemory(s.device).makeDirectory("D:/waves/", "/new"));
    QVERIFY(QFileInfo(s.host("D:/waves/new")).isDir());
    QList<RemoteFileEntry> entries;
    QVERIFY(MassMemory(s.device).listDirectory(entries, "D:/waves/"));
    QCOMPARE(byName(entries), (QMap<QString, QString>{{"new", "DIR,0"}}));
    QVERIFY(s.makeFile("D:/waves/new/x.wv", 3));
    QVERIFY(MassMemory(s.device).deleteFile("D:/waves/new/x.wv"));
    QVERIFY(!QFileInfo::exists(s.host("D:/waves/new/x.wv")));
    const QStringList sent = s.takeHistory();
    QVERIFY(sent.contains("MMEM:MDIR 'D:\\waves\\new'"));
    QVERIFY(sent.contains("MMEM:CAT? 'D:\\waves\\'"));
    // deleteFile first lists the folder with a filter built from the file's extension, to check
    // that the file is there.
    QVERIFY(sent.contains("MMEM:CAT? 'D:\\waves\\new\\*.wv'"));
    QVERIFY(sent.contains("MMEM:DEL 'D:\\waves\\new\\x.wv'"));
  }

  void folderTreeMadeListedRenamedRemoved()
  {
    QVERIFY(s.openAs(Unix));
    TraceCapture log;
    QVERIFY(MassMemory(s.device).makeDirectory("/var/user/", "/tree"));
    QVERIFY(MassMemory(s.device).makeDirectory("/var/user/tree/", "inner"));
    // A folder given without a trailing slash is joined to the name with one slash, as the logged
    // path shows.
    QVERIFY(MassMemory(s.device).makeDirectory("/var/user/tree/inner", "deeper"));
    QVERIFY(s.makeFile("/var/user/tree/f1.wv", 10));
    QVERIFY(s.makeFile("/var/user/tree/inner/f2.wv", 5));
    QVERIFY(s.makeFile("/var/user/tree/inner/f3.wv", 5));
    QVERIFY(s.makeFile("/var/user/tree/inner/deeper/f4", 0));
    QVERIFY(contains(log.texts(), "Creating directory '/var/user/tree/inner/deeper'"));

    QStringList files;
    qint64 total = -1;
    QVERIFY(MassMemory(s.device).listTree(files, total, "/var/user/tree"));
    // The walk is depth-first, with a folder's subfolders listed before its own files: deeper/f4,
    // then inner's files, then tree's.
    QCOMPARE(files, (QStringList{"/var/user/tree/inner/deeper/f4", "/var/user/tree/inner/f2.wv",
                                 "/var/user/tree/inner/f3.wv", "/var/user/tree/f1.wv"}));
    // 10 + 5 + 5 + 0 bytes.
    QCOMPARE(total, 20);

    QVERIFY(MassMemory(s.device).renameEntry("/var/user/", "tree", "moved"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/tree")));
    QVERIFY(QFileInfo(s.host("/var/user/moved/inner/f2.wv")).isFile());
    QVERIFY(s.takeHistory().contains("MMEM:MOVE '/var/user/tree','/var/user/moved'"));

    // Called only to discard the lines captured so far.
    log.texts();
    QSignalSpy progress(&s.device, &VisaDevice::ProgressUpdate);
    QVERIFY(MassMemory(s.device).removeTree("/var/user", "moved"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/moved")));
    QVERIFY(QFileInfo(s.host("/var/user")).isDir());
    QList<int> shown;
    for (const QList<QVariant>& args : progress)
      shown << args.at(0).toInt();
    // With four files the progress steps by 25: an opening 0, then 0, 25, 50 and 75 before each
    // deletion. No 100 is emitted.
    QCOMPARE(shown, (QList<int>{0, 0, 25, 50, 75}));
    const QStringList lines = log.texts();
    QVERIFY(contains(lines, "Removing tree '/var/user/moved'"));
    QVERIFY(contains(lines, "Descending into '/var/user/moved/inner'"));
    QVERIFY(contains(lines, "Descending into '/var/user/moved/inner/deeper'"));
    const QStringList sent = s.takeHistory();
    // Folders are removed bottom-up: the innermost goes first and the tree's own folder last.
    QVERIFY(sent.indexOf("MMEM:RDIR '/var/user/moved/inner/deeper'") <
            sent.indexOf("MMEM:RDIR '/var/user/moved'"));
  }

  // Removing a tree lets events run between its deletions; a command they
  // would send meanwhile (another delete, a new folder) is refused, not
  // sent into the removal, and the tree still goes whole.
  void commandsDuringTreeRemovalRefused()
  {
    QVERIFY(s.openAs(Unix));
    QVERIFY(s.makeFile("/var/user/tree/a.wv", 1));
    QVERIFY(s.makeFile("/var/user/tree/b.wv", 1));
    QVERIFY(s.makeFile("/var/user/keep.wv", 1));
    s.takeHistory();
    TraceCapture log;
    bool made = true, deleted = true;
    // Queued, so the lambda runs only when removeTree lets events run between its deletions. The
    // device is then busy, and both calls inside must fail.
    QMetaObject::invokeMethod(
        this,
        [&] {
          made = MassMemory(s.device).makeDirectory("/var/user/", "new");
          deleted = MassMemory(s.device).deleteFile("/var/user/keep.wv");
        },
        Qt::QueuedConnection);
    QVERIFY(MassMemory(s.device).removeTree("/var/user", "tree"));
    QVERIFY(!made);
    QVERIFY(!deleted);
    QVERIFY(!QFileInfo::exists(s.host("/var/user/tree")));
    QVERIFY(QFileInfo(s.host("/var/user/keep.wv")).isFile());
    QVERIFY(!QFileInfo::exists(s.host("/var/user/new")));
    // One busy message for each refused call.
    QCOMPARE(log.texts().filter("The instrument is busy: ").size(), 2);
    const QStringList sent = s.takeHistory();
    QVERIFY(sent.filter("keep.wv").isEmpty());
    QVERIFY(sent.filter("MDIR").isEmpty());
  }

  void removeDirectoryNeedsEmptyFolder()
  {
    QVERIFY(s.openAs(Unix));
    QVERIFY(s.makeFile("/var/user/full/x.wv", 1));
    QVERIFY(!MassMemory(s.device).removeDirectory("/var/user", "full"));
    // Removing a folder that is not empty leaves -250 in the device messages.
    QVERIFY(s.device.takeMessages().contains("-250"));
    QVERIFY(QFileInfo(s.host("/var/user/full")).isDir());
    QVERIFY(QFile::remove(s.host("/var/user/full/x.wv")));
    QVERIFY(MassMemory(s.device).removeDirectory("/var/user", "full"));
    QVERIFY(!QFileInfo::exists(s.host("/var/user/full")));
  }

  void deleteFileChecksTheCatalogue_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("exists");
    // The catalogue filter takes the file's extension; a name without one, or a hidden name such
    // as .profile, is filtered with *.*.
    QTest::newRow("with extension") << "/var/user/a.wv"
                                    << "/var/user/*.wv" << true;
    QTest::newRow("no extension") << "/var/user/README"
                                  << "/var/user/*.*" << true;
    QTest::newRow("hidden") << "/var/user/.profile"
                            << "/var/user/*.*" << true;
    QTest::newRow("missing") << "/var/user/gone.wv"
                             << "/var/user/*.wv" << false;
    // Only a.w.wv exists, which matches neither *.w nor the exact name a.w. So the name must match
    // exactly, and nothing is deleted.
    QTest::newRow("only a longer name") << "/var/user/a.w"
                                        << "/var/user/*.w" << false;
  }

  void deleteFileChecksTheCatalogue()
  {
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(bool, exists);
    QVERIFY(s.openAs(Unix));
    QVERIFY(s.makeFile("/var/user/a.w.wv", 1));
    if (exists)
      QVERIFY(s.makeFile(path, 2));
    TraceCapture log;
    QCOMPARE(MassMemory(s.device).deleteFile(path), exists);
    QVERIFY(!QFileInfo::exists(s.host(path)));
    QVERIFY(QFileInfo::exists(s.host("/var/user/a.w.wv")));
    const QStringList sent = s.takeHistory();
    QCOMPARE(sent.first(), "MMEM:CAT? '" + filter + "'");
    QCOMPARE(sent.contains("MMEM:DEL '" + path + "'"), exists);
    // Only a missing file logs this line, and then no delete command is sent.
    QCOMPARE(contains(log.texts(), "*** File does not exist on instrument."), !exists);
  }

  void emptyPaths()
  {
    QVERIFY(s.openAs(Unix));
    TraceCapture log;
    QVERIFY(!MassMemory(s.device).makeDirectory("", ""));
    // The joined path "/" is logged before the empty name is refused.
    QCOMPARE(log.texts(),
             (QStringList{"Creating directory '/'", "Directory path cannot be empty."}));
    QVERIFY(!MassMemory(s.device).removeTree("/", "/"));
    QVERIFY(contains(log.texts(), "Directory path cannot be empty."));
    QVERIFY(!MassMemory(s.device).renameEntry("", "", "x"));
    QVERIFY(contains(log.texts(), "Entry name cannot be empty."));
    // Every refusal above happens before any command is sent.
    QVERIFY(s.takeHistory().isEmpty());

    // Only the old name is checked: the instrument refuses the new path.
    QVERIFY(s.makeFile("/var/user/keep.wv", 1));
    QVERIFY(!MassMemory(s.device).renameEntry("/var/user", "keep.wv", ""));
    QVERIFY(s.takeHistory().contains("MMEM:MOVE '/var/user/keep.wv','/var/user/'"));
    QVERIFY(QFileInfo(s.host("/var/user/keep.wv")).isFile());
  }

  // A quote or control character would end the quoted path, or the command,
  // and let a name inject another command: nothing is sent.
  void unsafePathsAreRefused_data()
  {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("name");
    const QStringList names{"it's", "x'; *RST; '", "a\nMMEM:DEL 'b'", "a\"b",
                            QString("bell") + QChar(7)};
    // Five names for each of the seven operations, 35 rows in all. In the row label, a newline is
    // written as \n.
    for (int op = 0; op < 7; ++op)
      for (const QString& n : names)
        QTest::addRow("op %d %s", op, qPrintable(QString(n).replace('\n', "\\n"))) << op << n;
  }

  void unsafePathsAreRefused()
  {
    QFETCH(int, operation);
    QFETCH(QString, name);
    QVERIFY(s.openAs(Unix));
    // The quote-free forms "its.wv" and "its" exist, so a name that lost its quote would reach
    // real entries; both must survive untouched.
    QVERIFY(s.makeFile("/var/user/its.wv", 1));
    QVERIFY(QDir().mkpath(s.host("/var/user/its")));
    s.takeHistory();
    TraceCapture log;
    QList<RemoteFileEntry> entries;
    QStringList files;
    qint64 total = 0;
    bool done = true;
    switch (operation) {
    case 0:
      done = MassMemory(s.device).makeDirectory("/var/user", name);
      break;
    case 1:
      done = MassMemory(s.device).removeDirectory("/var/user", name);
      break;
    case 2:
      done = MassMemory(s.device).renameEntry("/var/user", "its.wv", name);
      break;
    case 3:
      done = MassMemory(s.device).deleteFile("/var/user/" + name);
      break;
    case 4:
      done = MassMemory(s.device).removeTree("/var/user", name);
      break;
    case 5:
      done = MassMemory(s.device).listDirectory(entries, "/var/user/" + name);
      break;
    case 6:
      done = MassMemory(s.device).listTree(files, total, "/var/user/" + name);
      break;
    }
    QVERIFY(!done);
    QVERIFY(s.takeHistory().isEmpty());
    bool refused = false;
    for (const TraceLine& line : log.lines())
      refused |=
          line.second == TraceError && line.first.contains("cannot be sent to the instrument");
    QVERIFY(refused);
    QVERIFY(QFileInfo(s.host("/var/user/its.wv")).isFile());
    QVERIFY(QFileInfo(s.host("/var/user/its")).isDir());
  }

  void closedSessionFails()
  {
    // Never opened: each call fails.
    VisaDevice closed;
    QList<RemoteFileEntry> entries;
    QVERIFY(!MassMemory(closed).listDirectory(entries, "/var/user/"));
    QVERIFY(!MassMemory(closed).makeDirectory("/var/user/", "x"));
    QVERIFY(!MassMemory(closed).deleteFile("/var/user/x.wv"));
  }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
ZINTARA_TEST_MAIN(TestMassMemory)
#include "tst_massmemory.moc"

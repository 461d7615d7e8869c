/*
 * Checks how MmemCatalogue reads a catalogue reply: two leading numbers, then one quoted entry per
 * item holding a name, a type and a size. The data rows pin down which entries entries() keeps and
 * how it splits them. The other slots check the trace lines written for entries it drops, its
 * refusal of replies with more entries than the bound it is given, and fileNames(), which lists
 * file names from the same reply.
 */
#include "instrument/mmemcatalogue.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"

typedef QList<QStringList> Rows; // name, type, size as text

class TestMmemCatalogue : public QObject
{
  Q_OBJECT
private slots:
  // Each row gives a raw reply and the rows entries() must yield. A reply with nothing after its
  // two numbers, or an empty reply, yields none.
  void entries_data()
  {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Rows>("expected");
    QTest::newRow("counts only") << "1024,4096" << Rows{};
    QTest::newRow("empty") << "" << Rows{};
    // The folder's own DIR entries "." and ".." are dropped, and the rest keep the reply's order.
    QTest::newRow("folders and files")
        << "3221225472,1000000,\".,DIR,0\",\"..,DIR,0\",\"sub,DIR,0\",\"a.wv,BIN,1200\",\"b.txt,"
           "ASC,7\""
        << Rows{{"sub", "DIR", "0"}, {"a.wv", "BIN", "1200"}, {"b.txt", "ASC", "7"}};
    // The last two comma fields are type and size, and the rest is the name, so "a,b.wv,BIN,1200"
    // gives the name "a,b.wv".
    QTest::newRow("comma in name") << "1,2,\"a,b.wv,BIN,1200\"" << Rows{{"a,b.wv", "BIN", "1200"}};
    // Blanks inside or before a name are not trimmed.
    QTest::newRow("blanks kept") << "1,2,\"two  blanks.wv,BIN,5\",\" lead.wv,BIN,6\""
                                 << Rows{{"two  blanks.wv", "BIN", "5"}, {" lead.wv", "BIN", "6"}};
    // Only the DIR entries named exactly "." and ".." are skipped; other names starting with a
    // dot, folders included, are listed.
    QTest::newRow("names beginning with a dot listed")
        << "1,2,\".,DIR,0\",\"..,DIR,0\",\".hidden.wv,BIN,3\",\".cfg,DIR,0\",\"v.wv,BIN,4\""
        << Rows{{".hidden.wv", "BIN", "3"}, {".cfg", "DIR", "0"}, {"v.wv", "BIN", "4"}};
    // Sizes are held wider than 32 bits: 3221225472 is past the signed limit of 2147483647, and
    // 9000000000000 is past the unsigned one.
    QTest::newRow("3 GiB and beyond 32 bits")
        << "0,0,\"big.wv,BIN,3221225472\",\"huge.wv,BIN,9000000000000\""
        << Rows{{"big.wv", "BIN", "3221225472"}, {"huge.wv", "BIN", "9000000000000"}};
    // Each broken entry is dropped on its own while ok.wv after them is kept: a size with a
    // letter, an empty type, an empty name, and only two fields.
    QTest::newRow("bad size, no type, no name, too few fields")
        << "0,0,\"x.wv,BIN,12k\",\"y.wv,,5\",\",BIN,5\",\"z.wv,5\",\"ok.wv,BIN,1\""
        << Rows{{"ok.wv", "BIN", "1"}};
    // Whitespace after the last quoted entry is ignored.
    QTest::newRow("blanks after the last entry")
        << "1,2,\"a.wv,BIN,5\"  \t" << Rows{{"a.wv", "BIN", "5"}};
    // A size past 2^64 (about 1.8e19) drops its entry, yet the call still returns true.
    QTest::newRow("size beyond 64 bits") << "0,0,\"x.wv,BIN,99999999999999999999\"" << Rows{};
  }

  void entries()
  {
    QFETCH(QString, reply);
    QFETCH(Rows, expected);
    Rows got;
    QList<RemoteFileEntry> list;
    // A bound of 100 is far above any row's entry count, so only the reading is tested here.
    QVERIFY(MmemCatalogue::entries(reply, 100, list));
    for (const RemoteFileEntry& e : list)
      got << QStringList{e.name, e.type, QString::number(e.size)};
    QCOMPARE(got, expected);
  }

  // Entries that cannot be read are left out with one warning that counts
  // them; a reply wider than the bound is refused as soon as it is seen.
  void unreadableAndTooManyEntries()
  {
    TraceCapture log;
    QList<RemoteFileEntry> list;
    // Three entries here are unreadable, of the same kinds as in the data rows; a single warning
    // gives their count.
    QVERIFY(MmemCatalogue::entries("0,0,\"x.wv,BIN,12k\",\"y.wv,,5\",\"z.wv,5\",\"ok.wv,BIN,1\"",
                                   100, list));
    QCOMPARE(list.size(), 1);
    QCOMPARE(log.lines(),
             (QList<TraceLine>{
                 {"3 catalogue entries cannot be read: they are left out.", TraceWarning}}));
    QVERIFY(MmemCatalogue::entries("1024,4096", 100, list));
    QVERIFY(log.lines().isEmpty());
    // With a bound of 2, two entries pass and a third makes the call return false.
    QVERIFY(MmemCatalogue::entries("0,0,\"a,BIN,1\",\"b,BIN,1\"", 2, list));
    QVERIFY(!MmemCatalogue::entries("0,0,\"a,BIN,1\",\"b,BIN,1\",\"c,BIN,1\"", 2, list));
  }

  // Every name that could leave the folder it is copied into is told the
  // same way, whether it begins with a dot or not; the folder's own "." and
  // ".." entries go without a word.
  void refusedNamesAreTold_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("climbs from the start") << "../evil.wv,BIN,4"
                                           << "../evil.wv";
    QTest::newRow("climbs from inside") << "a/../../evil.wv,BIN,4"
                                        << "a/../../evil.wv";
    QTest::newRow("backslash") << "..\\evil.wv,BIN,4"
                               << "..\\evil.wv";
    // A BIN file named ".." is refused with an error, unlike the silent DIR entry of that name.
    QTest::newRow("a file named ..") << "..,BIN,4"
                                     << "..";
    QTest::newRow("a file named .") << ".,BIN,4"
                                    << ".";
    // A control character is shown as '?' in the message.
    QTest::newRow("control character") << ".bell\x07,BIN,4"
                                       << ".bell?";
    QTest::newRow("double quote inside") << "a\"b.wv,BIN,4"
                                         << "a\"b.wv";
  }

  void refusedNamesAreTold()
  {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TraceCapture log;
    QList<RemoteFileEntry> list;
    // The tested entry sits between the folder's own entries and ok.wv, so the list and the log
    // show that only it was refused and only it was told.
    QVERIFY(MmemCatalogue::entries("0,0,\".,DIR,0\",\"..,DIR,0\",\"" + text + "\",\"ok.wv,BIN,1\"",
                                   100, list));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().name, QString("ok.wv"));
    QCOMPARE(log.lines(), (QList<TraceLine>{{"*** The instrument lists the unsafe name '" + shown +
                                                 "': it is left out.",
                                             TraceError}}));
  }

  // Files only, hidden ones too: a folder of a file's name is never one to
  // delete.
  void fileNamesKeepHiddenFilesOnly()
  {
    // fileNames() drops DIR entries, keeps hidden files and does not check the size, so "a,b.wv"
    // with size x is listed although entries() rejects a non-numeric size such as 12k.
    const QString reply = "1,2,\".,DIR,0\",\".profile,ASC,3\",\"a,b.wv,BIN,x\",\"x.wv,DIR,0\"";
    QCOMPARE(MmemCatalogue::fileNames(reply), (QStringList{".profile", "a,b.wv"}));
    // Counts alone give an empty list.
    QVERIFY(MmemCatalogue::fileNames("100,200").isEmpty());
  }
};

ZINTARA_TEST_MAIN(TestMmemCatalogue)
#include "tst_mmemcatalogue.moc"

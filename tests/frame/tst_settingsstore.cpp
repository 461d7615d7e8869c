/*
 * Checks that SettingsStore reads and writes INI files exactly as QSettings does. It covers the
 * same file names for the program and colour stores, byte-identical output for a set of awkward
 * values, matching readings of hand-edited texts, and keeping the old file when a commit fails.
 * Every test except sameFilesAsBefore works in its own QTemporaryDir. compareReadings is the
 * shared check: one list of keys and one value per key across the two readers.
 */
#include "faultsweep.h"
#include "filefixture.h"
#include "settingsstore.h"
#include "testmain.h"
#include "tracer.h"

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QTemporaryDir>

// The settings files are written by our own writer, so that a failed write
// is told and keeps the old file; they must read and write exactly as Qt's
// own INI files do, or the settings kept by earlier versions would change.
class TestSettingsStore : public QObject
{
  Q_OBJECT

  using Values = QList<QPair<QString, QVariant>>;

  // Mixes values QSettings stores in its typed @ form (points, sizes, rects, byte arrays, colours,
  // date-times, invalid), lists of zero, one and several items, texts that need escaping or look
  // like the @ form, keys with slashes or under General, and keys needing percent encoding. Any of
  // these written differently fails the byte comparison.
  static Values awkwardValues()
  {
    return {{"pos", QPoint(10, -20)},
            {"size", QSize(800, 600)},
            {"rect", QRect(1, 2, 3, 4)},
            {"int", 42},
            {"double", 0.1},
            {"huge", 1e300},
            {"float", 2.5f},
            {"bool", true},
            {"long", qint64(1) << 40},
            {"text", "hello world"},
            {"blanks", " lead and trail "},
            {"separators", "a;b,c=d"},
            {"quotes", "say \"hi\" \\ back"},
            {"controls", QString("a\nb\tc\x01" "d\x7f" "e\r\a\b\f\v")},
            {"nul", QString::fromLatin1("a\0" "1b", 4)},
            {"at", "@home"},
            {"atat", "@@twice"},
            {"fake", "@Size(1 2)"},
            {"non-latin", QString::fromUtf8("Grüße € \xf0\x9f\x8e\xb5")},
            {"empty", QString()},
            {"list", QStringList{"a", " b c ", "d,e", "@x", ""}},
            {"one", QStringList{"only"}},
            {"none", QStringList{}},
            {"mixed", QVariantList{1, "x", 2.5, QSize(3, 4)}},
            {"bytes", QByteArray("ab\0\xff\n1f", 7)},
            {"color", QColor(1, 2, 3)},
            {"when", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)},
            {"invalid", QVariant()},
            {"g/sub/key", 5},
            {"g/k", "six"},
            {"General/x", 7},
            {QString::fromUtf8("wëird key/äb\u20ac"), 8},
            {"a key%", 9},
            {"path", "C:\\waves\\a.wv"}};
  }

  // Key lists are compared first, so a key one reader drops or invents fails before any value is
  // looked at. A value mismatch reports its key.
  static void compareReadings(QSettings& ours, QSettings& qts)
  {
    QCOMPARE(ours.allKeys(), qts.allKeys());
    for (const QString& key : qts.allKeys())
      QVERIFY2(ours.value(key) == qts.value(key), qPrintable(key));
  }

private slots:
  // Only the paths are compared; nothing is written to the user's real settings.
  void sameFilesAsBefore()
  {
    QCOMPARE(SettingsStore::program()->fileName(),
             QSettings(QSettings::IniFormat, QSettings::UserScope, "Varnholt", "Zintara").fileName());
    QCOMPARE(SettingsStore::colors()->fileName(),
             QSettings(QSettings::IniFormat, QSettings::UserScope, "Varnholt", "Zintara-colors").fileName());
  }

  // Byte for byte what Qt writes, and read back as Qt reads it.
  void writesAndReadsAsQtDoes()
  {
    QTemporaryDir dir;
    const QString qtFile = dir.filePath("qt.ini");
    const QString ourFile = dir.filePath("ours.ini");
    {
      QSettings qt(qtFile, QSettings::IniFormat);
      const auto ours = SettingsStore::file(ourFile);
      for (const auto& [key, value] : awkwardValues()) {
        qt.setValue(key, value);
        ours->setValue(key, value);
      }
      QVERIFY(SettingsStore::commit(*ours));
    }
    QCOMPARE(readFile(ourFile), readFile(qtFile));

    QSettings qt(qtFile, QSettings::IniFormat);
    // Reads the file Qt wrote, so our reader is checked on Qt's output and not just on our own.
    const auto ours = SettingsStore::file(qtFile);
    compareReadings(*ours, qt);
    // QVariant equality alone could hide a lossy round trip for control characters and list items
    // with blanks, commas, @ or empty text, so these are checked by value.
    QCOMPARE(ours->value("controls").toString(), QString("a\nb\tc\x01" "d\x7f" "e\r\a\b\f\v"));
    QCOMPARE(ours->value("list").toStringList(), (QStringList{"a", " b c ", "d,e", "@x", ""}));
  }

  // Texts a user may have edited by hand.
  void readsHandWrittenTextsAsQtDoes_data()
  {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("comments and blanks") << QByteArray("; note\n  a = 1  \n\n# b=2\n[s]\n;x=1\nc=3 ; tail\n");
    QTest::newRow("no section, CRLF") << QByteArray("a=1\r\nb=two words\r\n");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[General]\na=1\n");
    QTest::newRow("quotes over lines") << QByteArray("a=\"x\ny\", z\nb=\"unclosed\n");
    QTest::newRow("escaped line break") << QByteArray("a=one\\\ntwo\nb=3\n");
    QTest::newRow("escapes") << QByteArray("a=\\x41\\101\\q\\?\\'\\x\nb=\\x4g \\t\\\nc=end\\");
    QTest::newRow("trailing escape") << QByteArray("a=1\\x");
    QTest::newRow("lists") << QByteArray("a=1, 2 ,3\nb=\"q\" , \" r \"\nc=@Size(1 2), @@x\nd=,\n");
    QTest::newRow("typed") << QByteArray("a=@Rect(1 2 3)\nb=@Point(x y)\nc=@Invalid\nd=@String(z)\ne=@@@Size(1 2)\n");
    QTest::newRow("junk lines") << QByteArray("junk\n[unclosed\na=1\n[%General]\nb=2\n[general]\nc=3\n=4\n");
    QTest::newRow("escaped keys") << QByteArray("[a%2Fb]\nk%20%U20AC%zz%=1\nx\\y=2\n");
    QTest::newRow("not text") << QByteArray("\x00\x01\xff\xfe=\x80\x81\n", 8);
  }

  // Both readers parse the same bytes; only their agreement matters, not which values result.
  void readsHandWrittenTextsAsQtDoes()
  {
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.ini");
    QVERIFY(writeFile(path, text));
    QSettings qt(path, QSettings::IniFormat);
    const auto ours = SettingsStore::file(path);
    compareReadings(*ours, qt);
  }

  // A write that fails anywhere keeps the old file whole and is told.
  void failedWriteKeepsTheOldFile()
  {
    QTemporaryDir dir;
    // The file sits in its own folder, which is the folder the sweep is given.
    const QString path = dir.filePath("out/settings.ini");
    FaultSweep sweep;
    sweep.folder = dir.filePath("out");
    // Each attempt starts again from the same one-key file, so a failure left by the last run
    // cannot leak in.
    sweep.prepare = [&] { QVERIFY(writeFile(path, "[General]\nold=1\n")); };
    sweep.run = [&] {
      const auto settings = SettingsStore::file(path);
      settings->setValue("new", QString("new value"));
      if (SettingsStore::commit(*settings))
        return true;
      // This text must match failureMessage whole, since that pattern is anchored at both ends.
      trace(TraceError, "The settings file cannot be written.");
      return false;
    };
    // After a good commit the old key must survive beside the new one.
    sweep.checkSuccess = [&] {
      const auto settings = SettingsStore::file(path);
      QCOMPARE(settings->value("old").toInt(), 1);
      QCOMPARE(settings->value("new").toString(), QString("new value"));
    };
    sweep.failureMessage = QRegularExpression("^The settings file cannot be written\\.$");
    QVERIFY(sweep.sweep() > 0);
  }
};

ZINTARA_TEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"

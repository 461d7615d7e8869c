/*
 * Checks the static path helpers that prepare names for instrument commands. split breaks a path
 * into drive, folder, file name, base name and extension. join glues a folder and a name with one
 * chosen separator, collapsing the seam. convert and keepsNames return false for names that cannot
 * go into a command and log exactly one single-line error through Tracer. A Tracer is created and
 * drained before each call, so only that call's lines are counted.
 */
#include "base/tracer.h"
#include "instrument/scpipath.h"
#include "tests/support/testmain.h"

class TestScpiPath : public QObject
{
  Q_OBJECT
private slots:
  void split_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("parts"); // drive, dir, fileName, baseName, extension
    QTest::newRow("windows") << "D:\\waves\\test.wv"
                             << QStringList{"D:", "\\waves\\", "test.wv", "test", "wv"};
    QTest::newRow("unix, two dots")
        << "/var/user/a.b.wv" << QStringList{"", "/var/user/", "a.b.wv", "a.b", "wv"};
    // A leading dot belongs to the base name, so ".profile" has no extension.
    QTest::newRow("leading dot") << "/var/user/.profile"
                                 << QStringList{"", "/var/user/", ".profile", ".profile", ""};
    QTest::newRow("no dot") << "D:\\waves\\README"
                            << QStringList{"D:", "\\waves\\", "README", "README", ""};
    QTest::newRow("both separators")
        << "D:\\a/b\\c.wv" << QStringList{"D:", "\\a/", "b\\c.wv", "b\\c", "wv"};
    QTest::newRow("bare name") << "x.wv" << QStringList{"", "", "x.wv", "x", "wv"};
    QTest::newRow("drive only") << "E:" << QStringList{"E:", "", "", "", ""};
    // A lone ":" is no drive; it becomes the whole file name.
    QTest::newRow("one character") << ":" << QStringList{"", "", ":", ":", ""};
    QTest::newRow("folder") << "/var/user/" << QStringList{"", "/var/user/", "", "", ""};
    // A dot inside the folder part gives the file no extension.
    QTest::newRow("dot in folder only") << "/a.b/c" << QStringList{"", "/a.b/", "c", "c", ""};
  }

  void split()
  {
    QFETCH(QString, path);
    QFETCH(QStringList, parts);
    // Starting values of "old" show that split overwrites each output, with an empty string too.
    QString drive = "old", dir = "old", fileName, baseName, extension = "old";
    ScpiPath::split(path, drive, dir, fileName, baseName, extension);
    QCOMPARE((QStringList{drive, dir, fileName, baseName, extension}), parts);
  }

  void join_data()
  {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("joined");
    // The separator at the end of the folder and the one at the start of the name merge into one.
    QTest::newRow("unix seam collapses") << "/var/user/"
                                         << "/new"
                                         << "/"
                                         << "/var/user/new";
    QTest::newRow("windows from slashes") << "D:/waves//"
                                          << "sub/x"
                                          << "\\"
                                          << "D:\\waves\\sub\\x";
    // The name starts with two backslashes, which collapse with the folder's seam into a single
    // "/".
    QTest::newRow("mixed to unix") << "\\var\\user"
                                   << "\\\\n"
                                   << "/"
                                   << "/var/user/n";
    // Two empty parts still give a lone separator; the next row shows an empty name keeping the
    // trailing separator.
    QTest::newRow("both empty") << ""
                                << ""
                                << "/"
                                << "/";
    QTest::newRow("empty name") << "D:\\w"
                                << ""
                                << "\\"
                                << "D:\\w\\";
  }

  void join()
  {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, separator);
    QFETCH(QString, joined);
    // The separator column holds one character, taken here as a QChar.
    QCOMPARE(ScpiPath::join(folder, name, separator.at(0)), joined);
  }

  void convert_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("sendable");
    // Spaces, commas, '%' and Latin-1 letters pass; quotes, control characters (C0, C1 and DEL),
    // characters beyond Latin-1, and the wildcards '*' and '?' are refused.
    QTest::newRow("plain") << "/var/user/a b,c.wv" << true;
    QTest::newRow("percent and Latin-1") << "/var/user/50%_\u00e9.wv" << true;
    QTest::newRow("single quote") << "/var/user/it's.wv" << false;
    QTest::newRow("double quote") << "/var/user/a\"b" << false;
    // A newline could end the command early and start another one, such as *RST.
    QTest::newRow("newline injects") << "/var/user/x'; *RST\n" << false;
    QTest::newRow("newline alone") << "/var/user/x\n*RST" << false;
    QTest::newRow("tab") << "/var/user/a\tb" << false;
    QTest::newRow("C1 control") << QString("/var/user/a") + QChar(0x85) << false;
    QTest::newRow("beyond Latin-1") << "/var/user/\u20ac.wv" << false;
    QTest::newRow("delete character") << QString("/var/user/a") + QChar(0x7F) << false;
    QTest::newRow("asterisk") << "/var/user/a*.wv" << false;
    QTest::newRow("question mark") << "D:/waves/a?.wv" << false;
  }

  void convert()
  {
    QFETCH(QString, path);
    QFETCH(bool, sendable);
    Tracer log;
    // Discards anything already traced, so the count below holds only what convert logs.
    log.takeLines();
    // "untouched" shows that a refused path leaves the output as it was.
    QString converted = "untouched";
    QCOMPARE(ScpiPath::convert(path, '\\', converted), sendable);
    const QList<TraceLine> lines = log.takeLines();
    if (sendable) {
      // On success every '/' becomes the given separator '\', and nothing is logged.
      QCOMPARE(converted, QString(path).replace('/', '\\'));
      QVERIFY(lines.isEmpty());
    } else {
      QCOMPARE(converted, QString("untouched"));
      QCOMPARE(lines.size(), 1);
      QCOMPARE(lines[0].second, unsigned(TraceError));
      QVERIFY(lines[0].first.contains("cannot be sent to the instrument"));
      // The error stays on one line even for rows whose path holds a newline.
      QVERIFY(!lines[0].first.contains('\n'));
    }
  }

  // A '\' is an ordinary character of a local name; in a command the
  // instrument would take it as a separator and address another file.
  void keepsNames_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusedName");
    QTest::newRow("plain names") << "pack/sub/x.wv" << QString();
    QTest::newRow("backslash in a file name") << "pack/sub\\x.wv"
                                              << "sub\\x.wv";
    QTest::newRow("backslash in a folder name") << "pa\\ck/x.wv"
                                                << "pa\\ck";
    // The refused name is shown with its control character replaced by '?', so the error stays on
    // one line.
    QTest::newRow("control character shown") << "a\\b\n.wv"
                                             << "a\\b?.wv";
  }

  void keepsNames()
  {
    QFETCH(QString, path);
    QFETCH(QString, refusedName);
    Tracer log;
    log.takeLines();
    // Returns true exactly when no name holds a '\'; each refusal names only the offending file or
    // folder, not the whole path.
    QCOMPARE(ScpiPath::keepsNames(path), refusedName.isEmpty());
    const QList<TraceLine> lines = log.takeLines();
    if (refusedName.isEmpty()) {
      QVERIFY(lines.isEmpty());
      return;
    }
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].second, unsigned(TraceError));
    // On failure, the logged line is printed for comparison.
    QVERIFY2(lines[0].first.contains("The name '" + refusedName + "' holds a '\\'"),
             qPrintable(lines[0].first));
    QVERIFY(!lines[0].first.contains('\n'));
  }
};

ZINTARA_TEST_MAIN(TestScpiPath)
#include "tst_scpipath.moc"

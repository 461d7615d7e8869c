/*
 * Checks how TargetPath splits a path into folder and name, and how it converts to an instrument's
 * separator. Each row's path must also come back whole from path(), and its onInstrument
 * conversion, for either separator, must match ScpiPath::convert of the whole path while keeping
 * the same name.
 */
#include "instrument/scpipath.h"
#include "instrument/targetpath.h"
#include "tests/support/testmain.h"

class TestTargetPath : public QObject
{
  Q_OBJECT
private slots:
  // A path is split where the instrument splits it: after its last
  // separator of either kind, so the name never holds one and the folder a
  // listing asks for is the folder the data go to.
  void splitOnceAsTheInstrumentReadsIt_data()
  {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("unix") << "/var/user/a.wv"
                          << "/var/user/"
                          << "a.wv";
    QTest::newRow("windows") << "D:\\waves\\a.wv"
                             << "D:\\waves\\"
                             << "a.wv";
    QTest::newRow("backslash after the last slash") << "D:/waves/sub\\a.wv"
                                                    << "D:/waves/sub\\"
                                                    << "a.wv";
    QTest::newRow("slash after the last backslash") << "D:\\a/b\\c/d.wv"
                                                    << "D:\\a/b\\c/"
                                                    << "d.wv";
    // The drive's colon ends the folder even with no separator after it: "D:" and "a.wv".
    QTest::newRow("drive, no separator") << "D:a.wv"
                                         << "D:"
                                         << "a.wv";
    // With no separator or drive, the folder is empty and the whole text is the name.
    QTest::newRow("bare name") << "a.wv" << QString() << "a.wv";
    // A trailing separator leaves the name empty.
    QTest::newRow("folder") << "/var/user/"
                            << "/var/user/" << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
  }

  void splitOnceAsTheInstrumentReadsIt()
  {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const TargetPath target = TargetPath::fromPath(path);
    QCOMPARE(target.folder(), folder);
    QCOMPARE(target.name(), name);
    // The split keeps the text as given, so joining folder and name loses nothing.
    QCOMPARE(target.path(), path);
    // Both separators are tried, since the instrument may use either.
    for (const QChar separator : {QChar('/'), QChar('\\')}) {
      TargetPath converted;
      QVERIFY(target.onInstrument(separator, converted));
      QString whole;
      QVERIFY(ScpiPath::convert(path, separator, whole));
      QCOMPARE(converted.path(), whole);
      QCOMPARE(converted.name(), name);
    }
  }
};

ZINTARA_TEST_MAIN(TestTargetPath)
#include "tst_targetpath.moc"

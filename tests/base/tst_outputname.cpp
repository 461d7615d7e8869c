/*
 * Tests the OutputName helpers row by row: withSuffix and withExtension, given a source path, and
 * waveformFile, given a typed name and the dialog's folder. Each _data slot fills named columns,
 * and the matching slot reads them with QFETCH and checks them with QTEST, which compares a result
 * with the column of that name in the current row. A temporary file, opened once before the other
 * slots, gives one row a path that already exists.
 */
#include "base/outputname.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QTemporaryFile>

class TestOutputName : public QObject
{
  Q_OBJECT

  QTemporaryFile m_file;

private slots:
  // Runs before any _data slot, so waveformFiles_data sees the file's real name; a QTemporaryFile
  // has no name until it is opened.
  void initTestCase() { QVERIFY(m_file.open()); }

  // Only the file-name part has an extension: a dot in a folder name, or
  // the leading dot of a hidden file, never cuts the name.
  void derivedNames_data()
  {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("suffixed");
    QTest::addColumn<QString>("waveform");
    QTest::newRow("extension") << "/data/tone.wav"
                               << "/data/tone_x.wav"
                               << "/data/tone.wv";
    // Only the last dot of the file name splits it: stem "tone.iq" takes "_x" before ".mat", and
    // ".mat" alone gives way to ".wv".
    QTest::newRow("two dots") << "/data/tone.iq.mat"
                              << "/data/tone.iq_x.mat"
                              << "/data/tone.iq.wv";
    QTest::newRow("dot in folder") << "/data/run.1/rec"
                                   << "/data/run.1/rec_x"
                                   << "/data/run.1/rec.wv";
    QTest::newRow("no dot") << "/data/rec"
                            << "/data/rec_x"
                            << "/data/rec.wv";
    QTest::newRow("hidden file") << "/data/.rec"
                                 << "/data/.rec_x"
                                 << "/data/.rec.wv";
    QTest::newRow("hidden with extension") << "/data/.rec.riq"
                                           << "/data/.rec_x.riq"
                                           << "/data/.rec.wv";
    QTest::newRow("bare name") << "rec.bin"
                               << "rec_x.bin"
                               << "rec.wv";
    // With no name at all, the suffix or the extension is the whole result.
    QTest::newRow("empty") << ""
                           << "_x"
                           << ".wv";
  }

  void derivedNames()
  {
    QFETCH(QString, source);
    QTEST(OutputName::withSuffix(source, "_x"), "suffixed");
    QTEST(OutputName::withExtension(source, ".wv"), "waveform");
  }

  // A name typed for a waveform output: placed in the dialog's folder when
  // it names none, and given the ending the tools look for; the user's
  // name itself, blanks inside it and the case of its ending, stays.
  void waveformFiles_data()
  {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("full path") << "/data/out.wv"
                               << "/src"
                               << "/data/out.wv";
    QTest::newRow("no folder") << "rel.wv"
                               << "/src"
                               << "/src/rel.wv";
    // A null folder leaves a relative name relative.
    QTest::newRow("no folder, none shown") << "rel.wv" << QString() << "rel.wv";
    QTest::newRow("below the folder") << "sub/rel.wv"
                                      << "/src"
                                      << "/src/sub/rel.wv";
    // The joined path is cleaned: "/src/a" plus "../up.wv" gives "/src/up.wv".
    QTest::newRow("above the folder") << "../up.wv"
                                      << "/src/a"
                                      << "/src/up.wv";
    QTest::newRow("blanks around") << "  /data/out.wv \t"
                                   << "/src"
                                   << "/data/out.wv";
    QTest::newRow("blanks inside") << "/data/my tone 1.wv"
                                   << "/src"
                                   << "/data/my tone 1.wv";
    QTest::newRow("no extension") << "/data/out"
                                  << "/src"
                                  << "/data/out.wv";
    QTest::newRow("ending in capitals") << "/data/out.WV"
                                        << "/src"
                                        << "/data/out.WV";
    // An ending other than ".wv" counts as part of the name, so ".wv" is added after it.
    QTest::newRow("another extension") << "/data/out.dat"
                                       << "/src"
                                       << "/data/out.dat.wv";
    QTest::newRow("empty") << ""
                           << "/src"
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "/src"
                                 << "";
    // A path that names an existing folder or file comes back unchanged, without ".wv" added.
    QTest::newRow("a folder") << QDir::tempPath() << "/src" << QDir::tempPath();
    QTest::newRow("an existing file") << m_file.fileName() << "/src" << m_file.fileName();
  }

  void waveformFiles()
  {
    QFETCH(QString, given);
    QFETCH(QString, folder);
    QTEST(OutputName::waveformFile(given, folder), "file");
  }
};

ZINTARA_TEST_MAIN(TestOutputName)
#include "tst_outputname.moc"

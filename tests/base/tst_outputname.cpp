#include "base/outputname.h"
#include "tests/support/testmain.h"

class TestOutputName : public QObject
{
  Q_OBJECT

private slots:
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
};

ZINTARA_TEST_MAIN(TestOutputName)
#include "tst_outputname.moc"

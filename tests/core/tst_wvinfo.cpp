/*
 * Checks VhFileIO::readInformation, which fills a WvInfo from a waveform file's header and logs
 * through the trace. Info writes the given bytes to info.wv in a temporary folder and reads them
 * with a TraceCapture already listening, keeping the result and the log. The tests cover a file
 * made by createWaveform, TYPE names, multi-segment tag lists and sample counts taken from the
 * block. They also cover play time, normalised tag names, files that are missing or have no
 * creation date, and every truncation of one file.
 */
#include "core/vhfileio.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/support/testmain.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace WvFixtures;

namespace {

// The information read from a file built from bytes, with its log.
struct Info
{
  QTemporaryDir dir;
  WvInfo info;
  // Constructed before the constructor body runs, so it captures every line readInformation logs.
  TraceCapture log;
  bool ok = false;

  explicit Info(const QByteArray& file)
  {
    // Every file is named info.wv, which reportsWriterFiles expects as sFileName.
    const QString path = dir.filePath("info.wv");
    writeAll(path, file);
    ok = VhFileIO::readInformation(path, &info);
  }
};

} // namespace

class TestWvInfo : public QObject
{
  Q_OBJECT

private slots:
  void reportsWriterFiles()
  {
    QTemporaryDir dir;
    WaveformParams p;
    // A clock of 1e6 with 4 samples gives a play time of 4 / 1e6 = 4e-6 s.
    p.dClock = p.dMarkerClock = 1e6;
    p.lSamples = 4;
    p.sComment = "c";
    p.listI = {0.5f, 0.5f, 0.5f, 0.5f};
    p.listQ = {0.0f, 0.0f, 0.0f, 0.0f};
    p.listMarkers = {1, 0, 0, 0};
    VhFileIO writer;
    QVERIFY(writer.createWaveform(&p, dir.filePath("w.wv"), nullptr, nullptr, nullptr));
    // The written bytes are copied into Info's own info.wv, hence the file name checked below.
    Info i(readAll(dir.filePath("w.wv")));
    QVERIFY(i.ok);
    QCOMPARE(i.log.texts(TraceWarning), QStringList());
    QCOMPARE(i.info.sType, QString("KVR Waveform File"));
    QCOMPARE(i.info.sFileName, QString("info.wv"));
    QCOMPARE(i.info.sComment, QString("c"));
    QCOMPARE(i.info.llSamples, qint64(4));
    QCOMPARE(i.info.dClock, 1e6);
    QCOMPARE(i.info.dPlayTime, 4e-6);
    QVERIFY(i.info.bLevelOffs);
    QVERIFY(i.info.bMarkers);
    QVERIFY(!i.info.bChecksum);
    QCOMPARE(QString::number(i.info.dRmsOffs, 'f', 4), QString("6.0206"));
    QCOMPARE(i.info.llFileSize, qint64(readAll(dir.filePath("w.wv")).size()));
    // The creation date is today's, since the file was just written.
    QCOMPARE(i.info.sCreated, QDate::currentDate().toString("yyyy-MM-dd"));
  }

  void checksTypes_data()
  {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("checksum");
    // A zero after the comma means no checksum, while any other value, such as 1234, sets
    // bChecksum.
    QTest::newRow("no checksum") << QByteArray("{TYPE: KVR-WV,0}") << true << "KVR Waveform File"
                                 << false;
    QTest::newRow("checksum") << QByteArray("{TYPE: KVR-WV,1234}") << true << "KVR Waveform File"
                              << true;
    QTest::newRow("lower-case name")
        << QByteArray("{type: WV}") << true << "TORV, GALP waveform file" << false;
    QTest::newRow("multi-segment")
        << QByteArray("{TYPE:KVR-MWV, 0}") << true << "KVR Multi-Segment Waveform" << false;
    QTest::newRow("data list") << QByteArray("{TYPE: KVR-DL}") << true << "KVR data list" << false;
    QTest::newRow("control list") << QByteArray("{TYPE: KVR-CL}") << true << "KVR control list"
                                  << false;
    // The value as the opener reads it, whatever its case.
    QTest::newRow("lower-case value")
        << QByteArray("{TYPE: kvr-wv,0}") << true << "KVR Waveform File" << false;
    // An unknown type fails with an empty sType and the error checked below.
    QTest::newRow("no kind of file") << QByteArray("{TYPE: KVR-XY,0}") << false << "" << false;
  }

  void checksTypes()
  {
    QFETCH(QByteArray, tag);
    QFETCH(bool, ok);
    QFETCH(QString, type);
    QFETCH(bool, checksum);
    Info i(tag);
    QCOMPARE(i.ok, ok);
    QCOMPARE(i.info.sType, type);
    QCOMPARE(i.info.bChecksum, checksum);
    if (!ok)
      QVERIFY(i.log.texts(TraceError).contains("Invalid file format in TYPE tag."));
  }

  void readsSegmentLists()
  {
    // The three segments have one clock each and offsets in RMS,peak pairs, so the third has none.
    // There are also two file names and one start that is not a number.
    Info i("{TYPE: KVR-MWV,0}{MWV_SEGMENT_COUNT:3}{MWV_SEGMENT_CLOCK:1e6,2e6,3e6}"
           "{MWV_SEGMENT_LEVEL_OFFS:1,2,3,4}{MWV_SEGMENT_FILES:\"a.wv\", \"b.wv\"}"
           "{MWV_SEGMENT_START:0,100,x}{MWV_SEGMENT_SETTINGS_FILE:\"s.inf_mswv\"}");
    QVERIFY(i.ok);
    QCOMPARE(i.info.iSegments, 3);
    QCOMPARE(i.info.segments.size(), 3);
    QCOMPARE(i.info.segments.at(1).dClock, 2e6);
    QCOMPARE(i.info.segments.at(1).dRmsOffs, 3.0);
    QCOMPARE(i.info.segments.at(1).dPeakOffs, 4.0);
    QCOMPARE(i.info.segments.at(2).dRmsOffs, 0.0);
    QCOMPARE(i.info.segments.at(0).sFile, QString("a.wv"));
    // Names are split at the comma without trimming, so the second keeps its leading blank.
    QCOMPARE(i.info.segments.at(1).sFile, QString(" b.wv"));
    QCOMPARE(i.info.segments.at(1).llStart, qint64(100));
    // The start "x" becomes 0 instead of failing the read.
    QCOMPARE(i.info.segments.at(2).llStart, qint64(0));
    QCOMPARE(i.info.sSettingsFile, QString("s.inf_mswv"));
  }

  void sampleCountFromBlock()
  {
    // Text outside tags is skipped. WAVEFORM-9 leaves 8 bytes, or 2 samples, and with CLOCK:100
    // the play time is 2 / 100 = 0.02 s.
    Info i("junk before{TYPE: KVR-WV,0}{CLOCK:100}text between{WAVEFORM-9: #12345678}");
    QVERIFY(i.ok);
    QCOMPARE(i.info.llSamples, qint64(2));
    QVERIFY(i.log.texts(TraceWarning)
                .contains("Suspicious number of samples (WAVEFORM tag:2, SAMPLES tag:-1)"));
    QCOMPARE(i.info.dPlayTime, 0.02);

    // WAVEFORM-8 leaves 7 bytes, one whole four-byte sample, and that count wins over SAMPLES:2.
    Info odd("{TYPE: KVR-WV,0}{CLOCK:100}{SAMPLES:2}{WAVEFORM-8: #1234567}");
    QVERIFY(odd.ok);
    // The block's whole words, as the opener takes them.
    const QStringList oddWarnings = odd.log.texts(TraceWarning);
    QVERIFY(oddWarnings.contains("Resulting data length in WAVEFORM tag is invalid: 7"));
    QVERIFY(oddWarnings.contains("Suspicious number of samples (WAVEFORM tag:1, SAMPLES tag:2)"));
    QCOMPARE(odd.info.llSamples, qint64(1));

    Info empty("{TYPE: KVR-WV,0}{CLOCK:100}{WAVEFORM-1: #}");
    QVERIFY(empty.ok);
    // An empty block is logged as an error, yet the report still succeeds.
    QVERIFY(empty.log.texts(TraceError).contains("Invalid number of samples in WAVEFORM tag: 0"));
  }

  void playTimeOnlyFromRealClockAndCount_data()
  {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("playTime");
    QTest::addColumn<bool>("clockWarning");
    // -1.0 marks an unknown play time. A clock that is zero, negative or absent also draws a
    // warning, but a missing count does not.
    QTest::newRow("clock 0") << QByteArray("{TYPE: KVR-WV,0}{CLOCK:0}{SAMPLES:100}") << -1.0
                             << true;
    QTest::newRow("no clock") << QByteArray("{TYPE: KVR-WV,0}{SAMPLES:100}") << -1.0 << true;
    QTest::newRow("negative clock")
        << QByteArray("{TYPE: KVR-WV,0}{CLOCK:-5}{SAMPLES:100}") << -1.0 << true;
    QTest::newRow("no count") << QByteArray("{TYPE: KVR-WV,0}{CLOCK:10}") << -1.0 << false;
    // 100 samples at 10 Hz give 10 s.
    QTest::newRow("both") << QByteArray("{TYPE: KVR-WV,0}{CLOCK:10}{SAMPLES:100}") << 10.0 << false;
  }

  void playTimeOnlyFromRealClockAndCount()
  {
    QFETCH(QByteArray, file);
    QFETCH(double, playTime);
    QFETCH(bool, clockWarning);
    Info i(file);
    QVERIFY(i.ok);
    QCOMPARE(i.info.dPlayTime, playTime);
    QCOMPARE(i.log.texts(TraceWarning).contains("Invalid data in CLOCK tag."), clockWarning);
  }

  // Names are simplified and upper-cased; LEVEL OFFSET is read as the
  // opener reads it, the later tag winning.
  void namesAreSimplified()
  {
    // Blanks are collapsed and trimmed and letters upper-cased, so this tag reads as LEVEL OFFS.
    Info i("{TYPE: KVR-WV,0}{ level   offs :3,1}");
    QVERIFY(i.ok);
    QVERIFY(i.info.bLevelOffs);
    QCOMPARE(i.info.dRmsOffs, 3.0);
    QCOMPARE(i.info.dPeakOffs, 1.0);
    Info both("{TYPE: KVR-WV,0}{ level   offs :3,1}{LEVEL OFFSET:9,8}");
    QVERIFY(both.ok);
    QCOMPARE(both.info.dRmsOffs, 9.0);
    QCOMPARE(both.info.dPeakOffs, 8.0);
  }

  void missingFile()
  {
    WvInfo info;
    TraceCapture log;
    QVERIFY(!VhFileIO::readInformation("/nonexistent/x.wv", &info));
    QVERIFY(log.texts().contains("File does not exist."));
    // With the file missing, the count stays at -1, its unknown value.
    QCOMPARE(info.llSamples, qint64(-1));
  }

  // A file system without creation dates (here the process file system)
  // shows the date of the last change, and says so.
  void creationDateStandInIsTold()
  {
    WvInfo info;
    TraceCapture log;
    // The file holds no tags, so the read fails, but sCreated is still filled from the date of the
    // last change.
    QVERIFY(!VhFileIO::readInformation("/proc/self/status", &info));
    QCOMPARE(info.sCreated, QFileInfo("/proc/self/status").lastModified().toString("yyyy-MM-dd"));
    QVERIFY(log.texts(TraceInfo).contains(
        "The file system keeps no creation date of status: the date of its last change is shown."));
  }

  void survivesEveryTruncation()
  {
    const QByteArray file = "{TYPE: KVR-MWV,0}{MWV_SEGMENT_COUNT:2}{MWV_SEGMENT_LEVEL_OFFS:1,2,3,4}"
                            "{CLOCK:1000}{SAMPLES:2}{MARKER LIST 1: 0:1}{WAVEFORM-9: #12345678}";
    // cut runs up to the full size, so the empty file and the whole file are read as well. Each
    // read must leave a play time of -1 or a non-negative one.
    for (int cut = 0; cut <= file.size(); ++cut) {
      Info i(file.left(cut));
      QVERIFY(i.info.dPlayTime == -1.0 || i.info.dPlayTime >= 0.0);
    }
  }
};

ZINTARA_TEST_MAIN(TestWvInfo)
#include "tst_wvinfo.moc"

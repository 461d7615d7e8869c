/*
 * Checks that the waveform opener (VhFileIO::openWaveform into a WaveformSource) and the
 * information reader (VhFileIO::readInformation into a WvInfo) agree on each header in one table.
 * BothReads writes the bytes to a temporary file and runs the opener under one TraceCapture and
 * then the information reader under a second, keeping each result and log. bothUsesOfOneHeader
 * checks each reader's success against its expected failure text, and the information reader's
 * warning where one is given. When both succeed, it also checks that the facts they report match
 * field by field. commentsKeepTheirCharacters checks that both readers decode a COMMENT given in
 * UTF-8, Latin-1 or ASCII to the same text.
 */
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvfixtures.h"
#include "tests/support/testmain.h"

#include <QTemporaryDir>

using namespace WvFixtures;

namespace {

// One header through both readers: the opener (the header's strict use)
// and the information reader (its tolerant use), each with its own log.
struct BothReads
{
  // Owns the folder that holds the header file, so the file goes away with the struct.
  QTemporaryDir dir;
  // Filled by the opener; its facts() are compared with info when both readers succeed.
  WaveformSource source;
  WvInfo info;
  bool opened = false;
  bool inspected = false;
  QStringList openErrors;
  // Only the opener's error lines are kept, while the information reader's log is split by level
  // into errors and warnings, which the table checks separately.
  QStringList inspectErrors;
  QStringList inspectWarnings;

  explicit BothReads(const QByteArray& file)
  {
    // Both readers read this one path, so any difference in their results comes from the readers
    // alone.
    const QString path = dir.filePath("header.wv");
    writeAll(path, file);
    {
      // The inner scope ends this capture before the second one starts, so each reader's lines
      // land in its own log.
      TraceCapture log;
      VhFileIO io;
      opened = io.openWaveform(&source, path);
      openErrors = log.texts(TraceError);
    }
    TraceCapture log;
    inspected = VhFileIO::readInformation(path, &info);
    const QList<TraceLine> lines = log.lines();
    // Each TraceLine pairs its text (first) with its level (second); lines of any other level are
    // dropped.
    for (const TraceLine& line : lines) {
      if (line.second == TraceError)
        inspectErrors << line.first;
      if (line.second == TraceWarning)
        inspectWarnings << line.first;
    }
  }
};

// The stated length counts the '#' as well as the words: 8 bytes of words give "{WAVEFORM-9:
// #...}".
QByteArray block(const QByteArray& words)
{
  return "{WAVEFORM-" + QByteArray::number(words.size() + 1) + ": #" + words + "}";
}

const QByteArray Type = "{TYPE: KVR-WV,0}";
const QByteArray Clock = "{CLOCK:1000000}";
// Eight bytes of words are read as two samples of four bytes each, as the warning in the "count
// from the block" row (WAVEFORM tag:2) shows.
const QByteArray TwoSamples = block(QByteArray(8, '\x01'));

} // namespace

// One scan of a waveform header serves both readers: where the opener
// reads a header the information reader reads the same facts, and where
// only the samples could not be read the information reader warns in the
// opener's words instead of failing.
class TestWvHeaderScan : public QObject
{
  Q_OBJECT

private slots:
  void bothUsesOfOneHeader_data()
  {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("openFailure");    // empty: the opener reads it
    QTest::addColumn<QString>("inspectFailure"); // empty: the report is made
    QTest::addColumn<QString>("inspectWarning"); // said by the report, when not empty
    // A default QString is empty. In a failure column it means that reader succeeds; in the
    // warning column it means no warning is checked.
    const QString none;

    // Both read it, with the same facts.
    QTest::newRow("writer's header")
        << Type + "{COMMENT:c}" + Clock + "{LEVEL OFFS:3,1}{SAMPLES:2}" + TwoSamples << none << none
        << none;
    QTest::newRow("type in lower case")
        << "{TYPE: kvr-wv,0}" + Clock + TwoSamples << none << none << none;
    QTest::newRow("LEVEL OFFSET") << Type + Clock + "{LEVEL OFFSET:5,2}" + TwoSamples << none
                                  << none << none;
    // The count comes from the block's 8 bytes (2 samples) rather than from SAMPLES:7, and the
    // mismatch is only a warning.
    QTest::newRow("count from the block")
        << Type + Clock + "{SAMPLES:7}" + TwoSamples << none << none
        << "Suspicious number of samples (WAVEFORM tag:2, SAMPLES tag:7)";
    // WAVEFORM-10 leaves 9 bytes after the '#', which is not a multiple of four, and both readers
    // accept it with a warning.
    QTest::newRow("length not whole words")
        << Type + Clock + "{WAVEFORM-10: #" + QByteArray(9, '\x01') + "}" << none << none
        << "Resulting data length in WAVEFORM tag is invalid: 9";

    // A tag as long as the file holds it.
    QTest::newRow("comment longer than the writer's")
        << Type + "{COMMENT:" + QByteArray(5000, 'x') + "}" + Clock + TwoSamples << none << none
        << none;

    // Both refuse it.
    QTest::newRow("clock not a number")
        << Type + "{CLOCK:fast}" + TwoSamples << "Invalid clock rate! Range is 0.001-600MHz"
        << "Invalid clock rate in CLOCK tag." << none;
    // Other programs' forms, refused for what they are.
    QTest::newRow("clock with a decimal comma")
        << Type + "{CLOCK:1000000,5}" + TwoSamples
        << "The CLOCK tag '1000000,5' has a decimal comma: a waveform file states its clock with "
           "a decimal point."
        << "The CLOCK tag '1000000,5' has a decimal comma: a waveform file states its clock with "
           "a decimal point."
        << none;
    QTest::newRow("samples with a fraction")
        << Type + Clock + "{SAMPLES:2.5}" + TwoSamples
        << "The SAMPLES tag '2.5' is no count of samples: a count is written in digits alone."
        << "The SAMPLES tag '2.5' is no count of samples: a count is written in digits alone."
        << none;
    // Two clocks: the last stands, told.
    QTest::newRow("two clocks")
        << Type + "{CLOCK:2000000}" + Clock + TwoSamples << none << none
        << "The file states two clocks, 2000000 Hz and then 1000000 Hz: the last is used.";
    // 3000000000 lies beyond the signed 32-bit range and is refused like a count that is not a
    // number.
    QTest::newRow("samples beyond 32 bits") << Type + Clock + "{SAMPLES:3000000000}" + TwoSamples
                                            << "Invalid number of samples! Use value > 0."
                                            << "Invalid samples count in SAMPLES tag." << none;
    QTest::newRow("samples not a number") << Type + Clock + "{SAMPLES:many}" + TwoSamples
                                          << "Invalid number of samples! Use value > 0."
                                          << "Invalid samples count in SAMPLES tag." << none;
    QTest::newRow("one level offset")
        << Type + Clock + "{LEVEL OFFS:1}" + TwoSamples << "LEVEL OFFS tag is invalid ('1')."
        << "Invalid parameters in LEVEL OFFS tag." << none;
    QTest::newRow("no kind of file")
        << "{TYPE: FOO-WV,0}" + Clock + TwoSamples << "File is not a valid waveform file (FOO-WV) !"
        << "Invalid file format in TYPE tag." << none;
    QTest::newRow("block without a number") << Type + Clock + "{WAVEFORM: #12345678}"
                                            << "Invalid WAVEFORM tag format (samples count)."
                                            << "Invalid WAVEFORM tag." << none;
    QTest::newRow("empty") << QByteArray() << "The file is empty."
                           << "The file is empty." << none;
    QTest::newRow("marker list cut off") << Type + Clock + "{MARKER LIST 1: 0:1"
                                         << "Error in MARKER LIST tag."
                                         << "Invalid MARKER LIST tag." << none;

    // Only the samples cannot be read: the report warns in the opener's words.
    QTest::newRow("clock 0.001") << Type + "{CLOCK:0.001}" + TwoSamples
                                 << "Invalid clock rate! Range is 0.001-600MHz" << none
                                 << "Invalid clock rate! Range is 0.001-600MHz";
    QTest::newRow("clock 600000001")
        << Type + "{CLOCK:600000001}" + TwoSamples << "Invalid clock rate! Range is 0.001-600MHz"
        << none << "Invalid clock rate! Range is 0.001-600MHz";
    QTest::newRow("samples 0") << Type + Clock + "{SAMPLES:0}" + TwoSamples
                               << "Invalid number of samples! Use value > 0." << none
                               << "Invalid number of samples! Use value > 0.";
    QTest::newRow("samples -3") << Type + Clock + "{SAMPLES:-3}" + TwoSamples
                                << "Invalid number of samples! Use value > 0." << none
                                << "Invalid number of samples! Use value > 0.";
    // 2147483647 minus the '#' leaves 2147483646 bytes, or 536870911 whole four-byte samples. The
    // file holds 4 bytes, so the opener fails while the information reader only warns.
    QTest::newRow("block beyond the file")
        << Type + Clock + "{WAVEFORM-2147483647: #1234}"
        << "WAVEFORM tag states 536870911 samples, more than the file holds." << none
        << "WAVEFORM tag states 536870911 samples, more than the file holds.";

    // What only the report reads, and the multi-segment tags it alone evaluates.
    QTest::newRow("segment count negative")
        << Type + "{MWV_SEGMENT_COUNT:-1}" + Clock + TwoSamples << none
        << "Invalid count in MSW_SEGMENT_COUNT tag." << none;
    // The opener refuses the multi-segment type, which the information reader accepts without a
    // warning.
    QTest::newRow("multi-segment")
        << "{TYPE: KVR-MWV,0}" + Clock + TwoSamples
        << "File is not a valid waveform file (KVR-MWV) !" << none << none;
    // With no TYPE tag ahead of the block the opener refuses the file, yet the information reader
    // still succeeds.
    QTest::newRow("block before type")
        << Clock + TwoSamples << "Unsupported waveform file type!" << none << none;
    // Tags of a waveform and no sample block: the file was cut short.
    QTest::newRow("no block")
        << Type + Clock << "The file ends before its data: no WAVEFORM tag follows its header."
        << none << none;
    QTest::newRow("comment cut off")
        << Type + "{COMMENT:abc"
        << "The file ends before its data: no WAVEFORM tag follows its header." << none << none;
    // The opener keeps or skips a tag it does not know; the report looks for the next one.
    QTest::newRow("unknown tag cut off") << Type + Clock + "{FOO: abc"
                                         << "Invalid tag. '}' is missing." << none << none;
    // The 200 bytes of this name are quoted as escapes of only its first ten bytes followed by
    // "...".
    QTest::newRow("damaged name") << Type + "{\xfe\x7f" + QByteArray(200, '\x01') + ":1}" + Clock +
                                         TwoSamples
                                  << "Tag name '\\xfe\\x7f" + QString("\\x01").repeated(8) +
                                         "...' is invalid."
                                  << none << none;
    // A 120-character name is quoted by its first 40 characters and "...".
    QTest::newRow("long name") << Type + "{" + QByteArray(120, 'A') + ":1}" + Clock + TwoSamples
                               << "Tag name '" + QString(40, 'A') + "...' is invalid." << none
                               << none;
    QTest::newRow("damaged name is no waveform")
        << Type + "{\xfe" + QByteArray(200, '\x01') + ":1}" + Clock + TwoSamples
        << "The file is not a waveform file." << none << none;
    QTest::newRow("block of no samples")
        << Type + Clock + "{WAVEFORM-1: #}"
        << "Invalid number of samples in WAVEFORM tag." << none << none;
    QTest::newRow("block too short")
        << Type + Clock + "{WAVEFORM-4: #123}"
        << "Invalid number of samples in WAVEFORM tag." << none << none;
    QTest::newRow("block negative") << Type + Clock + "{WAVEFORM-2:    1234#5678}"
                                    << "Invalid number of samples in WAVEFORM tag." << none << none;
    // The length argument keeps the bytes after the embedded zero byte, where construction from
    // the bare literal would stop.
    QTest::newRow("no tags") << QByteArray("\x89PNG\r\n\x1a\n\x00\x01 binary", 16)
                             << "No tag mark found! Probably incorrect format."
                             << "The file holds no tags: it is not a waveform file." << none;
  }

  // A comment in UTF-8, as other programs write it, arrives as its
  // characters; one in Latin-1, as this program writes, too.
  void commentsKeepTheirCharacters_data()
  {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QString>("read");
    // The literal is split after \xB0 because C is a hex digit and would otherwise be taken into
    // the escape.
    QTest::newRow("UTF-8") << QByteArray("25 \xC2\xB0"
                                         "C, 3 \xC2\xB5s")
                           << QString::fromUtf8("25 \xC2\xB0"
                                                "C, 3 \xC2\xB5s");
    QTest::newRow("Latin-1") << QByteArray("25 \xB0"
                                           "C, 3 \xB5s")
                             << QString::fromLatin1("25 \xB0"
                                                    "C, 3 \xB5s");
    QTest::newRow("ASCII") << QByteArray("plain") << QString("plain");
  }

  void commentsKeepTheirCharacters()
  {
    QFETCH(QByteArray, comment);
    const BothReads r(Type + "{COMMENT:" + comment + "}" + Clock + TwoSamples);
    QVERIFY(r.opened && r.inspected);
    QTEST(r.info.sComment, "read");
    // The opener's facts must hold the same characters, so both readers decode the comment alike.
    QTEST(r.source.facts().sComment, "read");
  }

  void bothUsesOfOneHeader()
  {
    QFETCH(QByteArray, file);
    QFETCH(QString, openFailure);
    QFETCH(QString, inspectFailure);
    QFETCH(QString, inspectWarning);
    const BothReads r(file);
    // A reader must succeed exactly when its failure column is empty.
    QCOMPARE(r.opened, openFailure.isEmpty());
    if (!r.opened)
      QVERIFY2(r.openErrors.contains(openFailure), qPrintable(r.openErrors.join('\n')));
    QCOMPARE(r.inspected, inspectFailure.isEmpty());
    if (!r.inspected)
      QVERIFY2(r.inspectErrors.contains(inspectFailure), qPrintable(r.inspectErrors.join('\n')));
    // A given warning must be logged. An empty column checks nothing, so extra warnings never fail
    // a row.
    if (!inspectWarning.isEmpty())
      QVERIFY2(r.inspectWarnings.contains(inspectWarning),
               qPrintable(r.inspectWarnings.join('\n')));
    // Facts are compared only when each side has read the header.
    if (!r.opened || !r.inspected)
      return;
    // Where both read the header, they state the same facts.
    const WvReadContext& ctx = r.source.facts();
    // The tag offsets (dTagRmsOffs, dTagPeakOffs) are what the information reader matches, not the
    // opener's measured levels.
    QCOMPARE(r.info.dClock, ctx.dClock);
    QCOMPARE(r.info.llSamples, ctx.lSamples);
    QCOMPARE(r.info.bLevelOffs, ctx.bTagLevelOffs);
    QCOMPARE(r.info.dRmsOffs, ctx.dTagRmsOffs);
    QCOMPARE(r.info.dPeakOffs, ctx.dTagPeakOffs);
    QCOMPARE(r.info.sComment, ctx.sComment);
    // A type name is reported exactly when the opener recognised a format, so an empty sType pairs
    // with WaveformFormat::Unknown.
    QCOMPARE(r.info.sType.isEmpty(), ctx.iFormat == WaveformFormat::Unknown);
  }
};

ZINTARA_TEST_MAIN(TestWvHeaderScan)
#include "tst_wvheaderscan.moc"

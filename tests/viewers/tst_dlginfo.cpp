/*
 * Drives the waveform information dialog with files written on the fly into one temporary folder,
 * then reads its report back out of the read-only text view. The helpers turn each QTextTable
 * directly under the document's root frame into label/value rows that carry the row's background
 * and text colours. Tests can then look up values by label and compare colours with ColorSet
 * roles. Files are built either through VhFileIO from known parameters or as raw tag bytes, so a
 * test states exactly which tags a file has, lacks or gets wrong. Failure tests take the error
 * lines from the Tracer and the message text from ScriptedPrompts, and check that the report of
 * the last good file stays as it was.
 */
#include "app/modulesdb.h"
#include "base/tracer.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "tests/support/testmain.h"
#include "viewers/dlginfo.h"
#include "widgets/colorset.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

namespace {

// One table row as the reader sees it: the two cells' texts and the row's
// background and text colours.
struct ReportRow
{
  // Text of the first cell, trimmed of surrounding white space.
  QString label;
  QString value;
  QString background; // #rrggbb
  // Name of the text colour at the label cell's first position, in the same #rrggbb form; the
  // value cell's colour is never read.
  QString foreground;
};

// Selects from the cell's first to its last cursor position and returns that text trimmed, so
// padding inside a cell never reaches a comparison.
QString cellText(const QTextTableCell& cell)
{
  QTextCursor c = cell.firstCursorPosition();
  c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return c.selectedText().trimmed();
}

// The rows of every table of the report, table by table.
QList<QList<ReportRow>> tables(QTextEdit* view)
{
  QList<QList<ReportRow>> out;
  // Only direct children of the root frame are visited, and frames that are not tables are
  // skipped, so a table nested in another frame would not be listed.
  for (QTextFrame* frame : view->document()->rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table)
      continue;
    QList<ReportRow> rows;
    // Only columns 0 and 1 are read; any further column of a row is ignored.
    for (int r = 0; r < table->rows(); ++r) {
      const QTextTableCell label = table->cellAt(r, 0);
      const QTextTableCell value = table->cellAt(r, 1);
      // The text colour comes from the char format at the label's first position, so it reflects
      // the first character of the label only.
      QTextCursor inLabel = label.firstCursorPosition();
      rows << ReportRow{cellText(label), cellText(value),
                        label.format().background().color().name(),
                        inLabel.charFormat().foreground().color().name()};
    }
    out << rows;
  }
  return out;
}

// Returns the value of the first row with that label, so later rows with the same label are never
// reached. A missing label gives a marker text instead of an empty string: a failed QCOMPARE then
// names the absent label, and a row that is present but empty can still be told apart.
QString valueOf(const QList<ReportRow>& rows, const QString& label)
{
  for (const ReportRow& r : rows)
    if (r.label == label)
      return r.value;
  return "<no row " + label + ">";
}

// Builds a new ColorSet on each call, so the colour follows the brightness set at the moment of
// the call, as nextReportFollowsTheColourScheme relies on.
QString roleColor(int role)
{
  return ColorSet().color(role, true).name();
}

// True only if the file opens and every byte is written; opening WriteOnly truncates any earlier
// content under that name.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The declared length is four bytes per sample plus one for the '#', followed by that many zero
// bytes. Example: 4 samples give "{WAVEFORM-17: #", then 16 zero bytes, then "}".
QByteArray sampleBlock(int samples)
{
  return "{WAVEFORM-" + QByteArray::number(samples * 4 + 1) + ": #" +
         QByteArray(samples * 4, '\0') + "}";
}

} // namespace

// Each test builds its own dialog, but all files share one temporary folder that lives as long as
// the test object, so a name reused across rows, such as hand.wv, is written over each time.
class TestDlgInfo : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;

  QString path(const QString& name) { return m_dir.filePath(name); }

  // Looks the report view up by object name; the result is null if no QTextEdit has that name.
  QTextEdit* view(DlgInfo& dlg) { return dlg.findChild<QTextEdit*>("te_Info"); }

  // A 1000-sample waveform at 1 MHz with given level offsets and markers.
  QString writeWaveform(const QString& name, const QString& comment)
  {
    WaveformParams p;
    p.dClock = 1e6;
    p.dMarkerClock = 1e6;
    p.lSamples = 1000;
    p.listI = QList<float>(1000, 0.5f);
    p.listQ = QList<float>(1000, 0.0f);
    p.listMarkers = QList<quint8>(1000, 0);
    // A single marker at sample 10, which is enough for the report to state Markers as Yes.
    p.listMarkers[10] = 1;
    p.sComment = comment;
    p.sCopyright = "Varnholt";
    // Offsets written as stated values, RMS 3.5 and peak 1.25, which the report is expected to
    // show as given rather than measured.
    p.bLevelOffsetsGiven = true;
    p.dRmsOffset = 3.5;
    p.dPeakOffset = 1.25;
    VhFileIO io;
    // An empty path on failure, so callers test the result with isEmpty.
    return io.createWaveform(&p, path(name), nullptr, nullptr, nullptr) ? path(name) : QString();
  }

private slots:
  // Checked before any init: the title and a view the user cannot edit.
  void readOnlyReport()
  {
    DlgInfo dlg;
    QCOMPARE(dlg.windowTitle(), QString("Waveform Information"));
    QVERIFY(view(dlg)->isReadOnly());
  }

  void reportShowsTheFileFacts()
  {
    const QString file = writeWaveform("tone.wv", "test tone");
    QVERIFY(!file.isEmpty());
    DlgInfo dlg;
    QVERIFY(dlg.init(file));

    const QString shown = view(dlg)->toPlainText();
    // The report opens with the folder path on a line of its own and names the file; a
    // single-segment file shows no multi-segment heading.
    QVERIFY(shown.startsWith(m_dir.path() + "\n"));
    QVERIFY(shown.contains("tone.wv"));
    QVERIFY(!shown.contains("Multi Segment Waveform"));

    const QList<QList<ReportRow>> report = tables(view(dlg));
    // One table for a single-segment file; the multi-segment test expects a second table.
    QCOMPARE(report.size(), 1);
    const QList<ReportRow>& rows = report.first();
    QStringList labels;
    for (const ReportRow& r : rows)
      labels << r.label;
    // Pins both which rows appear and their order; a whole file gets no Samples Held row.
    QCOMPARE(labels, QStringList({"Type", "File Size", "Created", "Comment", "Copyright",
                                  "Date Info", "Samples", "Clock", "Play Time", "Peak Offset (Tag)",
                                  "Peak / RMS (Tag)", "Checksum", "Markers"}));
    QCOMPARE(valueOf(rows, "Type"), QString("KVR Waveform File"));
    // The size must equal what the file system reports for the written file, in bytes.
    QCOMPARE(valueOf(rows, "File Size"), QString("%1 bytes").arg(QFileInfo(file).size()));
    QCOMPARE(valueOf(rows, "Created"), QDate::currentDate().toString("yyyy-MM-dd"));
    // Texts taken from tags are shown between single quotes.
    QCOMPARE(valueOf(rows, "Comment"), QString("'test tone'"));
    QCOMPARE(valueOf(rows, "Copyright"), QString("'Varnholt'"));
    QVERIFY(
        valueOf(rows, "Date Info").startsWith("'" + QDate::currentDate().toString("yyyy-MM-dd")));
    QCOMPARE(valueOf(rows, "Samples"), QString("1000"));
    // A 1e6 Hz clock shows as 1.0 MHz, and 1000 samples at that clock play for 1000 / 1e6 = 1 ms.
    QCOMPARE(valueOf(rows, "Clock"), QString("1.0 MHz"));
    QCOMPARE(valueOf(rows, "Play Time"), QString("1.0 ms"));
    QCOMPARE(valueOf(rows, "Peak Offset (Tag)"), QString("1.250 dB"));
    // The peak/RMS row is the RMS offset minus the peak offset: 3.5 − 1.25 = 2.250 dB.
    QCOMPARE(valueOf(rows, "Peak / RMS (Tag)"), QString("2.250 dB"));
    QCOMPARE(valueOf(rows, "Markers"), QString("Yes"));

    // Rows alternate between the two background roles, starting with 26.
    for (int r = 0; r < rows.size(); ++r) {
      QCOMPARE(rows.at(r).background, roleColor(r % 2 == 0 ? 26 : 28));
      // Every row shares the same text colour role.
      QCOMPARE(rows.at(r).foreground, roleColor(30));
    }
  }

  void reportShowsChecksumMarkersAndMissingTags_data()
  {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<QString>("markers");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("playTime");
    // The second TYPE field (12345) is expected to make Checksum read Yes, and the MARKER LIST tag
    // to make Markers read Yes. CLOCK 2000 with 4 samples gives 4 / 2000 = 2 ms.
    QTest::newRow("checksum, marker list")
        << QByteArray("{TYPE: KVR-WV,12345}{CLOCK: 2000}{SAMPLES: 4}{MARKER LIST 1: 0:1;2:0}")
        << "Yes"
        << "Yes"
        << "''"
        << "2.0 kHz"
        << "2.0 ms";
    // An empty COMMENT tag shows as two quotes, the same as no COMMENT tag at all. In the
    // nine-digit clock row, 4 / 122880500.25 s comes to the 32.552 ns expected.
    QTest::newRow("no checksum field, no markers")
        << QByteArray("{TYPE: KVR-WV}{CLOCK: 2000}{SAMPLES: 4}{COMMENT: }") << "No"
        << "No"
        << "''"
        << "2.0 kHz"
        << "2.0 ms";
    // Without a clock there is no play time, and the report must not make one up.
    QTest::newRow("no clock") << QByteArray("{TYPE: KVR-WV}{SAMPLES: 4}") << "No"
                              << "No"
                              << "''"
                              << "unknown"
                              << "not computed";
    // Every digit the file's clock holds, not a kilohertz rounded away.
    QTest::newRow("clock of nine digits")
        << QByteArray("{TYPE: KVR-WV}{CLOCK: 122880500.25}{SAMPLES: 4}") << "No"
        << "No"
        << "''"
        << "122.88050025 MHz"
        << "32.552 ns";
    // A clock of 0 is the file's own value; it gives no play time either.
    QTest::newRow("clock 0") << QByteArray("{TYPE: KVR-WV}{CLOCK: 0}{SAMPLES: 4}") << "No"
                             << "No"
                             << "''"
                             << "0.0 Hz"
                             << "not computed";
  }

  void reportShowsChecksumMarkersAndMissingTags()
  {
    QFETCH(QByteArray, header);
    QFETCH(QString, checksum);
    QFETCH(QString, markers);
    QFETCH(QString, comment);
    QFETCH(QString, clock);
    QFETCH(QString, playTime);
    // The file is the row's raw header plus a four-sample block, so it holds only the tags the row
    // lists and never a LEVEL OFFS tag.
    QVERIFY(writeBytes(path("hand.wv"), header + sampleBlock(4)));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("hand.wv")));
    // value(0) yields an empty list when the report has no table, so every lookup then returns the
    // no-row marker rather than reading out of range.
    const QList<ReportRow> rows = tables(view(dlg)).value(0);
    QCOMPARE(valueOf(rows, "Checksum"), checksum);
    QCOMPARE(valueOf(rows, "Markers"), markers);
    QCOMPARE(valueOf(rows, "Comment"), comment);
    QCOMPARE(valueOf(rows, "Clock"), clock);
    QCOMPARE(valueOf(rows, "Play Time"), playTime);
    // No LEVEL OFFS tag: the report says so, not a level of 0 dB the file never stated.
    QCOMPARE(valueOf(rows, "Peak Offset (Tag)"), QString("no LEVEL OFFS tag"));
    QCOMPARE(valueOf(rows, "Peak / RMS (Tag)"), QString("no LEVEL OFFS tag"));
  }

  // The count is shown exact: a billion samples is no "1.0 G". A block that
  // holds less than it claims is told in a row of its own.
  void sampleCountIsExact_data()
  {
    QTest::addColumn<qint64>("samples");
    QTest::newRow("a billion") << qint64(1000000000);
    QTest::newRow("one more") << qint64(1000000001);
    // The largest int value, 2147483647, so the count is checked up to the 32-bit limit.
    QTest::newRow("largest") << qint64(2147483647);
  }

  void sampleCountIsExact()
  {
    QFETCH(qint64, samples);
    const QByteArray count = QByteArray::number(samples);
    // The block declares samples * 4 + 1 bytes, but only 16 zero bytes follow and there is no
    // closing brace, so the file holds 4 of the samples it states.
    QVERIFY(writeBytes(path("long.wv"), "{TYPE: KVR-WV,0}{CLOCK: 1000000}{SAMPLES: " + count +
                                            "}{WAVEFORM-" + QByteArray::number(samples * 4 + 1) +
                                            ": #" + QByteArray(16, '\0')));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("long.wv")));
    const QList<ReportRow> rows = tables(view(dlg)).value(0);
    // Every digit of the stated count must appear, exactly as QByteArray::number writes it.
    QCOMPARE(valueOf(rows, "Samples"), QString::fromLatin1(count));
    QCOMPARE(valueOf(rows, "Samples Held"),
             "The file states " + QString::fromLatin1(count) +
                 " samples, but holds only 4 of them: it was cut short (an interrupted copy or "
                 "download).");
  }

  // A whole file shows no such row.
  void wholeFileShowsNoHeldRow()
  {
    // The header carries no SAMPLES tag, yet the report must show 4, the count the sample block
    // holds.
    QVERIFY(
        writeBytes(path("whole.wv"),
                   QByteArray("{TYPE: KVR-WV,0}{CLOCK: 2000}{LEVEL OFFS: 0,0}") + sampleBlock(4)));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("whole.wv")));
    const QList<ReportRow> rows = tables(view(dlg)).value(0);
    QCOMPARE(valueOf(rows, "Samples"), QString("4"));
    // The no-row marker from valueOf shows that the row is absent.
    QCOMPARE(valueOf(rows, "Samples Held"), QString("<no row Samples Held>"));
  }

  // A tag that states 0 dB is a level of the file's, unlike no tag at all.
  void zeroLevelTagReadsAsALevel()
  {
    QVERIFY(
        writeBytes(path("zero.wv"),
                   QByteArray("{TYPE: KVR-WV,0}{CLOCK: 2000}{LEVEL OFFS: 0,0}") + sampleBlock(4)));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("zero.wv")));
    const QList<ReportRow> rows = tables(view(dlg)).value(0);
    // A tag of 0,0 reads as 0.000 dB in both rows, not as the missing-tag text.
    QCOMPARE(valueOf(rows, "Peak Offset (Tag)"), QString("0.000 dB"));
    QCOMPARE(valueOf(rows, "Peak / RMS (Tag)"), QString("0.000 dB"));
  }

  // Another program's level tag that states no level a waveform can have
  // says so in the tag rows, not "nan dB".
  void levelTagNoWaveformCanHaveIsTold_data()
  {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("values");
    QTest::newRow("nan,inf") << QByteArray("{LEVEL OFFS: nan,inf}")
                             << "nan dB (RMS) and inf dB (peak)";
    // 1e300 is finite but lies beyond the 1000 dB bound the message states; nan and inf are not
    // finite at all.
    QTest::newRow("1e300") << QByteArray("{LEVEL OFFS: 1e300,3}")
                           << "1e+300 dB (RMS) and 3 dB (peak)";
  }

  void levelTagNoWaveformCanHaveIsTold()
  {
    QFETCH(QByteArray, tag);
    QFETCH(QString, values);
    QVERIFY(writeBytes(path("odd.wv"),
                       QByteArray("{TYPE: KVR-WV,0}{CLOCK: 2000}") + tag + sampleBlock(4)));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("odd.wv")));
    const QList<ReportRow> rows = tables(view(dlg)).value(0);
    // Both tag rows carry the same sentence.
    const QString told = "The LEVEL OFFS tag states " + values +
                         ", which no waveform's level can be: a waveform file states finite "
                         "offsets of at most 1000 dB.";
    QCOMPARE(valueOf(rows, "Peak Offset (Tag)"), told);
    QCOMPARE(valueOf(rows, "Peak / RMS (Tag)"), told);
  }

  // A file that states neither its count nor its clock: both unknown, no play
  // time (two unknowns must not divide into one).
  void unknownCountAndClock()
  {
    // No SAMPLES tag, no CLOCK tag and no sample block at all, yet init must still succeed.
    QVERIFY(writeBytes(path("bare.wv"), QByteArray("{TYPE: KVR-WV}{COMMENT: bare}")));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("bare.wv")));
    const QList<ReportRow> rows = tables(view(dlg)).value(0);
    QCOMPARE(valueOf(rows, "Samples"), QString("unknown"));
    QCOMPARE(valueOf(rows, "Clock"), QString("unknown"));
    QCOMPARE(valueOf(rows, "Play Time"), QString("not computed"));
  }

  void multiSegmentFileListsEverySegment()
  {
    // Three segments with starts 0, 1, 3 and lengths 1, 2, 3. The LEVEL OFFS tag lists RMS, peak
    // pairs per segment: (3, 1), (4, 1.5), (6, 2).
    const QByteArray header =
        "{TYPE: KVR-WV,0}{CLOCK: 3000000}{SAMPLES: 6}{MWV_SEGMENT_COUNT: 3}"
        "{MWV_SEGMENT_SETTINGS_FILE: \"list.inf_mswv\"}{MWV_SEGMENT_LEVEL_MODE: UNCHANGED}"
        "{MWV_SEGMENT_CLOCK_MODE: HIGHEST}"
        "{MWV_SEGMENT_FILES: \"one.wv\",\"two.wv\",\"three.wv\"}"
        "{MWV_SEGMENT_CLOCK: 1000000,2000000,3000000}{MWV_SEGMENT_START: 0,1,3}"
        "{MWV_SEGMENT_LENGTH: 1,2,3}{MWV_SEGMENT_DURATION: 0.001,0.002,0.003}"
        "{MWV_SEGMENT_LEVEL_OFFS: 3,1,4,1.5,6,2}";
    QVERIFY(writeBytes(path("multi.wv"), header + sampleBlock(6)));
    DlgInfo dlg;
    QVERIFY(dlg.init(path("multi.wv")));
    QVERIFY(view(dlg)->toPlainText().contains("Multi Segment Waveform"));

    const QList<QList<ReportRow>> report = tables(view(dlg));
    QCOMPARE(report.size(), 2);
    const QList<ReportRow>& rows = report.at(1);
    // Four summary rows, then six rows per segment: 4 + 3 × 6 = 22.
    QCOMPARE(rows.size(), 4 + 3 * 6);
    QCOMPARE(valueOf(rows, "Segments"), QString("3"));
    QCOMPARE(valueOf(rows, "Settings File"), QString("list.inf_mswv"));
    QCOMPARE(valueOf(rows, "Level Mode"), QString("UNCHANGED"));
    QCOMPARE(valueOf(rows, "Clock Mode"), QString("HIGHEST"));
    // Unlike the main table, all four summary rows take role 26.
    for (int r = 0; r < 4; ++r)
      QCOMPARE(rows.at(r).background, roleColor(26));

    const QStringList names = {"one.wv", "two.wv", "three.wv"};
    const QStringList clocks = {"1.0 MHz", "2.0 MHz", "3.0 MHz"};
    const QStringList ranges = {"0, 1", "1, 2", "3, 3"};
    // These play times match the DURATION tag; length over clock would give 1 µs for each segment.
    const QStringList times = {"1.0 ms", "2.0 ms", "3.0 ms"};
    const QStringList peaks = {"1.000 dB", "1.500 dB", "2.000 dB"};
    // RMS minus peak for each segment: 3 − 1 = 2, 4 − 1.5 = 2.5, 6 − 2 = 4.
    const QStringList crest = {"2.000 dB", "2.500 dB", "4.000 dB"};
    for (int s = 0; s < 3; ++s) {
      // Segment s occupies the six rows from 4 + 6 × s, that is from rows 4, 10 and 16.
      const QList<ReportRow> seg = rows.mid(4 + 6 * s, 6);
      QCOMPARE(seg.at(0).label, QString("Segment %1").arg(s + 1));
      QCOMPARE(seg.at(0).value, names.at(s));
      QCOMPARE(valueOf(seg, "Clock"), clocks.at(s));
      QCOMPARE(valueOf(seg, "Start Sample, Samples"), ranges.at(s));
      QCOMPARE(valueOf(seg, "Play Time"), times.at(s));
      QCOMPARE(valueOf(seg, "Peak Offset"), peaks.at(s));
      QCOMPARE(valueOf(seg, "Peak/RMS"), crest.at(s));
      // Segments alternate d1, d0, d1; all rows of one segment share it.
      for (const ReportRow& r : seg)
        QCOMPARE(r.background, roleColor(s % 2 == 0 ? 28 : 26));
    }
  }

  // Tag texts and file names are shown as written, never taken as markup.
  void markupInTagsIsShownLiterally()
  {
    // Angle brackets and an ampersand appear in both the comment and the file name.
    const QString comment = "<b>gain</b> & <i>phase</i>";
    const QString file = writeWaveform("a<b>&c.wv", comment);
    QVERIFY(!file.isEmpty());
    DlgInfo dlg;
    QVERIFY(dlg.init(file));
    // Plain text that still holds the markup characters shows they were inserted as text, not
    // parsed as HTML.
    QVERIFY(view(dlg)->toPlainText().contains("a<b>&c.wv"));
    QCOMPARE(valueOf(tables(view(dlg)).value(0), "Comment"), "'" + comment + "'");
  }

  void nextReportFollowsTheColourScheme()
  {
    const QString file = writeWaveform("colours.wv", QString());
    DlgInfo dlg;
    QVERIFY(dlg.init(file));
    const QString before = tables(view(dlg)).value(0).value(0).background;
    QCOMPARE(before, roleColor(26));

    // Brightness moves by 40, down if it is above 50 and up otherwise, so that role 26 takes
    // another colour.
    const int brightness = ColorSet::brightness();
    ColorSet::setBrightness(brightness > 50 ? brightness - 40 : brightness + 40);
    const QString after = roleColor(26);
    QVERIFY(after != before);
    // The report on show keeps its old colours until the next init builds it again.
    QCOMPARE(tables(view(dlg)).value(0).value(0).background, before);
    QVERIFY(dlg.init(file));
    QCOMPARE(tables(view(dlg)).value(0).value(0).background, after);
    // Restored so the tests that follow see the original scheme.
    ColorSet::setBrightness(brightness);
  }

  void unreadableFileFailsAndKeepsTheReport_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // missing.wv is never written, while empty.wv is written with zero bytes.
    QTest::newRow("missing") << "missing.wv" << QByteArray() << "File does not exist.";
    QTest::newRow("bad type") << "type.wv" << QByteArray("{TYPE: XYZ-WV,0}{CLOCK: 1000}")
                              << "Invalid file format in TYPE tag.";
    QTest::newRow("bad clock") << "clock.wv" << QByteArray("{TYPE: KVR-WV,0}{CLOCK: fast}")
                               << "Invalid clock rate in CLOCK tag.";
    QTest::newRow("bad level offsets")
        << "level.wv" << QByteArray("{TYPE: KVR-WV,0}{LEVEL OFFS: 1}")
        << "Invalid parameters in LEVEL OFFS tag.";
    QTest::newRow("empty") << "empty.wv" << QByteArray() << "The file is empty.";
    QTest::newRow("binary") << "binary.wv" << QByteArray("\x7f\x45\x4c\x46\x02\x01", 6)
                            << "The file holds no tags: it is not a waveform file.";
  }

  void unreadableFileFailsAndKeepsTheReport()
  {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    if (name != "missing.wv")
      QVERIFY(writeBytes(path(name), bytes));
    DlgInfo dlg;
    // A good report is shown first, so the failed init can be checked to leave it untouched.
    QVERIFY(dlg.init(writeWaveform("good.wv", "kept")));
    const QString before = view(dlg)->toHtml();

    // Drains the lines logged so far, so only the failed init's lines are counted.
    Tracer log;
    log.takeLines();
    QVERIFY(!dlg.init(path(name)));
    QStringList errors;
    for (const TraceLine& line : log.takeLines())
      if (line.second == TraceError)
        errors << line.first;
    QCOMPARE(errors.size(), 1);
    // Only the end is matched, since other text may come before the reason.
    QVERIFY2(errors.first().endsWith(message), qPrintable(errors.first()));
    QCOMPARE(view(dlg)->toHtml(), before);
    // Told over the dialog as well.
    QCOMPARE(ScriptedPrompts::current()->asked.last().text, message);
    // Cleared so that this row's prompts do not carry over into the next row.
    ScriptedPrompts::current()->clear();
  }

  // Picked from the menu bar, the tool opens on a readable file only.
  void analyzeMenuOpensTheReport()
  {
    // The module database builds the menu bar; the test finds File Info under Analyze, and the
    // DlgInfo module among the modules.
    ModulesDb db;
    QMenuBar bar;
    db.buildMenus(&bar);
    QAction* entry = nullptr;
    for (QAction* menu : bar.actions())
      if (menu->menu() && menu->menu()->title() == "Analyze")
        for (QAction* a : menu->menu()->actions())
          if (a->text() == "File Info")
            entry = a;
    QVERIFY(entry);
    DlgInfo* dlg = nullptr;
    for (DlgBase* module : db.modules())
      if (auto* info = qobject_cast<DlgInfo*>(module))
        dlg = info;
    QVERIFY(dlg);

    Tracer log;
    log.takeLines();
    // With an absent file selected, the entry must fail: the last log line is the tool's own
    // error, no generic "Cannot initialize module." line appears, and the dialog stays hidden.
    db.select(path("absent.wv"), true);
    entry->trigger();
    const QList<TraceLine> lines = log.takeLines();
    QVERIFY(!lines.isEmpty());
    // The tool's own reason closes the log; no vaguer line follows it.
    QVERIFY(lines.last().second & TraceError);
    for (const TraceLine& line : lines)
      QVERIFY(!line.first.endsWith("Cannot initialize module."));
    QVERIFY(!dlg->isVisible());

    // A readable file selected: the same entry now opens the dialog on it.
    db.select(writeWaveform("menu.wv", "from the menu"), true);
    entry->trigger();
    QVERIFY(dlg->isVisible());
    QCOMPARE(valueOf(tables(view(*dlg)).value(0), "Comment"), QString("'from the menu'"));
    // Closes all modules before the database on the stack goes away.
    db.closeAll();
  }

  void closeHidesTheDialog()
  {
    DlgInfo dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QPushButton* close = dlg.findChild<QPushButton*>("cb_close");
    QVERIFY(!close->icon().isNull());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    // Clicking Close rejects the dialog and hides it.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
  }
};

ZINTARA_TEST_MAIN(TestDlgInfo)
#include "tst_dlginfo.moc"

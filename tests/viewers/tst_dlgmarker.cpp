/*
 * Tests the marker editing dialog end to end. Fields and buttons are driven by object name, Run is
 * invoked through the slot_create slot, ScriptedPrompts supplies the save name and the answers,
 * and the files written are read back with readWv. A 12000-sample ramp at 1 MHz, whose samples
 * encode their own index and whose markers count up every 1000 samples, shows exactly which
 * samples and marker bits an edit changed. Other tests call MarkerEdits::editMarkers directly on
 * byte buffers, or check the output naming rule, failure and cancel paths, and how the modified
 * flag and buttons follow each outcome. ScriptedPrompts is one shared object, so tests clear it
 * around their use.
 */
#include "viewers/dlgmarker.h"

#include "core/waveformcopyjob.h"
#include "core/waveformsource.h"
#include "frame/qtnumericedit.h"
#include "frame/qtprogressdialog.h"
#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/support/faultsweep.h"
#include "tests/support/filefixture.h"
#include "tests/support/formlookup.h"
#include "tests/support/fullfolder.h"
#include "tests/support/jobmatch.h"
#include "tests/support/midjobuser.h"
#include "tests/support/oncelogged.h"
#include "tests/support/overwritequestion.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"
#include "viewers/waveformpager.h"
#include "widgets/colorset.h"
#include "widgets/cwidgetiqtrace.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace {

// 12000 samples span three pages; the paging tests expect the second page to begin at sample 5000.
const int Samples = 12000;
const double Clock = 1e6;
// Level tags that differ from what the samples measure, so a copy that keeps the tags can be told
// from one that measures afresh.
const double TagRms = 7.25;
const double TagPeak = 1.5;

// A ramp whose level tags differ from what its samples measure.
bool writeTaggedRamp(const QString& path)
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = Clock;
  p.lSamples = Samples;
  p.dRmsOffset = TagRms;
  p.dPeakOffset = TagPeak;
  p.bLevelOffsetsGiven = true;
  for (int k = 0; k < Samples; ++k) {
    p.listI << float((k % RampWaveform::Base) / 32767.0);
    // Q carries a second ramp, negative and repeating every 977 samples, instead of the index's
    // high part.
    p.listQ << float(-(k % 977) / 32767.0);
    p.listMarkers << RampWaveform::markerAt(k);
  }
  VhFileIO io;
  return io.createWaveform(&p, path, nullptr, nullptr, nullptr);
}

// The ramp as a program that states no levels writes it.
bool writeUntaggedRamp(const QString& path)
{
  // Writes the usual ramp, then strips its LEVEL OFFS tag from the raw bytes; the size check makes
  // the helper fail if there was no tag to remove.
  if (!RampWaveform::write(path, Samples, Clock))
    return false;
  const QByteArray tagged = readFile(path);
  // Latin-1 maps each byte to one character and back, so the binary sample block passes through
  // the regular expression byte for byte.
  const QByteArray untagged =
      QString::fromLatin1(tagged).remove(QRegularExpression("\\{LEVEL OFFS:[^}]*\\}")).toLatin1();
  return untagged.size() < tagged.size() && writeFile(path, untagged);
}

} // namespace

// Tests that edit in place work on copies of the tagged ramp written once in initTestCase, each
// under a name of its own.
class TestDlgMarker : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QString m_file;

  // Markers from..to (numbers from 0, as the fields show them) with an action and mask item.
  static void apply(DlgMarker& dlg, int from, int to, int maskItem, int action,
                    const QString& pattern = QString())
  {
    child<QtNumericEdit>(dlg, "le_mkrpos_1")->setVal(double(from));
    child<QtNumericEdit>(dlg, "le_mkrpos_2")->setVal(double(to));
    child<QComboBox>(dlg, "cb_markers")->setCurrentIndex(maskItem);
    child<QComboBox>(dlg, "cb_maction")->setCurrentIndex(action);
    child<QLineEdit>(dlg, "le_pattern")->setText(pattern);
    // The edit is recorded by Apply; the window is marked modified even when the edit is refused
    // (see refusedApplyStillMarksModified).
    child<QPushButton>(dlg, "pb_mapply")->click();
  }
  // Run, naming the output as the user would in the question the first Run asks.
  static bool runAs(DlgMarker& dlg, const QString& output)
  {
    // The name is queued before the slot runs, so the first Run's save question takes it.
    // invokeMethod reports only that the slot was found and called, not that the write succeeded.
    ScriptedPrompts::current()->answer(output);
    return QMetaObject::invokeMethod(&dlg, "slot_create");
  }
  QString copyOfSource(const QString& name)
  {
    const QString path = m_dir.filePath(name);
    // An earlier copy is removed first, because QFile::copy does not replace an existing file.
    QFile::remove(path);
    return QFile::copy(m_file, path) ? path : QString();
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath("ramp.wv");
    QVERIFY(writeTaggedRamp(m_file));
  }

  // The dialog runs the tool's job: what Run writes is what the copy job
  // writes alone with the same edits over the source, for every action,
  // sources with a level tag and without.
  void dialogWritesWhatItsJobWrites_data()
  {
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("maskItem");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("pattern");
    // Mask item 0 sets all of bits 0–3, as firstRunAsksForTheName checks with 0x0F.
    QTest::newRow("all high") << true << 0 << 100 << 0 << int(MarkerEdits::High) << QString();
    QTest::newRow("marker 1 toggled")
        << true << 10 << 4000 << 1 << int(MarkerEdits::Toggle) << QString();
    QTest::newRow("marker 2 patterned")
        << false << 0 << Samples - 1 << 2 << int(MarkerEdits::Pattern) << "0110";
    QTest::newRow("marker 4 low") << false << 5 << 11000 << 4 << int(MarkerEdits::Low) << QString();
  }

  void dialogWritesWhatItsJobWrites()
  {
    QFETCH(bool, tagged);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, maskItem);
    QFETCH(int, action);
    QFETCH(QString, pattern);
    QTemporaryDir dir;
    const QString source = dir.filePath("ramp.wv");
    // With tagged set, the ramp whose tags differ from its samples is used; otherwise the file
    // RampWaveform::write makes.
    QVERIFY(tagged ? writeTaggedRamp(source) : RampWaveform::write(source, Samples, Clock));
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, from, to, maskItem, action, pattern);
    const QString output = dir.filePath("edited.wv");
    QVERIFY(runAs(dlg, output));
    // A successful Run clears the modified flag.
    QVERIFY(!dlg.isWindowModified());

    // The reference is built without the dialog: the source is opened afresh, the same edit is
    // added to a MarkerEdits, and a WaveformCopyJob writes it.
    WaveformSource opened;
    QVERIFY(openSource(&opened, source));
    MarkerEdits edits;
    edits.setSource(&opened);
    // The mask is read from the combo item's data, so the reference uses the very bits the dialog
    // chose.
    const quint8 mask = quint8(child<QComboBox>(dlg, "cb_markers")->itemData(maskItem).toUInt());
    edits.add(from, to, mask, MarkerEdits::Action(action), pattern.toLatin1());
    WaveformCopyJob job(&opened);
    const QString alone = dir.filePath("alone.wv");
    QVERIFY(job.write(alone, &edits));
    compareWritten(output, alone);
  }

  // Another program's level tag that states no level a waveform can have
  // is told over the dialog, and the copy states the levels its samples
  // measure, not the tag again.
  void levelTagNoWaveformCanHaveIsNotCopied_data()
  {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QString>("values");
    QTest::newRow("nan,inf") << QByteArray("{LEVEL OFFS: nan,inf}")
                             << "nan dB (RMS) and inf dB (peak)";
    QTest::newRow("1e300") << QByteArray("{LEVEL OFFS: 1e300,3}")
                           << "1e+300 dB (RMS) and 3 dB (peak)";
  }

  void levelTagNoWaveformCanHaveIsNotCopied()
  {
    QFETCH(QByteArray, tag);
    QFETCH(QString, values);
    QTemporaryDir dir;
    const QString source = dir.filePath("other.wv");
    QVERIFY(writeTaggedRamp(source));
    QFile f(source);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The tag as VhFileIO writes it, with six decimals and no space; if that format changes, the
    // test stops here instead of quietly keeping the tag.
    QVERIFY(bytes.contains("{LEVEL OFFS:7.250000,1.500000}"));
    bytes.replace("{LEVEL OFFS:7.250000,1.500000}", tag);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    f.close();
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 100, 0, int(MarkerEdits::High));
    const QString output = dir.filePath("edited.wv");
    // Cleared so that the last prompt is the level message that follows the save question.
    ScriptedPrompts::current()->clear();
    QVERIFY(runAs(dlg, output));
    QCOMPARE(ScriptedPrompts::current()->asked.last().text,
             "The LEVEL OFFS tag states " + values +
                 ", which no waveform's level can be: a waveform file states finite offsets of at "
                 "most 1000 dB. The levels are measured from the samples and written instead.");
    const std::unique_ptr<WvReadBack> back = readWv(output);
    QVERIFY(back->ok);
    QVERIFY(back->ctx.bTagLevelOffs);
    // Each written tag equals the measured level to within 1e-3, so the unusable tag was replaced
    // by the measure.
    QVERIFY(std::fabs(back->ctx.dTagRmsOffs - back->ctx.dRmsOffs) < 1e-3);
    QVERIFY(std::fabs(back->ctx.dTagPeakOffs - back->ctx.dPeakOffs) < 1e-3);
  }

  void patternFieldFollowsTheAction()
  {
    DlgMarker dlg;
    QVERIFY(!child<QLineEdit>(dlg, "le_pattern")->isEnabled());
    // Setting the combo index to the enum value assumes the items are listed in enum order, as
    // apply does too.
    child<QComboBox>(dlg, "cb_maction")->setCurrentIndex(MarkerEdits::Pattern);
    QVERIFY(child<QLineEdit>(dlg, "le_pattern")->isEnabled());
  }

  void actionsChangeOnlyTheChosenBits_data()
  {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("after");
    // Toggle drives the masked bits high and low on alternate samples, starting high: F2 becomes
    // F3, F2, F3, F2, F3.
    QTest::newRow("toggle over five")
        << QByteArray("\xF2\xF2\xF2\xF2\xF2", 5) << 0x01 << int(MarkerEdits::Toggle) << QByteArray()
        << QByteArray("\xF3\xF2\xF3\xF2\xF3", 5);
    // "110" repeats on bit 2 over seven samples: 1, 1, 0, 1, 1, 0, 1.
    QTest::newRow("pattern 110 over seven")
        << QByteArray(7, '\x00') << 0x04 << int(MarkerEdits::Pattern) << QByteArray("110")
        << QByteArray("\x04\x04\x00\x04\x04\x00\x04", 7);
    // Mask 0x0F sets bits 0–3 and leaves bits 4–7: A0→AF, 50→5F, 05→0F, FF→FF.
    QTest::newRow("ALL high keeps 4-7")
        << QByteArray("\xA0\x50\x05\xFF", 4) << 0x0F << int(MarkerEdits::High) << QByteArray()
        << QByteArray("\xAF\x5F\x0F\xFF", 4);
    // Only bit 1 is cleared: FF→FD, 02→00, and 0D is left as it is.
    QTest::newRow("low clears only M 2")
        << QByteArray("\xFF\x02\x0D", 3) << 0x02 << int(MarkerEdits::Low) << QByteArray()
        << QByteArray("\xFD\x00\x0D", 3);
    // Longer ranges pass eight bytes at a step and the rest one by one.
    QTest::newRow("high over 21") << QByteArray(21, '\xA0') << 0x05 << int(MarkerEdits::High)
                                  << QByteArray() << QByteArray(21, '\xA5');
    // 0x7E with bits 0x42 cleared gives 0x3C. The 19 bytes make two steps of eight and three
    // single bytes, and 21 bytes two steps and five.
    QTest::newRow("low over 19") << QByteArray(19, '\x7E') << 0x42 << int(MarkerEdits::Low)
                                 << QByteArray() << QByteArray(19, '\x3C');
    // A single "0" clears bit 3 on every sample: 0F→07.
    QTest::newRow("pattern 0 is low")
        << QByteArray("\x0F\x0F", 2) << 0x08 << int(MarkerEdits::Pattern) << QByteArray("0")
        << QByteArray("\x07\x07", 2);
  }
  void actionsChangeOnlyTheChosenBits()
  {
    QFETCH(QByteArray, before);
    QFETCH(int, mask);
    QFETCH(int, action);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, after);
    QByteArray bytes = before;
    // The last argument is the offset of the first byte within the range, 0 when the range starts
    // here.
    MarkerEdits::editMarkers(bytes.data(), bytes.size(), quint8(mask), MarkerEdits::Action(action),
                             pattern, 0);
    QCOMPARE(bytes, after);
  }

  void blocksContinueThePhaseOfTheRange()
  {
    // Edited in two blocks, the second starting at an odd distance, the
    // result is that of one pass.
    QByteArray whole(11, '\0');
    MarkerEdits::editMarkers(whole.data(), whole.size(), 1, MarkerEdits::Pattern, "110", 0);
    QByteArray split(11, '\0');
    MarkerEdits::editMarkers(split.data(), 5, 1, MarkerEdits::Pattern, "110", 0);
    // Passing 5, the count of bytes before this block, resumes the pattern at index 5 % 3 = 2, its
    // third character, instead of restarting it.
    MarkerEdits::editMarkers(split.data() + 5, 6, 1, MarkerEdits::Pattern, "110", 5);
    QCOMPARE(split, whole);
  }

  void outputNames_data()
  {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    // The extension is matched in any case and written in lower case.
    QTest::newRow("mixed case") << "/d/x.Wv"
                                << "/d/x_mkr.wv";
    QTest::newRow("upper") << "/d/a.WV"
                           << "/d/a_mkr.wv";
    // A name that already ends in _mkr gets a second suffix.
    QTest::newRow("already edited") << "/d/x_mkr.wv"
                                    << "/d/x_mkr_mkr.wv";
    // Any other ending is kept, and _mkr.wv is appended after it.
    QTest::newRow("other ending") << "/d/a.dat"
                                  << "/d/a.dat_mkr.wv";
  }
  void outputNames()
  {
    QFETCH(QString, source);
    QFETCH(QString, output);
    // Expected paths are compared in native separators.
    QCOMPARE(DlgMarker::outputName(source), QDir::toNativeSeparators(output));
  }

  void runWritesTheEditsAndTheSourceSamplesBitForBit()
  {
    const QString source = copyOfSource("run.wv");
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    // Cursor 2 before cursor 1 gives the same range; the range spans two pages.
    apply(dlg, 7004, 2, 1, MarkerEdits::Toggle);
    QVERIFY(dlg.isWindowModified());
    QVERIFY(runAs(dlg, m_dir.filePath("run_mkr.wv")));
    QVERIFY(!dlg.isWindowModified());

    const auto src = readWv(source);
    const auto out = readWv(m_dir.filePath("run_mkr.wv"));
    QVERIFY(src->ok);
    QVERIFY(out->ok);
    QCOMPARE(out->ctx.lSamples, Samples);
    QCOMPARE(out->ctx.dClock, Clock);
    // The sample bytes must equal the source's; only the markers may differ.
    QCOMPARE(sampleBytes(*out), sampleBytes(*src));
    // Level tags as the source states them, not measured afresh.
    QCOMPARE(out->ctx.dTagRmsOffs, TagRms);
    QCOMPARE(out->ctx.dTagPeakOffs, TagPeak);
    const QByteArray markers = out->markers;
    QCOMPARE(markers.size(), Samples);
    for (int k = 0; k < Samples; ++k) {
      quint8 expected = RampWaveform::markerAt(k);
      // Inside 2..7004, bit 0 is set where k − 2 is even and cleared where it is odd; every other
      // sample keeps markerAt(k). For example, k = 3 gives markerAt(3) = 0 with bit 0 cleared.
      if (k >= 2 && k <= 7004)
        expected = (k - 2) % 2 == 0 ? (expected | 1) : (expected & ~1);
      QCOMPARE(quint8(markers.at(k)), expected);
    }
  }

  // Each I/O call of Run failing in turn: Run says so and leaves the folder
  // as it was, or its output is exact.
  void runChecksEveryCall()
  {
    // The DATE tag is stripped, so two writes made at different times compare equal.
    const auto written = [](const QString& path) {
      return QString::fromLatin1(readFile(path))
          .remove(QRegularExpression("\\{DATE:[^}]*\\}"))
          .toLatin1();
    };
    // Opens the file, toggles marker 1 over 5..9000 and runs to the default output name. Because
    // runAs reports only that the slot ran, the sweep's run also checks that the output exists.
    const auto runOn = [](const QString& path) {
      DlgMarker dlg;
      if (!dlg.init(path))
        return false;
      apply(dlg, 5, 9000, 1, MarkerEdits::Toggle);
      return runAs(dlg, DlgMarker::outputName(path));
    };
    const QString source = copyOfSource("whole.wv");
    QVERIFY(runOn(source));
    // Reference bytes from a run with no fault.
    const QByteArray expected = written(m_dir.filePath("whole_mkr.wv"));
    // More than four bytes per sample, so the reference cannot be a nearly empty file.
    QVERIFY(expected.size() > Samples * 4);

    QTemporaryDir dir;
    const QString copy = dir.filePath("faults/whole.wv");
    const QString output = dir.filePath("faults/whole_mkr.wv");
    FaultSweep sweep;
    sweep.folder = dir.filePath("faults");
    // The hooks: prepare puts a fresh copy into the faults folder, run performs Run, checkSuccess
    // demands output equal to the reference, and the two strings are the log lines expected on
    // failure and on success.
    sweep.prepare = [&] { QVERIFY(QFile::copy(m_file, copy)); };
    sweep.run = [&] { return runOn(copy) && QFile::exists(output); };
    sweep.checkSuccess = [&] { QCOMPARE(written(output), expected); };
    sweep.failureMessage = QRegularExpression("^Cannot write .*whole_mkr\\.wv: ");
    sweep.successLine = "Waveform file generated.";
    QVERIFY(sweep.sweep() > 3);
  }

  // The first Run of a file asks where to write, proposing the name beside
  // the source; no answer writes nothing and keeps the edits. Later Runs
  // write to the name given.
  void firstRunAsksForTheName()
  {
    const QString source = copyOfSource("named.wv");
    const QString chosen = m_dir.filePath("chosen.wv");
    QFile::remove(chosen);
    QFile::remove(DlgMarker::outputName(source));
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 9, 0, MarkerEdits::High);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    TraceCapture log;
    // No name is queued, so the save question gets no answer: nothing is written and the edits
    // stay.
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked[0].kind, QString("save"));
    // The name proposed is the default output beside the source.
    QCOMPARE(prompts->asked[0].text, DlgMarker::outputName(source));
    QVERIFY(!QFile::exists(DlgMarker::outputName(source)));
    QVERIFY(dlg.isWindowModified());
    QVERIFY(child<QPushButton>(dlg, "pb_create")->isEnabled());
    // A save question left unanswered logs no error.
    QCOMPARE(log.texts(TraceError), QStringList());

    prompts->clear();
    QVERIFY(runAs(dlg, chosen));
    QVERIFY(readWv(chosen)->ok);
    QVERIFY(!dlg.isWindowModified());

    // The next Run writes there again: only the question before replacing it.
    apply(dlg, 20, 29, 0, MarkerEdits::High);
    prompts->clear();
    // Now only the overwrite question is asked, and it is answered Yes.
    prompts->answer(int(QMessageBox::Yes));
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QCOMPARE(prompts->titles(), QStringList{"Overwrite File"});
    // Sample 25 lies in 20..29, so all four low bits are set on top of its ramp marker.
    QCOMPARE(quint8(readWv(chosen)->markers.at(25)), quint8(RampWaveform::markerAt(25) | 0x0F));

    // A new file asks afresh.
    QVERIFY(dlg.init(source));
    prompts->clear();
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked[0].kind, QString("save"));
    prompts->clear();
  }

  void zoomButtonTips()
  {
    DlgMarker dlg;
    QCOMPARE(child<QWidget>(dlg, "pb_zoomin")->toolTip(), QString("Zoom In"));
    QCOMPARE(child<QWidget>(dlg, "pb_zoomout")->toolTip(), QString("Zoom Out"));
  }

  // The dialog names the file it edits, and lays its buttons out of the way
  // of the readouts and fields: Run and Close side by side in a row of
  // their own at the bottom, each as wide as its text needs.
  void showsItsFileAndGivesTheButtonsARow()
  {
    const QString source = copyOfSource("laid out.wv");
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    // A fixed size, so the layout checks do not depend on the default size.
    dlg.resize(550, 500);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QString file = text(dlg, "l_file");
    QVERIFY2(file.contains("laid out.wv") && file.contains(QDir::toNativeSeparators(m_dir.path())),
             qPrintable(file));
    const auto box = [&](const char* name) {
      QWidget* w = child<QWidget>(dlg, name);
      // Geometry in dialog coordinates, so widgets from different layouts can be compared.
      return QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size());
    };
    const QRect run = box("pb_create");
    const QRect close = box("cb_close");
    QCOMPARE(run.center().y(), close.center().y());
    // Run sits to the left of Close.
    QVERIFY(run.right() < close.left());
    for (const char* above :
         {"l_total", "l_rate", "le_mkrpos_1", "le_mkrpos_2", "cb_markers", "pb_mapply"})
      QVERIFY2(box(above).bottom() < run.top(), above);
    QVERIFY(run.width() >= child<QWidget>(dlg, "pb_create")->sizeHint().width());
    QVERIFY(close.width() >= child<QWidget>(dlg, "cb_close")->sizeHint().width());
    // The file label sits above the page readout.
    QVERIFY(box("l_file").bottom() < box("l_smin").top());
    dlg.hide();
  }

  void refusedApplyStillMarksModified()
  {
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("refused.wv")));
    TraceCapture log;
    // The Pattern action with no pattern text is refused with "No pattern set.", yet the window is
    // still marked modified.
    apply(dlg, 0, 4, 0, MarkerEdits::Pattern);
    QVERIFY(dlg.isWindowModified());
    QVERIFY(log.texts().contains("No pattern set."));
  }

  void runStopsPlayingAndPagesAfterwards()
  {
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("play.wv")));
    child<QPushButton>(dlg, "pb_play")->click();
    // While the waveform plays, paging forward is disabled.
    QVERIFY(!child<QPushButton>(dlg, "pb_fwd")->isEnabled());
    QVERIFY(runAs(dlg, m_dir.filePath("play_mkr.wv")));
    QVERIFY(child<QPushButton>(dlg, "pb_fwd")->isEnabled());
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
    // The writer moved the stores: the next page is read afresh and correct.
    TraceCapture log;
    child<QPushButton>(dlg, "pb_fwd")->click();
    QCOMPARE(log.texts(TraceError), QStringList());
    // After Run, paging forward shows the page that starts at sample 5000.
    QCOMPARE(child<QLabel>(dlg, "l_smin")->text(), QString("5000"));
  }

  void outputNeverReplacesItsSource()
  {
    // A link named as the output that leads to the source itself.
    const QString source = copyOfSource("linked.wv");
    const QString link = m_dir.filePath("linked_mkr.wv");
    QVERIFY(QFile::link(source, link));
    // The source bytes are kept, to show afterwards that Run left them as they were.
    const QByteArray before = [&] {
      QFile f(source);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 9, 0, MarkerEdits::High);
    TraceCapture log;
    QVERIFY(runAs(dlg, link));
    // Run must log an error and leave the edits unsaved.
    QVERIFY(!log.texts(TraceError).isEmpty());
    QVERIFY(dlg.isWindowModified());
    QFile f(source);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  // The rows come from overwriteAnswers: an answer to the overwrite question and whether the
  // earlier file is replaced.
  void replacesAnEarlierCopyOnlyWhenAsked_data() { overwriteAnswers(); }

  void replacesAnEarlierCopyOnlyWhenAsked()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString source = copyOfSource("earlier.wv");
    const QString output = DlgMarker::outputName(source);
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 9, 0, MarkerEdits::High);
    QVERIFY(writeFile(output, "earlier result"));
    ScriptedPrompts::current()->clear();
    ScriptedPrompts::current()->answer(output);
    // The first answer names the output; the second answers the overwrite question.
    ScriptedPrompts::current()->answer(answer);
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QCOMPARE(ScriptedPrompts::current()->titles(),
             (QStringList{"Select waveform file", "Overwrite File"}));
    // A replaced file begins with the TYPE tag, while the earlier file holds only its own text.
    QCOMPARE(readFile(output).startsWith("{TYPE:"), replaced);
    QCOMPARE(dlg.isWindowModified(), !replaced);
  }

  void closeAsksAndSavesBeforeClosing_data()
  {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("named");
    QTest::newRow("save") << int(QMessageBox::Save) << true << true << true;
    QTest::newRow("save fails") << int(QMessageBox::Save) << false << false << true;
    // No name, no file: the edits stay on show rather than being lost.
    QTest::newRow("save, no name given") << int(QMessageBox::Save) << true << false << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << true << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false << true;
  }
  void closeAsksAndSavesBeforeClosing()
  {
    QFETCH(int, answer);
    QFETCH(bool, writable);
    QFETCH(bool, closed);
    QFETCH(bool, named);
    // Each row gets a source name of its own from its settings, so no two rows share an output.
    const QString source =
        copyOfSource(QString("close%1%2%3.wv").arg(answer).arg(writable).arg(named));
    const QString output = DlgMarker::outputName(source);
    QFile::remove(output);
    if (!writable)
      QVERIFY(QDir().mkdir(output)); // a folder in the output's place fails the write
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 2, 0, MarkerEdits::High);
    dlg.show();
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    prompts->answer(answer);
    const bool saving = answer == QMessageBox::Save;
    // The save name is queued only in rows that give one; otherwise the name question goes
    // unanswered.
    if (saving && named)
      prompts->answer(output);
    QCOMPARE(dlg.close(), closed);
    // Save asks for the name; a save that cannot write says why over the
    // dialog, after the questions.
    QCOMPARE(prompts->asked.size(), (saving ? 2 : 1) + (writable ? 0 : 1));
    // Counts: Save to a writable, named place asks twice (the close question and the name); a
    // folder in the output's place adds the failure message, making three; Discard and Cancel ask
    // once.
    QCOMPARE(prompts->asked.first().title, QString("Edit Markers"));
    QCOMPARE(prompts->asked.first().text,
             QString("The waveform has been modified.\nDo you want to save your changes?"));
    // A file is left only by a save that has a name and a writable place.
    QCOMPARE(QFileInfo(output).isFile(), saving && writable && named);
    if (!closed) {
      // The page and the edits stay, so the user can try again.
      QVERIFY(dlg.isWindowModified());
      // Paging still works after a close that was refused.
      QVERIFY(child<QPushButton>(dlg, "pb_fwd")->isEnabled());
      TraceCapture log;
      child<QPushButton>(dlg, "pb_fwd")->click();
      QCOMPARE(log.texts(TraceError), QStringList());
    }
    prompts->clear();
    // The blocking folder is removed so later rows start clean.
    if (!writable)
      QDir().rmdir(output);
    dlg.hide();
  }

  // A write that fails on a full disk says why over the window, whether
  // Run or Close > Save wrote; the window stays with its edits, and no
  // file is left.
  void writeFailureIsToldOverTheWindow_data()
  {
    QTest::addColumn<bool>("byClose");
    QTest::newRow("Run on a full disk") << false;
    QTest::newRow("Close > Save on a full disk") << true;
  }

  void writeFailureIsToldOverTheWindow()
  {
    QFETCH(bool, byClose);
    const QString source = copyOfSource(QString("full%1.wv").arg(byClose));
    const QString folder = m_dir.filePath(QString("full%1").arg(byClose));
    // The output lies inside the folder that FullFolder holds for the block below.
    const QString output = folder + "/marked.wv";
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 2, 0, MarkerEdits::High);
    dlg.show();
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    if (byClose)
      prompts->answer(int(QMessageBox::Save));
    prompts->answer(output);
    {
      const FullFolder full(folder);
      if (byClose)
        QVERIFY(!dlg.close());
      else
        QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    }
    const QList<ScriptedPrompts::Asked> asked = prompts->asked;
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.last().kind, QString("message"));
    // The failure is the last prompt, and it is parented to the dialog.
    QCOMPARE(asked.last().parent, &dlg);
    QVERIFY2(asked.last().text.contains("Cannot write"), qPrintable(asked.last().text));
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.isWindowModified());
    QVERIFY(!QFile::exists(output));
    prompts->clear();
    dlg.hide();
  }

  // Another file would replace the unsaved edits: asked first, as a close
  // asks; Cancel keeps the edits and their file on show.
  void anotherFileAsksBeforeReplacingEdits_data()
  {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true;
  }

  void anotherFileAsksBeforeReplacingEdits()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString first = copyOfSource("first.wv");
    const QString second = copyOfSource("second.wv");
    DlgMarker dlg;
    QVERIFY(dlg.init(first));
    apply(dlg, 0, 9, 1, MarkerEdits::High);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    prompts->answer(answer);
    // init returns true on either answer; Cancel keeps the first file and its edits.
    QVERIFY(dlg.init(second));
    QCOMPARE(prompts->titles(), QStringList{"Edit Markers"});
    // The title starts with the second file's path only when the edits were discarded.
    QCOMPARE(dlg.windowTitle().startsWith(QDir::toNativeSeparators(second)), replaced);
    QCOMPARE(dlg.isWindowModified(), !replaced);
    prompts->clear();
  }

  void setAfterAClickOnTheNextPageTakesThatSample()
  {
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("click.wv")));
    dlg.show();
    auto* trace = dlg.findChild<CWidgetIQTrace*>();
    // The same point is clicked on both pages, so the second sample lies exactly 5000 past the
    // first.
    const QPoint at(trace->width() / 2, trace->height() / 3);
    QTest::mouseClick(trace, Qt::LeftButton, {}, at);
    click(dlg, "pb_set_1");
    const qint64 first = field(dlg, "le_mkrpos_1")->int64Value();
    QVERIFY(first > 0 && first < 4999);
    click(dlg, "pb_fwd");
    QTest::mouseClick(trace, Qt::LeftButton, {}, at);
    click(dlg, "pb_set_1");
    QCOMPARE(field(dlg, "le_mkrpos_1")->int64Value(), 5000 + first);
    // Set twice gives the same number, and the time field shows its sample.
    click(dlg, "pb_set_1");
    QCOMPARE(field(dlg, "le_mkrpos_1")->int64Value(), 5000 + first);
    // The time field is the sample over the clock: (5000 + first) / 1e6 seconds.
    QVERIFY(std::abs(field(dlg, "le_mkrpostime_1")->value() - double(5000 + first) / Clock) < 1e-9);
    dlg.hide();
  }

  void theMarkerCursorsShowOnTheTrace()
  {
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("shown.wv")));
    // With cursors at 999 and 2999, some pixel of the trace must be painted in exactly the primary
    // marker colour.
    field(dlg, "le_mkrpos_1")->setVal(999.0);
    field(dlg, "le_mkrpos_2")->setVal(2999.0);
    auto* trace = dlg.findChild<CWidgetIQTrace*>();
    trace->resize(600, 300);
    const QImage image = trace->grab().toImage();
    const QColor marker = ColorSet().color(ColorSet::PrimaryMarker, true);
    int markerPixels = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        markerPixels += image.pixelColor(x, y) == marker ? 1 : 0;
    QVERIFY(markerPixels > 0);
  }

  void timeFieldsFollowTheClockOfTheFileLoaded()
  {
    const QString slow = m_dir.filePath("slow.wv");
    // Written at twice the clock, 2 MHz, so the same sample takes half the time.
    QVERIFY(RampWaveform::write(slow, Samples, 2 * Clock));
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("clock.wv")));
    field(dlg, "le_mkrpos_2")->setVal(2000.0);
    // 2000 samples at 1 MHz: 2 ms.
    QCOMPARE(field(dlg, "le_mkrpostime_2")->value(), 2e-3);
    // A sample number is shown whole: sample 1010 read "1.01 k".
    field(dlg, "le_mkrpos_1")->setVal(1010.0);
    QCOMPARE(field(dlg, "le_mkrpos_1")->text(), QString(" 1010"));
    QVERIFY(dlg.init(slow));
    // The sample number is kept across init, and its time halves to 1 ms at 2 MHz.
    QCOMPARE(field(dlg, "le_mkrpos_2")->int64Value(), 2000);
    QCOMPARE(field(dlg, "le_mkrpostime_2")->value(), 1e-3);
  }

  void playEndsOnAWaveformShorterThanTwentySamples()
  {
    const QString tiny = m_dir.filePath("tiny.wv");
    // Seven samples, so a single play step reaches the end and play stops.
    QVERIFY(RampWaveform::write(tiny, 7, Clock));
    DlgMarker dlg;
    QVERIFY(dlg.init(tiny));
    auto* pager = dlg.findChild<WaveformPager*>();
    click(dlg, "pb_play");
    QVERIFY(pager->isPlaying());
    pager->playStep();
    QVERIFY(!pager->isPlaying());
    QVERIFY(child<QPushButton>(dlg, "pb_play")->isEnabled());
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
  }

  void aFailedLoadLeavesNothingOfThePreviousFile()
  {
    const QString empty = m_dir.filePath("empty.wv");
    // A zero-byte file, which init rejects with "The file is empty.".
    QFile(empty).open(QIODevice::WriteOnly);
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("before.wv")));
    QVERIFY(child<QPushButton>(dlg, "pb_create")->isEnabled());
    ScriptedPrompts::current()->clear();
    QVERIFY(!dlg.init(empty));
    QCOMPARE(dlg.windowTitle(), QString("Edit Markers"));
    // After the failed load the labels fall back to their placeholder texts, and every play,
    // paging, zoom, apply and run button is disabled.
    QCOMPARE(text(dlg, "l_total"), QString("XXX"));
    QVERIFY(!text(dlg, "l_file").contains("before.wv"));
    QCOMPARE(text(dlg, "l_smin"), QString("xxx"));
    for (const char* name :
         {"pb_play", "pb_stop", "pb_rev", "pb_fwd", "pb_revlittle", "pb_fwdlittle", "pb_start",
          "pb_end", "pb_zoomin", "pb_zoomout", "pb_mapply", "pb_create"})
      QVERIFY2(!child<QPushButton>(dlg, name)->isEnabled(), name);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 1);
    QVERIFY(ScriptedPrompts::current()->asked.first().text.contains("The file is empty."));
    ScriptedPrompts::current()->clear();
  }

  void levelTagIsKeptOrMeasured_data()
  {
    QTest::addColumn<bool>("tagged");
    QTest::newRow("source with a level tag") << true;
    QTest::newRow("source without one") << false;
  }
  void levelTagIsKeptOrMeasured()
  {
    QFETCH(bool, tagged);
    // Four samples of magnitude 0.5: 6.02 dB below full scale, peak and RMS.
    QByteArray bytes = "{TYPE: KVR-WV,0}{CLOCK:1000000}{SAMPLES:4}";
    if (tagged)
      bytes += "{LEVEL OFFS:9.5,1.25}";
    bytes += "{WAVEFORM-17: #";
    for (int k = 0; k < 4; ++k)
      bytes += QByteArray::fromHex("0040") + QByteArray::fromHex("0000");
    bytes += "}";
    const QString source = m_dir.filePath(tagged ? "tagged.wv" : "untagged.wv");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 1, 1, MarkerEdits::High);
    QVERIFY(runAs(dlg, DlgMarker::outputName(source)));
    const auto out = readWv(DlgMarker::outputName(source));
    QVERIFY(out->ok);
    // Full scale over the sample magnitude: 20 · log10(32767 / 16383.5) ≈ 6.02 dB, for both peak
    // and RMS.
    const double measured = 20.0 * std::log10(32767.0 / 16383.5);
    // With a tag, the copy keeps 9.5 and 1.25; without one, both offsets equal the measured value.
    QVERIFY(qAbs(out->ctx.dTagRmsOffs - (tagged ? 9.5 : measured)) < 1e-4);
    QVERIFY(qAbs(out->ctx.dTagPeakOffs - (tagged ? 1.25 : measured)) < 1e-4);
  }

  // While Run writes on the job's thread, every way into the window is
  // held: Apply (an edit would change what the writer reads), the
  // choosers, Run again, the paging, Escape, a close and the tool invoked
  // again; the file written holds the edits as they were when Run began.
  void applyIsHeldWhileTheFileIsWritten()
  {
    const QString source = copyOfSource("busy.wv");
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    dlg.show();
    // Marker 1 high over 0..9 is the edit Run writes.
    apply(dlg, 0, 9, 1, MarkerEdits::High);
    // The cursors move to 100..109 without Apply, so the output must not carry that range.
    field(dlg, "le_mkrpos_1")->setVal(100.0);
    field(dlg, "le_mkrpos_2")->setVal(109.0);
    TraceCapture log;
    {
      // MidJobUser tries the window's ways in while the job runs and records what it reached; the
      // checks below expect every attempt to be held.
      const MidJobUser user(&dlg, source);
      QVERIFY(runAs(dlg, DlgMarker::outputName(source)));
      QVERIFY(user.visits > 0);
      QVERIFY(user.busy);
      QVERIFY(!user.secondJob);
      QCOMPARE(user.offered, QStringList());
      QVERIFY(!user.reopened);
      QVERIFY(!user.closed);
    }
    // A held attempt is logged as this warning.
    QVERIFY(log.texts(TraceWarning)
                .contains("Edit Markers is at work; wait until it has ended, or cancel it."));
    QCOMPARE(log.texts(TraceError), QStringList());
    QVERIFY(dlg.isVisible());
    QVERIFY(!dlg.isWindowModified());
    QVERIFY(child<QPushButton>(dlg, "pb_mapply")->isEnabled());
    const auto out = readWv(DlgMarker::outputName(source));
    QVERIFY(out->ok);
    // Samples 100..109 keep their ramp markers, while sample 5 has bit 0 set by the edit that was
    // applied.
    for (int k = 100; k < 110; ++k)
      QCOMPARE(quint8(out->markers.at(k)), RampWaveform::markerAt(k));
    QCOMPARE(quint8(out->markers.at(5)), quint8(RampWaveform::markerAt(5) | 1));
    dlg.hide();
  }

  // A Cancel of Run is the user's own: told by the writer's line in the log
  // and over the window by nothing; the edits stay unsaved and no file is
  // left. Without a level tag the levels are measured first: a Cancel given
  // after that measure, before the write's first look, ends the write.
  void cancelledRunKeepsTheEdits_data()
  {
    QTest::addColumn<bool>("tagged");
    // The line after which the Cancel comes; empty: at the first look.
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("writeBegun");
    // A tagged source needs no measure, so the first look falls in the write itself.
    QTest::newRow("in the write") << true << QString() << true;
    QTest::newRow("in the level measure") << false << QString() << false;
    QTest::newRow("between the measure and the write")
        << false << "Creating waveform file %1..." << true;
  }

  void cancelledRunKeepsTheEdits()
  {
    QFETCH(bool, tagged);
    QFETCH(QString, after);
    QFETCH(bool, writeBegun);
    QTemporaryDir dir;
    const QString source = dir.filePath("cancelled.wv");
    const QString output = dir.filePath("cancelled_mkr.wv");
    QVERIFY(tagged ? writeTaggedRamp(source) : writeUntaggedRamp(source));
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 0, 9, 1, MarkerEdits::High);
    ScriptedPrompts::current()->clear();
    TraceCapture log;
    {
      // Cancel is given by emitting the progress dialog's canceled signal, if such a dialog exists
      // at that moment.
      const auto cancel = [&dlg] {
        if (auto* progress = dlg.findChild<QtProgressDialog*>())
          emit progress->canceled();
      };
      // With no line named, the cancel comes after "Creating modified waveform..."; otherwise
      // after the named line, filled in with the output path.
      const OnceLogged user(after.isEmpty() ? "Creating modified waveform..." : after.arg(output),
                            cancel);
      QVERIFY(runAs(dlg, output));
      QVERIFY(user.happened());
    }
    const QList<TraceLine> lines = log.lines();
    QStringList errors;
    for (const TraceLine& line : lines)
      if (line.second == TraceError)
        errors << line.first;
    // Exactly these two error lines, in this order.
    QCOMPARE(errors, (QStringList{"Action aborted by user.", "*** Waveform generation failed."}));
    // The write's own start line appears only in the rows where the cancel comes once the write
    // has begun.
    QCOMPARE(lines.contains(TraceLine("Creating waveform file " + output + "...", TraceInfo)),
             writeBegun);
    QCOMPARE(ScriptedPrompts::current()->titles(), QStringList{"Select waveform file"});
    QVERIFY(dlg.isWindowModified());
    // Only the source is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"cancelled.wv"});
    // The edits are still there to be saved.
    QVERIFY(runAs(dlg, output));
    QVERIFY(!dlg.isWindowModified());
    const auto out = readWv(output);
    QVERIFY(out->ok);
    QCOMPARE(quint8(out->markers.at(5)), quint8(RampWaveform::markerAt(5) | 1));
  }

  void settingsGroupMarker()
  {
    QSettings settings(m_dir.filePath("s.ini"), QSettings::IniFormat);
    DlgMarker dlg;
    dlg.resize(640, 480);
    dlg.writeSettings(settings);
    // The size is stored under the Marker group and restored by another dialog.
    QCOMPARE(settings.value("Marker/size").toSize(), QSize(640, 480));
    DlgMarker other;
    other.readSettings(settings);
    QCOMPARE(other.size(), QSize(640, 480));
  }
};

ZINTARA_TEST_MAIN(TestDlgMarker)
#include "tst_dlgmarker.moc"

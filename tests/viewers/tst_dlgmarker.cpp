#include "dlgmarker.h"

#include "../core/tracecapture.h"
#include "filefixture.h"
#include "../core/wvreadback.h"
#include "formlookup.h"
#include "overwritequestion.h"
#include "qtnumericedit.h"
#include "rampwaveform.h"
#include "scriptedprompts.h"
#include "testmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const int Samples = 12000;
const double Clock = 1e6;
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
    p.listQ << float(-(k % 977) / 32767.0);
    p.listMarkers << RampWaveform::markerAt(k);
  }
  VhFileIO io;
  return io.createWaveform(&p, path, nullptr, nullptr, nullptr);
}

} // namespace

class TestDlgMarker : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QString m_file;

  // Markers from..to (1-based, as the fields show them) with an action and mask item.
  static void apply(DlgMarker& dlg, int from, int to, int maskItem, int action,
                    const QString& pattern = QString())
  {
    child<QtNumericEdit>(dlg, "le_mkrpos_1")->setVal(double(from));
    child<QtNumericEdit>(dlg, "le_mkrpos_2")->setVal(double(to));
    child<QComboBox>(dlg, "cb_markers")->setCurrentIndex(maskItem);
    child<QComboBox>(dlg, "cb_maction")->setCurrentIndex(action);
    child<QLineEdit>(dlg, "le_pattern")->setText(pattern);
    child<QPushButton>(dlg, "pb_mapply")->click();
  }
  QString copyOfSource(const QString& name)
  {
    const QString path = m_dir.filePath(name);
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

  void patternFieldFollowsTheAction()
  {
    DlgMarker dlg;
    QVERIFY(!child<QLineEdit>(dlg, "le_pattern")->isEnabled());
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
    QTest::newRow("toggle over five")
        << QByteArray("\xF2\xF2\xF2\xF2\xF2", 5) << 0x01 << int(MarkerEdits::Toggle) << QByteArray()
        << QByteArray("\xF3\xF2\xF3\xF2\xF3", 5);
    QTest::newRow("pattern 110 over seven")
        << QByteArray(7, '\x00') << 0x04 << int(MarkerEdits::Pattern) << QByteArray("110")
        << QByteArray("\x04\x04\x00\x04\x04\x00\x04", 7);
    QTest::newRow("ALL high keeps 4-7")
        << QByteArray("\xA0\x50\x05\xFF", 4) << 0x0F << int(MarkerEdits::High) << QByteArray()
        << QByteArray("\xAF\x5F\x0F\xFF", 4);
    QTest::newRow("low clears only M 2")
        << QByteArray("\xFF\x02\x0D", 3) << 0x02 << int(MarkerEdits::Low) << QByteArray()
        << QByteArray("\xFD\x00\x0D", 3);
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
    MarkerEdits::editMarkers(split.data() + 5, 6, 1, MarkerEdits::Pattern, "110", 5);
    QCOMPARE(split, whole);
  }

  void outputNames_data()
  {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::newRow("mixed case") << "/d/x.Wv"
                                << "/d/x_mkr.wv";
    QTest::newRow("upper") << "/d/a.WV"
                           << "/d/a_mkr.wv";
    QTest::newRow("already edited") << "/d/x_mkr.wv"
                                    << "/d/x_mkr_mkr.wv";
    QTest::newRow("other ending") << "/d/a.dat"
                                  << "/d/a.dat_mkr.wv";
  }
  void outputNames()
  {
    QFETCH(QString, source);
    QFETCH(QString, output);
    QCOMPARE(DlgMarker::outputName(source), QDir::toNativeSeparators(output));
  }

  void runWritesTheEditsAndTheSourceSamplesBitForBit()
  {
    const QString source = copyOfSource("run.wv");
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    // Cursor 2 before cursor 1 gives the same range; the range spans two pages.
    apply(dlg, 7005, 3, 1, MarkerEdits::Toggle);
    QVERIFY(dlg.isWindowModified());
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QVERIFY(!dlg.isWindowModified());

    const auto src = readWv(source);
    const auto out = readWv(m_dir.filePath("run_mkr.wv"));
    QVERIFY(src->ok);
    QVERIFY(out->ok);
    QCOMPARE(out->ctx.lSamples, Samples);
    QCOMPARE(out->ctx.dClock, Clock);
    QCOMPARE(sampleBytes(*out), sampleBytes(*src));
    // Level tags as the source states them, not measured afresh.
    QCOMPARE(out->ctx.dTagRmsOffs, TagRms);
    QCOMPARE(out->ctx.dTagPeakOffs, TagPeak);
    const QByteArray markers = out->markers;
    QCOMPARE(markers.size(), Samples);
    for (int k = 0; k < Samples; ++k) {
      quint8 expected = RampWaveform::markerAt(k);
      if (k >= 2 && k <= 7004)
        expected = (k - 2) % 2 == 0 ? (expected | 1) : (expected & ~1);
      QCOMPARE(quint8(markers.at(k)), expected);
    }
  }

  void refusedApplyStillMarksModified()
  {
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("refused.wv")));
    TraceCapture log;
    apply(dlg, 1, 5, 0, MarkerEdits::Pattern);
    QVERIFY(dlg.isWindowModified());
    QVERIFY(log.texts().contains("No pattern set."));
  }

  void runStopsPlayingAndPagesAfterwards()
  {
    DlgMarker dlg;
    QVERIFY(dlg.init(copyOfSource("play.wv")));
    child<QPushButton>(dlg, "pb_play")->click();
    QVERIFY(!child<QPushButton>(dlg, "pb_fwd")->isEnabled());
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QVERIFY(child<QPushButton>(dlg, "pb_fwd")->isEnabled());
    QVERIFY(!child<QPushButton>(dlg, "pb_stop")->isEnabled());
    // The writer moved the stores: the next page is read afresh and correct.
    TraceCapture log;
    child<QPushButton>(dlg, "pb_fwd")->click();
    QCOMPARE(log.texts(TraceError), QStringList());
    QCOMPARE(child<QLabel>(dlg, "l_smin")->text(), QString("5001"));
  }

  void outputNeverReplacesItsSource()
  {
    // A link named as the output that leads to the source itself.
    const QString source = copyOfSource("linked.wv");
    const QString link = m_dir.filePath("linked_mkr.wv");
    QVERIFY(QFile::link(source, link));
    const QByteArray before = [&] {
      QFile f(source);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 1, 10, 0, MarkerEdits::High);
    TraceCapture log;
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    QVERIFY(!log.texts(TraceError).isEmpty());
    QVERIFY(dlg.isWindowModified());
    QFile f(source);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  void replacesAnEarlierCopyOnlyWhenAsked_data()
  {
    overwriteAnswers();
  }

  void replacesAnEarlierCopyOnlyWhenAsked()
  {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString source = copyOfSource("earlier.wv");
    const QString output = DlgMarker::outputName(source);
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 1, 10, 0, MarkerEdits::High);
    QVERIFY(earlierResult(output, answer));
    QVERIFY(QMetaObject::invokeMethod(&dlg, "slot_create"));
    checkReplaced(output, replaced);
    QCOMPARE(dlg.isWindowModified(), !replaced);
  }

  void closeAsksAndSavesBeforeClosing_data()
  {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("closed");
    QTest::newRow("save") << int(QMessageBox::Save) << true << true;
    QTest::newRow("save fails") << int(QMessageBox::Save) << false << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false;
  }
  void closeAsksAndSavesBeforeClosing()
  {
    QFETCH(int, answer);
    QFETCH(bool, writable);
    QFETCH(bool, closed);
    const QString source = copyOfSource(QString("close%1%2.wv").arg(answer).arg(writable));
    const QString output = DlgMarker::outputName(source);
    QFile::remove(output);
    if (!writable)
      QVERIFY(QDir().mkdir(output)); // a folder in the output's place fails the write
    DlgMarker dlg;
    QVERIFY(dlg.init(source));
    apply(dlg, 1, 3, 0, MarkerEdits::High);
    dlg.show();
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    prompts->answer(answer);
    QCOMPARE(dlg.close(), closed);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().title, QString("Edit Markers"));
    QCOMPARE(prompts->asked.first().text,
             QString("The waveform has been modified.\nDo you want to save your changes?"));
    QCOMPARE(QFileInfo(output).isFile(), answer == QMessageBox::Save && writable);
    if (!closed) {
      // The page and the edits stay, so the user can try again.
      QVERIFY(dlg.isWindowModified());
      QVERIFY(child<QPushButton>(dlg, "pb_fwd")->isEnabled());
      TraceCapture log;
      child<QPushButton>(dlg, "pb_fwd")->click();
      QCOMPARE(log.texts(TraceError), QStringList());
    }
    prompts->clear();
    if (!writable)
      QDir().rmdir(output);
    dlg.hide();
  }

  void settingsGroupMarker()
  {
    QSettings settings(m_dir.filePath("s.ini"), QSettings::IniFormat);
    DlgMarker dlg;
    dlg.resize(640, 480);
    dlg.writeSettings(settings);
    QCOMPARE(settings.value("Marker/size").toSize(), QSize(640, 480));
    DlgMarker other;
    other.readSettings(settings);
    QCOMPARE(other.size(), QSize(640, 480));
  }
};

ZINTARA_TEST_MAIN(TestDlgMarker)
#include "tst_dlgmarker.moc"

#include "composer/cwidgettrackedit.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "tests/composer/trackeditfixture.h"
#include "tests/support/testmain.h"

#include "tests/composer/composerfixtures.h"
#include "tests/composer/dialogfixtures.h"
#include "tests/core/tracecapture.h"
#include "tests/support/filefixture.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

const double Clock = 1e6;

// A waveform file of n constant samples, written as the tools write them.
QString writeWave(const QString& path, int n, double clock = Clock)
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = clock;
  p.lSamples = n;
  for (int k = 0; k < n; ++k) {
    p.listI << 0.25f;
    p.listQ << 0.0f;
    p.listMarkers << quint8(0);
  }
  VhFileIO writer;
  return writer.createWaveform(&p, path, nullptr, nullptr, nullptr) ? path : QString();
}

// Two tracks at 1 MHz: track 1 holds [0, 1999] and [2000, 3999], track 2
// holds [3000, 4999]; the target follows them (5000 samples).
void twoTracks(TrackEdit& w, const QString& name = "/data/tone.wv")
{
  ComposerSetup& s = w.setup();
  s.track(0)->appendSegment(makeSegment(0, 2000, Clock, name));
  s.track(0)->appendSegment(makeSegment(2000, 2000, Clock, name));
  s.addTrack();
  s.track(1)->appendSegment(makeSegment(3000, 2000, Clock, name));
  s.adjustTarget();
  w.setView(0.0, 0.01);
}

// Answers the next dialog by clicking the button with the given text.
void clickInNextDialog(const QString& text)
{
  ScriptedPrompts::current()->onDialog([text](QDialog* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == text) {
        b->click();
        break;
      }
    return d->result();
  });
}

// The next target dialog gets a user clock of 2 MHz and a play time of
// 10 ms, and is accepted.
void acceptUserTarget()
{
  ScriptedPrompts::current()->onDialog([](QDialog* d) {
    d->show();
    child<QAbstractButton>(d, "rb_user")->click();
    child<QAbstractButton>(d, "rb_playtime")->click();
    child<QAbstractButton>(d, "rb_fixed")->click();
    type(d, "le_clockrate", "2M");
    type(d, "le_playtime", "10m");
    press(d, "cb_accept");
    return d->result();
  });
}

// Two samples whose CLOCK tag states the given text, as a file of other
// software may hold it: the writer writes no clock the readers refuse.
QString writeStatedClock(const QString& path, const QByteArray& clock)
{
  const QByteArray bytes = "{TYPE: KVR-WV,0}{CLOCK:" + clock +
                           "}{LEVEL OFFS:0,0}{SAMPLES:2}{WAVEFORM-9: #" + QByteArray(8, '\0') + "}";
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// 1000 samples stated, 600 held: a copy or download that was interrupted.
QString writeCutShort(const QString& path)
{
  const QByteArray bytes = "{TYPE: KVR-WV,0}{CLOCK:1000000}{LEVEL OFFS:0,0}{SAMPLES:1000}"
                           "{WAVEFORM-4001: #" +
                           QByteArray(2400, '\0');
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

typedef std::function<void(TrackEdit&, const QString& file)> Edit;

} // namespace
Q_DECLARE_METATYPE(Edit)

class TestTrackEditEdit : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_wave; // 1000 samples at 1 MHz

  QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_wave = writeWave(path("a1000.wv"), 1000);
    QVERIFY(!m_wave.isEmpty());
    QVERIFY(!writeStatedClock(path("clock2e12.wv"), "2000000000000").isEmpty());
    QVERIFY(!writeStatedClock(path("clock8e8.wv"), "800000000.000000").isEmpty());
    QVERIFY(!writeStatedClock(path("clock5e-4.wv"), "0.000500").isEmpty());
    QVERIFY(!writeCutShort(path("cut.wv")).isEmpty());
  }
  void init() { ScriptedPrompts::current()->clear(); }

  // Each edit on the two-track layout with the cursor at 1000 (or as set),
  // then one undo: the composition is back field by field.
  void editThenUndo_data()
  {
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<bool>("secondSelected");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("track1");
    QTest::addColumn<QString>("track2");
    QTest::addColumn<qint64>("cursorAfter");

    const Edit insert = [](TrackEdit& w, const QString& f) { w.insertSegment(f); };
    const Edit overwrite = [](TrackEdit& w, const QString& f) { w.overwriteSegment(f); };
    const Edit extract = [](TrackEdit& w, const QString&) { w.extractSegment(); };
    const Edit lift = [](TrackEdit& w, const QString&) { w.liftSegment(); };
    QTest::newRow("insert splits, one track")
        << qint64(1000) << false << insert << "0+0/1000 1000+0/1000 2000+1000/1000 3000+0/2000"
        << "3000+0/2000" << qint64(2000);
    QTest::newRow("insert, two tracks")
        << qint64(1000) << true << insert << "0+0/1000 1000+0/1000 2000+1000/1000 3000+0/2000"
        << "1000+0/1000 4000+0/2000" << qint64(2000);
    QTest::newRow("insert at a border")
        << qint64(2000) << true << insert << "0+0/2000 2000+0/1000 3000+0/2000"
        << "2000+0/1000 4000+0/2000" << qint64(3000);
    QTest::newRow("overwrite exact, one track")
        << qint64(1000) << false << overwrite << "0+0/1000 1000+0/1000 2000+0/2000"
        << "3000+0/2000" << qint64(1000);
    QTest::newRow("overwrite trims next, two tracks")
        << qint64(1500) << true << overwrite << "0+0/1500 1500+0/1000 2500+500/1500"
        << "1500+0/1000 3000+0/2000" << qint64(1500);
    QTest::newRow("overwrite inside keeps the rest")
        << qint64(3200) << true << overwrite << "0+0/2000 2000+0/1200 3200+0/1000"
        << "3000+0/200 3200+0/1000 4200+1200/800" << qint64(3200);
    QTest::newRow("extract closes the gap, one track")
        << qint64(1000) << false << extract << "0+0/2000"
        << "3000+0/2000" << qint64(1000);
    QTest::newRow("extract, two tracks") << qint64(3500) << true << extract << "0+0/2000"
                                         << "" << qint64(3500);
    QTest::newRow("extract in a gap leaves the track")
        << qint64(1000) << true << extract << "0+0/2000"
        << "3000+0/2000" << qint64(1000);
    QTest::newRow("lift leaves the gap, one track")
        << qint64(1000) << false << lift << "2000+0/2000"
        << "3000+0/2000" << qint64(1000);
    QTest::newRow("lift, two tracks") << qint64(3999) << true << lift << "0+0/2000"
                                      << "" << qint64(3999);
  }
  void editThenUndo()
  {
    QFETCH(qint64, cursor);
    QFETCH(bool, secondSelected);
    QFETCH(Edit, edit);
    QFETCH(QString, track1);
    QFETCH(QString, track2);
    QFETCH(qint64, cursorAfter);
    TrackEdit w;
    twoTracks(w);
    w.setup().track(1)->bSelect = secondSelected;
    w.setCsrSample(double(cursor));
    const QString before = dumpSetup(w.composition());
    QSignalSpy sizes(&w, &CWidgetTrackEdit::undoSize);
    QSignalSpy targets(&w, &CWidgetTrackEdit::targetChanged);

    edit(w, m_wave);
    QCOMPARE(describe(w.setup(), 0), track1);
    QCOMPARE(describe(w.setup(), 1), track2);
    QCOMPARE(w.cursor(), cursorAfter);
    QCOMPARE(w.undoCount(), 1);
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.last().at(0).toInt(), 1);
    QVERIFY(targets.count() >= 1);

    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 0);
    QCOMPARE(sizes.last().at(0).toInt(), 0);

    // Nothing more to undo: nothing changes, nothing is told.
    const int told = sizes.count();
    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(sizes.count(), told);
  }

  void targetSettingsTakeUserClockAndLength()
  {
    TrackEdit w;
    twoTracks(w);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    acceptUserTarget();
    QSignalSpy targets(&w, &CWidgetTrackEdit::targetChanged);
    w.targetSettings();
    QCOMPARE(prompts->asked.last().title, QString("Target Waveform Settings"));
    const ComposerSetup s = w.composition();
    QCOMPARE(s.targetClock(), 2e6);
    QCOMPARE(s.target().bClk, false);
    QCOMPARE(s.target().iLenMode, 2);
    QCOMPARE(s.target().lSamples, qint64(20000));
    // Positions keep their times under the new clock.
    QCOMPARE(describe(w.setup(), 0), QString("0+0/2000 4000+0/2000"));
    QCOMPARE(describe(w.setup(), 1), QString("6000+0/2000"));
    QCOMPARE(targets.count(), 1);

    // Cancelled: the target stays, nothing to undo, the labels still refresh.
    const QString before = dumpSetup(w.composition());
    w.targetSettings();
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 1);
    QCOMPARE(targets.count(), 2);
  }

  // The other edits, each undone back to the exact composition before it.
  void otherEditsUndo_data()
  {
    QTest::addColumn<Edit>("edit");
    QTest::newRow("add track") << Edit([](TrackEdit& w, const QString&) { w.addTrack(); });
    QTest::newRow("delete selected tracks")
        << Edit([](TrackEdit& w, const QString&) { w.deleteTrack(); });
    QTest::newRow("set end to cursor") << Edit([](TrackEdit& w, const QString&) {
      w.setCsrSample(4321);
      QMetaObject::invokeMethod(&w, "set_wvend");
    });
    QTest::newRow("target settings") << Edit([](TrackEdit& w, const QString&) {
      acceptUserTarget();
      w.targetSettings();
    });
  }
  void otherEditsUndo()
  {
    QFETCH(Edit, edit);
    TrackEdit w;
    twoTracks(w);
    const QString before = dumpSetup(w.composition());
    edit(w, m_wave);
    QVERIFY(dumpSetup(w.composition()) != before);
    QCOMPARE(w.undoCount(), 1);
    QSignalSpy targets(&w, &CWidgetTrackEdit::targetChanged);
    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(targets.count(), 1);
  }

  // A load is no edit: it adds no undo step (the dialog starts the loaded
  // composition afresh).
  void loadAddsNoUndoStep()
  {
    TrackEdit other;
    other.setup().track(0)->appendSegment(makeSegment(7, 100, 2e6, m_wave));
    other.setup().adjustTarget();
    const QString cms = path("other.cms");
    QVERIFY(other.saveAll(cms));
    TrackEdit w;
    twoTracks(w);
    w.addTrack();
    QSignalSpy sizes(&w, &CWidgetTrackEdit::undoSize);
    QVERIFY(w.loadAll(cms));
    QCOMPARE(w.composition().trackCount(), 1);
    QCOMPARE(w.setup().segment(0, 0)->lSamples, qint64(100));
    QCOMPARE(w.undoCount(), 1);
    QCOMPARE(sizes.count(), 0);
  }

  // Tracks past the sixteenth, and a value that is no number, are told over
  // the editor when the file is loaded, naming what is left out.
  void loadTellsWhatItLeavesOut()
  {
    QByteArray body = "<TargetWv dUsrClk=\"1e6\" dTime=\"soon\"/>";
    for (int i = 0; i < 18; ++i)
      body += "<Track bEnable=\"1\"/>";
    const QString cms = path("many.cms");
    QVERIFY(writeFile(cms, "<!DOCTYPE VH_Zintara_Waveform_Composer>\n<Settings>" + body +
                               "</Settings>\n"));
    TrackEdit w;
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    QVERIFY(w.loadAll(cms));
    QCOMPARE(w.composition().trackCount(), 16);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().text,
             QString("The settings file's TargetWv holds dTime=\"soon\", which is no number: 0 is "
                     "used.\nThe settings file holds 18 tracks, and a composition at most 16: "
                     "tracks 17 to 18 are left out."));
  }

  void setEndToCursorSetsLengthByTime()
  {
    TrackEdit w;
    twoTracks(w);
    w.setCsrSample(4321);
    QMetaObject::invokeMethod(&w, "set_wvend");
    QCOMPARE(w.composition().target().iLenMode, 2);
    QCOMPARE(w.composition().target().bSamples, false);
    QCOMPARE(w.composition().target().lSamples, qint64(4321));

    // A cursor before the start has no time: nothing changes.
    w.setCsrSample(-1);
    const QString before = dumpSetup(w.composition());
    QMetaObject::invokeMethod(&w, "set_wvend");
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 1);
  }

  // However many steps came before, one Undo goes back exactly one: a full
  // history lets its oldest step go, never the newest ones.
  void undoGoesBackOneStep_data()
  {
    QTest::addColumn<int>("steps");
    for (const int steps : {1, 255, 256, 257, 259, 600})
      QTest::newRow(qPrintable(QString("%1 steps").arg(steps))) << steps;
  }
  void undoGoesBackOneStep()
  {
    QFETCH(int, steps);
    TrackEdit w;
    twoTracks(w);
    QStringList states = {dumpSetup(w.composition())};
    QSignalSpy sizes(&w, &CWidgetTrackEdit::undoSize);
    for (int i = 0; i < steps; ++i) {
      w.setCsrSample(100 + i);
      QMetaObject::invokeMethod(&w, "set_wvend");
      states << dumpSetup(w.composition());
    }
    const int kept = std::min(steps, int(CWidgetTrackEdit::maxUndo));
    QCOMPARE(w.undoCount(), kept);
    // Every step is told, also those past the limit.
    QCOMPARE(sizes.count(), steps);
    QCOMPARE(sizes.last().at(0).toInt(), kept);
    for (int back = 1; back <= kept; ++back) {
      w.popUndo();
      QCOMPARE(dumpSetup(w.composition()), states[steps - back]);
      QCOMPARE(w.undoCount(), kept - back);
    }
    // The oldest steps are gone: nothing more to undo.
    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), states[steps - kept]);
  }

  // A file inserted into itself splits it: the track holds both files'
  // samples and the target exactly as many, no silence after the tail.
  void insertInsideASegmentKeepsTheTargetToTheTrack()
  {
    TrackEdit w;
    w.insertSegment(m_wave);
    w.setCsrSample(500);
    w.insertSegment(m_wave);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/500 500+0/1000 1500+500/500"));
    QCOMPARE(w.composition().target().lSamples, qint64(2000));
  }

  void insertIntoEmptyResetsView()
  {
    TrackEdit w;
    QSignalSpy moves(&w, &CWidgetTrackEdit::mouse_xcsr);
    TraceCapture log;
    w.insertSegment(m_wave);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/1000"));
    // Whether the composition was empty is asked quietly: no line that
    // reads as the length of the segment just inserted.
    for (const QString& line : log.texts())
      QVERIFY2(!line.startsWith("Longest segment is"), qPrintable(line));
    QCOMPARE(w.composition().target().lSamples, qint64(1000));
    // 0 .. 2 ms, zoomed out once to 5 ms around the cursor at 1 ms.
    QCOMPARE(w.viewStart(), 0.0);
    QCOMPARE(w.viewEnd(), 0.005);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(moves.last().at(0).toLongLong(), qint64(1000));

    // A second insert keeps the view.
    w.setView(0.0, 0.1);
    w.insertSegment(m_wave);
    QCOMPARE(w.viewEnd(), 0.1);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/1000 1000+0/1000"));
  }

  void insertFollowsFasterClock()
  {
    TrackEdit w;
    twoTracks(w);
    w.setCsrSample(1000);
    const QString fast = writeWave(path("fast.wv"), 1000, 2 * Clock);
    QVERIFY(!fast.isEmpty());
    w.setup().track(1)->bSelect = false;
    w.insertSegment(fast);
    // The target now runs at 2 MHz: positions double, the cursor keeps its time.
    QCOMPARE(w.composition().targetClock(), 2 * Clock);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/1000 2000+0/1000 3000+1000/1000 5000+0/2000"));
    QCOMPARE(describe(w.setup(), 1), QString("6000+0/2000"));
    QCOMPARE(w.cursor(), qint64(3000));
  }

  // A file at a clock no ratio divides evenly keeps neighbours adjacent,
  // and the cursor after the new segment.
  void insertAtAnOddClockKeepsNeighboursAdjacent()
  {
    TrackEdit w;
    const QString slow = writeWave(path("slow.wv"), 1000, 1.5 * Clock);
    const QString odd = writeWave(path("odd.wv"), 1000, 2.2 * Clock);
    w.insertSegment(slow);
    w.insertSegment(slow);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/1000 1000+0/1000"));
    QCOMPARE(w.cursor(), qint64(2000));
    w.insertSegment(odd);
    QCOMPARE(w.composition().targetClock(), 2.2 * Clock);
    // 1000 samples at 1.5 MHz take 1467 at 2.2 MHz.
    QCOMPARE(describe(w.setup(), 0), QString("0+0/1000 1467+0/1000 2934+0/1000"));
    QCOMPARE(w.cursor(), qint64(3934));
  }

  // A multi-segment waveform of 70 segments, whose file list alone runs to
  // over a thousand characters, is placed as any waveform.
  void insertTakesAMultiSegmentWaveform()
  {
    const int segments = 70;
    QStringList files, starts;
    for (int k = 0; k < segments; ++k) {
      files << QString("\"segment_%1.wv\"").arg(k, 3, 10, QChar('0'));
      starts << QString::number(10 * k);
    }
    QVERIFY(files.join(',').size() > 1024);
    const QByteArray table = QString("{MWV_SEGMENT_COUNT: %1}{MWV_SEGMENT_FILES: %2}"
                                     "{MWV_SEGMENT_START: %3}")
                                 .arg(segments)
                                 .arg(files.join(','), starts.join(','))
                                 .toLatin1();
    WaveformParams p;
    p.dClock = p.dMarkerClock = Clock;
    p.lSamples = 10 * segments;
    for (int k = 0; k < p.lSamples; ++k) {
      p.listI << 0.25f;
      p.listQ << 0.0f;
      p.listMarkers << quint8(0);
    }
    const QString multi = path("multi.wv");
    QVERIFY(VhFileIO().createWaveform(&p, multi, nullptr, nullptr, table));
    TrackEdit w;
    w.insertSegment(multi);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/700"));
  }

  // Refusals before the change leave everything, undo history included, alone.
  void refusedPlacements_data()
  {
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("noTracks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");
    QTest::newRow("empty name") << qint64(0) << "" << false << "File name cannot be empty."
                                << QString();
    QTest::newRow("no file") << qint64(0) << "missing.wv" << false
                             << "Waveform data cannot be evaluated. Probably invalid file format."
                             << QString();
    QTest::newRow("negative cursor")
        << qint64(-1) << "a1000.wv" << false << "Invalid cursor position." << QString();
    QTest::newRow("no tracks") << qint64(0) << "a1000.wv" << true
                               << "No tracks available for insert operation. Create tracks first."
                               << QString();
    // A clock the readers refuse would fail the run, and the settings file
    // saved with it would not load.
    const QString limits = " lies outside what a waveform file can state: above 0.001 Hz and at "
                           "most 600 MHz.";
    QTest::newRow("clock of 2e12 Hz")
        << qint64(0) << "clock2e12.wv" << false << "Invalid clock rate used in waveform file."
        << "The clock rate 2000000000000 Hz" + limits;
    QTest::newRow("clock of 800 MHz")
        << qint64(0) << "clock8e8.wv" << false << "Invalid clock rate used in waveform file."
        << "The clock rate 800000000 Hz" + limits;
    QTest::newRow("clock of 0.0005 Hz")
        << qint64(0) << "clock5e-4.wv" << false << "Invalid clock rate used in waveform file."
        << "The clock rate 0.0005 Hz" + limits;
    // A file cut short would stop the run where it ends: told over the
    // editor before anything is placed (%1: the file's name).
    QTest::newRow("cut short") << qint64(0) << "cut.wv" << false
                               << "'%1': The file states 1000 samples, but holds only 600 of "
                                  "them: it was cut short (an interrupted copy or download)."
                               << QString();
  }
  void refusedPlacements()
  {
    QFETCH(qint64, cursor);
    QFETCH(QString, file);
    QFETCH(bool, noTracks);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    TrackEdit w;
    twoTracks(w);
    if (noTracks)
      w.setup().clearTracks();
    w.setCsrSample(double(cursor));
    const QString before = dumpSetup(w.composition());
    for (const bool overwrite : {false, true}) {
      TraceCapture log;
      const QString name = file.isEmpty() ? file : path(file);
      if (overwrite)
        w.overwriteSegment(name);
      else
        w.insertSegment(name);
      const QStringList errors = log.texts(TraceError);
      const QString named = message.contains("%1") ? message.arg(name) : message;
      const QString said = overwrite ? QString(named).replace("insert", "overwrite") : named;
      QVERIFY2(errors.contains(said), qPrintable(errors.join('|')));
      QVERIFY2(detail.isEmpty() || errors.contains(detail), qPrintable(errors.join('|')));
      QCOMPARE(dumpSetup(w.composition()), before);
      QCOMPARE(w.undoCount(), 0);
    }
  }

  // A Control-click near a border puts the cursor on it, so the inserted
  // file follows its neighbour without a gap.
  // Sources slower than the lowest clock the target follows raise it: told
  // over the editor with the value and the limit when it moves there, not
  // at every later edit.
  void raisedTargetClockIsTold()
  {
    const QString slow = writeWave(path("slow.wv"), 4, 0.5);
    QVERIFY(!slow.isEmpty());
    TrackEdit w;
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    w.insertSegment(slow);
    QCOMPARE(w.composition().targetClock(), 1000.0);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().text,
             QString("The segments' highest clock rate, 0.5 Hz, is below the lowest target clock "
                     "rate the composer follows: the target runs at 1000 Hz."));
    prompts->clear();
    w.insertSegment(slow);
    QCOMPARE(w.setup().segmentCount(0), 2);
    QVERIFY(prompts->asked.isEmpty());
  }

  void snappedInsertFollowsNeighbour()
  {
    TrackEdit w;
    twoTracks(w);
    w.setup().track(1)->bSelect = false;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // 10 samples per pixel: x 487 is sample 4020, 20 past the end of track 1.
    QTest::keyPress(&w, Qt::Key_Control);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 402));
    QTest::keyRelease(&w, Qt::Key_Control);
    QCOMPARE(w.cursor(), qint64(4000));
    w.insertSegment(m_wave);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/2000 2000+0/2000 4000+0/1000"));
  }

  void addTrackStopsAtSixteen()
  {
    TrackEdit w;
    for (int i = 1; i < ComposerSetup::maxTracks; ++i)
      w.addTrack();
    QCOMPARE(w.composition().trackCount(), 16);
    QCOMPARE(w.undoCount(), 15);
    TraceCapture log;
    w.addTrack();
    QCOMPARE(w.composition().trackCount(), 16);
    QCOMPARE(w.undoCount(), 16);
    const QStringList errors = log.texts(TraceError);
    QVERIFY(errors.contains("Cannot add more tracks."));
    QVERIFY(errors.contains("Maxumum number is 16 tracks."));
    w.popUndo();
    w.popUndo();
    QCOMPARE(w.composition().trackCount(), 15);
  }

  void deleteTrackTakesSelected()
  {
    TrackEdit w;
    twoTracks(w);
    w.addTrack();
    w.setup().track(0)->bSelect = false;
    TraceCapture log;
    w.deleteTrack();
    QVERIFY(log.texts(TraceInfo).contains("2 tracks deleted."));
    QCOMPARE(w.composition().trackCount(), 1);
    QCOMPARE(describe(w.setup(), 0), QString("0+0/2000 2000+0/2000"));
    w.deleteTrack();
    w.deleteTrack();
    QCOMPARE(w.composition().trackCount(), 1);
  }

  void doubleClickEditsSegment()
  {
    TrackEdit w;
    twoTracks(w, m_wave);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The press of a double-click moves the cursor and marks the segments
    // under it; a click at the same point first puts those marks in place.
    const QPoint second = rowPoint(0, axisLeft + 250);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, second);
    QString before = dumpSetup(w.composition());
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->onDialog([](QDialog* d) {
      type(d, "le_levoffset", "12.5");
      press(d, "cb_accept");
      return d->result();
    });
    // Sample 2500 of track 1: its second segment, free from 2000 to the end.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(prompts->asked.last().kind, QString("dialog"));
    QCOMPARE(prompts->asked.last().title, QString("Segment Settings - Track 1"));
    QCOMPARE(w.setup().segment(0, 1)->dLOfs, 12.5);
    QCOMPARE(w.setup().segment(0, 0)->dLOfs, 0.0);
    QCOMPARE(w.undoCount(), 1);
    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), before);

    // Rejected: nothing changes and nothing can be undone.
    const QPoint other = rowPoint(1, axisLeft + 400);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, other);
    before = dumpSetup(w.composition());
    prompts->onDialog([](QDialog* d) {
      type(d, "le_levoffset", "20");
      return int(QDialog::Rejected);
    });
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, other);
    QCOMPARE(prompts->asked.last().title, QString("Segment Settings - Track 2"));
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 0);

    // In a gap there is no segment and no dialog.
    const int asked = prompts->asked.size();
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(1, axisLeft + 100));
    QCOMPARE(prompts->asked.size(), asked);
  }

  void segmentFileChangeMarksMissing()
  {
    TrackEdit w;
    twoTracks(w, m_wave);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ScriptedPrompts::current()->onDialog([this](QDialog* d) {
      QLineEdit* file = child<QLineEdit>(d, "le_file");
      file->setText(path("gone.wv"));
      return int(QDialog::Accepted);
    });
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 50));
    QCOMPARE(w.setup().segment(0, 0)->sName, path("gone.wv"));
    QVERIFY(w.setup().segment(0, 0)->bMissing);
    QVERIFY(!w.setup().segment(0, 1)->bMissing);
  }

  // A new source file brings its count and clock, so a run reads what the
  // segment says; the target follows; a file that is no waveform is refused.
  void segmentFileChangeTakesTheNewFile()
  {
    TrackEdit w;
    twoTracks(w, m_wave);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString shorter = writeWave(path("shorter.wv"), 500, 2 * Clock);
    const QString broken = path("broken.wv");
    QVERIFY(writeFile(broken, "no waveform"));
    // Typed, and left for Accept when asked: the dialog reads the file as
    // the field is left and offers its samples.
    const auto chooseFile = [](const QString& name, bool leave) {
      ScriptedPrompts::current()->onDialog([name, leave](QDialog* d) {
        QLineEdit* file = child<QLineEdit>(d, "le_file");
        file->setText(name);
        if (leave)
          emit file->editingFinished();
        return int(QDialog::Accepted);
      });
    };
    const QString before = dumpSetup(w.composition());
    chooseFile(broken, false);
    TraceCapture log;
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 50));
    QCOMPARE(log.texts(TraceError),
             QStringList({"The file holds no tags: it is not a waveform file.",
                          "Waveform data cannot be evaluated. Probably invalid file format."}));
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 0);

    // A clock the readers refuse is told over the editor, and the segment stays.
    chooseFile(path("clock2e12.wv"), true);
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 50));
    const QString refusal = "'" + path("clock2e12.wv") +
                            "': The clock rate 2000000000000 Hz lies outside what a waveform file "
                            "can state: above 0.001 Hz and at most 600 MHz. The segment is left "
                            "as it was.";
    QVERIFY(log.texts(TraceError).contains(refusal));
    QCOMPARE(ScriptedPrompts::current()->asked.last().text, refusal);
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 0);

    // So is a file cut short.
    chooseFile(path("cut.wv"), true);
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 50));
    QCOMPARE(ScriptedPrompts::current()->asked.last().text,
             "'" + path("cut.wv") +
                 "': The file states 1000 samples, but holds only 600 of them: it was cut short "
                 "(an interrupted copy or download). The segment is left as it was.");
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 0);

    chooseFile(shorter, true);
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 50));
    const ComposerSegment* seg = w.setup().segment(0, 0);
    QCOMPARE(seg->sName, shorter);
    QVERIFY(!seg->bMissing);
    QCOMPARE(seg->lSamples, qint64(500));
    QCOMPARE(seg->dSrcClk, 2 * Clock);
    QCOMPARE(seg->lStart, qint64(0));
    QCOMPARE(seg->lUsed, qint64(500));
    // The target runs at the highest clock now.
    QCOMPARE(w.composition().targetClock(), 2 * Clock);
    QCOMPARE(w.undoCount(), 1);
  }

  // An accepted segment that would run into its neighbour, play nothing or
  // use samples its new source lacks is refused with the reason, as the
  // run would otherwise play it other than the timeline shows.
  void segmentEditThatDoesNotFitIsRefused_data()
  {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("overlapping its neighbour")
        << "0:1000 500:1000"
        << "level"
        << "Segment 1 in track 1 no longer fits: it would take target samples 0 to 999, and its "
           "room runs from sample 0 to 499. The segment is left as it was.";
    QTest::newRow("no used samples")
        << "0:1000"
        << "empty"
        << "Segment 1 in track 1 would play no sample. The segment is left as it was.";
    QTest::newRow("more than the new source holds")
        << "0:1000"
        << "source"
        << "Segment 1 in track 1 would use samples 0 to 999 of '%1', which holds 500. The "
           "segment is left as it was.";
  }

  void segmentEditThatDoesNotFitIsRefused()
  {
    QFETCH(QString, layout);
    QFETCH(QString, change);
    QFETCH(QString, message);
    const QString shorter = writeWave(path("short500.wv"), 500);
    TrackEdit w;
    w.setup().clear();
    addLayout(w.setup(), layout);
    w.setup().adjustTarget();
    w.setView(0.0, 0.002);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString before = dumpSetup(w.composition());
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->onDialog([&](QDialog* d) {
      type(d, "le_levoffset", "3");
      // What no field offers: set behind the dialog's back, as a file
      // that appears only after it was typed would.
      if (change == "empty")
        field(d, "le_usedsamples")->setMin(0), field(d, "le_usedsamples")->setVal(0.0);
      if (change == "source")
        child<QLineEdit>(d, "le_file")->setText(shorter);
      return int(QDialog::Accepted);
    });
    TraceCapture log;
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, rowPoint(0, axisLeft + 10));
    const QString expected = message.contains("%1") ? message.arg(shorter) : message;
    QCOMPARE(log.texts(TraceError), QStringList{expected});
    QCOMPARE(prompts->asked.last().text, expected);
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 0);
  }

  void clearAllAsks()
  {
    TrackEdit w;
    twoTracks(w);
    w.addTrack();
    const QString before = dumpSetup(w.composition());
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    w.clearAll(); // the script rejects: Abort
    QCOMPARE(prompts->asked.last().title, QString("Delete All"));
    QCOMPARE(dumpSetup(w.composition()), before);
    QCOMPARE(w.undoCount(), 1);

    QSignalSpy sizes(&w, &CWidgetTrackEdit::undoSize);
    w.setCsrSample(300);
    clickInNextDialog("Delete");
    w.clearAll();
    // One empty track stays, as a new composition has, for the next insert.
    QCOMPARE(w.composition().trackCount(), 1);
    QCOMPARE(w.composition().segmentCount(0), 0);
    QCOMPARE(w.cursor(), qint64(0));
    QCOMPARE(w.undoCount(), 0);
    QCOMPARE(sizes.last().at(0).toInt(), 0);
    QCOMPARE(w.composition().target().sName, QString("compositing.wv"));

    twoTracks(w);
    const int asked = prompts->asked.size();
    w.clearAll(true);
    QCOMPARE(prompts->asked.size(), asked);
    QCOMPARE(w.composition().trackCount(), 1);
    QCOMPARE(w.composition().segmentCount(0), 0);
  }

  void saveThenLoadGivesEqualComposition()
  {
    TrackEdit w;
    twoTracks(w, m_wave);
    ComposerSegment* s = w.setup().segment(0, 1);
    s->dFOfs = 12345.5;
    s->dLOfs = 3.25;
    s->bAdjOfs = true;
    s->dAdjLim = 0.5;
    s->dFadeIn = 1e-4;
    s->iFadeIn = 1;
    s->dFadeOut = 2e-4;
    s->iFadeOut = 3;
    s->lStart = 100;
    s->lUsed = 1900;
    s->bMkr = true;
    s->bWrap = true;
    w.setup().track(1)->bEnable = false;
    w.setup().track(1)->bSelect = false;
    w.setup().target().sName = path("out.wv");
    w.setup().target().iLenMode = 2;
    w.setup().setTargetTime(0.0075);
    const QString cms = path("saved.cms");
    QVERIFY(w.saveAll(cms));

    TrackEdit other;
    QSignalSpy moves(&other, &CWidgetTrackEdit::mouse_xcsr);
    QSignalSpy targets(&other, &CWidgetTrackEdit::targetChanged);
    other.setCsrSample(777);
    QVERIFY(other.loadAll(cms));
    QCOMPARE(dumpSetup(other.composition(), false), dumpSetup(w.composition(), false));
    QCOMPARE(other.cursor(), qint64(0));
    QCOMPARE(moves.last().at(0).toLongLong(), qint64(0));
    QCOMPARE(targets.count(), 1);
    // 0 .. the longest track (5 ms), zoomed out once to 10 ms from the start.
    QCOMPARE(other.viewStart(), 0.0);
    QCOMPARE(other.viewEnd(), 0.01);
  }

  void saveFailureIsReported()
  {
    TrackEdit w;
    twoTracks(w);
    TraceCapture log;
    QVERIFY(!w.saveAll(path("no/such/folder/x.cms")));
    QVERIFY(log.texts(TraceError).contains("Error saving settings file. "));
  }

  // A load that fails keeps the composition and every undo entry.
  void failedLoadChangesNothing_data()
  {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::newRow("bad XML") << QByteArray("<Settings><TargetWv") << true;
    QTest::newRow("another root") << QByteArray("<Other><Track/></Other>") << true;
    QTest::newRow("value out of range")
        << QByteArray("<Settings><Track><Segment lSamples=\"-5\"/></Track></Settings>") << true;
    QTest::newRow("unreadable") << QByteArray() << false;
  }
  void failedLoadChangesNothing()
  {
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    const QString cms = path("broken.cms");
    QFile::remove(cms);
    if (readable) {
      QFile f(cms);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    TrackEdit w;
    twoTracks(w);
    const QString first = dumpSetup(w.composition());
    w.addTrack();
    const QString second = dumpSetup(w.composition());
    w.setCsrSample(1000);
    w.insertSegment(m_wave);
    const QString current = dumpSetup(w.composition());
    const double viewEnd = w.viewEnd();
    QSignalSpy signalsSeen(&w, &CWidgetTrackEdit::targetChanged);

    TraceCapture log;
    QVERIFY(!w.loadAll(cms));
    QVERIFY(log.texts(TraceError).contains("Error loading settings file. "));
    QCOMPARE(dumpSetup(w.composition()), current);
    QCOMPARE(w.cursor(), qint64(2000));
    QCOMPARE(w.viewEnd(), viewEnd);
    QCOMPARE(signalsSeen.count(), 0);
    QCOMPARE(w.undoCount(), 2);
    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), second);
    w.popUndo();
    QCOMPARE(dumpSetup(w.composition()), first);
  }
};

ZINTARA_TEST_MAIN(TestTrackEditEdit)
#include "tst_trackeditedit.moc"

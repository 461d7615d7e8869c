#include "composer/dlgcomposer.h"

#include "composer/cwidgettrackedit.h"
#include "composer/dlgprogress.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "frame/qtnumericedit.h"
#include "tests/composer/composerfixtures.h"
#include "tests/composer/dialogfixtures.h"
#include "tests/support/formlookup.h"
#include "tests/support/onceshown.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"

#include "tests/core/tracecapture.h"
#include "tests/core/wvreadback.h"
#include "tests/support/filefixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

const double Clock = 1e6;
const int SamplesA = 1000;
const int SamplesB = 1500;
const float LevelA = 0.25f;
const float LevelB = 0.5f;

bool writeConstant(const QString& path, int samples, float level)
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = Clock;
  p.lSamples = samples;
  p.listI.fill(level, samples);
  p.listQ.fill(0.0f, samples);
  p.listMarkers.fill(0, samples);
  VhFileIO io;
  return io.createWaveform(&p, path, nullptr, nullptr, nullptr);
}

ScriptedPrompts& prompts()
{
  return *ScriptedPrompts::current();
}

} // namespace

class TestDlgComposer : public QObject
{
  Q_OBJECT

private:
  QTemporaryDir m_dir;
  QString m_fileA;
  QString m_fileB;

  static ComposerSetup composition(DlgComposer& dlg) { return dlg.trackEdit()->composition(); }
  // A dialog opened on the fixture folder, with one empty track.
  void open(DlgComposer& dlg)
  {
    prompts().clear();
    QVERIFY(dlg.init(m_dir.path() + "/"));
  }
  // Inserts the file as a segment at the editor's cursor through the dialog's fields.
  static void insert(DlgComposer& dlg, const QString& file)
  {
    QLineEdit* source = child<QLineEdit>(dlg, "le_waveform");
    source->clear();
    QTest::keyClicks(source, file);
    click(dlg, "pb_insert");
  }
  static int segmentsIn(DlgComposer& dlg, int track)
  {
    return composition(dlg).segmentCount(track);
  }
  // The next Delete All question is answered "Delete".
  static void answerDeleteAll()
  {
    prompts().onDialog([](QDialog* box) {
      for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == "Delete")
          b->click();
      return int(QDialog::Accepted);
    });
  }
  enum TrackBox { EnableBox, SelectBox };
  // A click on a track's "T1" box or its select box, as the user's pointer does it.
  static void pressTrackBox(CWidgetTrackEdit* edit, int track, TrackBox box)
  {
    const int rowTop = 22;
    const int rowHeight = (edit->height() - 74) / edit->composition().trackCount();
    const QPoint at(box == EnableBox ? 15 : 55, rowTop + track * rowHeight + rowHeight / 2);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, at);
  }
  // A point of the track editor on the first segment of track 0.
  static QPoint onFirstSegment(CWidgetTrackEdit* edit)
  {
    const int y = 22 + (edit->height() - 74) / edit->composition().trackCount() / 2;
    for (int x = 0; x < edit->width(); ++x) {
      int track = -1;
      if (edit->segmentIndexAt(QPoint(x, y), &track) == 0)
        return QPoint(x + 2, y);
    }
    return QPoint();
  }
  static QString dumpComposition(DlgComposer& dlg)
  {
    return dumpSetup(dlg.trackEdit()->composition(), false);
  }
  // One way the user changes the composition.
  void takeRoad(DlgComposer& dlg, const QString& road)
  {
    CWidgetTrackEdit* edit = dlg.trackEdit();
    if (road == "insert") {
      insert(dlg, m_fileB);
    } else if (road == "overwrite") {
      child<QLineEdit>(dlg, "le_waveform")->setText(m_fileB);
      click(dlg, "pb_mkr1_start");
      click(dlg, "pb_overwrite");
    } else if (road == "extract" || road == "lift") {
      click(dlg, "pb_mkr1_start");
      click(dlg, road == "extract" ? "pb_extract" : "pb_lift");
    } else if (road == "add track") {
      click(dlg, "pb_addtrack");
    } else if (road == "delete tracks") {
      click(dlg, "pb_deltrack");
    } else if (road == "undo") {
      click(dlg, "pb_undo");
    } else if (road == "track off") {
      pressTrackBox(edit, 0, EnableBox);
    } else if (road == "track unselected") {
      pressTrackBox(edit, 0, SelectBox);
    } else if (road == "segment settings") {
      prompts().onDialog([](QDialog* d) {
        type(d, "le_levoffset", "3");
        return int(QDialog::Accepted);
      });
      QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, onFirstSegment(edit));
    } else if (road == "target settings") {
      prompts().onDialog([](QDialog* d) {
        child<QAbstractButton>(d, "rb_fixed")->click();
        type(d, "le_clockrate", "2M");
        return int(QDialog::Accepted);
      });
      click(dlg, "pb_settings");
    } else if (road == "set end to cursor") {
      edit->setCsrSample(SamplesA / 2);
      for (QAction* a : edit->contextMenu()->actions())
        if (a->text() == "Set End to Cursor")
          a->trigger();
    } else if (road == "delete all") {
      answerDeleteAll();
      click(dlg, "pb_clearall");
    }
  }
  bool askedClose() const
  {
    for (const ScriptedPrompts::Asked& a : prompts().asked)
      if (a.kind == "message" && a.title == "Composer" &&
          a.text == "The waveform has been modified.\nDo you want to save your changes?")
        return true;
    return false;
  }

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_fileA = m_dir.filePath("a.wv");
    m_fileB = m_dir.filePath("b.wv");
    QVERIFY(writeConstant(m_fileA, SamplesA, LevelA));
    QVERIFY(writeConstant(m_fileB, SamplesB, LevelB));
  }

  void cleanup()
  {
    QFile::remove(m_dir.filePath("composer.wv"));
    QFile::remove(m_dir.filePath("settings.cms"));
  }

  void startsUnmodifiedAtItsMinimumSize()
  {
    DlgComposer dlg;
    QCOMPARE(dlg.windowTitle(), QString("[*] - Composer"));
    QVERIFY(!dlg.isWindowModified());
    QVERIFY(dlg.minimumSize() == QSize(780, 550));
  }

  void initOnFolderStartsOneEmptyTrack()
  {
    DlgComposer dlg;
    open(dlg);
    const QString folder = m_dir.path();
    QCOMPARE(child<QLineEdit>(dlg, "le_waveform")->text(), folder);
    QCOMPARE(dlg.settingsFile(), folder + "/settings.cms");
    ComposerSetup setup = composition(dlg);
    QCOMPARE(setup.trackCount(), 1);
    QCOMPARE(setup.segmentCount(0), 0);
    QCOMPARE(setup.target().sName, folder + "/composer.wv");
    QCOMPARE(dlg.windowTitle(), folder + "/composer.wv[*] - Composer");
    // A fresh composer holds nothing unsaved and nothing to undo.
    QVERIFY(!dlg.isWindowModified());
    QCOMPARE(child<QPushButton>(dlg, "pb_undo")->text(), QString("Undo"));
    QVERIFY(!child<QPushButton>(dlg, "pb_undo")->isEnabled());
    QVERIFY(child<QLabel>(dlg, "l_total")->text().startsWith("Signal Duration: "));
    QVERIFY(child<QLabel>(dlg, "l_rate")->text().startsWith("Sample Rate: "));
    QCOMPARE(child<QtNumericEdit>(dlg, "le_mkrpos_1")->value(), 0.0);
    QCOMPARE(child<QtNumericEdit>(dlg, "le_mkrpostime_1")->value(), 0.0);

    // A new invocation without a path starts over but keeps the fields; the
    // cursor readout follows the cleared editor back to the start.
    insert(dlg, m_fileA);
    QCOMPARE(child<QtNumericEdit>(dlg, "le_mkrpos_1")->value(), double(SamplesA));
    prompts().answer(int(QMessageBox::Discard));
    QVERIFY(dlg.init(QString()));
    QCOMPARE(child<QtNumericEdit>(dlg, "le_mkrpos_1")->value(), 0.0);
    QCOMPARE(child<QtNumericEdit>(dlg, "le_mkrpostime_1")->value(), 0.0);
    QCOMPARE(composition(dlg).trackCount(), 1);
    QCOMPARE(segmentsIn(dlg, 0), 0);
    QCOMPARE(dlg.settingsFile(), folder + "/settings.cms");
    QCOMPARE(child<QLineEdit>(dlg, "le_waveform")->text(), m_fileA);
  }

  void initOnCmsFileLoadsIt()
  {
    const QString cms = m_dir.filePath("mix.cms");
    {
      DlgComposer dlg;
      open(dlg);
      click(dlg, "pb_addtrack");
      insert(dlg, m_fileA);
      QVERIFY(dlg.trackEdit()->saveAll(cms));
    }
    DlgComposer dlg;
    QVERIFY(dlg.init(cms));
    QCOMPARE(dlg.settingsFile(), cms);
    QCOMPARE(child<QLineEdit>(dlg, "le_waveform")->text(), m_dir.path());
    // The file's two tracks and no extra one.
    ComposerSetup setup = composition(dlg);
    QCOMPARE(setup.trackCount(), 2);
    QCOMPARE(setup.segmentCount(0), 1);
    QCOMPARE(setup.segment(0, 0)->sName, m_fileA);
    QFile::remove(cms);
  }

  void buttonsReachTheEditor()
  {
    DlgComposer dlg;
    open(dlg);
    QPushButton* undo = child<QPushButton>(dlg, "pb_undo");
    QCOMPARE(undo->text(), QString("Undo"));

    // An empty source field does nothing.
    child<QLineEdit>(dlg, "le_waveform")->clear();
    click(dlg, "pb_insert");
    click(dlg, "pb_overwrite");
    QCOMPARE(segmentsIn(dlg, 0), 0);
    QCOMPARE(undo->text(), QString("Undo"));
    QVERIFY(!dlg.isWindowModified());

    insert(dlg, m_fileA);
    QCOMPARE(segmentsIn(dlg, 0), 1);
    QCOMPARE(dlg.trackEdit()->cursor(), qint64(SamplesA));
    QCOMPARE(child<QtNumericEdit>(dlg, "le_mkrpos_1")->value(), double(SamplesA));
    QCOMPARE(undo->text(), QString("Undo (1)"));
    QVERIFY(dlg.isWindowModified());
    QVERIFY(undo->isEnabled());

    child<QLineEdit>(dlg, "le_waveform")->setText(m_fileB);
    child<QtNumericEdit>(dlg, "le_mkrpos_1")->setVal(500.0);
    QCOMPARE(dlg.trackEdit()->cursor(), qint64(500));
    click(dlg, "pb_overwrite");
    QCOMPARE(segmentsIn(dlg, 0), 2);
    QCOMPARE(composition(dlg).segment(0, 0)->lUsed, qint64(500));
    QCOMPARE(composition(dlg).segment(0, 1)->sName, m_fileB);
    click(dlg, "pb_undo");
    QCOMPARE(segmentsIn(dlg, 0), 1);
    QCOMPARE(composition(dlg).segment(0, 0)->lUsed, qint64(SamplesA));

    click(dlg, "pb_mkr1_start");
    click(dlg, "pb_lift");
    QCOMPARE(segmentsIn(dlg, 0), 0);
    click(dlg, "pb_undo");
    QCOMPARE(segmentsIn(dlg, 0), 1);
    click(dlg, "pb_extract");
    QCOMPARE(segmentsIn(dlg, 0), 0);
    click(dlg, "pb_undo");
    QCOMPARE(segmentsIn(dlg, 0), 1);

    click(dlg, "pb_addtrack");
    QCOMPARE(composition(dlg).trackCount(), 2);
    click(dlg, "pb_deltrack");
    QCOMPARE(composition(dlg).trackCount(), 0);
    click(dlg, "pb_undo");
    QCOMPARE(composition(dlg).trackCount(), 2);

    // Delete All asks first; declining keeps everything.
    prompts().clear();
    click(dlg, "pb_clearall");
    QCOMPARE(prompts().asked.size(), 1);
    QCOMPARE(composition(dlg).trackCount(), 2);
    QCOMPARE(prompts().asked.first().title, QString("Delete All"));
    answerDeleteAll();
    click(dlg, "pb_clearall");
    QCOMPARE(composition(dlg).trackCount(), 1);
    QCOMPARE(segmentsIn(dlg, 0), 0);
    QCOMPARE(undo->text(), QString("Undo"));
    QVERIFY(!undo->isEnabled());
    QVERIFY(dlg.isWindowModified());
    // Insert has a track to go into after Delete All.
    insert(dlg, m_fileA);
    QCOMPARE(segmentsIn(dlg, 0), 1);
  }

  // Every change a settings file would store marks the composition, also
  // once the undo history is full (256 steps) and for the track boxes,
  // which keep no undo step: Close then asks before the change is lost.
  void everyStoredChangeMarksTheComposition_data()
  {
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("fullHistory");
    const char* const roads[] = {"insert",
                                 "overwrite",
                                 "extract",
                                 "lift",
                                 "add track",
                                 "delete tracks",
                                 "undo",
                                 "track off",
                                 "track unselected",
                                 "segment settings",
                                 "target settings",
                                 "set end to cursor",
                                 "delete all"};
    for (const bool full : {false, true})
      for (const char* road : roads)
        QTest::newRow(qPrintable(QString(road) + (full ? ", history full" : ""))) << road << full;
  }

  void everyStoredChangeMarksTheComposition()
  {
    QFETCH(QString, road);
    QFETCH(bool, fullHistory);
    QFile::remove(m_dir.filePath("saved.cms"));
    DlgComposer dlg;
    open(dlg);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    insert(dlg, m_fileA);
    CWidgetTrackEdit* edit = dlg.trackEdit();
    if (fullHistory) {
      // Steps that change nothing: Delete Tracks with no track selected.
      pressTrackBox(edit, 0, SelectBox);
      for (int k = 0; k < CWidgetTrackEdit::maxUndo; ++k)
        click(dlg, "pb_deltrack");
      pressTrackBox(edit, 0, SelectBox);
      QCOMPARE(edit->undoCount(), CWidgetTrackEdit::maxUndo);
    }
    prompts().clear();
    prompts().answer(m_dir.filePath("saved"));
    click(dlg, "pb_save");
    QVERIFY(!dlg.isWindowModified());
    const QString saved = dumpComposition(dlg);

    prompts().clear();
    takeRoad(dlg, road);
    QVERIFY2(dumpComposition(dlg) != saved, "the road changed nothing");
    QVERIFY(dlg.isWindowModified());
    prompts().clear();
    prompts().answer(int(QMessageBox::Cancel));
    QVERIFY(!dlg.close());
    QVERIFY(askedClose());
  }

  void cursorFieldsShowAndMoveTheCursor()
  {
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    QtNumericEdit* sample = child<QtNumericEdit>(dlg, "le_mkrpos_1");
    QtNumericEdit* time = child<QtNumericEdit>(dlg, "le_mkrpostime_1");

    sample->setVal(250.0);
    QCOMPARE(dlg.trackEdit()->cursor(), qint64(250));
    QCOMPARE(time->value(), 250.0 / Clock);
    time->setVal(0.0005);
    QCOMPARE(dlg.trackEdit()->cursor(), qint64(500));
    QCOMPARE(sample->value(), 500.0);

    // A far cursor is shown where it stands, to the sample; showing it
    // never moves the cursor back.
    dlg.trackEdit()->setCsrTime(5000.000001);
    QCOMPARE(dlg.trackEdit()->cursor(), qint64(5000000001));
    QCOMPARE(sample->value(), 5000000001.0);
    QVERIFY(qAbs(time->value() - 5000.000001) < 1e-3);
    QCOMPARE(dlg.trackEdit()->cursor(), qint64(5000000001));
  }

  // The cursor fields show the sample whole, and after a new target clock
  // the line stands where they say: at the same time, at the new clock's
  // sample, as after an undo and a Delete All.
  void cursorStaysWhereItsReadoutSays()
  {
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    const auto setClock = [&dlg](const QString& clock) {
      prompts().onDialog([clock](QDialog* d) {
        child<QAbstractButton>(d, "rb_fixed")->click();
        type(d, "le_clockrate", clock);
        return int(QDialog::Accepted);
      });
      click(dlg, "pb_settings");
    };
    CWidgetTrackEdit* edit = dlg.trackEdit();
    QtNumericEdit* sample = child<QtNumericEdit>(dlg, "le_mkrpos_1");
    QtNumericEdit* time = child<QtNumericEdit>(dlg, "le_mkrpostime_1");
    // The sample to the digit, the time within the sample's own span.
    const auto readoutMatches = [&] {
      const ComposerSetup& setup = edit->composition();
      return sample->value() == double(edit->cursor()) &&
             qAbs(time->value() - setup.sampleToTime(edit->cursor())) < 1.0 / setup.targetClock();
    };
    setClock("100M");
    time->setVal(0.41);
    QCOMPARE(edit->cursor(), qint64(41000000));
    QCOMPARE(sample->text(), QString(" 41000000"));

    setClock("122.88M");
    QCOMPARE(time->value(), 0.41);
    QCOMPARE(edit->cursor(), qint64(50380800));
    QVERIFY(readoutMatches());
    QCOMPARE(sample->text(), QString(" 50380800"));

    // The target's clock is shown with every digit it holds.
    setClock("122.881234M");
    QCOMPARE(text(dlg, "l_rate"), QString("Sample Rate: 122.881234 MHz"));
    QVERIFY(readoutMatches());

    click(dlg, "pb_undo");
    QVERIFY(readoutMatches());
    answerDeleteAll();
    click(dlg, "pb_clearall");
    QCOMPARE(edit->cursor(), qint64(0));
    QVERIFY(readoutMatches());
  }

  void saveNamesTheSettingsFile_data()
  {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "mix"
                               << "mix.cms";
    QTest::newRow("any case") << "mix.CmS"
                              << "mix.CmS";
    QTest::newRow("other suffix") << "mix.txt"
                                  << "mix.txt.cms";
  }

  void saveNamesTheSettingsFile()
  {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    QVERIFY(dlg.isWindowModified());
    prompts().answer(m_dir.filePath(typed));
    click(dlg, "pb_save");
    const QString path = m_dir.filePath(written);
    QVERIFY(QFile::exists(path));
    QCOMPARE(dlg.settingsFile(), path);
    QVERIFY(!dlg.isWindowModified());
    QCOMPARE(prompts().asked.last().filter, QString("Composer Settings (*.cms)"));

    // Loading it back gives the saved composition, as it is in the file.
    click(dlg, "pb_lift");
    QVERIFY(dlg.isWindowModified());
    prompts().answer(path);
    prompts().answer(int(QMessageBox::Discard));
    click(dlg, "pb_load");
    QCOMPARE(segmentsIn(dlg, 0), 1);
    QCOMPARE(composition(dlg).segment(0, 0)->sName, m_fileA);
    QVERIFY(!dlg.isWindowModified());
    QFile::remove(path);
  }

  // A composition just loaded is where the user starts: nothing to undo
  // (undo would bring back steps of another composition, which a save would
  // then write over the file loaded) and nothing unsaved; unsaved work is
  // asked for before a load replaces it.
  void loadingStartsAfresh()
  {
    const QString cms = m_dir.filePath("fresh.cms");
    {
      DlgComposer dlg;
      open(dlg);
      insert(dlg, m_fileA);
      prompts().answer(cms);
      click(dlg, "pb_save");
      QVERIFY(QFile::exists(cms));
    }
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileB);
    prompts().clear();
    prompts().answer(cms);
    prompts().answer(int(QMessageBox::Cancel));
    click(dlg, "pb_load");
    QVERIFY(askedClose());
    QCOMPARE(composition(dlg).segment(0, 0)->sName, m_fileB);
    QVERIFY(dlg.isWindowModified());

    prompts().clear();
    prompts().answer(cms);
    prompts().answer(int(QMessageBox::Discard));
    click(dlg, "pb_load");
    QCOMPARE(composition(dlg).segment(0, 0)->sName, m_fileA);
    QVERIFY(!dlg.isWindowModified());
    QCOMPARE(dlg.trackEdit()->undoCount(), 0);
    QCOMPARE(child<QPushButton>(dlg, "pb_undo")->text(), QString("Undo"));
    QVERIFY(!child<QPushButton>(dlg, "pb_undo")->isEnabled());
    dlg.show();
    prompts().clear();
    QVERIFY(dlg.close());
    QVERIFY(prompts().asked.isEmpty());

    // A load that fails leaves the composition and its mark as they were.
    dlg.show();
    open(dlg);
    insert(dlg, m_fileB);
    prompts().answer(m_dir.filePath("absent.cms"));
    prompts().answer(int(QMessageBox::Discard));
    click(dlg, "pb_load");
    QCOMPARE(composition(dlg).segment(0, 0)->sName, m_fileB);
    QVERIFY(dlg.isWindowModified());
    QCOMPARE(dlg.trackEdit()->undoCount(), 1);

    // Why a file is refused shows over the dialog, with the value and the limit.
    const QString fast = m_dir.filePath("fast.cms");
    QVERIFY(writeFile(fast, "<!DOCTYPE VH_Zintara_Waveform_Composer>\n<Settings><TargetWv "
                            "dUsrClk=\"8e8\"/></Settings>\n"));
    prompts().clear();
    prompts().answer(fast);
    prompts().answer(int(QMessageBox::Discard));
    click(dlg, "pb_load");
    QCOMPARE(composition(dlg).segment(0, 0)->sName, m_fileB);
    QCOMPARE(prompts().asked.last().text,
             QString("*** The settings file holds a clock rate no waveform file can state: "
                     "dUsrClk=\"800000000\" (above 0.001 Hz and at most 600 MHz).\nError loading "
                     "settings file."));
    QFile::remove(fast);
    QFile::remove(cms);
  }

  // Save proposes a name; Load starts where a file is, never at a name
  // that no file has.
  void loadStartsAtAFileThatExists()
  {
    DlgComposer dlg;
    open(dlg);
    const QString proposed = m_dir.path() + "/settings.cms";
    QCOMPARE(dlg.settingsFile(), proposed);
    prompts().clear();
    click(dlg, "pb_load");
    QCOMPARE(prompts().asked.last().kind, QString("open"));
    QCOMPARE(prompts().asked.last().text, m_dir.path());
    click(dlg, "pb_save");
    QCOMPARE(prompts().asked.last().kind, QString("save"));
    QCOMPARE(prompts().asked.last().text, proposed);

    insert(dlg, m_fileA);
    prompts().answer(proposed);
    click(dlg, "pb_save");
    QVERIFY(QFile::exists(proposed));
    click(dlg, "pb_load");
    QCOMPARE(prompts().asked.last().kind, QString("open"));
    QCOMPARE(prompts().asked.last().text, proposed);
  }

  void failedSaveKeepsTheMark()
  {
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    prompts().answer(m_dir.filePath("missing/folder/mix"));
    click(dlg, "pb_save");
    QVERIFY(dlg.isWindowModified());
  }

  // Closing the dialog, or invoking the composer again, keeps unsaved work
  // unless the user lets it go: Cancel, a save whose file dialog is
  // cancelled, or a save that fails, keeps the composition and its undo
  // steps; a written save and Discard close it or start afresh.
  void unsavedWorkIsAskedFor_data()
  {
    QTest::addColumn<bool>("reinvoked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("written");
    for (const bool reinvoked : {false, true}) {
      const char* how = reinvoked ? "invoked again, " : "closed, ";
      const auto row = [&](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(how + QString(name)));
      };
      row("save") << reinvoked << int(QMessageBox::Save) << "mix" << false << true;
      row("save, file dialog cancelled")
          << reinvoked << int(QMessageBox::Save) << "" << true << false;
      row("save fails") << reinvoked << int(QMessageBox::Save) << "missing/mix" << true << false;
      row("discard") << reinvoked << int(QMessageBox::Discard) << "" << false << false;
      row("cancel") << reinvoked << int(QMessageBox::Cancel) << "" << true << false;
    }
  }

  void unsavedWorkIsAskedFor()
  {
    QFETCH(bool, reinvoked);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, kept);
    QFETCH(bool, written);
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    dlg.show();
    const QString settings = dlg.settingsFile();
    prompts().answer(answer);
    if (answer == QMessageBox::Save)
      prompts().answer(saveAs.isEmpty() ? QString() : m_dir.filePath(saveAs));
    if (reinvoked)
      QVERIFY(dlg.init(m_dir.filePath("other/")));
    else
      QCOMPARE(dlg.close(), !kept);
    QVERIFY(askedClose());
    QCOMPARE(dlg.isVisible(), kept || reinvoked);
    QCOMPARE(QFile::exists(m_dir.filePath("mix.cms")), written);
    QCOMPARE(dlg.isWindowModified(), kept);
    // A closed dialog keeps its composition too; only a new start drops it.
    const bool held = kept || !reinvoked;
    QCOMPARE(segmentsIn(dlg, 0), held ? 1 : 0);
    QCOMPARE(dlg.trackEdit()->undoCount(), held ? 1 : 0);
    // Cancel leaves every field as it was (a failed save has taken its name).
    if (answer == QMessageBox::Cancel) {
      QCOMPARE(dlg.settingsFile(), settings);
      QCOMPARE(text(dlg, "le_waveform"), m_fileA);
    }
    QFile::remove(m_dir.filePath("mix.cms"));

    // Once saved or let go, closing asks nothing.
    if (!kept) {
      dlg.show();
      prompts().clear();
      QVERIFY(dlg.close());
      QVERIFY(prompts().asked.isEmpty());
    }
  }

  // Save as mix writes mix.cms, which the file dialog did not ask about:
  // where it exists the composer asks, and No keeps that file and the
  // unsaved composition, from the Save button as from a close.
  void appendedNameThatExistsIsAskedFor_data()
  {
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("overwrite");
    QTest::newRow("save, no") << false << int(QMessageBox::No);
    QTest::newRow("save, yes") << false << int(QMessageBox::Yes);
    QTest::newRow("close, no") << true << int(QMessageBox::No);
    QTest::newRow("close, yes") << true << int(QMessageBox::Yes);
  }

  void appendedNameThatExistsIsAskedFor()
  {
    QFETCH(bool, closing);
    QFETCH(int, overwrite);
    const QString cms = m_dir.filePath("mix.cms");
    QVERIFY(writeFile(cms, "kept"));
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    dlg.show();
    prompts().clear();
    if (closing)
      prompts().answer(int(QMessageBox::Save));
    prompts().answer(m_dir.filePath("mix"));
    prompts().answer(overwrite);
    const bool written = overwrite == QMessageBox::Yes;
    if (closing)
      QCOMPARE(dlg.close(), written);
    else
      click(dlg, "pb_save");
    // Every question stands over the composer, which stands above the program.
    for (const ScriptedPrompts::Asked& a : prompts().asked)
      QCOMPARE(a.parent, &dlg);
    const ScriptedPrompts::Asked asked = prompts().asked.last();
    QCOMPARE(asked.title, QString("Overwrite File"));
    QVERIFY(asked.text.startsWith(QDir::toNativeSeparators(cms) + "\n"));
    QCOMPARE(readFile(cms) == "kept", !written);
    QCOMPARE(dlg.isWindowModified(), !written);
    QCOMPARE(dlg.isVisible(), !(closing && written));
    QCOMPARE(segmentsIn(dlg, 0), 1);
    QFile::remove(cms);
  }

  void settingsRoundTrip()
  {
    const QString ini = m_dir.filePath("settings.ini");
    {
      QSettings empty(ini, QSettings::IniFormat);
      DlgComposer dlg;
      dlg.readSettings(empty);
      QCOMPARE(dlg.settingsFile(), QDir::homePath());
      // The default size lies below the form's minimum.
      QCOMPARE(dlg.size(), QSize(780, 550));
    }
    {
      DlgComposer dlg;
      open(dlg);
      dlg.resize(900, 640);
      dlg.move(130, 90);
      QSettings settings(ini, QSettings::IniFormat);
      dlg.writeSettings(settings);
      QCOMPARE(settings.childGroups(), QStringList{"Composer"});
    }
    QSettings settings(ini, QSettings::IniFormat);
    DlgComposer dlg;
    dlg.readSettings(settings);
    QCOMPARE(dlg.settingsFile(), m_dir.path() + "/settings.cms");
    QCOMPARE(dlg.size(), QSize(900, 640));
    QCOMPARE(dlg.pos(), QPoint(130, 90));
    QCOMPARE(settings.value("Composer/settingsfile").toString(), dlg.settingsFile());
    QFile::remove(ini);
  }

  // A stored place or size that is none gives the default, and the log
  // says which; the settings file is taken as it is.
  void storedShapesThatAreNoneGiveTheDefault()
  {
    const QString ini = m_dir.filePath("shapes.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray content =
        "[Composer]\npos=nowhere\nsize=@Size(0 40)\nsettingsfile=/any/where.cms\n";
    QVERIFY(f.write(content) == content.size());
    f.close();
    QSettings settings(ini, QSettings::IniFormat);
    ComposerSettings stored;
    TraceCapture log;
    stored.read(settings);
    QCOMPARE(stored.pos, QPoint(100, 100));
    QCOMPARE(stored.size, QSize(550, 500));
    QCOMPARE(stored.settingsFile, QString("/any/where.cms"));
    QCOMPARE(log.texts(TraceWarning),
             QStringList({"The stored setting Composer/pos=nowhere is outside what its form "
                          "takes: 100,100 is used.",
                          "The stored setting Composer/size=0x40 is outside what its form "
                          "takes: 550x500 is used."}));
    QFile::remove(ini);
  }

  void runWritesTheTarget()
  {
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    insert(dlg, m_fileB);
    QCOMPARE(segmentsIn(dlg, 0), 2);
    click(dlg, "pb_create");

    const std::unique_ptr<WvReadBack> out = readWv(m_dir.filePath("composer.wv"));
    QVERIFY(out->ok);
    QCOMPARE(out->ctx.dClock, Clock);
    QCOMPARE(int(out->samples.size()), SamplesA + SamplesB);
    // The result is rescaled as a whole: the two parts keep their ratio.
    const float first = out->samples.front().real();
    const float last = out->samples.back().real();
    QVERIFY(last > 0.0f);
    QVERIFY(qAbs(first / last - LevelA / LevelB) < 1e-3);
    QCOMPARE(out->samples[SamplesA - 1].real(), first);
    QCOMPARE(out->samples[SamplesA].real(), last);

    DlgProgress* status = dlg.engine().progressDialog();
    QVERIFY(status->isVisible());
    const QStringList lines = status->logText().split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.last().startsWith("Job Completed at "));
    QVERIFY(!status->logText().contains("failed", Qt::CaseInsensitive));
    QVERIFY(child<QPushButton>(dlg, "pb_create")->isEnabled());
    status->hide();
  }

  // Run replaces an earlier target only when the user says so, and never
  // writes onto a source of the composition.
  void runChecksTheTarget_data()
  {
    QTest::addColumn<bool>("targetIsASource");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("refusal");
    const QStringList question{"Overwrite File"};
    QTest::newRow("replaced") << false << int(QMessageBox::Yes) << question << true << QString();
    // The user's own "No" is no error.
    QTest::newRow("kept") << false << int(QMessageBox::No) << question << false << QString();
    // A refusal is told over the dialog, titled as it.
    QTest::newRow("a source") << true << int(QMessageBox::Yes) << QStringList{"the dialog"} << false
                              << "Target file must differ from the source of track 1, segment 2.";
    // As a composer opened with nothing selected has it: no folder chosen.
    QTest::newRow("no folder") << false << int(QMessageBox::Yes) << QStringList{"the dialog"}
                               << false
                               << "Target file 'compositing.wv' names no folder: choose where it "
                                  "goes with Settings...";
  }

  void runChecksTheTarget()
  {
    QFETCH(bool, targetIsASource);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    QFETCH(QString, refusal);
    const bool noFolder = refusal.contains("no folder");
    const QString target = targetIsASource ? m_fileB : m_dir.filePath("composer.wv");
    if (!targetIsASource)
      QVERIFY(writeFile(target, "earlier result"));
    const QByteArray before = readFile(target);
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    insert(dlg, m_fileB);
    dlg.trackEdit()->setDefaultTargetFile(noFolder ? "compositing.wv" : target);
    prompts().clear();
    prompts().answer(answer);
    TraceCapture log;
    click(dlg, "pb_create");
    asked.replaceInStrings("the dialog", dlg.windowTitle().remove("[*]"));
    QCOMPARE(prompts().titles(), asked);
    QCOMPARE(readFile(target) != before, written);
    QCOMPARE(log.texts(TraceError), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(dlg.engine().progressDialog()->isVisible(), written);
    QVERIFY(!QFile::exists(QDir::current().filePath("compositing.wv")));
    dlg.engine().progressDialog()->hide();
  }

  void runHoldsTheDialogOpen()
  {
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    dlg.show();
    // The status window lets events run: a close or a second Run may arrive mid-run.
    bool closed = true;
    bool runEnabled = true;
    const OnceShown combining(child<QTextEdit>(dlg.engine().progressDialog(), "te_messages"),
                              "Combining Waveforms", [&] {
                                runEnabled = child<QPushButton>(dlg, "pb_create")->isEnabled();
                                closed = dlg.close();
                              });
    click(dlg, "pb_create");
    QVERIFY(combining.happened());
    QVERIFY(!closed);
    QVERIFY(!runEnabled);
    QVERIFY(dlg.isVisible());
    QVERIFY(QFile::exists(m_dir.filePath("composer.wv")));
    dlg.engine().progressDialog()->hide();
  }

  // A second Run while the first run's status window is still open, behind
  // the composer the user went back to, brings that window to the front,
  // as the tools' progress windows come.
  void secondRunBringsTheStatusWindowToTheFront()
  {
    DlgComposer dlg;
    open(dlg);
    insert(dlg, m_fileA);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    DlgProgress* status = dlg.engine().progressDialog();
    click(dlg, "pb_create");
    QVERIFY(status->isVisible());
    dlg.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&dlg));

    QWidget* frontDuringRun = nullptr;
    const OnceShown combining(child<QTextEdit>(status, "te_messages"), "Combining Waveforms",
                              [&] { frontDuringRun = QApplication::activeWindow(); });
    prompts().answer(int(QMessageBox::Yes));
    click(dlg, "pb_create");
    QVERIFY(combining.happened());
    QCOMPARE(frontDuringRun, static_cast<QWidget*>(status));
    status->hide();
  }

  void runNeverReplacesASource()
  {
    const QString source = m_dir.filePath("source.wv");
    QVERIFY(writeConstant(source, SamplesA, LevelA));
    QFile original(source);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    DlgComposer dlg;
    open(dlg);
    click(dlg, "pb_addtrack");
    insert(dlg, m_fileA);
    insert(dlg, source);
    ComposerSetup setup = dlg.trackEdit()->composition();
    // Named through another path to the same file, in a disabled track.
    setup.target().sName = m_dir.path() + "/./source.wv";
    setup.track(0)->bEnable = false;
    dlg.engine().setSetup(setup);
    QVERIFY(!dlg.engine().run());

    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    const QString log = dlg.engine().progressDialog()->logText();
    QVERIFY(log.contains("*** The target file would replace the source of track 1, segment 2."));
    QVERIFY(log.split('\n', Qt::SkipEmptyParts).last().startsWith("Job Failed at "));
    dlg.engine().progressDialog()->hide();
    QFile::remove(source);
  }
};

ZINTARA_TEST_MAIN(TestDlgComposer)
#include "tst_dlgcomposer.moc"

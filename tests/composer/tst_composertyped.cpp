// What the user types or brings into the composer is what it uses: a
// length typed in samples, a cursor time between two samples, a cursor
// beyond any waveform, a settings file whose length mode follows the
// tracks, and the segment dialog's count of used samples. Each is kept,
// shown as it is used, or refused with its reason before anything runs.

#include "composer/dlgcomposer.h"
#include "composer/dlgwvedit.h"
#include "core/waveformformat.h"
#include "tests/composer/composerfixtures.h"
#include "tests/composer/dialogfixtures.h"
#include "tests/composer/trackeditfixture.h"
#include "tests/support/fullfolder.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testmain.h"
#include "tests/viewers/rampwaveform.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

const double Clock = 1e6;

ScriptedPrompts& prompts()
{
  return *ScriptedPrompts::current();
}

QStringList told()
{
  QStringList texts;
  for (const ScriptedPrompts::Asked& asked : prompts().asked)
    if (asked.kind == "message")
      texts << asked.text;
  return texts;
}

} // namespace

class TestComposerTyped : public QObject
{
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_wave; // 2000 samples at 2 MHz

private slots:
  void initTestCase()
  {
    QVERIFY(m_dir.isValid());
    m_wave = m_dir.filePath("fast.wv");
    QVERIFY(RampWaveform::write(m_wave, 2000, 2 * Clock));
  }
  void init() { prompts().clear(); }

  // The target dialog's length, typed in samples or as a play time, is
  // what the target gets, whichever clock the target runs at afterwards
  // (the segments' highest may differ from the clock the dialog showed).
  void targetLengthTypedIsKept_data()
  {
    QTest::addColumn<bool>("highest");
    QTest::addColumn<bool>("inSamples");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<double>("clock");
    QTest::newRow("highest of all segments, samples")
        << true << true << "5000" << qint64(5000) << 2 * Clock;
    QTest::newRow("highest of all segments, play time")
        << true << false << "5m" << qint64(10000) << 2 * Clock;
    QTest::newRow("fixed clock, samples") << false << true << "5000" << qint64(5000) << Clock;
  }

  void targetLengthTypedIsKept()
  {
    QFETCH(bool, highest);
    QFETCH(bool, inSamples);
    QFETCH(QString, typed);
    QFETCH(qint64, samples);
    QFETCH(double, clock);
    TrackEdit w;
    w.setup().track(0)->appendSegment(makeSegment(0, 2000, 2 * Clock, m_wave));
    // The target ran at a fixed 1 MHz so far.
    w.setup().target().bClk = false;
    w.setup().target().dUsrClk = Clock;
    w.setup().adjustTarget();
    prompts().onDialog([&](QDialog* d) {
      d->show();
      child<QAbstractButton>(d, highest ? "rb_highest" : "rb_fixed")->click();
      child<QAbstractButton>(d, "rb_user")->click();
      child<QAbstractButton>(d, inSamples ? "rb_samples" : "rb_playtime")->click();
      type(d, inSamples ? "le_targetsamples" : "le_playtime", typed);
      press(d, "cb_accept");
      return d->result();
    });
    w.targetSettings();
    const ComposerSetup s = w.composition();
    QCOMPARE(s.targetClock(), clock);
    QCOMPARE(s.target().lSamples, samples);
  }

  // A cursor time typed between two samples moves the cursor to a sample,
  // and the time field then shows that sample's time, not the one typed.
  void cursorTimeShowsTheSampleUsed()
  {
    DlgComposer dlg;
    QVERIFY(dlg.init(m_dir.path() + "/"));
    QLineEdit* source = child<QLineEdit>(dlg, "le_waveform");
    source->setText(m_wave);
    click(dlg, "pb_insert");
    type(&dlg, "le_mkrpostime_1", "2.75u");
    const qint64 cursor = dlg.trackEdit()->cursor();
    QCOMPARE(cursor, qint64(5));
    QCOMPARE(field(dlg, "le_mkrpos_1")->value(), 5.0);
    QCOMPARE(field(dlg, "le_mkrpostime_1")->value(), 2.5e-6);
    QCOMPARE(field(dlg, "le_mkrpostime_1")->text(), QString(" 2.5 us"));
  }

  // What the user types or clicks in the composer is kept as typed, or
  // refused with its cause over the composer's own window at the edit: a
  // time on a sample is that sample, a target of no sample, a file that is
  // no waveform and a seventeenth track are told there, not only in the
  // log behind it, and leave the composition as it was.
  void composerKeepsOrTellsAtTheEdit_data()
  {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("track"); // track 1 afterwards, as "target+start/used ..."
    QTest::newRow("time typed on a sample, then Insert") << "time 249u"
                                                         << ""
                                                         << "0+0/249 249+0/249";
    QTest::newRow("time typed on a sample as seconds, then Insert") << "time 0.000249"
                                                                    << ""
                                                                    << "0+0/249 249+0/249";
    QTest::newRow("Set End to Cursor at sample 0") << "end at 0"
                                                   << "sample 0"
                                                   << "0+0/249";
    QTest::newRow("Insert of a file that is no waveform") << "insert junk"
                                                          << "Waveform data cannot be evaluated"
                                                          << "0+0/249";
    QTest::newRow("Overwrite with a file that is no waveform")
        << "overwrite junk"
        << "Waveform data cannot be evaluated"
        << "0+0/249";
    QTest::newRow("Add Track at 16 tracks") << "add 16"
                                            << "Cannot add more tracks."
                                            << "0+0/249";
    QTest::newRow("Close > Save on a full disk") << "close full"
                                                 << "Cannot write"
                                                 << "0+0/249";
  }

  void composerKeepsOrTellsAtTheEdit()
  {
    QFETCH(QString, action);
    QFETCH(QString, told);
    QFETCH(QString, track);
    const QString wave = m_dir.filePath("w249.wv");
    QVERIFY(RampWaveform::write(wave, 249, Clock));
    const QString junk = m_dir.filePath("junk.wv");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no waveform\n") > 0);
    file.close();
    DlgComposer dlg;
    QVERIFY(dlg.init(m_dir.path() + "/"));
    dlg.show();
    QLineEdit* source = child<QLineEdit>(dlg, "le_waveform");
    source->setText(wave);
    click(dlg, "pb_insert");
    const qint64 length = dlg.trackEdit()->composition().target().lSamples;
    click(dlg, "pb_mkr1_start");
    prompts().clear();
    if (action.startsWith("time ")) {
      type(&dlg, "le_mkrpostime_1", action.mid(5));
      QCOMPARE(dlg.trackEdit()->cursor(), qint64(249));
      click(dlg, "pb_insert");
    } else if (action == "end at 0") {
      QVERIFY(QMetaObject::invokeMethod(dlg.trackEdit(), "set_wvend"));
    } else if (action.endsWith(" junk")) {
      source->setText(junk);
      click(dlg, action.startsWith("insert") ? "pb_insert" : "pb_overwrite");
    } else if (action == "add 16") {
      for (int k = 1; k < 16; ++k)
        click(dlg, "pb_addtrack");
      QCOMPARE(dlg.trackEdit()->composition().trackCount(), 16);
      QVERIFY(::told().isEmpty());
      click(dlg, "pb_addtrack");
      QCOMPARE(dlg.trackEdit()->composition().trackCount(), 16);
    } else if (action == "close full") {
      const QString folder = m_dir.filePath("full");
      prompts().answer(int(QMessageBox::Save));
      prompts().answer(folder + "/mix.cms");
      const FullFolder full(folder);
      QVERIFY(!dlg.close());
      QVERIFY(dlg.isVisible() && dlg.isWindowModified());
      // The save question and the name come first.
      prompts().asked = prompts().asked.mid(2);
    }
    const QStringList shown = ::told();
    if (told.isEmpty()) {
      QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
    } else {
      QCOMPARE(shown.size(), 1);
      QVERIFY2(shown.first().contains(told), qPrintable(shown.first()));
      QCOMPARE(prompts().asked.first().parent->window(), &dlg);
      QCOMPARE(dlg.trackEdit()->composition().target().lSamples, length);
    }
    ComposerSetup setup = dlg.trackEdit()->composition();
    QCOMPARE(describe(setup, 0), track);
  }

  // "Set End to Cursor" with the cursor beyond what a waveform holds is
  // refused at once, with the reason, and changes nothing.
  void endBeyondAWaveformIsRefused()
  {
    TrackEdit w;
    w.setup().track(0)->appendSegment(makeSegment(0, 2000, 2 * Clock, m_wave));
    w.setup().adjustTarget();
    const qint64 before = w.composition().target().lSamples;
    w.setCsrSample(3e9);
    QVERIFY(QMetaObject::invokeMethod(&w, "set_wvend"));
    QCOMPARE(w.composition().target().lSamples, before);
    QCOMPARE(w.undoCount(), 0);
    QCOMPARE(told().size(), 1);
    QVERIFY2(told().first().contains(QString::number(MaxWaveformSamples)),
             qPrintable(told().first()));
    // At the limit it is taken.
    w.setCsrSample(double(MaxWaveformSamples));
    QVERIFY(QMetaObject::invokeMethod(&w, "set_wvend"));
    QCOMPARE(w.composition().target().lSamples, qint64(MaxWaveformSamples));
  }

  // A settings file whose length mode follows the tracks (or the longest
  // segment) loads with the length they give, not the length it states.
  void loadedLengthModeIsFollowed_data()
  {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("follows");
    QTest::newRow("longest track") << 0 << true;
    QTest::newRow("longest segment") << 1 << true;
    QTest::newRow("user defined keeps its own") << 2 << false;
  }

  void loadedLengthModeIsFollowed()
  {
    QFETCH(int, mode);
    QFETCH(bool, follows);
    TrackEdit other;
    other.setup().track(0)->appendSegment(makeSegment(0, 2000, 2 * Clock, m_wave));
    other.setup().track(0)->appendSegment(makeSegment(2500, 2000, 2 * Clock, m_wave));
    other.setup().target().iLenMode = mode;
    other.setup().adjustTarget();
    const qint64 samples = follows ? other.composition().target().lSamples : 0;
    QVERIFY(samples > 0 || !follows);
    const QString cms = m_dir.filePath("stated.cms");
    QVERIFY(other.saveAll(cms));
    QFile file(cms);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray body = file.readAll();
    file.close();
    // The file states no length at all.
    const int at = body.indexOf("<TargetWv");
    const int from = body.indexOf("lSamples=\"", at) + 10;
    body.replace(from, body.indexOf('"', from) - from, "0");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(body) == body.size());
    file.close();

    TrackEdit w;
    QVERIFY(w.loadAll(cms));
    QCOMPARE(w.composition().target().iLenMode, mode);
    QCOMPARE(w.composition().target().lSamples, samples);
  }

  // The segment dialog's count of used samples is labelled as a count: 499
  // uses samples 0 to 498, and the field says so where the user reads it.
  void usedSamplesAreLabelledAsACount()
  {
    ComposerSegment segment = makeSegment(0, 1000, Clock, m_wave);
    DlgWvEdit dlg(Clock, 0, -1, &segment);
    child<QTabWidget>(dlg, "tabWidget")->setCurrentWidget(child<QWidget>(dlg, "tab_truncation"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    type(&dlg, "le_usedsamples", "499");
    ComposerSegment out;
    dlg.getSegment(&out);
    QCOMPARE(out.lUsed, qint64(499));
    QLabel* label = child<QLabel>(dlg, "lb_usedsamples");
    QVERIFY2(!label->text().contains("Last") && label->text().contains("Samples"),
             qPrintable(label->text()));
    // Beyond the source, the user is told under the same name.
    prompts().clear();
    type(&dlg, "le_usedsamples", "5000");
    QCOMPARE(told().size(), 1);
    QVERIFY2(told().first().startsWith(label->text() + ": 5000 is above"),
             qPrintable(told().first()));
  }
};

ZINTARA_TEST_MAIN(TestComposerTyped)
#include "tst_composertyped.moc"

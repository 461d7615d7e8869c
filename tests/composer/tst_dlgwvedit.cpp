#include "composer/composersegment.h"
#include "composer/composersetup.h"
#include "composer/dlgwvedit.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "tests/composer/dialogfixtures.h"
#include "tests/support/testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

bool writeWave(const QString& path, int n, double clock)
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = clock;
  p.lSamples = n;
  p.listI.fill(0.25f, n);
  p.listQ.fill(0.0f, n);
  VhFileIO writer;
  return writer.createWaveform(&p, path, nullptr, nullptr, nullptr);
}

// A 10000-sample 1 MHz source, using 5000 samples from sample 100, placed at
// target sample 2000, with every field away from its default.
ComposerSegment sampleSegment()
{
  ComposerSegment s;
  s.sName = "/data/source.wv";
  s.bMissing = true;
  s.dFOfs = 1e5;
  s.dLOfs = 3.5;
  s.bAdjOfs = false;
  s.dAdjLim = 0.5;
  s.dFadeIn = 1e-4;
  s.iFadeIn = 1;
  s.dFadeOut = 2e-4;
  s.iFadeOut = 3;
  s.lSamples = 10000;
  s.dSrcClk = 1e6;
  s.lStart = 100;
  s.lUsed = 5000;
  s.lTarget = 2000;
  s.bMkr = true;
  s.bWrap = true;
  s.bSelected = true;
  return s;
}

} // namespace

class TestDlgWvEdit : public QObject
{
  Q_OBJECT

private slots:
  void init() { ScriptedPrompts::current()->clear(); }

  void showsTheSegment()
  {
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    QCOMPARE(d.windowTitle(), QString("Edit Waveform"));
    QCOMPARE(child<QTabWidget>(&d, "tabWidget")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(&d, "le_file")->text(), seg.sName);
    QCOMPARE(field(&d, "le_levoffset")->value(), 3.5);
    QCOMPARE(field(&d, "le_freqoffset")->value(), 1e5);
    QCOMPARE(field(&d, "le_fofsdev")->value(), 0.5);
    QVERIFY(!child<QCheckBox>(&d, "cb_fofsdev")->isChecked());
    QCOMPARE(field(&d, "le_startsample")->value(), 100.0);
    QCOMPARE(field(&d, "le_usedsamples")->value(), 5000.0);
    QCOMPARE(field(&d, "le_pos_sample")->value(), 2000.0);
    QCOMPARE(field(&d, "le_pos_time")->value(), 2e-3);
    QVERIFY(child<QRadioButton>(&d, "rb_wraparound")->isChecked());
    QVERIFY(!child<QRadioButton>(&d, "rb_truncate")->isChecked());
    QVERIFY(child<QCheckBox>(&d, "cb_markers")->isChecked());
    QCOMPARE(field(&d, "le_fadein")->value(), 1e-4);
    QCOMPARE(field(&d, "le_fadeout")->value(), 2e-4);
    QCOMPARE(child<QComboBox>(&d, "cb_fadein")->currentText(), QString("Raised Cosine"));
    QCOMPARE(child<QComboBox>(&d, "cb_fadeout")->currentText(), QString("Blank"));
    QVERIFY(field(&d, "le_pos_sample")->toolTip().startsWith("Start Sample in Target Waveform"));
    QCOMPARE(d.findChild<QCheckBox*>("cb_fofsdev")->toolTip(),
             QString("Allow Frequency Offset Adjustments to Solve Wrap Around Problems"));
  }

  void shapesAreListedByIndex()
  {
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    const QStringList expected = {"Linear", "Raised Cosine", "Square Root", "Blank"};
    for (const char* name : {"cb_fadein", "cb_fadeout"}) {
      QComboBox* box = child<QComboBox>(&d, name);
      QCOMPARE(box->count(), expected.size());
      for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(box->itemText(i), expected.at(i));
    }
  }

  void userEditsAndAccepts()
  {
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 1000, -1, &seg);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    QLineEdit* file = child<QLineEdit>(&d, "le_file");
    file->selectAll();
    QTest::keyClicks(file, "/data/other.wv");
    type(&d, "le_levoffset", "12.25");
    type(&d, "le_freqoffset", "-2.5M");
    type(&d, "le_fofsdev", "7");
    child<QCheckBox>(&d, "cb_fofsdev")->click();
    type(&d, "le_startsample", "300");
    type(&d, "le_usedsamples", "4000");
    type(&d, "le_pos_sample", "7000");
    child<QRadioButton>(&d, "rb_truncate")->click();
    child<QCheckBox>(&d, "cb_markers")->click();
    type(&d, "le_fadein", "1m");
    type(&d, "le_fadeout", "500u");
    child<QComboBox>(&d, "cb_fadein")->setCurrentIndex(2);
    child<QComboBox>(&d, "cb_fadeout")->setCurrentIndex(0);
    // Return in a field commits the value and presses no button.
    QVERIFY(d.isVisible());
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());

    QTest::mouseClick(child<QPushButton>(&d, "cb_accept"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));

    ComposerSegment out = seg;
    d.getSegment(&out);
    QCOMPARE(out.sName, QString("/data/other.wv"));
    QCOMPARE(out.dLOfs, 12.25);
    QCOMPARE(out.dFOfs, -2.5e6);
    QCOMPARE(out.dAdjLim, 7.0);
    QVERIFY(out.bAdjOfs);
    QCOMPARE(out.lStart, qint64(300));
    QCOMPARE(out.lUsed, qint64(4000));
    QCOMPARE(out.lTarget, qint64(7000));
    QVERIFY(!out.bWrap);
    QVERIFY(!out.bMkr);
    QCOMPARE(out.dFadeIn, 1e-3);
    QCOMPARE(out.dFadeOut, 5e-4);
    QCOMPARE(out.iFadeIn, 2);
    QCOMPARE(out.iFadeOut, 0);
    // What the dialog does not edit stays as it was.
    QCOMPARE(out.lSamples, qint64(10000));
    QCOMPARE(out.dSrcClk, 1e6);
    QVERIFY(out.bMissing);
    QVERIFY(out.bSelected);
    d.getSegment(nullptr);
  }

  void closeDiscardsTheEdits()
  {
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    type(&d, "le_levoffset", "40");
    QTest::mouseClick(child<QPushButton>(&d, "cb_close"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(seg.dLOfs, 3.5);
  }

  // Every field takes a value at each of its limits as typed, and one step
  // beyond them or with more digits than it shows it holds what it shows
  // and tells the user so.
  void fieldsHoldTheirValueOrTell_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("held");
    QTest::addColumn<int>("tells");
    const auto row = [](const char* name, const char* what, const char* typed, double held,
                        int tells) {
      QTest::newRow(qPrintable(QString(name) + ": " + what)) << name << typed << held << tells;
    };
    row("le_levoffset", "lowest", "0", 0.0, 0);
    row("le_levoffset", "highest", "100", 100.0, 0);
    row("le_levoffset", "below", "-1", 0.0, 1);
    row("le_levoffset", "above", "101", 100.0, 1);
    row("le_levoffset", "more digits", "3.14159", 3.14, 1);
    row("le_freqoffset", "lowest", "-100M", -1e8, 0);
    row("le_freqoffset", "highest", "100M", 1e8, 0);
    row("le_freqoffset", "below", "-101M", -1e8, 1);
    row("le_freqoffset", "above", "101M", 1e8, 1);
    row("le_freqoffset", "every digit kept", "1.000001M", 1000001.0, 0);
    row("le_freqoffset", "more digits", "12.3456789k", 12345.679, 1);
    row("le_fofsdev", "lowest", "0", 0.0, 0);
    row("le_fofsdev", "highest", "100", 100.0, 0);
    row("le_fofsdev", "above", "101", 100.0, 1);
    row("le_fofsdev", "more digits", "0.1234", 0.123, 1);
    row("le_startsample", "lowest", "0", 0.0, 0);
    // Also cuts the used samples to the one the source has left, told too.
    row("le_startsample", "highest", "9999", 9999.0, 1);
    row("le_startsample", "below", "-1", 0.0, 1);
    row("le_startsample", "above", "10000", 9999.0, 2);
    row("le_startsample", "a fraction", "5.5", 6.0, 1);
    row("le_usedsamples", "lowest", "1", 1.0, 0);
    row("le_usedsamples", "highest", "9900", 9900.0, 0);
    row("le_usedsamples", "below", "0", 1.0, 1);
    row("le_usedsamples", "above", "9901", 9900.0, 1);
    row("le_pos_sample", "lowest", "0", 0.0, 0);
    row("le_pos_sample", "highest", "999995001", 999995001.0, 0);
    row("le_pos_sample", "below", "-1", 0.0, 1);
    row("le_pos_sample", "above", "999995002", 999995001.0, 1);
    row("le_pos_time", "lowest", "0", 0.0, 0);
    row("le_pos_time", "highest", "999.995001", 999.995001, 0);
    row("le_pos_time", "above", "1000", 999.995001, 1);
    row("le_pos_time", "more digits", "1.2345678m", 1.234568e-3, 1);
    row("le_fadein", "lowest", "0", 0.0, 0);
    row("le_fadein", "highest", "5m", 5e-3, 0);
    row("le_fadein", "above", "5.001m", 5e-3, 1);
    row("le_fadein", "more digits", "1.2345678m", 1.234568e-3, 1);
    row("le_fadeout", "below", "-1m", 0.0, 1);
    row("le_fadeout", "highest", "5m", 5e-3, 0);
  }

  void fieldsHoldTheirValueOrTell()
  {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(double, held);
    QFETCH(int, tells);
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    type(&d, name.toLatin1().constData(), typed);
    const double value = field(&d, name.toLatin1().constData())->value();
    QVERIFY2(qAbs(value - held) <= 1e-12 * qMax(1.0, qAbs(held)),
             qPrintable(QString::number(value, 'g', 17)));
    QCOMPARE(prompts->asked.size(), tells);
  }

  // A fade may take as long as the segment plays on the target, also when
  // it is resampled to a faster clock, and follows the samples used.
  void fadesReachOverThePlayTime_data()
  {
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("srcClock");
    QTest::addColumn<QString>("used");
    QTest::addColumn<double>("longest");
    QTest::newRow("same clock") << 1e6 << 1e6 << "5000" << 5e-3;
    QTest::newRow("upsampled") << 10e6 << 1e6 << "1000" << 1e-3;
    QTest::newRow("downsampled") << 1e6 << 4e6 << "4000" << 1e-3;
  }

  void fadesReachOverThePlayTime()
  {
    QFETCH(double, clock);
    QFETCH(double, srcClock);
    QFETCH(QString, used);
    QFETCH(double, longest);
    ComposerSegment seg = sampleSegment();
    seg.dSrcClk = srcClock;
    seg.dFadeIn = 0;
    seg.dFadeOut = 0;
    DlgWvEdit d(clock, 0, -1, &seg);
    type(&d, "le_usedsamples", used);
    for (const char* fade : {"le_fadein", "le_fadeout"}) {
      type(&d, fade, "1");
      QVERIFY(qAbs(field(&d, fade)->value() - longest) < 1e-9);
    }
  }

  // Another source file brings its own length and clock: the fields offer
  // its samples, the whole file used, and the fades its play time.
  void newSourceOffersItsSamples()
  {
    QTemporaryDir dir;
    const QString other = dir.filePath("other.wv");
    QVERIFY(writeWave(other, 3000, 2e6));
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    ScriptedPrompts::current()->answer(other);
    QTest::mousePress(child<QPushButton>(&d, "pb_in1"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(&d, "le_file")->text(), other);
    QCOMPARE(field(&d, "le_startsample")->value(), 0.0);
    QCOMPARE(field(&d, "le_usedsamples")->value(), 3000.0);
    type(&d, "le_usedsamples", "5000");
    QCOMPARE(field(&d, "le_usedsamples")->value(), 3000.0);
    type(&d, "le_fadein", "1");
    QCOMPARE(field(&d, "le_fadein")->value(), 1.5e-3);
  }

  // The position is limited to [first free sample, last sample + 1 - target
  // length of the segment].
  void positionLimits_data()
  {
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("srcClock");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::newRow("no limit") << 1e6 << 1e6 << qint64(5000) << qint64(1000) << qint64(-1) << 1000.0
                              << 1e9 + 1 - 5000;
    QTest::newRow("gap to the next segment")
        << 1e6 << 1e6 << qint64(5000) << qint64(1000) << qint64(19999) << 1000.0 << 15000.0;
    // 1 MHz / 2 MHz * 5001 = 2500.5, rounded to 2501 as the composer places it.
    QTest::newRow("faster source, length as placed")
        << 1e6 << 2e6 << qint64(5001) << qint64(0) << qint64(9999) << 0.0 << 7499.0;
    // A segment longer than its gap can only start at the gap's beginning.
    QTest::newRow("segment longer than its gap")
        << 1e6 << 1e6 << qint64(5000) << qint64(3000) << qint64(3999) << 3000.0 << 3000.0;
    // A source without a clock rate plays at the target's rate.
    QTest::newRow("source without clock rate")
        << 1e6 << 0.0 << qint64(5000) << qint64(0) << qint64(9999) << 0.0 << 5000.0;
  }

  void positionLimits()
  {
    QFETCH(double, clock);
    QFETCH(double, srcClock);
    QFETCH(qint64, used);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    ComposerSegment seg = sampleSegment();
    seg.dSrcClk = srcClock;
    seg.lUsed = used;
    seg.lTarget = first;
    DlgWvEdit d(clock, first, last, &seg);
    type(&d, "le_pos_sample", "2G");
    QCOMPARE(field(&d, "le_pos_sample")->value(), highest);
    QCOMPARE(field(&d, "le_pos_time")->value(), highest / clock);
    type(&d, "le_pos_sample", "-5");
    QCOMPARE(field(&d, "le_pos_sample")->value(), lowest);
    QCOMPARE(field(&d, "le_pos_time")->value(), lowest / clock);
    type(&d, "le_pos_time", "1000");
    QCOMPARE(field(&d, "le_pos_time")->value(), highest / clock);
  }

  void startBeyondTheSourceShowsItsLastSample()
  {
    ComposerSegment seg = sampleSegment();
    seg.lStart = 10000;
    DlgWvEdit d(1e6, 0, -1, &seg);
    QCOMPARE(field(&d, "le_startsample")->value(), 9999.0);
  }

  // An empty source has no last sample; the fields stay at their lower
  // limits rather than offering a negative start.
  void emptySourceOffersNoNegativeStart()
  {
    ComposerSegment seg = sampleSegment();
    seg.lSamples = 0;
    seg.lStart = 0;
    seg.lUsed = 0;
    DlgWvEdit d(1e6, 0, -1, &seg);
    type(&d, "le_startsample", "-10");
    QCOMPARE(field(&d, "le_startsample")->value(), 0.0);
    ComposerSegment out = seg;
    d.getSegment(&out);
    QCOMPARE(out.lStart, qint64(0));
  }

  // A later start cuts the used samples to what the source has left, and
  // says so with the value and the limit; an earlier one gives them back,
  // as the segment or the user gave them.
  void startSampleLimitsTheUsedSamples()
  {
    ComposerSegment seg = sampleSegment();
    seg.lSamples = 1000;
    seg.lStart = 0;
    seg.lUsed = 1000;
    DlgWvEdit d(1e6, 0, -1, &seg);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    type(&d, "le_startsample", "100");
    QCOMPARE(field(&d, "le_usedsamples")->value(), 900.0);
    QVERIFY(field(&d, "le_usedsamples")->toolTip().contains("Max =  900"));
    QCOMPARE(prompts->titles(), QStringList{"Edit Waveform"});
    QCOMPARE(prompts->asked.last().text,
             QString("Used Samples: 1000 samples do not fit from source sample 100 at target "
                     "sample 2000; at most 900 do: the field holds 900, and 1000 again once they "
                     "fit."));
    prompts->clear();
    type(&d, "le_startsample", "0");
    QCOMPARE(field(&d, "le_usedsamples")->value(), 1000.0);
    QVERIFY(prompts->asked.isEmpty());

    // A count the user typed comes back the same way.
    type(&d, "le_usedsamples", "800");
    type(&d, "le_startsample", "300");
    QCOMPARE(field(&d, "le_usedsamples")->value(), 700.0);
    QCOMPARE(prompts->asked.size(), 1);
    type(&d, "le_startsample", "100");
    QCOMPARE(field(&d, "le_usedsamples")->value(), 800.0);
    ComposerSegment out = seg;
    d.getSegment(&out);
    QCOMPARE(out.lStart, qint64(100));
    QCOMPARE(out.lUsed, qint64(800));

    // Typed beyond its limit, the field itself tells and holds the limit.
    prompts->clear();
    type(&d, "le_usedsamples", "950");
    QCOMPARE(field(&d, "le_usedsamples")->value(), 900.0);
    QCOMPARE(prompts->asked.size(), 1);
  }

  void sampleAndTimeFollowEachOther()
  {
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    QSignalSpy sampleUpdates(field(&d, "le_pos_sample"), &QtNumericEdit::valueUpdated);
    QSignalSpy timeUpdates(field(&d, "le_pos_time"), &QtNumericEdit::valueUpdated);

    type(&d, "le_pos_time", "2.5m");
    QCOMPARE(field(&d, "le_pos_sample")->value(), 2500.0);
    QCOMPARE(sampleUpdates.count(), 1);
    QCOMPARE(timeUpdates.count(), 1);

    type(&d, "le_pos_sample", "4000");
    QCOMPARE(field(&d, "le_pos_time")->value(), 4e-3);
    QCOMPARE(sampleUpdates.count(), 2);
    QCOMPARE(timeUpdates.count(), 2);
  }

  // A shape outside the list (a damaged settings file) plays without a fade:
  // the box shows no entry and the segment keeps its code until the user
  // picks one, never the "Linear" fade that the box would otherwise show.
  void unknownShapeIsKept()
  {
    ComposerSegment seg = sampleSegment();
    seg.iFadeIn = 9;
    seg.iFadeOut = -2;
    DlgWvEdit d(1e6, 0, -1, &seg);
    QCOMPARE(child<QComboBox>(&d, "cb_fadein")->currentText(), QString());
    ComposerSegment out = seg;
    d.getSegment(&out);
    QCOMPARE(out.iFadeIn, 9);
    QCOMPARE(out.iFadeOut, -2);
    child<QComboBox>(&d, "cb_fadein")->setCurrentIndex(2);
    d.getSegment(&out);
    QCOMPARE(out.iFadeIn, 2);
    QCOMPARE(out.iFadeOut, -2);
  }

  // Accepted untouched, the dialog gives back every value of the segment
  // as it was, also those its fields show rounded or outside their range.
  void untouchedValuesComeBackExactly()
  {
    ComposerSegment seg = sampleSegment();
    seg.dLOfs = -6.125;
    seg.dFOfs = 123456789.125;
    seg.dAdjLim = 0.12345;
    seg.dFadeIn = 1.234567891e-4;
    seg.dFadeOut = 0.5;
    seg.lSamples = 3000000000LL;
    seg.lStart = 1234567891;
    seg.lUsed = 1000;
    seg.lTarget = 1234567891;
    DlgWvEdit d(1e6, 1000, -1, &seg);
    QCOMPARE(field(&d, "le_levoffset")->value(), -6.13);
    QCOMPARE(field(&d, "le_pos_sample")->value(), 1234567891.0);
    ComposerSegment out;
    d.getSegment(&out);
    for (double ComposerSegment::*f :
         {&ComposerSegment::dLOfs, &ComposerSegment::dFOfs, &ComposerSegment::dAdjLim,
          &ComposerSegment::dFadeIn, &ComposerSegment::dFadeOut})
      QCOMPARE(out.*f, seg.*f);
    QCOMPARE(out.lStart, seg.lStart);
    QCOMPARE(out.lTarget, seg.lTarget);
    // What the user types is what the segment gets.
    type(&d, "le_levoffset", "7.5");
    d.getSegment(&out);
    QCOMPARE(out.dLOfs, 7.5);
  }

  // The used samples and the position keep the segment within its room
  // before the next segment, with the length the composer places: typing
  // more is held at the most that fits, and the user is told.
  void segmentStaysInItsRoom_data()
  {
    QTest::addColumn<double>("srcClock");
    QTest::addColumn<QString>("used");
    QTest::addColumn<double>("shownUsed");
    QTest::addColumn<double>("lastStart");
    // Room from 2000 to 9999: 8000 target samples; the source has 9900 from sample 100.
    QTest::newRow("same clock") << 1e6 << "9000" << 8000.0 << 2000.0;
    QTest::newRow("faster source") << 2e6 << "9900" << 9900.0 << 5050.0;
    // 4000 samples at 0.5 MHz take 8000 target samples; 4001 would take 8002.
    QTest::newRow("slower source") << 5e5 << "5000" << 4000.0 << 2000.0;
    QTest::newRow("within the room") << 1e6 << "3000" << 3000.0 << 7000.0;
  }

  void segmentStaysInItsRoom()
  {
    QFETCH(double, srcClock);
    QFETCH(QString, used);
    QFETCH(double, shownUsed);
    QFETCH(double, lastStart);
    ComposerSegment seg = sampleSegment();
    seg.dSrcClk = srcClock;
    seg.lUsed = 1000;
    seg.dFadeIn = seg.dFadeOut = 0;
    DlgWvEdit d(1e6, 1000, 9999, &seg);
    type(&d, "le_usedsamples", used);
    QCOMPARE(field(&d, "le_usedsamples")->value(), shownUsed);
    QCOMPARE(ScriptedPrompts::current()->asked.isEmpty(), used.toDouble() == shownUsed);
    type(&d, "le_pos_sample", "20000");
    QCOMPARE(field(&d, "le_pos_sample")->value(), lastStart);
    ComposerSegment out = seg;
    d.getSegment(&out);
    ComposerSetup setup;
    qint64 first = 0, last = 0;
    QVERIFY(setup.segmentBorders(&out, &first, &last));
    QCOMPARE(last, qint64(9999));
    // Shortened, it can move later, and then use only what still fits.
    type(&d, "le_usedsamples", "100");
    type(&d, "le_pos_sample", "9000");
    type(&d, "le_usedsamples", "9000");
    d.getSegment(&out);
    QVERIFY(setup.segmentBorders(&out, &first, &last));
    QCOMPARE(first, qint64(9000));
    QCOMPARE(last, qint64(9999));
  }

  // A fade the user gave is not cut without a word when the segment gets
  // shorter; the run plays it as far as the segment lasts.
  void fadeStaysWhenTheSegmentShortens()
  {
    ComposerSegment seg = sampleSegment();
    seg.dFadeIn = 4e-3;
    DlgWvEdit d(1e6, 0, -1, &seg);
    type(&d, "le_usedsamples", "1000");
    QCOMPARE(field(&d, "le_fadein")->value(), 4e-3);
    type(&d, "le_fadeout", "3m");
    QCOMPARE(field(&d, "le_fadeout")->value(), 1e-3);
  }

  // A new source longer than the room is used as far as it fits, and the
  // dialog says so.
  void newSourceLongerThanItsRoom()
  {
    QTemporaryDir dir;
    const QString other = dir.filePath("long.wv");
    QVERIFY(writeWave(other, 3000, 2e6));
    ComposerSegment seg = sampleSegment();
    seg.lTarget = 2000;
    DlgWvEdit d(1e6, 0, 2999, &seg);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->answer(other);
    QTest::mousePress(child<QPushButton>(&d, "pb_in1"), Qt::LeftButton);
    QCOMPARE(field(&d, "le_startsample")->value(), 0.0);
    QCOMPARE(field(&d, "le_usedsamples")->value(), 2000.0);
    QCOMPARE(prompts->asked.last().text,
             QString("'%1' holds 3000 samples; from target sample 2000 on, 2000 of them fit "
                     "before the next segment. The segment uses 2000.")
                 .arg(other));
  }

  // Sources of more than 2^31 samples keep their whole-number positions.
  void largeSampleNumbersComeBackWhole()
  {
    ComposerSegment seg = sampleSegment();
    seg.lSamples = 4000000000LL;
    seg.lStart = 2500000000LL;
    seg.lUsed = 1000;
    DlgWvEdit d(1e6, 0, -1, &seg);
    ComposerSegment out = seg;
    d.getSegment(&out);
    QCOMPARE(out.lStart, qint64(2500000000LL));
  }

  void selectFileAsksForAnExistingWaveform()
  {
    const ComposerSegment seg = sampleSegment();
    DlgWvEdit d(1e6, 0, -1, &seg);
    ScriptedPrompts* prompts = ScriptedPrompts::current();

    press(&d, "pb_in1");
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked[0].kind, QString("open"));
    QCOMPARE(prompts->asked[0].title, QString("Select waveform file"));
    QCOMPARE(prompts->asked[0].text, QString("/data/source.wv"));
    QCOMPARE(child<QLineEdit>(&d, "le_file")->text(), QString("/data/source.wv"));

    prompts->answer(QString("/data/chosen.wv"));
    press(&d, "pb_in1");
    QCOMPARE(child<QLineEdit>(&d, "le_file")->text(), QString("/data/chosen.wv"));
  }
};

ZINTARA_TEST_MAIN(TestDlgWvEdit)
#include "tst_dlgwvedit.moc"

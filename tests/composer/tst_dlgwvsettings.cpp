/*
 * Exercises the target waveform settings dialog through its named child widgets. Each test builds
 * a ComposerTarget, opens DlgWvSettings on it, drives radio buttons and numeric fields with the
 * fixture helpers, and reads the result back through getTarget. The length mode gates which unit
 * buttons and length fields are enabled. The sample-count and play-time fields convert into each
 * other at the clock rate. Prompts are recorded by ScriptedPrompts, so a test can count warnings
 * or queue a file-dialog answer.
 */
#include "composer/composertarget.h"
#include "composer/dlgwvsettings.h"
#include "tests/composer/dialogfixtures.h"
#include "tests/support/testmain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Finds a radio button by the dialog's object name, such as rb_user, rb_samples or rb_fixed.
QRadioButton* radio(QWidget* d, const char* name)
{
  return child<QRadioButton>(d, name);
}

// A user-defined length of 1000 samples at a user-defined 1 MHz.
ComposerTarget userTarget(bool samples)
{
  ComposerTarget t;
  t.sName = "/out/target.wv";
  // Mode 2 is the user-defined length that rb_user selects, as the showsTheTarget rows pair them.
  // bSamples picks whether that length is entered as samples or as play time.
  t.iLenMode = 2;
  t.bSamples = samples;
  t.lSamples = 1000;
  t.dTime = 1e-3;
  // bClk false selects the fixed user clock (rb_fixed). 1000 samples at 1 MHz are exactly the 1 ms
  // in dTime, so both lengths agree.
  t.bClk = false;
  t.dUsrClk = 1e6;
  return t;
}

} // namespace

// QtTest runs each private slot as a test, once per row when a slot of the same name plus _data
// adds rows.
class TestDlgWvSettings : public QObject
{
  Q_OBJECT

private slots:
  // Runs before each test, so every count of asked prompts starts from zero.
  void init() { ScriptedPrompts::current()->clear(); }

  void showsTheTarget_data()
  {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::newRow("longest track") << 0 << "rb_longesttrack";
    QTest::newRow("longest segment") << 1 << "rb_longestsegment";
    QTest::newRow("user defined") << 2 << "rb_user";
  }

  void showsTheTarget()
  {
    QFETCH(int, mode);
    QFETCH(QString, checked);
    ComposerTarget t = userTarget(true);
    t.iLenMode = mode;
    // 2500000 samples at 2 MHz would be 1.25 s, not 2.5 s, so the checks show that each stored
    // value is displayed as given rather than recomputed from the other.
    t.lSamples = 2500000;
    t.dTime = 2.5;
    t.dUsrClk = 2e6;
    DlgWvSettings d(&t);
    QCOMPARE(d.windowTitle(), QString("Target Waveform Settings"));
    QVERIFY(radio(&d, checked.toLatin1().constData())->isChecked());
    QCOMPARE(child<QLineEdit>(&d, "le_file")->text(), QString("/out/target.wv"));
    QVERIFY(radio(&d, "rb_samples")->isChecked());
    QVERIFY(radio(&d, "rb_fixed")->isChecked());
    QCOMPARE(field(&d, "le_targetsamples")->value(), 2500000.0);
    QCOMPARE(field(&d, "le_playtime")->value(), 2.5);
    QCOMPARE(field(&d, "le_clockrate")->value(), 2e6);

    ComposerTarget out;
    d.getTarget(&out);
    QCOMPARE(out.iLenMode, mode);
    QCOMPARE(out.lSamples, qint64(2500000));
    QCOMPARE(out.dUsrClk, 2e6);
  }

  void lengthFieldsFollowTheChoice_data()
  {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("unitsEnabled");
    QTest::addColumn<bool>("samplesEnabled");
    QTest::addColumn<bool>("timeEnabled");
    QTest::newRow("longest track") << "rb_longesttrack"
                                   << "rb_samples" << false << false << false;
    QTest::newRow("longest segment") << "rb_longestsegment"
                                     << "rb_playtime" << false << false << false;
    QTest::newRow("user, samples") << "rb_user"
                                   << "rb_samples" << true << true << false;
    QTest::newRow("user, time") << "rb_user"
                                << "rb_playtime" << true << false << true;
  }

  void lengthFieldsFollowTheChoice()
  {
    QFETCH(QString, mode);
    QFETCH(QString, unit);
    QFETCH(bool, unitsEnabled);
    QFETCH(bool, samplesEnabled);
    QFETCH(bool, timeEnabled);
    // Start from the opposite choice, so that every click changes something.
    ComposerTarget t = userTarget(unit != "rb_samples");
    // The mode also starts opposite: the rb_user row starts from longest track (0), the other rows
    // from user-defined (2).
    t.iLenMode = mode == "rb_user" ? 0 : 2;
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The length unit can only be chosen while the length is user-defined.
    QRadioButton* modeButton = radio(&d, mode.toLatin1().constData());
    QRadioButton* unitButton = radio(&d, unit.toLatin1().constData());
    // Unit buttons respond only in user mode. So the unit is clicked after switching to user mode,
    // or before leaving it.
    if (mode == "rb_user") {
      modeButton->click();
      unitButton->click();
    } else {
      unitButton->click();
      modeButton->click();
    }
    QVERIFY(modeButton->isChecked());
    QVERIFY(unitButton->isChecked());
    // In the "user, time" row, for example, both unit buttons are enabled but le_targetsamples is
    // disabled.
    QCOMPARE(radio(&d, "rb_samples")->isEnabled(), unitsEnabled);
    QCOMPARE(radio(&d, "rb_playtime")->isEnabled(), unitsEnabled);
    QCOMPARE(field(&d, "le_targetsamples")->isEnabled(), samplesEnabled);
    QCOMPARE(field(&d, "le_playtime")->isEnabled(), timeEnabled);
  }

  void clockFieldFollowsTheChoiceYetIsReturned()
  {
    ComposerTarget t = userTarget(true);
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(field(&d, "le_clockrate")->isEnabled());
    // "20M" is read with its suffix as 2e7 Hz. getTarget still returns this value after rb_highest
    // sets bClk and disables the field.
    type(&d, "le_clockrate", "20M");
    radio(&d, "rb_highest")->click();
    QVERIFY(!field(&d, "le_clockrate")->isEnabled());
    ComposerTarget out;
    d.getTarget(&out);
    QVERIFY(out.bClk);
    QCOMPARE(out.dUsrClk, 2e7);
  }

  void samplesAndTimeConvertAtTheClock()
  {
    ComposerTarget t = userTarget(true);
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    type(&d, "le_targetsamples", "2500000");
    QCOMPARE(field(&d, "le_playtime")->value(), 2.5);
    radio(&d, "rb_playtime")->click();
    // rb_playtime is clicked first so that the play time becomes the entered length. "1m" is 1e-3
    // s, which is 1000 samples at 1 MHz.
    type(&d, "le_playtime", "1m");
    QCOMPARE(field(&d, "le_targetsamples")->value(), 1000.0);
  }

  // Every field takes a value at each of its limits as typed, and one step
  // beyond them or with more digits than it shows it holds what it shows
  // and tells the user so. The clock ends at the highest clock a waveform
  // file can state.
  void fieldsHoldTheirValueOrTell_data()
  {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("held");
    QTest::addColumn<bool>("told");
    const auto row = [](const char* name, const char* what, const char* typed, double held,
                        bool told) {
      QTest::newRow(qPrintable(QString(name) + ": " + what)) << name << typed << held << told;
    };
    row("le_clockrate", "lowest", "100", 100.0, false);
    row("le_clockrate", "below", "99", 100.0, true);
    row("le_clockrate", "highest", "600M", 6e8, false);
    row("le_clockrate", "above", "600000001", 6e8, true);
    row("le_clockrate", "800 MHz", "800M", 6e8, true);
    row("le_clockrate", "every digit kept", "122.881234M", 122881234.0, false);
    // The clock is held in whole hertz: 122881234.5678 Hz becomes 122881235 and is told.
    row("le_clockrate", "more digits", "122.8812345678M", 122881235.0, true);
    row("le_targetsamples", "lowest", "0", 0.0, false);
    row("le_targetsamples", "highest", "1000000000", 1e9, false);
    row("le_targetsamples", "below", "-1", 0.0, true);
    row("le_targetsamples", "above", "1000000001", 1e9, true);
    // Sample counts are whole: 12.5 is held as 13.
    row("le_targetsamples", "a fraction", "12.5", 13.0, true);
    row("le_playtime", "lowest", "0", 0.0, false);
    row("le_playtime", "highest", "3600", 3600.0, false);
    row("le_playtime", "below", "-1", 0.0, true);
    row("le_playtime", "above", "3601", 3600.0, true);
    row("le_playtime", "every digit kept", "1.234567m", 1.234567e-3, false);
    // One digit more than the row above is held rounded, as 1.234568e-3 s, and told.
    row("le_playtime", "more digits", "1.2345678m", 1.234568e-3, true);
  }

  void fieldsHoldTheirValueOrTell()
  {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(double, held);
    QFETCH(bool, told);
    // The length field the row types into is the one the user enters.
    const ComposerTarget t = userTarget(name != "le_playtime");
    DlgWvSettings d(&t);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    type(&d, name.toLatin1().constData(), typed);
    const double value = field(&d, name.toLatin1().constData())->value();
    // The tolerance is 1e-12 relative to the held value, but never tighter than 1e-12 absolute. On
    // failure it prints the field's value to 17 digits.
    QVERIFY2(qAbs(value - held) <= 1e-12 * qMax(1.0, qAbs(held)),
             qPrintable(QString::number(value, 'g', 17)));
    QCOMPARE(prompts->asked.size(), told ? 1 : 0);
    ComposerTarget out;
    d.getTarget(&out);
    // Only the clock row checks getTarget; the length rows compare the field alone.
    if (name == "le_clockrate")
      QCOMPARE(out.dUsrClk, held);
  }

  // The length that follows the one entered is shown as it is, also beyond
  // what a user may type there: it is what the target gets.
  void followingLengthIsShownAsItIs()
  {
    ComposerTarget t = userTarget(false);
    DlgWvSettings d(&t);
    type(&d, "le_clockrate", "600M");
    type(&d, "le_playtime", "3600");
    // 600 MHz for 3600 s gives 2.16e12 samples, far above the field's 1e9 limit, yet the field
    // shows this count, with a leading space in its text.
    QCOMPARE(field(&d, "le_targetsamples")->value(), 2.16e12);
    QCOMPARE(field(&d, "le_targetsamples")->text(), QString(" 2160000000000"));
    radio(&d, "rb_samples")->click();
    type(&d, "le_clockrate", "100");
    type(&d, "le_targetsamples", "1000000000");
    // 1e9 samples at 100 Hz give 1e7 s, far past the hour that can be typed into the play-time
    // field.
    QCOMPARE(field(&d, "le_playtime")->value(), 1e7);
    // Back within the limits, the fields' own limits stand again.
    type(&d, "le_targetsamples", "1000");
    QCOMPARE(field(&d, "le_playtime")->value(), 10.0);
    QCOMPARE(field(&d, "le_playtime")->maximum(), 3600.0);
  }

  void playTimeIsClampedToAnHour()
  {
    ComposerTarget t = userTarget(false);
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The sample count follows from the clamped 3600 s, not from the typed 5000 s.
    type(&d, "le_playtime", "5000");
    QCOMPARE(field(&d, "le_playtime")->value(), 3600.0);
    QCOMPARE(field(&d, "le_targetsamples")->value(), 3.6e9); // 3600 s at 1 MHz
  }

  // The entered length stays; the other one follows the new clock rate.
  void clockChangeKeepsTheEnteredLength_data()
  {
    QTest::addColumn<bool>("samples");
    QTest::addColumn<double>("expectedSamples");
    QTest::addColumn<double>("expectedTime");
    // With samples entered, 1000 stay and the time becomes 1000 / 2e6 = 0.5 ms. With time entered,
    // 1 ms stays and the count becomes 1e-3 * 2e6 = 2000.
    QTest::newRow("entered as samples") << true << 1000.0 << 0.5e-3;
    QTest::newRow("entered as time") << false << 2000.0 << 1e-3;
  }

  void clockChangeKeepsTheEnteredLength()
  {
    QFETCH(bool, samples);
    QFETCH(double, expectedSamples);
    QFETCH(double, expectedTime);
    ComposerTarget t = userTarget(samples);
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    type(&d, "le_clockrate", "2M");
    QCOMPARE(field(&d, "le_targetsamples")->value(), expectedSamples);
    QCOMPARE(field(&d, "le_playtime")->value(), expectedTime);
  }

  // The target's own values beyond what a user may type (a settings file's
  // clock below 100 Hz, more than 10^9 samples, more than an hour) show as
  // they are, come back unchanged, and the conversions use them.
  void targetValuesBeyondTheFieldsAreKept()
  {
    ComposerTarget t = userTarget(true);
    t.dUsrClk = 50.123456789;
    t.lSamples = 2000000001;
    // About 3.99e7 s: this matches the sample count at that clock and lies beyond the hour limit.
    t.dTime = 2000000001 / 50.123456789;
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(field(&d, "le_targetsamples")->value(), 2000000001.0);
    // The field shows the clock rounded to 50.123457, yet getTarget returns the stored value
    // unchanged because it was not edited.
    QVERIFY(qAbs(field(&d, "le_clockrate")->value() - 50.123457) < 1e-9);
    ComposerTarget out;
    d.getTarget(&out);
    QCOMPARE(out.dUsrClk, t.dUsrClk);
    QCOMPARE(out.lSamples, t.lSamples);
    QCOMPARE(out.dTime, t.dTime);
    type(&d, "le_targetsamples", "2000");
    QVERIFY(qAbs(field(&d, "le_playtime")->value() - 2000 / 50.123456789) < 1e-6);
  }

  // The count shown for a play time is the count the composition sets.
  void sampleCountOfAPlayTimeIsRounded()
  {
    ComposerTarget t = userTarget(false);
    DlgWvSettings d(&t);
    type(&d, "le_playtime", "2.5u");
    // 2.5 µs at 1 MHz is 2.5 samples, which is shown as 3.
    QCOMPARE(field(&d, "le_targetsamples")->value(), 3.0);
  }

  void userEditsAndAccepts()
  {
    ComposerTarget t;
    DlgWvSettings d(&t);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QLineEdit* file = child<QLineEdit>(&d, "le_file");
    // selectAll makes the typed name replace the current text instead of adding to it.
    file->selectAll();
    QTest::keyClicks(file, "/out/new.wv");
    radio(&d, "rb_fixed")->click();
    type(&d, "le_clockrate", "10M");
    radio(&d, "rb_user")->click();
    radio(&d, "rb_samples")->click();
    type(&d, "le_targetsamples", "123456");
    // Return in a field commits the value and presses no button.
    QVERIFY(d.isVisible());
    QVERIFY(ScriptedPrompts::current()->asked.isEmpty());
    QTest::mouseClick(child<QPushButton>(&d, "cb_accept"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));

    ComposerTarget out;
    d.getTarget(&out);
    QCOMPARE(out.sName, QString("/out/new.wv"));
    QCOMPARE(out.iLenMode, 2);
    QVERIFY(out.bSamples);
    QCOMPARE(out.lSamples, qint64(123456));
    // The play time is derived from the entered count at the typed clock: 123456 / 1e7 = 0.0123456
    // s.
    QCOMPARE(out.dTime, 123456 / 1e7);
    QVERIFY(!out.bClk);
    QCOMPARE(out.dUsrClk, 1e7);
    // The call is also made with a null target; the test requires only that it returns.
    d.getTarget(nullptr);
  }

  void closeRejects()
  {
    ComposerTarget t = userTarget(true);
    DlgWvSettings d(&t);
    // The dialog is never shown, yet clicking cb_close still sets the Rejected result.
    QTest::mouseClick(child<QPushButton>(&d, "cb_close"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }

  void selectFileAsksForAFileToSave()
  {
    ComposerTarget t = userTarget(true);
    DlgWvSettings d(&t);
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    // The answer is queued before pb_in1 is pressed, so the save prompt it opens returns that
    // answer.
    prompts->answer(QString("/out/chosen.wv"));
    press(&d, "pb_in1");
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked[0].kind, QString("save"));
    QCOMPARE(prompts->asked[0].title, QString("Select waveform file"));
    // The prompt starts from the current file name, and its answer replaces the text of le_file.
    QCOMPARE(prompts->asked[0].text, QString("/out/target.wv"));
    QCOMPARE(child<QLineEdit>(&d, "le_file")->text(), QString("/out/chosen.wv"));
  }
};

ZINTARA_TEST_MAIN(TestDlgWvSettings)
#include "tst_dlgwvsettings.moc"

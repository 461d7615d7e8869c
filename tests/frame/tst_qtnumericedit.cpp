/*
 * Qt Test suite for QtNumericEdit. It drives the field through its setters, typed keys, wheel
 * events and context-menu choices, then checks the field's text, value, "edit_mode" property,
 * valueUpdated emissions, tool tip and the prompts recorded by ScriptedPrompts. Each data slot
 * feeds rows to the slot of the same name without "_data", which reads them with QFETCH. The
 * anonymous-namespace helpers build a field for a Setup, send synthetic events and compare doubles
 * with a relative tolerance. ScriptedPrompts::current() is shared by every test, so tests clear it
 * before acting and again at the end so leftover prompts do not leak into the next test.
 */
#include "frame/qtnumericedit.h"
#include "tests/support/formlookup.h"
#include "tests/support/testmain.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Field configurations named by the data rows; rows store them as int because their column is
// typed int, and prepare maps each one back to init calls.
enum Setup { Hz, HzSmall, Seconds, Plain, Deg, Wide };

// Every case sets symmetric limits and a value of 0. HzSmall differs from Hz only by
// setPrefixEnabled(true), which the typing rows show makes a lower-case "m" read as milli instead
// of mega. Wide uses MaxDecimals so that typed values with many digits show in full, e.g.
// "1,000.25" shows " 1.00025 k". A setup outside the enum leaves the field as constructed.
void prepare(QtNumericEdit& field, int setup)
{
  switch (setup) {
  case Hz:
    field.initHz(-1e12, 1e12, 0.0);
    break;
  case HzSmall:
    field.initHz(-1e12, 1e12, 0.0);
    field.setPrefixEnabled(true);
    break;
  case Seconds:
    field.initSeconds(-1e6, 1e6, 0.0);
    break;
  case Plain:
    field.initPlain(-10.0, 10.0, 0.0);
    break;
  case Deg:
    field.initDeg(-180.0, 180.0, 0.0);
    break;
  case Wide:
    field.initPlain(-1e9, 1e9, 0.0);
    field.setDecimals(QtNumericEdit::MaxDecimals);
    break;
  }
}

// Tests pick the menu entry beforehand with ScriptedPrompts::answer. The event has mouse reason, a
// local point of (2,2), and the same point mapped to global coordinates.
void openMenu(QtNumericEdit& field)
{
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), field.mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(&field, &event);
}

// Relative tolerance of 1e-9 of the larger magnitude; the exact-equality test covers a == b == 0,
// where the bound would be zero. Example: close(1e6, 1e6 + 5e-4) gives 5e-4 <= 1e-3, so true;
// close(0, 1e-20) bounds at 1e-29, so false.
bool close(double a, double b)
{
  return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Sends a vertical wheel event with angleDelta (0, delta), where 120 is one notch, no pixel delta,
// buttons or modifiers. Acceptance is reset to false before sending, so the flag written back
// reports only whether the field accepted it; an unaccepted wheel event is one Qt passes on to the
// parent.
void wheel(QtNumericEdit& field, int delta, bool* accepted)
{
  QWheelEvent e(QPointF(5, 5), field.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  e.setAccepted(false);
  QCoreApplication::sendEvent(&field, &e);
  *accepted = e.isAccepted();
}

} // namespace

class TestQtNumericEdit : public QObject
{
  Q_OBJECT
private slots:
  // A default field shows " 0": the leading blank stands where a minus sign would go, which every
  // formatted text in this suite follows.
  void freshField()
  {
    QtNumericEdit field;
    QCOMPARE(field.text(), QString(" 0"));
    QCOMPARE(field.value(), 0.0);
    QVERIFY(field.toolTip().isEmpty());
    QCOMPARE(field.property("edit_mode").toBool(), false);
  }

  // Rows for Hz round the scaled value to three decimals (1234.5678 / 1000 = 1.2345678 -> "1.235
  // kHz"). Prefixes stop at G, so 1e12 reads "1000 GHz". Seconds go down to femto, and 5e-19 s
  // shows as " 0 s". A tiny negative Plain value shows " 0" with no minus sign.
  void formatting_data()
  {
    QTest::addColumn<int>("setup");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("kHz rounds") << int(Hz) << 1234.5678 << " 1.235 kHz";
    QTest::newRow("below 1 plain") << int(Hz) << 0.5 << " 0.5 Hz";
    QTest::newRow("negative MHz") << int(Hz) << -2e6 << "-2 MHz";
    QTest::newRow("hundred") << int(Hz) << 100.0 << " 100 Hz";
    QTest::newRow("giga") << int(Hz) << 6e9 << " 6 GHz";
    QTest::newRow("tera as giga") << int(Hz) << 1e12 << " 1000 GHz";
    QTest::newRow("micro seconds") << int(Seconds) << 2.5e-4 << " 250 us";
    QTest::newRow("zero seconds") << int(Seconds) << 0.0 << " 0 s";
    QTest::newRow("milli") << int(Seconds) << -0.0125 << "-12.5 ms";
    QTest::newRow("nano") << int(Seconds) << 3e-9 << " 3 ns";
    QTest::newRow("pico") << int(Seconds) << 4.5e-12 << " 4.5 ps";
    QTest::newRow("femto") << int(Seconds) << 2e-15 << " 2 fs";
    QTest::newRow("below femto") << int(Seconds) << 5e-19 << " 0 s";
    QTest::newRow("negative zero") << int(Plain) << -0.0001 << " 0";
    QTest::newRow("plain") << int(Plain) << -1.25 << "-1.25";
    QTest::newRow("degrees") << int(Deg) << 45.5 << " 45.5 deg";
  }

  void formatting()
  {
    QFETCH(int, setup);
    QFETCH(double, value);
    QFETCH(QString, text);
    QtNumericEdit field;
    prepare(field, setup);
    field.setVal(value + 1.0); // make sure the value below is a change
    field.setVal(value);
    QCOMPARE(field.text(), text);
    QCOMPARE(field.property("edit_mode").toBool(), false);
  }

  // What a user types, and what the field then holds and shows.
  void typing_data()
  {
    // Each row gives the setup, the keys typed, whether the value is taken (one valueUpdated
    // emission), and the value and text expected after Return. Refused rows leave the value at 0
    // and show the field's formatted zero.
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma and k") << int(Hz) << "2,5 k" << true << 2500.0 << " 2.5 kHz";
    QTest::newRow("unit any case") << int(Hz) << "3 mhz" << true << 3e6 << " 3 MHz";
    // Without small prefixes a lone "m" means mega; the next two rows show that with them "m" is
    // milli and only "M" is mega.
    QTest::newRow("m is mega without small") << int(Hz) << "1 m" << true << 1e6 << " 1 MHz";
    QTest::newRow("m is milli with small") << int(HzSmall) << "1 m" << true << 1e-3 << " 1 mHz";
    QTest::newRow("M is mega with small") << int(HzSmall) << "5 M" << true << 5e6 << " 5 MHz";
    QTest::newRow("giga") << int(Hz) << "1.5G" << true << 1.5e9 << " 1.5 GHz";
    QTest::newRow("tera") << int(Hz) << "0.5 T" << true << 5e11 << " 500 GHz";
    QTest::newRow("exponent") << int(Hz) << "1E3" << true << 1000.0 << " 1 kHz";
    QTest::newRow("micro seconds") << int(Seconds) << "250 us" << true << 250e-6 << " 250 us";
    QTest::newRow("nano") << int(Seconds) << "7n" << true << 7e-9 << " 7 ns";
    QTest::newRow("pico") << int(Seconds) << "7 p" << true << 7e-12 << " 7 ps";
    QTest::newRow("femto reads back") << int(Seconds) << "2 fs" << true << 2e-15 << " 2 fs";
    QTest::newRow("negative") << int(Plain) << "-3.5" << true << -3.5 << "-3.5";
    QTest::newRow("above max clamps") << int(Plain) << "25" << true << 10.0 << " 10";
    QTest::newRow("below min clamps") << int(Deg) << "-500" << true << -180.0 << "-180 deg";
    // These inputs hold no readable number, so nothing is emitted and Return restores the text of
    // the held value.
    QTest::newRow("letters only") << int(Hz) << "abc" << false << 0.0 << " 0 Hz";
    QTest::newRow("no number before prefix") << int(Hz) << "k" << false << 0.0 << " 0 Hz";
    QTest::newRow("no letter, no number") << int(Hz) << "5 x" << false << 0.0 << " 0 Hz";
    QTest::newRow("empty") << int(Hz) << "" << false << 0.0 << " 0 Hz";
    QTest::newRow("blanks") << int(Hz) << "   " << false << 0.0 << " 0 Hz";
    QTest::newRow("two points") << int(Plain) << "1.2.3" << false << 0.0 << " 0";
    // Digits grouped as users group them, in every convention.
    QTest::newRow("blank groups") << int(Hz) << "1 000" << true << 1000.0 << " 1 kHz";
    QTest::newRow("blank groups, millions")
        << int(Hz) << "2 500 000" << true << 2.5e6 << " 2.5 MHz";
    QTest::newRow("point groups") << int(Hz) << "1.000.000" << true << 1e6 << " 1 MHz";
    QTest::newRow("comma groups") << int(Hz) << "1,000,000" << true << 1e6 << " 1 MHz";
    QTest::newRow("apostrophe groups") << int(Hz) << "1'000" << true << 1000.0 << " 1 kHz";
    // Wide rows mix group and decimal marks: the mark that appears once after the last group is
    // the decimal one, e.g. "-1.000.000,5" reads as -1000000.5.
    QTest::newRow("comma groups, decimal point")
        << int(Wide) << "1,000.25" << true << 1000.25 << " 1.00025 k";
    QTest::newRow("point groups, decimal comma")
        << int(Wide) << "-1.000.000,5" << true << -1000000.5 << "-1.0000005 M";
    QTest::newRow("blank groups, decimal comma")
        << int(Wide) << "2 500,75" << true << 2500.75 << " 2.50075 k";
    // A single point followed by three digits is read as the field's own decimal point, giving 1,
    // not 1000; a lone comma in the same shape is refused as ambiguous in refusedInputIsTold.
    QTest::newRow("the field's own decimal point") << int(Hz) << "1.000" << true << 1.0 << " 1 Hz";
    QTest::newRow("decimal comma, leading zero") << int(Wide) << "0,500" << true << 0.5 << " 0.5";
    QTest::newRow("full-width digits")
        << int(Hz) << QString::fromUtf8("\uFF11\uFF10\uFF10\uFF10") << true << 1000.0 << " 1 kHz";
    QTest::newRow("full-width with prefix")
        << int(Hz) << QString::fromUtf8("\uFF12\uFF0C\uFF15 k") << true << 2500.0 << " 2.5 kHz";
    // A prefix letter may stand in place of the decimal point: "1k5" reads 1.5 k, so 1500 Hz.
    QTest::newRow("prefix for the point") << int(Hz) << "1k5" << true << 1500.0 << " 1.5 kHz";
    QTest::newRow("prefix for the point, mega")
        << int(Hz) << "2M45" << true << 2.45e6 << " 2.45 MHz";
    QTest::newRow("decimal comma with the unit")
        << int(Hz) << "2,5 MHz" << true << 2.5e6 << " 2.5 MHz";
    // With the unit written out, the case of "m" decides: "mHz" is milli even though a lone "m" in
    // the Hz setup means mega.
    QTest::newRow("milli with the unit in its case")
        << int(Hz) << "5 mHz" << true << 0.005 << " 0.005 Hz";
    QTest::newRow("giga in lower case") << int(HzSmall) << "2 g" << true << 2e9 << " 2 GHz";
    // The micro sign is accepted on input, yet the field shows "us".
    QTest::newRow("micro sign") << int(Seconds) << QString::fromUtf8("20 \u00B5s") << true << 20e-6
                                << " 20 us";
  }

  // Selecting all first makes the typed text replace the shown value. While typed text is pending
  // the field is in edit mode; empty input is skipped for that check because typing nothing need
  // not change the text. Return commits, and edit mode must be off again afterwards.
  void typing()
  {
    QFETCH(int, setup);
    QFETCH(QString, input);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    QFETCH(QString, text);
    QtNumericEdit field;
    prepare(field, setup);
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    field.selectAll();
    keyText(&field, input);
    if (!input.isEmpty())
      QCOMPARE(field.property("edit_mode").toBool(), true);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.text(), text);
    // The actual value is printed with 17 significant digits on failure, enough to tell apart
    // doubles that close() rejects.
    QVERIFY2(close(field.value(), value), qPrintable(QString::number(field.value(), 'g', 17)));
    QCOMPARE(field.property("edit_mode").toBool(), false);
    QCOMPARE(spy.count(), accepted ? 1 : 0);
    if (accepted)
      QVERIFY(close(spy.first().first().toDouble(), value));
  }

  // Input that reads as no number, or as two, is refused where the user
  // looks: the field keeps its value and says why.
  void refusedInputIsTold_data()
  {
    // Each message starts with the tool tip as the field's name and ends with the kept value,
    // written with a prefix ("1 MHz") in a normal field and in full ("1000000 Hz") in a
    // whole-number field, as the kept text shows.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("told");
    const QString kept = " The field keeps 1000000 Hz.";
    auto notANumber = [](const QString& input) {
      return QString("Clock: \"%1\" is not a number: the field keeps 1 MHz.").arg(input);
    };
    QTest::newRow("letters after digits") << false << "12abc" << notANumber("12abc");
    QTest::newRow("hexadecimal") << false << "0x10" << notANumber("0x10");
    QTest::newRow("infinity") << false << "inf" << notANumber("inf");
    QTest::newRow("not a number") << false << "nan" << notANumber("nan");
    QTest::newRow("text after the prefix") << false << "5 kx" << notANumber("5 kx");
    QTest::newRow("a time in a frequency field") << false << "3 ms" << notANumber("3 ms");
    QTest::newRow("groups not of three") << false << "1 5" << notANumber("1 5");
    QTest::newRow("two kinds of groups") << false << "1 000'000" << notANumber("1 000'000");
    QTest::newRow("groups after the point") << false << "1.000 000" << notANumber("1.000 000");
    // One comma with three digits after it may be a decimal comma or a thousands group, so it is
    // refused; "2,5 k" is taken because a single digit cannot be a group, and "1,000,000" because
    // two groups leave no doubt.
    QTest::newRow("comma: one or a thousand")
        << false << "1,000"
        << "Clock: \"1,000\" reads as 1 or as 1000: type the one you mean. The field keeps 1 MHz.";
    QTest::newRow("comma with prefix and unit")
        << false << "2,125 MHz"
        << "Clock: \"2,125 MHz\" reads as 2.125 MHz or as 2125 MHz: type the one you mean. The "
           "field keeps 1 MHz.";
    // In a whole-number field a point with three digits is ambiguous too, whereas in a normal Hz
    // field "1.000" reads as 1.
    QTest::newRow("point in a whole-number field")
        << true << "1.000"
        << "Clock: \"1.000\" reads as 1 or as 1000: type the one you mean. The field keeps "
           "1000000 Hz.";
    QTest::newRow("comma in a whole-number field")
        << true << "-2,500"
        << "Clock: \"-2,500\" reads as -2.5 or as -2500: type the one you mean." + kept;
    QTest::newRow("beyond doubles") << false << "1e400"
                                    << "Clock: \"1e400\" is beyond the range of numbers: the field "
                                       "keeps 1 MHz.";
    QTest::newRow("empty") << false << ""
                           << "Clock: A number is needed here: the field keeps 1 MHz.";
  }

  // Backspace after selectAll empties the field, so the empty row still commits an empty text.
  // Each refused input must produce exactly one prompt, no emission, and the value and text it had
  // before.
  void refusedInputIsTold()
  {
    QFETCH(bool, whole);
    QFETCH(QString, input);
    QFETCH(QString, told);
    QtNumericEdit field;
    field.initHz(-1e9, 1e9, 1e6);
    field.setWholeNumbers(whole);
    field.setVal(1e6);
    field.setToolTip("Clock");
    const QString before = field.text();
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    keyText(&field, input);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.value(), 1e6);
    QCOMPARE(field.text(), before);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(field.property("edit_mode").toBool(), false);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().text, told);
    prompts->clear();
  }

  // A new value whose text matches what is already shown emits nothing: 1.0000001e9 still reads "
  // 1 GHz".
  void setValEmitsOnlyOnChange()
  {
    QtNumericEdit field;
    field.initHz(0, 6e9, 1e9);
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    field.setVal(1e9);
    QCOMPARE(spy.count(), 0);
    field.setVal(1.0000001e9); // shows the same text with 3 decimals
    QCOMPARE(spy.count(), 0);
    field.setVal(2e9);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toDouble(), 2e9);
  }

  // Moving a limit past the value pulls the value to it and emits; setVal beyond a limit clamps it
  // to that limit. The tool tip carries both limits.
  void limitsMoveTheValue()
  {
    QtNumericEdit field;
    field.initPlain(0, 10, 5);
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    field.setMin(7);
    QCOMPARE(field.value(), 7.0);
    QCOMPARE(spy.count(), 1);
    field.setMax(6);
    QCOMPARE(field.value(), 6.0);
    QCOMPARE(spy.count(), 2);
    field.setVal(100);
    QCOMPARE(field.value(), 6.0);
    QVERIFY(field.toolTip().contains(" Min = "));
    QVERIFY(field.toolTip().contains(" Max = "));
  }

  // The third initHz argument is the starting value, as the text shows. The tool tip's "Step =  1
  // MHz" matches the 1e6 change per key. Up at the maximum and Down at the minimum leave the value
  // and emit nothing.
  void stepping()
  {
    QtNumericEdit field;
    field.initHz(0, 6e9, 1e9);
    QCOMPARE(field.text(), QString(" 1 GHz"));
    QVERIFY(field.toolTip().endsWith("\n Step =  1 MHz"));
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(field.value(), 1.001e9);
    QTest::keyClick(&field, Qt::Key_Down);
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(field.value(), 0.999e9);

    field.setVal(6e9);
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(field.value(), 6e9);
    QCOMPARE(spy.count(), 0);

    field.setVal(0.0);
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(field.value(), 0.0);
  }

  // A default field starts at 0. With a step of -2, Up still raises the value by 2 and Down lowers
  // it, and a wheel notch up raises -2 back to 0, so only the step's size counts.
  void negativeStepKeepsDirections()
  {
    QtNumericEdit field;
    field.setMin(-100);
    field.setMax(100);
    field.setStep(-2.0);
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(field.value(), 2.0);
    QTest::keyClick(&field, Qt::Key_Down);
    QTest::keyClick(&field, Qt::Key_Down);
    QCOMPARE(field.value(), -2.0);
    bool accepted = false;
    wheel(field, 120, &accepted);
    QVERIFY(accepted);
    QCOMPARE(field.value(), 0.0);
  }

  // Starting from 0.9, a delta of 360 moves one step only, reaching 1.0; one notch down then gives
  // 0.9, so the step here is 0.1. The wheel is refused at the maximum, for a zero delta and when
  // read-only, which leaves the value unchanged.
  void wheelSteps()
  {
    QtNumericEdit field;
    field.initPlain(0, 1, 0.9);
    bool accepted = false;
    wheel(field, 360, &accepted); // one step however large the delta
    QVERIFY(accepted);
    QVERIFY(close(field.value(), 1.0));
    wheel(field, 120, &accepted);
    QVERIFY(!accepted);
    wheel(field, 0, &accepted);
    QVERIFY(!accepted);
    wheel(field, -120, &accepted);
    QVERIFY(accepted);
    QVERIFY(close(field.value(), 0.9));
    field.setReadOnly(true);
    wheel(field, -120, &accepted);
    QVERIFY(!accepted);
    QVERIFY(close(field.value(), 0.9));
  }

  // A default field has no step (its tool tip has no Step line until setStep), so it refuses the
  // wheel and ignores Up.
  void withoutStepKeysEdit()
  {
    QtNumericEdit field;
    field.setVal(5);
    wheelWithoutStep(field);
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(field.value(), 5.0);
  }

  // Rounding is half away from zero (2.5 -> 3, -2.5 -> -3), and values beyond int saturate at
  // INT_MAX.
  void intValue_data()
  {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5") << 2.5 << 3;
    QTest::newRow("2.4") << 2.4 << 2;
    QTest::newRow("-2.5") << -2.5 << -3;
    QTest::newRow("-3.0") << -3.0 << -3;
    QTest::newRow("-2.4") << -2.4 << -2;
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("huge") << 1e12 << INT_MAX;
  }

  // Limits of +-1e13 keep 1e12 from being clamped, and three decimals keep the row values as given
  // before intValue rounds them.
  void intValue()
  {
    QFETCH(double, value);
    QFETCH(int, expected);
    QtNumericEdit field;
    field.setMin(-1e13);
    field.setMax(1e13);
    field.setDecimals(3);
    field.setVal(value);
    QCOMPARE(field.intValue(), expected);
  }

  // Sample numbers and counts, as the viewers and tools set their fields up:
  // whatever the field shows, it holds and returns the exact number.
  void wholeNumbersHoldEveryNumber_data()
  {
    // Each row is set by the program or typed, at several decimals, and must come back exact
    // through int64Value, value and the signal.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qlonglong>("number");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");
    // Shown whole: with a prefix, sample 1010 read "1.01 k".
    QTest::newRow("1010 set") << 0 << 1010LL << false << " 1010";
    QTest::newRow("1001 typed") << 0 << 1001LL << true << " 1001";
    QTest::newRow("cursor of 10^9 samples") << 0 << 999999999LL << false << " 999999999";
    QTest::newRow("41000000 set") << 6 << 41000000LL << false << " 41000000";
    QTest::newRow("10^9 typed") << 6 << 1000000000LL << true << " 1000000000";
    QTest::newRow("2^31 - 1 set") << 6 << 2147483647LL << false << " 2147483647";
    QTest::newRow("2^31 - 1 typed") << 3 << 2147483647LL << true << " 2147483647";
    QTest::newRow("2^31 - 2 set") << 4 << 2147483646LL << false << " 2147483646";
    // Beyond what an int holds, so only int64Value returns it exactly.
    QTest::newRow("above 2^31") << 0 << 3999999999LL << false << " 3999999999";
  }
  // Limits from 1 to 4e9 hold every row's number, so none is clamped. Exactly one emission is
  // expected whether the number is typed or set.
  void wholeNumbersHoldEveryNumber()
  {
    QFETCH(int, decimals);
    QFETCH(qlonglong, number);
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QtNumericEdit field;
    field.setLimitsEnabled(false);
    field.setPrefixEnabled(false);
    field.setWholeNumbers(true);
    field.setDecimals(decimals);
    field.setMin(1.0);
    field.setMax(4e9);
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    if (typed) {
      field.selectAll();
      QTest::keyClicks(&field, QString::number(number));
      QTest::keyClick(&field, Qt::Key_Return);
    } else {
      field.setVal(number);
    }
    QCOMPARE(field.text(), text);
    QCOMPARE(field.int64Value(), qint64(number));
    QCOMPARE(field.value(), double(number));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toDouble(), double(number));
    // A whole-number field takes no fractions: they round to the nearest.
    field.setVal(double(number) - 0.4);
    QCOMPARE(field.int64Value(), qint64(number));
  }

  // A typed value beyond the limit is clamped and told once as a "message": the typed number in
  // base units with the unit, then the held value. A value typed within the limits, or one the
  // program sets beyond them, is clamped or taken without a prompt.
  void clampedInputIsTold()
  {
    QtNumericEdit field;
    field.initSeconds(1e-4, 1.0, 0.01);
    field.setToolTip("Duration of Noise Signal");
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    field.selectAll();
    QTest::keyClicks(&field, "99999999999");
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.value(), 1.0);
    QCOMPARE(prompts->asked.size(), 1);
    QCOMPARE(prompts->asked.first().kind, QString("message"));
    QCOMPARE(prompts->asked.first().text,
             QString("Duration of Noise Signal: 99999999999 s is above the largest value allowed "
                     "here: the field holds 1 s."));
    // Within the limits, and set by the program: nothing to tell.
    prompts->clear();
    field.selectAll();
    QTest::keyClicks(&field, "0.5");
    QTest::keyClick(&field, Qt::Key_Return);
    field.setVal(5.0);
    QCOMPARE(prompts->asked.size(), 0);
    QCOMPARE(field.value(), 1.0);
  }

  // Typed input with more digits than the field keeps is rounded to what
  // it shows, and the user is told; a number it keeps whole, in whatever
  // form it was typed, is not.
  void roundedInputIsTold_data()
  {
    // An empty "told" means no prompt is expected. The Hz field keeps three decimals at each
    // prefix, so 1.23456 MHz holds as 1.235 MHz. "2 u" is 2e-6 Hz, which rounds to 0 Hz and is
    // told. In a whole-number field 2.5 rounds half up to 3.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("told");
    QTest::newRow("more decimals") << false << "1.23456 M" << 1.235e6
                                   << "Clock: 1.23456 M has more digits than this field keeps: it "
                                      "holds 1.235 MHz.";
    QTest::newRow("kept, other prefix") << false << "1500 k" << 1.5e6 << "";
    QTest::newRow("kept, comma") << false << "2,5 k" << 2500.0 << "";
    QTest::newRow("kept, exponent") << false << "1.1E6" << 1.1e6 << "";
    QTest::newRow("micro without small prefixes")
        << false << "2 u" << 0.0
        << "Clock: 2 u has more digits than this field keeps: it holds 0 Hz.";
    QTest::newRow("fraction of a sample") << true << "2.5" << 3.0
                                          << "Clock: 2.5 has more digits than this field keeps: "
                                             "it holds 3 Hz.";
  }

  // The expected prompt count follows from whether "told" is empty.
  void roundedInputIsTold()
  {
    QFETCH(bool, whole);
    QFETCH(QString, input);
    QFETCH(double, value);
    QFETCH(QString, told);
    QtNumericEdit field;
    field.initHz(0.0, 1e9, 1e6);
    field.setWholeNumbers(whole);
    field.setToolTip("Clock");
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    field.selectAll();
    QTest::keyClicks(&field, input);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.value(), value);
    QCOMPARE(prompts->asked.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
      QCOMPARE(prompts->asked.first().text, told);
    prompts->clear();
  }

  // New limits that move a value the user gave (typed, stepped) tell it,
  // as a value typed beyond them is told; one the program set moves
  // without a word.
  void limitsThatMoveTheUsersValueTellIt_data()
  {
    // The keyword in each row chooses how the test gives the value before the limit moves.
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("told");
    QTest::newRow("typed") << "typed" << true;
    QTest::newRow("stepped") << "stepped" << true;
    QTest::newRow("set by the program") << "set" << false;
  }

  // Typed "51M" and 50e6 plus one Up (the default step of 1 MHz) both give 51e6, while a plain
  // setVal leaves 50e6, as the check after the branch encodes. Lowering the maximum to 25e6 clamps
  // every case, but only the user-given values produce a prompt, which quotes the old value in
  // full.
  void limitsThatMoveTheUsersValueTellIt()
  {
    QFETCH(QString, given);
    QFETCH(bool, told);
    QtNumericEdit field;
    field.initHz(0.0, 100e6, 1e6);
    field.setToolTip("Cutoff");
    if (given == "typed") {
      field.selectAll();
      QTest::keyClicks(&field, "51M");
      QTest::keyClick(&field, Qt::Key_Return);
    } else {
      field.setVal(50e6);
      if (given == "stepped")
        QTest::keyClick(&field, Qt::Key_Up);
    }
    QCOMPARE(field.value(), 51e6 - (given == "set" ? 1e6 : 0.0));
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    field.setMax(25e6);
    QCOMPARE(field.value(), 25e6);
    QCOMPARE(prompts->asked.size(), told ? 1 : 0);
    if (told)
      QCOMPARE(prompts->asked.first().text,
               QString("Cutoff: 51000000 Hz is above the largest value allowed here: the field "
                       "holds 25 MHz."));
    prompts->clear();
  }

  // The message names the field as its label on screen does, not by the
  // tool tip's wording ("Target File Clockrate" beside "Clock Rate").
  void clampNamesTheFieldByItsLabel_data()
  {
    // The placing code chooses a branch in the test: 0 grid, 1 row, 2 buddy, 3 label above it, 4
    // absolute geometry.
    QTest::addColumn<int>("placing");
    QTest::addColumn<QString>("name");
    QTest::newRow("label to its left in a grid") << 0 << "Clock Rate";
    QTest::newRow("label before it in a row") << 1 << "Clock Rate";
    QTest::newRow("label naming it as its buddy") << 2 << "Clock Rate";
    QTest::newRow("no label beside it") << 3 << "Target File Clockrate";
    QTest::newRow("label placed by hand to its left") << 4 << "Clock Rate";
  }

  // The "Comment" label sits before the field in every layout, as a second label the field must
  // not take its name from. Placing 2 puts the label below the field and links it only as a buddy,
  // with a mnemonic and a colon, yet the expected name is the plain "Clock Rate". Placing 3 has a
  // label above it that is not its buddy, so the tool tip names the field. The window is shown and
  // exposed so the geometry is real; "7G" is 7e9, above the 600e6 maximum.
  void clampNamesTheFieldByItsLabel()
  {
    QFETCH(int, placing);
    QFETCH(QString, name);
    QWidget form;
    auto* field = new QtNumericEdit(&form);
    auto* label = new QLabel("Clock Rate", &form);
    auto* other = new QLabel("Comment", &form);
    if (placing == 0) {
      auto* grid = new QGridLayout(&form);
      grid->addWidget(other, 0, 0);
      grid->addWidget(new QLineEdit(&form), 0, 1);
      grid->addWidget(label, 1, 0);
      grid->addWidget(field, 1, 1);
    } else if (placing == 1) {
      auto* row = new QHBoxLayout(&form);
      row->addWidget(other);
      row->addWidget(label);
      row->addWidget(field);
    } else if (placing == 2) {
      auto* column = new QVBoxLayout(&form);
      column->addWidget(field);
      column->addWidget(label);
      label->setText("Clock &Rate:");
      label->setBuddy(field);
    } else if (placing == 3) {
      auto* column = new QVBoxLayout(&form);
      column->addWidget(label);
      column->addWidget(field);
    } else {
      other->setGeometry(10, 10, 120, 30);
      label->setGeometry(10, 50, 120, 30);
      field->setGeometry(140, 50, 110, 30);
    }
    field->initHz(1e3, 600e6, 1e6);
    field->setToolTip("Target File Clockrate");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    prompts->clear();
    field->selectAll();
    QTest::keyClicks(field, "7G");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(prompts->asked.size(), 1);
    QVERIFY2(prompts->asked.first().text.startsWith(name + ": 7000000000 Hz is above"),
             qPrintable(prompts->asked.first().text));
    prompts->clear();
  }

  // A file's value is shown with every digit it has and handed on as it
  // is, whatever the field's decimals; leaving the field unchanged keeps it.
  void fileValueKeepsEveryDigit_data()
  {
    // setFileValue shows every significant digit the double has, whatever the decimals are, while
    // a short value keeps the field's usual form.
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("clock at 3 decimals") << int(Hz) << 3 << 1234567.891 << " 1.234567891 MHz";
    QTest::newRow("clock at 6 decimals")
        << int(Hz) << 6 << 33333333.333333332 << " 33.333333333333332 MHz";
    QTest::newRow("clock below the field's least") << int(Hz) << 6 << 0.125 << " 0.125 Hz";
    QTest::newRow("time") << int(Seconds) << 3 << 1.0000001e-7 << " 100.00001 ns";
    QTest::newRow("level at most decimals")
        << int(Plain) << QtNumericEdit::MaxDecimals << -3.010299956639812 << "-3.010299956639812";
    QTest::newRow("short value, field's decimals") << int(Hz) << 3 << 1e6 << " 1 MHz";
  }

  // The window must be active for setFocus to move keyboard focus, so Return and leaving the field
  // really reach it. Neither may re-read the long text, which would round it to the decimals, emit
  // or prompt. The value typed afterwards is handled at the field's decimals again.
  void fileValueKeepsEveryDigit()
  {
    QFETCH(int, setup);
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, text);
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* field = new QtNumericEdit(&form);
    auto* other = new QLineEdit(&form);
    layout->addWidget(field);
    layout->addWidget(other);
    prepare(*field, setup);
    field->setDecimals(decimals);
    QSignalSpy spy(field, &QtNumericEdit::valueUpdated);
    field->setFileValue(value, 0.0, 10.0);
    QCOMPARE(field->text(), text);
    QCOMPARE(field->value(), value);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toDouble(), value);
    // A user who passes through the field, or presses Return in it, changes nothing.
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ScriptedPrompts::current()->clear();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    other->setFocus();
    QCOMPARE(field->value(), value);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 0);
    // Typed input is the field's again, at its decimals.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "2");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->value(), 2.0);
    ScriptedPrompts::current()->clear();
  }

  // A field reads its own text as the number it writes: its limits and the
  // values typed in full come back exactly, never a unit in the last place
  // beyond, and a limit typed is no value above it.
  void ownTextReadsBackExactly_data()
  {
    // The limits and typed values here must parse from the field's own scaled text without ending
    // one unit in the last place off, e.g. "100 ns" must give exactly 1e-7, the maximum, not a
    // value above it that would clamp and prompt.
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("value");
    QTest::newRow("100 ns at the maximum") << 1e-9 << 1e-7 << "100 ns" << 1e-7;
    QTest::newRow("100n") << 1e-9 << 1e-7 << "100n" << 1e-7;
    QTest::newRow("1 ns at the minimum") << 1e-9 << 1e-7 << "1 ns" << 1e-9;
    QTest::newRow("a clock in mega") << 0.0 << 1e9 << "1.234567891 M" << 1234567.891;
    QTest::newRow("a time in micro") << 0.0 << 1.0 << "20 us" << 20e-6;
    QTest::newRow("exponent and prefix") << 0.0 << 1.0 << "3E-3 m" << 3e-6;
    QTest::newRow("milli") << 0.0 << 1.0 << "0,7 ms" << 0.7e-3;
  }

  // The third initSeconds argument starts the value at the maximum; it must equal it exactly, and
  // each typed input must prompt nothing.
  void ownTextReadsBackExactly()
  {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, input);
    QFETCH(double, value);
    QtNumericEdit field;
    field.initSeconds(min, max, max);
    field.setDecimals(QtNumericEdit::MaxDecimals);
    field.setToolTip("Time Resolution");
    QVERIFY(field.value() <= max);
    QCOMPARE(field.value(), max);
    ScriptedPrompts::current()->clear();
    field.selectAll();
    QTest::keyClicks(&field, input);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.value(), value);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), 0);
  }

  // By default the field shows six decimals. Decimals of 13 and -1 change neither the text nor the
  // value, and emit nothing. Two decimals round the held value itself to 1.23 and emit. After
  // setDecimals(0) the text stays " 1.23".
  void decimals()
  {
    QtNumericEdit field;
    field.setMax(1e6);
    field.setVal(1.23456789);
    QCOMPARE(field.text(), QString(" 1.234568"));
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    field.setDecimals(13);
    field.setDecimals(-1);
    QCOMPARE(field.text(), QString(" 1.234568"));
    QCOMPARE(spy.count(), 0);
    field.setDecimals(2);
    QCOMPARE(field.text(), QString(" 1.23"));
    QCOMPARE(field.value(), 1.23);
    QCOMPARE(spy.count(), 1);
    field.setDecimals(0);
    QCOMPARE(field.text(), QString(" 1.23"));
  }

  // Setting a unit reformats the text with a prefix and unit, but emits nothing and does not enter
  // edit mode.
  void unitChangeIsSilent()
  {
    QtNumericEdit field;
    field.setMax(1e9);
    field.setVal(1500);
    QSignalSpy spy(&field, &QtNumericEdit::valueUpdated);
    field.setUnit("Hz");
    QCOMPARE(field.text(), QString(" 1.5 kHz"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(field.property("edit_mode").toBool(), false);
  }

  // A default field has limits 0 and 100 and no Step line until a step is set. The doubled blank
  // after "=" is the sign slot of the formatted number.
  void toolTip()
  {
    QtNumericEdit field;
    field.setToolTip("Red Component");
    QCOMPARE(field.toolTip(), QString("Red Component\n Min =  0\n Max =  100"));
    field.setStep(1.0);
    QCOMPARE(field.toolTip(), QString("Red Component\n Min =  0\n Max =  100\n Step =  1"));
  }

  // Entries are picked by their text. "Clear All" empties the text and enters edit mode but leaves
  // the value as it was. A read-only field asks nothing, so no menu was offered.
  void contextMenu()
  {
    ScriptedPrompts* prompts = ScriptedPrompts::current();
    QtNumericEdit field;
    field.initPlain(-5, 5, 1);
    prompts->answer("Set to Max");
    openMenu(field);
    QCOMPARE(field.value(), 5.0);
    prompts->answer("Set to Min");
    openMenu(field);
    QCOMPARE(field.value(), -5.0);
    prompts->answer("Clear All");
    openMenu(field);
    QVERIFY(field.text().isEmpty());
    QCOMPARE(field.property("edit_mode").toBool(), true);
    QCOMPARE(field.value(), -5.0);

    prompts->clear();
    field.setReadOnly(true);
    openMenu(field);
    QVERIFY(prompts->asked.isEmpty());
  }

  void stepFromCursor_data()
  {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<double>("step");
    // " 1.235 kHz"
    QTest::newRow("before the 3") << 1234.5678 << 4 << 10.0;
    QTest::newRow("on the point") << 1234.5678 << 2 << 1000.0;
    QTest::newRow("at the end") << 1234.5678 << 10 << 1.0;
    QTest::newRow("at position 0") << 1234.5678 << 0 << 1000.0;
    QTest::newRow("negative, at 0") << -2e6 << 0 << 1e6;
  }

  // Focus is awaited because the menu entry acts only on a focused field, as the next test shows.
  // The step is measured as the change from one Up key, compared with close().
  void stepFromCursor()
  {
    QFETCH(double, value);
    QFETCH(int, cursor);
    QFETCH(double, step);
    QWidget window;
    QtNumericEdit* field = new QtNumericEdit(&window);
    field->initHz(-1e9, 1e9, value);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return field->hasFocus(); }));
    field->setCursorPosition(1);
    field->setCursorPosition(cursor);
    ScriptedPrompts::current()->answer("Set Step from Csr");
    openMenu(*field);
    QVERIFY2(field->toolTip().contains("Step"), qPrintable(field->toolTip()));
    const double before = field->value();
    QTest::keyClick(field, Qt::Key_Up);
    QVERIFY2(close(field->value() - before, step),
             qPrintable(QString::number(field->value() - before, 'g', 17)));
  }

  // Without focus, the menu entry sets no step: the tool tip gains no Step line and Up leaves the
  // value.
  void stepFromCursorNeedsFocus()
  {
    QtNumericEdit field;
    field.initHz(0, 1e9, 1000);
    QVERIFY(!field.hasFocus());
    ScriptedPrompts::current()->answer("Set Step from Csr");
    openMenu(field);
    QVERIFY(!field.toolTip().contains("Step"));
    QTest::keyClick(&field, Qt::Key_Up);
    QCOMPARE(field.value(), 1000.0);
  }

private:
  // Kept as a void function so that QVERIFY, which returns from the function it is in on failure,
  // can be used here. The flag starts true so the check depends on the false that wheel writes
  // back.
  static void wheelWithoutStep(QtNumericEdit& field)
  {
    bool accepted = true;
    wheel(field, 120, &accepted);
    QVERIFY(!accepted);
  }
};

// The test class is declared in this .cpp, so its moc output is included here for Q_OBJECT and the
// private slots.
ZINTARA_TEST_MAIN(TestQtNumericEdit)
#include "tst_qtnumericedit.moc"

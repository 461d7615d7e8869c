/*
 * Tests the colour dialog DlgColors against the process-wide ColorSet state: the active preset,
 * the User set, and brightness and contrast. init resets ColorSet to Copper with zero brightness
 * and contrast, copies that into the User set, then builds and shows the dialog with the
 * main-window entries, so every test starts on role 26 with the same colours. Tests drive child
 * widgets found by object name through child<>. File and message prompts are answered in advance
 * through ScriptedPrompts, whose asked list records every prompt shown; cleanup clears it.
 * Copper's role 26 reads (75, 68, 66) and Beach's reads (212, 208, 200).
 */
#include "frame/qtnumericedit.h"
#include "tests/support/formlookup.h"
#include "tests/support/testmain.h"
#include "widgets/colorset.h"
#include "widgets/dlgcolors.h"
#include "widgets/qtcolortriangle.h"
#include "widgets/stylesheet.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

QColor fieldColour(DlgColors* dialog)
{
  // The colour the dialog shows for the selected role, read back from its R, G and B fields.
  return QColor(child<QtNumericEdit>(dialog, "le_r")->intValue(),
                child<QtNumericEdit>(dialog, "le_g")->intValue(),
                child<QtNumericEdit>(dialog, "le_b")->intValue());
}

void typeInto(QtNumericEdit* field, const QString& text)
{
  // Selecting first makes the typed text replace the old value. Return commits it, which is what
  // pushes the value into ColorSet.
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class TestDlgColors : public QObject
{
  Q_OBJECT
private:
  DlgColors* m_dialog = nullptr;

private slots:
  void init()
  {
    // ColorSet must be set before the dialog is constructed, so the dialog reads this state when
    // it starts. copyPresetToUser makes the User set equal to Copper.
    ColorSet::setPreset(ColorSet::Copper);
    ColorSet::setBrightness(0);
    ColorSet::setContrast(0.0);
    ColorSet::copyPresetToUser();
    m_dialog = new DlgColors;
    for (const DlgColors::Entry& e : DlgColors::mainWindowEntries())
      QVERIFY(m_dialog->addColorEntry(e.tab, e.column, e.role, e.text));
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
  }

  void cleanup()
  {
    delete m_dialog;
    ScriptedPrompts::current()->clear();
  }

  void startsOnWindowRole()
  {
    QCOMPARE(m_dialog->windowTitle(), QString("Application Colors"));
    QVERIFY(!m_dialog->windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(m_dialog->size(), QSize(500, 650));
    QCOMPARE(child<QComboBox>(m_dialog, "cbColorSet")->currentIndex(), 2);
    QCOMPARE(fieldColour(m_dialog), ColorSet::roleColor(26, false));
    QCOMPARE(child<QtColorTriangle>(m_dialog, "w_colortriangle")->color(),
             ColorSet::roleColor(26, false));
    // Save-as stays disabled while a preset, not the User set, is active. The main-window entries
    // fill three tabs.
    QVERIFY(!child<QPushButton>(m_dialog, "pb_saveas")->isEnabled());
    QCOMPARE(child<QTabWidget>(m_dialog, "tw_colors")->count(), 3);
  }

  void entryLimits()
  {
    // Column 2 of Traces accepts Fourth and Fifth but refuses Sixth, so a column holds five
    // entries. Columns 3 and 0 are refused outright.
    QVERIFY(m_dialog->addColorEntry("Traces", 2, 8, "Fourth"));
    QVERIFY(m_dialog->addColorEntry("Traces", 2, 10, "Fifth"));
    const int radios = m_dialog->findChildren<QRadioButton*>().size();
    QVERIFY(!m_dialog->addColorEntry("Traces", 2, 15, "Sixth"));
    QVERIFY(!m_dialog->addColorEntry("Traces", 3, 15, "Column three"));
    QVERIFY(!m_dialog->addColorEntry("Traces", 0, 15, "Column zero"));
    // A refused entry must add no radio button. An unknown tab name instead opens a new page.
    QCOMPARE(m_dialog->findChildren<QRadioButton*>().size(), radios);
    QVERIFY(m_dialog->addColorEntry("Extra", 1, 15, "New page"));
    QCOMPARE(child<QTabWidget>(m_dialog, "tw_colors")->count(), 4);
  }

  void choosingAPreset()
  {
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    // Choosing Beach in the combo box sets the preset and emits colorsChanged once. Save-as and
    // load are enabled only while User is chosen.
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::Beach);
    QCOMPARE(ColorSet::preset(), int(ColorSet::Beach));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!child<QPushButton>(m_dialog, "pb_saveas")->isEnabled());
    QVERIFY(!child<QPushButton>(m_dialog, "pb_load")->isEnabled());
    QCOMPARE(fieldColour(m_dialog), QColor(212, 208, 200));
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    QVERIFY(child<QPushButton>(m_dialog, "pb_saveas")->isEnabled());
    QVERIFY(child<QPushButton>(m_dialog, "pb_load")->isEnabled());
  }

  // The User set's own colours give way to a preset's only when the user
  // agrees; a User set that holds the preset's colours loses nothing.
  void editingAPresetMakesItUser_data()
  {
    QTest::addColumn<bool>("ownColours");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("user set is the preset") << false << int(QMessageBox::No) << true;
    QTest::newRow("own colours, agreed") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("own colours, declined") << true << int(QMessageBox::No) << false;
  }

  // A press and release at the triangle's centre is an edit made while Beach is active. With Yes,
  // or when the User set already equals Beach, the User set takes Beach's colours plus the picked
  // colour for role 26. With No, nothing changes and the User set keeps Copper's (75, 68, 66).
  void editingAPresetMakesItUser()
  {
    QFETCH(bool, ownColours);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::Beach);
    if (!ownColours)
      ColorSet::copyPresetToUser();
    ScriptedPrompts::current()->answer(answer);
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    QtColorTriangle* picker = child<QtColorTriangle>(m_dialog, "w_colortriangle");
    const QPoint centre = picker->rect().center();
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(ScriptedPrompts::current()->asked.size(), ownColours ? 1 : 0);
    if (!replaced) {
      QCOMPARE(ColorSet::preset(), int(ColorSet::Beach));
      QCOMPARE(spy.count(), 0);
      QCOMPARE(fieldColour(m_dialog), QColor(212, 208, 200));
      ColorSet::setPreset(ColorSet::User);
      // The User set was not overwritten: role 26 still holds the Copper copy made in init.
      QCOMPARE(ColorSet::roleColor(26, false), QColor(75, 68, 66));
      return;
    }
    QCOMPARE(ColorSet::preset(), int(ColorSet::User));
    QCOMPARE(child<QComboBox>(m_dialog, "cbColorSet")->currentIndex(), int(ColorSet::User));
    QVERIFY(child<QPushButton>(m_dialog, "pb_saveas")->isEnabled());
    // At least one signal is expected, since switching to User and the colour edit may each emit
    // one.
    QVERIFY(spy.count() >= 1);
    const QColor picked = picker->color();
    QCOMPARE(ColorSet::roleColor(26, false).rgb(), picked.rgb());
    QCOMPARE(fieldColour(m_dialog).rgb(), picked.rgb());
    // Every other role keeps Beach's colour, and Beach itself is untouched.
    QCOMPARE(ColorSet::roleColor(27, false), QColor(212, 208, 200));
    QCOMPARE(ColorSet::roleColor(30, false), QColor(18, 18, 9));
    ColorSet::setPreset(ColorSet::Beach);
    QCOMPARE(ColorSet::roleColor(26, false), QColor(212, 208, 200));
  }

  void typingRgbEditsTheRole()
  {
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    // Editing a field while Copper is active switches to the User set and changes only red: (75,
    // 68, 66) becomes (17, 68, 66). It emits one signal, and the triangle and hue field follow.
    typeInto(child<QtNumericEdit>(m_dialog, "le_r"), "17");
    QCOMPARE(ColorSet::preset(), int(ColorSet::User));
    QCOMPARE(ColorSet::roleColor(26, false), QColor(17, 68, 66));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(child<QtColorTriangle>(m_dialog, "w_colortriangle")->color(), QColor(17, 68, 66));
    QCOMPARE(child<QtNumericEdit>(m_dialog, "le_h")->intValue(), QColor(17, 68, 66).hsvHue());

    // Setting V to 255 must raise the HSV value of role 26 to 255.
    typeInto(child<QtNumericEdit>(m_dialog, "le_v"), "255");
    QCOMPARE(ColorSet::roleColor(26, false).value(), 255);
  }

  void brightnessBothWays()
  {
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    QScrollBar* slider = child<QScrollBar>(m_dialog, "sb_brightness");
    QtNumericEdit* field = child<QtNumericEdit>(m_dialog, "le_brightness");
    // Slider and field mirror each other in both directions, and each change emits one
    // colorsChanged.
    slider->setValue(30);
    QCOMPARE(field->value(), 30.0);
    QCOMPARE(ColorSet::brightness(), 30);
    QCOMPARE(spy.count(), 1);
    typeInto(field, "-45");
    QCOMPARE(slider->value(), -45);
    QCOMPARE(ColorSet::brightness(), -45);
    QCOMPARE(spy.count(), 2);
  }

  void contrastBothWays()
  {
    // The contrast slider works in hundredths: 50 gives 0.5 and -20 gives -0.2.
    child<QScrollBar>(m_dialog, "sb_contrast")->setValue(50);
    QCOMPARE(ColorSet::contrast(), 0.5);
    QCOMPARE(child<QtNumericEdit>(m_dialog, "le_contrast")->value(), 50.0);
    typeInto(child<QtNumericEdit>(m_dialog, "le_contrast"), "-20");
    QCOMPARE(child<QScrollBar>(m_dialog, "sb_contrast")->value(), -20);
    QCOMPARE(ColorSet::contrast(), -0.2);
  }

  // What the user types is rounded to the step the slider takes, and the
  // field shows it so; a contrast of 0.29 shows the 29 its slider set.
  void fieldsShowTheWholeStepInUse()
  {
    QtNumericEdit* field = child<QtNumericEdit>(m_dialog, "le_brightness");
    // Typing 30.7 is rounded to the slider's whole step, 31, in the field, the slider and ColorSet
    // alike.
    typeInto(field, "30.7");
    QCOMPARE(field->value(), 31.0);
    QCOMPARE(child<QScrollBar>(m_dialog, "sb_brightness")->value(), 31);
    QCOMPARE(ColorSet::brightness(), 31);
    child<QScrollBar>(m_dialog, "sb_contrast")->setValue(29);
    // Save-as and load only act while the User set is chosen. Saving at contrast 29, resetting to
    // 0 and loading back must show 29 again in both slider and field.
    ColorSet::setPreset(ColorSet::User);
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    QTemporaryDir dir;
    const QString path = dir.filePath("c29.col");
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_saveas")->click();
    child<QScrollBar>(m_dialog, "sb_contrast")->setValue(0);
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_load")->click();
    QCOMPARE(child<QScrollBar>(m_dialog, "sb_contrast")->value(), 29);
    QCOMPARE(child<QtNumericEdit>(m_dialog, "le_contrast")->value(), 29.0);
  }

  // A colour set whose values the dialog cannot show is loaded with the
  // defaults in their place, and the dialog tells which.
  void loadingValuesBeyondTheDialogIsTold()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("bright.col");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A brightness of 150 is outside what the dialog's range takes, so loading must fall back to 0
    // and report it in a message.
    const QByteArray content = "[General]\n_brightness_=150\n_colorset_=6\n";
    QVERIFY(f.write(content) == content.size());
    f.close();
    ColorSet::setPreset(ColorSet::User);
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_load")->click();
    QCOMPARE(ColorSet::brightness(), 0);
    QCOMPARE(child<QScrollBar>(m_dialog, "sb_brightness")->value(), 0);
    QCOMPARE(ScriptedPrompts::current()->asked.last().kind, QString("message"));
    QCOMPARE(ScriptedPrompts::current()->asked.last().text,
             QString("The stored setting _brightness_=150 is outside what its form takes: 0 is "
                     "used."));
  }

  void swatchesFollowAdjustment()
  {
    // Passes if any frame's style sheet equals the swatch style of roleColor(26, true) after the
    // brightness change.
    child<QScrollBar>(m_dialog, "sb_brightness")->setValue(40);
    const QList<QFrame*> frames = m_dialog->findChildren<QFrame*>();
    const QString expected = swatchStyleSheet(ColorSet::roleColor(26, true));
    bool found = false;
    for (QFrame* f : frames)
      found = found || f->styleSheet() == expected;
    QVERIFY(found);
  }

  void tabSelectsItsFirstRole()
  {
    QTabWidget* tabs = child<QTabWidget>(m_dialog, "tw_colors");
    // Tab 2 selects its first role, 11, so the fields and triangle show role 11 and the next edit
    // goes there while role 26 keeps Copper's colour.
    tabs->setCurrentIndex(2);
    QCOMPARE(fieldColour(m_dialog), ColorSet::roleColor(11, false));
    QCOMPARE(child<QtColorTriangle>(m_dialog, "w_colortriangle")->color(),
             ColorSet::roleColor(11, false));
    // An edit now goes to role 11.
    typeInto(child<QtNumericEdit>(m_dialog, "le_g"), "1");
    QCOMPARE(ColorSet::roleColor(11, false).green(), 1);
    QCOMPARE(ColorSet::roleColor(26, false), QColor(75, 68, 66));
  }

  void saveAndLoadRefreshTheDialog()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("mine.col");
    // Sky is copied into the User set and saved with brightness 25. Then Copper and -60 overwrite
    // both before loading. The load must bring back 25 and Sky's role 26 (162, 187, 232), emit one
    // signal and leave User chosen.
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::Sky);
    ColorSet::copyPresetToUser();
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    child<QScrollBar>(m_dialog, "sb_brightness")->setValue(25);
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_saveas")->click();
    QVERIFY(QFile::exists(path));

    // Change everything, then load the file back.
    ColorSet::setPreset(ColorSet::Copper);
    ColorSet::copyPresetToUser();
    ColorSet::setPreset(ColorSet::User);
    child<QScrollBar>(m_dialog, "sb_brightness")->setValue(-60);
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_load")->click();

    QCOMPARE(ColorSet::brightness(), 25);
    QCOMPARE(ColorSet::roleColor(26, false), QColor(162, 187, 232));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(child<QScrollBar>(m_dialog, "sb_brightness")->value(), 25);
    QCOMPARE(child<QtNumericEdit>(m_dialog, "le_brightness")->value(), 25.0);
    QCOMPARE(child<QComboBox>(m_dialog, "cbColorSet")->currentIndex(), int(ColorSet::User));
    QCOMPARE(fieldColour(m_dialog), QColor(162, 187, 232));
  }

  void loadingAFileThatIsNoColorSet()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.col");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Content that does not parse as a colour set must leave the preset, brightness 10 and the
    // signal count untouched. Passes if any message prompt says so.
    f.write("\x01\x02 this is no colour set\n");
    f.close();
    ColorSet::setPreset(ColorSet::User);
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    ColorSet::setBrightness(10);
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_load")->click();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(ColorSet::preset(), int(ColorSet::User));
    QCOMPARE(ColorSet::brightness(), 10);
    bool warned = false;
    for (const auto& asked : ScriptedPrompts::current()->asked)
      warned = warned || (asked.kind == "message" && asked.text.contains("is not a color set"));
    QVERIFY(warned);
  }

  // A colour set that cannot be written is told (a file stands where its
  // folder should be).
  void unwritableColorSetIsTold()
  {
    // A plain file named blocker stands where the folder should be, so blocker/mine.col cannot be
    // written. The message shows the folder with native separators.
    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("blocker/mine.col");
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    ScriptedPrompts::current()->answer(path);
    child<QPushButton>(m_dialog, "pb_saveas")->click();
    const auto& asked = ScriptedPrompts::current()->asked;
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.last().kind, QString("message"));
    QCOMPARE(asked.last().text, "Cannot write into the folder " +
                                    QDir::toNativeSeparators(dir.filePath("blocker")) +
                                    ": Not a directory.");
  }

  void cancelledFileDialogsDoNothing()
  {
    // No answers are queued, so the load and save-as prompts are treated as cancelled and no
    // colours change.
    child<QComboBox>(m_dialog, "cbColorSet")->setCurrentIndex(ColorSet::User);
    QSignalSpy spy(m_dialog, &DlgColors::colorsChanged);
    child<QPushButton>(m_dialog, "pb_load")->click();
    child<QPushButton>(m_dialog, "pb_saveas")->click();
    QCOMPARE(spy.count(), 0);
  }
};

ZINTARA_TEST_MAIN(TestDlgColors)
#include "tst_dlgcolors.moc"

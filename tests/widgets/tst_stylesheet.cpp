/*
 * Checks the style sheet that ColorSet::styleSheet builds from the current colour set, brightness
 * and contrast, both as text and by applying it to real widgets. The text tests split the sheet
 * into selector and declaration pairs with rules() and compare them with strings rebuilt from
 * ColorSet::roleColor, so any change to a rule's wording or colour formula shows up here. The
 * widget tests put the sheet, or ApplicationStyle::apply, on qApp and grab images of menus,
 * buttons, progress bars and group boxes. Each of them clears the application sheet at the end.
 * The ColorSet state that useScheme sets is global and stays as the last test left it.
 */
#include "tests/support/testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorset.h"
#include "widgets/stylesheet.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionGroupBox>

namespace {

// One parsed rule: the selector text before '{' and the declaration text after it, both with white
// space simplified.
struct Rule
{
  QString selector;
  QString declarations;
};

// Splits the sheet into its rules, with layout white space reduced to
// single blanks.
QList<Rule> rules(const QString& sheet)
{
  QList<Rule> out;
  // A '}' inside a declaration would split it, and pieces without '{', such as trailing white
  // space, are dropped. Example: "A { x: 1; }\n B {y:2;}" gives ("A", "x: 1;") and ("B", "y:2;").
  const QStringList parts = sheet.split('}', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    const int open = part.indexOf('{');
    if (open < 0)
      continue;
    out.append({part.left(open).simplified(), part.mid(open + 1).simplified()});
  }
  return out;
}

// Returns the first rule whose selector matches exactly. When none matches, the returned text
// names the selector, so a failed QCOMPARE shows which rule was absent.
QString declarationsOf(const QList<Rule>& sheet, const QString& selector)
{
  for (const Rule& r : sheet)
    if (r.selector == selector)
      return r.declarations;
  return QString("<no rule %1>").arg(selector);
}

QString gradient(const QColor& a, const QColor& b, const QColor& c, const QColor& d,
                 const QColor& e)
{
  // Rebuilds the five-stop vertical gradient text with the sheet's exact spacing, because the
  // comparison is made on text.
  return QString("qlineargradient( spread:pad, x1:0, y1:0, x2:0, y2:1, stop: 0 %1, stop: 0.1 "
                 "%2, stop: 0.49 %3, stop: 0.5 %4, stop: 1.0 %5)")
      .arg(a.name(), b.name(), c.name(), d.name(), e.name());
}

// Sets the global state that styleSheet() and roleColor read; it is not restored afterwards, so
// each test that depends on it sets its own scheme.
void useScheme(int set, int brightness, double contrast)
{
  ColorSet::setPreset(set);
  ColorSet::setBrightness(brightness);
  ColorSet::setContrast(contrast);
}

QColor adjusted(int role)
{
  // The role's colour with the flag set to true, which the token test takes to be the colour the
  // sheet writes.
  return ColorSet::roleColor(role, true);
}

} // namespace

// How far a button's icon stands out from the button under the current style.
int iconContrast(QPushButton& button)
{
  // Takes the pixel at (5, 15) as the button face and returns the largest sum of absolute RGB
  // differences over the 16 x 16 square from (12, 7) to (27, 22), where the icon sits on a 40 x 30
  // button. A result of 90 equals, for example, a step of 30 in each channel.
  const QImage shot = button.grab().toImage();
  const QColor ground = shot.pixelColor(5, 15);
  int most = 0;
  for (int y = 7; y < 23; ++y)
    for (int x = 12; x < 28; ++x) {
      const QColor c = shot.pixelColor(x, y);
      most =
          std::max(most, std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                             std::abs(c.blue() - ground.blue()));
    }
  return most;
}

// A button with the pause icon, as the paging dialogs have.
void pauseButton(QPushButton& button, bool enabled)
{
  // The icon comes from the compiled-in resources, and the 40 x 30 size matches the pixels
  // iconContrast samples.
  button.setIcon(QIcon(":/icons16/player_pause2.png"));
  button.setEnabled(enabled);
  button.resize(40, 30);
}

// One row per built-in colour set.
void everySet()
{
  QTest::addColumn<int>("set");
  // Rows 0 .. User - 1, one for each preset below the user set, each named by its number.
  for (int set = 0; set < ColorSet::User; ++set)
    QTest::newRow(qPrintable(QString::number(set))) << set;
}

// A group box whose title rectangle a test can ask for.
class TitledBox : public QGroupBox
{
public:
  using QGroupBox::QGroupBox;
  // Asks the widget's current style for the label rectangle with the box's own option, so the
  // result reflects whatever sheet is applied.
  QRect titleRect() const
  {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
  }
};

class TestStyleSheet : public QObject
{
  Q_OBJECT
private slots:
  void tokensFollowTheScheme_data()
  {
    // Two neutral rows and two with brightness and contrast changed, covering sets 0, 1, 2 and 5.
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::newRow("classic neutral") << 0 << 0 << 0.0;
    QTest::newRow("charcoal neutral") << 1 << 0 << 0.0;
    QTest::newRow("copper b20 c0.5") << 2 << 20 << 0.5;
    QTest::newRow("sky b-40 c-0.3") << 5 << -40 << -0.3;
  }

  // Each token stands for its role's adjusted colour in every rule that
  // names it.
  void tokensFollowTheScheme()
  {
    QFETCH(int, set);
    QFETCH(int, brightness);
    QFETCH(double, contrast);
    useScheme(set, brightness, contrast);
    const QList<Rule> sheet = rules(ColorSet::styleSheet());

    const QColor window = adjusted(26), button = adjusted(27), textBg = adjusted(28),
                 selection = adjusted(29), text = adjusted(30), disabledText = adjusted(31),
                 border = adjusted(32), editBg = adjusted(0);
    // The derived colours follow the sheet's own formulas. A dark window (value below 130) gets a
    // shade lightened to 120 percent, and a light one gets a shade darkened by the same factor;
    // shadeThreshold tests the boundary.
    const QColor shade = window.value() < 130 ? window.lighter(120) : window.darker(120);
    const QColor disabled = button.darker(110);
    // In the sheet, rgba() takes the components as decimals with the alpha added after them; for
    // example "10,20,30" becomes rgba(10,20,30,30).
    const QString selectionRgb =
        QString("%1,%2,%3").arg(selection.red()).arg(selection.green()).arg(selection.blue());
    const QString disabledRgb =
        QString("%1,%2,%3").arg(disabled.red()).arg(disabled.green()).arg(disabled.blue());
    // The button gradient runs from light at the top to darker at the bottom, and the pressed
    // gradient reverses that order on the selection colour.
    const QString buttonGradient = gradient(button.lighter(120), button.lighter(125),
                                            button.lighter(105), button, button.darker(125));
    const QString pressedGradient =
        gradient(selection.darker(120), selection.darker(125), selection.darker(105), selection,
                 selection.lighter(125));

    // A sample of rules, each compared in full after its white space is simplified.
    const QList<QPair<QString, QString>> expected = {
        {"QWidget", QString("background: %1;").arg(window.name())},
        {"QLabel", QString("background: transparent; color: %1;").arg(text.name())},
        {"QGroupBox", QString("color: %1; background: none; border-radius: 3px; border: 1px solid "
                              "%2; margin-top: 1.2em; padding-top: 2px;")
                          .arg(text.name(), border.name())},
        {"QGroupBox::title", QString("subcontrol-origin: margin; subcontrol-position: top left; "
                                     "left: 6px; padding: 0px 2px;")},
        {"QProgressBar:chunk", QString("width: 20px; background-color: %1;").arg(selection.name())},
        {"QMainWindow::separator",
         QString("background: %1; width: 3px; height: 3px;").arg(shade.name())},
        {"QMdiSubWindow",
         QString("border: 3px solid %1; background-color: %2;").arg(border.name(), window.name())},
        {"QMenuBar::item:selected", QString("border: 1px solid %1; background: rgba(%2,30);")
                                        .arg(selection.name(), selectionRgb)},
        {"QMenuBar::item:disabled",
         QString("color: %1; background: %2;").arg(disabledText.name(), disabled.name())},
        {"QPushButton", QString("margin: 1px 1px 1px 1px; padding: 0px; color: %1; "
                                "background-color: %2; border: 1px solid %3; border-radius: 3px; "
                                "min-height: 24px;")
                            .arg(text.name(), buttonGradient, border.name())},
        {"QPushButton:checked, QPushButton:pressed",
         QString("border: 2px inset %1; background-color: %2;")
             .arg(selection.name(), pressedGradient)},
        {"QPushButton:disabled",
         QString("color: %1; background: rgba(%2,80);").arg(disabledText.name(), disabledRgb)},
        {"QLineEdit, QtNumericEdit[edit_mode=\"false\"], QTextEdit, QPlainTextEdit",
         QString("margin: 1px 1px 1px 1px; border: 1px solid %1; border-radius: 3px; color: %2; "
                 "background: %3; selection-background-color: %4; min-height: 24px;")
             .arg(border.name(), text.name(), textBg.name(), selection.name())},
        {"QtNumericEdit[edit_mode=\"true\"]",
         QString("margin: 1px 1px 1px 1px; border: 1px solid %1; border-radius: 3px; color: %2; "
                 "background: %3; selection-background-color: %4; min-height: 24px;")
             .arg(border.name(), text.name(), editBg.name(), selection.name())},
        {"QToolBar", QString("background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1 , stop: 0.0 "
                             "%1 , stop: 1.0 %2 ); spacing: 3px; border: 1px solid %2;")
                         .arg(window.name(), shade.name())},
        {"QtCustomHorLine",
         QString("min-height: 3px; background-color: qlineargradient( spread:pad, x1:0, y1:0, "
                 "x2:1, y2:0, stop: 0 %1, stop: 0.1 %2, stop: 0.9 %2, stop: 1.0 %1 ); border: "
                 "none;")
             .arg(window.name(), textBg.name())},
        {"QTableWidget", QString("border: 1px solid %1; border-radius: 3px; color: %2; background: "
                                 "%3; alternate-background-color: %4;")
                             .arg(border.name(), text.name(), window.name(), shade.name())},
        {"QComboBox:!editable:on, QComboBox::drop-down:editable:on",
         QString("background-color: %1;").arg(pressedGradient)},
        {"QComboBox QAbstractItemView",
         QString("padding: 4px 4px 4px 4px; color: %1; border: 2px outset %2; border-radius: 3px; "
                 "background: %3; selection-background-color: %4;")
             .arg(text.name(), border.name(), window.name(), selection.name())},
    };
    // A missing selector fails here with its name in the message.
    for (const auto& rule : expected)
      QCOMPARE(declarationsOf(sheet, rule.first), rule.second);
  }

  void rulesInOrder()
  {
    useScheme(0, 0, 0.0);
    const QString text = ColorSet::styleSheet();
    const QList<Rule> sheet = rules(text);
    // With scheme 0 the sheet has 129 rules; the first sets the window background and index 64 is
    // the main QPushButton rule.
    QCOMPARE(sheet.size(), 129);
    QCOMPARE(sheet.first().selector, QString("QWidget"));
    QCOMPARE(sheet.first().declarations, QString("background: #dcd9de;"));
    QCOMPARE(sheet.at(1).selector, QString("QSplashScreen, QFrame#frameProgress"));
    QCOMPARE(sheet.at(64).selector, QString("QPushButton"));
    QCOMPARE(sheet.last().selector, QString("QComboBox QAbstractItemView"));
    // The set changes colours only, never the rules themselves.
    useScheme(1, 60, -0.7);
    const QList<Rule> other = rules(ColorSet::styleSheet());
    QCOMPARE(other.size(), sheet.size());
    for (int i = 0; i < sheet.size(); ++i)
      QCOMPARE(other.at(i).selector, sheet.at(i).selector);
    // The text as a whole must differ, which shows that the second scheme reached the colours.
    QVERIFY(ColorSet::styleSheet() != text);
  }

  void shadeThreshold_data()
  {
    QTest::addColumn<int>("grey");
    QTest::addColumn<bool>("darker");
    // These rows test the boundary of the window.value() < 130 rule: 130 darkens and 129 lightens.
    QTest::newRow("value 130 darkens") << 130 << true;
    QTest::newRow("value 129 lightens") << 129 << false;
    QTest::newRow("classic-like light") << 222 << true;
  }

  void shadeThreshold()
  {
    QFETCH(int, grey);
    QFETCH(bool, darker);
    useScheme(0, 0, 0.0);
    // The user set starts as a copy of preset 0, and only its window background is replaced, so
    // the QMdiArea shade depends on that grey alone.
    ColorSet::copyPresetToUser();
    ColorSet::setPreset(ColorSet::User);
    const QColor window(grey, grey, grey);
    ColorSet::setUserColor(ColorSet::AppBackgroundWindow, window);
    const QColor shade = darker ? window.darker(120) : window.lighter(120);
    QCOMPARE(declarationsOf(rules(ColorSet::styleSheet()), "QMdiArea"),
             QString("background: %1;").arg(shade.name()));
  }

  void imagesAreCompiledIn()
  {
    const QString sheet = ColorSet::styleSheet();
    // Captures each resource path written as url(:...) up to its closing parenthesis.
    const QRegularExpression url("url\\((:[^)]+)\\)");
    QStringList seen;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
      const QString path = it.next().captured(1);
      // Each distinct path is loaded only once, and repeats are skipped.
      if (seen.contains(path))
        continue;
      seen.append(path);
      QImage image(path);
      QVERIFY2(!image.isNull(), qPrintable(path));
      // Every image must load and be at most 19 pixels in each direction.
      QVERIFY2(image.width() <= 19 && image.height() <= 19, qPrintable(path));
    }
    QCOMPARE(seen.size(), 10); // nine images, one of them also named with a doubled slash
  }

  void sheetIsAccepted()
  {
    useScheme(4, 10, 0.2);
    // Any warning that mentions a style sheet, in either spelling, fails the test, which is how a
    // sheet Qt cannot parse shows up; showing the button makes Qt apply the sheet.
    QTest::failOnWarning(QRegularExpression("[Ss]tyle ?[Ss]heet"));
    qApp->setStyleSheet(ColorSet::styleSheet());
    QPushButton button("x");
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Clearing the application sheet lets the following tests run unstyled.
    qApp->setStyleSheet(QString());
  }

  // A disabled menu item and a disabled button look unlike enabled ones in
  // every colour set.
  // A group box's title stands above its first row of labels, in every
  // colour set (View's "Cursor" box was drawn over its "Time").
  void groupBoxTitleStandsAboveItsContents_data() { everySet(); }

  // Row 0 of the grid holds "Time". The title must start inside the box and end above the top of
  // that label, with both measured in the box's coordinates.
  void groupBoxTitleStandsAboveItsContents()
  {
    QFETCH(int, set);
    useScheme(set, 0, 0.0);
    qApp->setStyleSheet(ColorSet::styleSheet());
    TitledBox box("Cursor");
    // The layout and labels belong to the box on the stack, which deletes them.
    auto* grid = new QGridLayout(&box);
    auto* first = new QLabel("Time");
    grid->addWidget(first, 0, 0);
    grid->addWidget(new QLabel("250.0 us"), 1, 0);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QRect title = box.titleRect();
    QVERIFY(title.top() >= 0);
    QVERIFY2(title.bottom() < first->geometry().top(),
             qPrintable(QString("title %1..%2, label from %3")
                            .arg(title.top())
                            .arg(title.bottom())
                            .arg(first->geometry().top())));
    qApp->setStyleSheet(QString());
  }

  // A full progress bar stands out from an empty one in every colour set
  // (the composer's status window looked empty when its job was done).
  void fullProgressLooksFull_data() { everySet(); }

  void fullProgressLooksFull()
  {
    QFETCH(int, set);
    useScheme(set, 0, 0.0);
    qApp->setStyleSheet(ColorSet::styleSheet());
    QProgressBar bar;
    bar.setTextVisible(false);
    bar.resize(200, 24);
    bar.setValue(0);
    // The same hidden bar is grabbed at value 0 and at value 100, sampling its middle pixel each
    // time; grab renders it without showing it.
    const QColor empty = bar.grab().toImage().pixelColor(100, 12);
    bar.setValue(100);
    const QColor full = bar.grab().toImage().pixelColor(100, 12);
    // The sum of the channel differences must reach 60, for example 20 in each channel.
    const int contrast = std::abs(full.red() - empty.red()) +
                         std::abs(full.green() - empty.green()) +
                         std::abs(full.blue() - empty.blue());
    QVERIFY2(contrast >= 60, qPrintable(QString("%1 against %2").arg(full.name(), empty.name())));
    qApp->setStyleSheet(QString());
  }

  void disabledLooksDisabled_data() { everySet(); }

  void disabledLooksDisabled()
  {
    QFETCH(int, set);
    useScheme(set, 0, 0.0);
    qApp->setStyleSheet(ColorSet::styleSheet());
    QMenu menu;
    QAction* enabled = menu.addAction("Resample");
    QAction* disabled = menu.addAction("Resample");
    disabled->setEnabled(false);
    // popup shows the menu at the screen origin, and actionGeometry then gives each item's
    // rectangle within the menu image.
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage shot = menu.grab().toImage();
    const QRect a = menu.actionGeometry(enabled);
    const QRect b = menu.actionGeometry(disabled);
    // Both items carry the same text, so equal sizes let their pixels be compared directly, and
    // any difference comes from the enabled state alone.
    QCOMPARE(a.size(), b.size());
    QVERIFY(shot.copy(a) != shot.copy(b));
    menu.close();

    QPushButton on("Run!");
    QPushButton off("Run!");
    off.setEnabled(false);
    on.resize(80, 24);
    off.resize(80, 24);
    // The buttons are compared in the same way, grabbed without being shown.
    QVERIFY(on.grab().toImage() != off.grab().toImage());
    qApp->setStyleSheet(QString());
  }

  // A disabled button's icon stays to be seen, fainter, in every colour set:
  // light sets showed blank grey squares.
  void disabledIconsStayVisible_data() { everySet(); }

  void disabledIconsStayVisible()
  {
    QFETCH(int, set);
    useScheme(set, 0, 0.0);
    // Here the icon is drawn under the style that ApplicationStyle::apply sets up, not under the
    // sheet alone.
    ApplicationStyle::apply();
    QPushButton enabled, disabled;
    pauseButton(enabled, true);
    pauseButton(disabled, false);
    const int on = iconContrast(enabled);
    const int off = iconContrast(disabled);
    // About as plain as an enabled icon on a light set, as before on a dark one.
    QVERIFY2(off >= 90, qPrintable(QString("disabled %1, enabled %2").arg(off).arg(on)));
    qApp->setStyleSheet(QString());
  }

  // Icons drawn under a dark set are not kept for a light one chosen later.
  void disabledIconsFollowAChangeOfSet()
  {
    // The same button is grabbed under Copper and then under Classic. The first result is thrown
    // away, and only the second must reach 90.
    QPushButton button;
    pauseButton(button, false);
    useScheme(ColorSet::Copper, 0, 0.0);
    ApplicationStyle::apply();
    iconContrast(button);
    useScheme(ColorSet::Classic, 0, 0.0);
    ApplicationStyle::apply();
    const int off = iconContrast(button);
    QVERIFY2(off >= 90, qPrintable(QString::number(off)));
    qApp->setStyleSheet(QString());
  }

  void swatch()
  {
    // The swatch sheet is a single QFrame rule with the colour in #rrggbb form, and its exact
    // spacing is compared.
    QCOMPARE(swatchStyleSheet(QColor(1, 2, 0xab)),
             QString("QFrame {   background-color: #0102ab; border: 1px solid black; "
                     "border-radius: 3px; } "));
  }
};

ZINTARA_TEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"

/*
 * Checks ColorSet's process-wide colour scheme: presets, the brightness and contrast adjustment,
 * the user set, fixed palettes, INI files and the settings store, the validation of stored values,
 * and fonts. The scheme is static state, so init puts it back to Copper with no adjustment, and a
 * user set copied from Copper, before each test. initTestCase sees the scheme as it is at startup,
 * before any reset. Adjusted colours are compared with QColor::lighter or darker applied to the
 * unadjusted colour, by the factor each data row gives.
 */
#include "base/settingsstore.h"
#include "tests/core/tracecapture.h"
#include "tests/support/testmain.h"
#include "widgets/colorset.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Which QColor adjustment the expected colour takes; None expects the base colour unchanged.
enum class Shift { None, Lighter, Darker };

// factor is in percent as QColor::lighter and darker take it, where 100 returns the colour
// unchanged.
QColor shifted(const QColor& c, Shift shift, int factor)
{
  switch (shift) {
  case Shift::Lighter:
    return c.lighter(factor);
  case Shift::Darker:
    return c.darker(factor);
  default:
    return c;
  }
}

// copyPresetToUser does nothing while User is current, so Copper is made current first for the
// user set to become a copy of it.
void resetScheme()
{
  ColorSet::setPreset(ColorSet::Copper);
  ColorSet::setBrightness(0);
  ColorSet::setContrast(0.0);
  ColorSet::copyPresetToUser();
}

void writeFile(const QString& path, const QByteArray& text)
{
  QFile f(path);
  // QVERIFY in a void helper returns from the helper on failure. The file is closed when f goes
  // out of scope, so its text is on disk before the caller loads it.
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

} // namespace

class TestColorSet : public QObject
{
  Q_OBJECT
private slots:
  // The scheme as the process starts, before anything touched it.
  void initTestCase()
  {
    QCOMPARE(ColorSet::preset(), int(ColorSet::Copper));
    QCOMPARE(ColorSet::brightness(), 0);
    QCOMPARE(ColorSet::contrast(), 0.0);
    ColorSet::setPreset(ColorSet::User);
    // At startup the user set is all white for every role.
    for (int role = 0; role < ColorSet::RoleCount; ++role)
      QCOMPARE(ColorSet::roleColor(role, false), QColor(255, 255, 255));
    // Nothing to replace yet, so an edit is dropped.
    ColorSet::setUserColor(ColorSet::AppText, Qt::green);
    QCOMPARE(ColorSet::roleColor(ColorSet::AppText, false), QColor(255, 255, 255));
  }

  void init() { resetScheme(); }

  void presetColors_data()
  {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("expected");
    // Sets count from 0 as Classic, Charcoal, Copper, Chalk, Beach and Sky, as the row names give
    // them.
    QTest::newRow("classic window") << 0 << 26 << QColor(220, 217, 222);
    QTest::newRow("charcoal window") << 1 << 26 << QColor(56, 56, 56);
    QTest::newRow("copper entry edit") << 2 << 0 << QColor(12, 61, 52);
    QTest::newRow("chalk panel") << 3 << 1 << QColor(240, 240, 238);
    QTest::newRow("beach text") << 4 << 30 << QColor(18, 18, 9);
    QTest::newRow("sky borders") << 5 << 32 << QColor(174, 201, 247);
    QTest::newRow("copper ref4") << 2 << 22 << QColor(224, 126, 157);
    // A role outside the table, above or below, gives grey 200,200,200 for any preset.
    QTest::newRow("no role above") << 3 << 33 << QColor(200, 200, 200);
    QTest::newRow("no role below") << 0 << -1 << QColor(200, 200, 200);
  }

  void presetColors()
  {
    QFETCH(int, set);
    QFETCH(int, role);
    QFETCH(QColor, expected);
    ColorSet::setPreset(set);
    QCOMPARE(ColorSet::roleColor(role, false), expected);
    // init left no brightness or contrast, so the adjusted colour, and an instance's colour, equal
    // the preset's own.
    QCOMPARE(ColorSet::roleColor(role, true), expected);
    QCOMPARE(ColorSet().color(role, true), expected);
  }

  // The rows expect a factor of 100 plus the brightness plus the contrast times a role weight, in
  // percent. A positive sum lightens, a negative one darkens, and the factor is capped at 200.
  // Roles 5, 30 and 40 take the contrast at weight 1 and roles 11 and 12 at 0.5. The window role
  // 26 takes it reversed. For example, b20 c0.5 on the window gives 20 - 50 = -30, so darker by
  // 130.
  void adjustment_data()
  {
    QTest::addColumn<int>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("factor");
    const int lighter = int(Shift::Lighter), darker = int(Shift::Darker), none = int(Shift::None);
    QTest::newRow("neutral window") << 0 << 0.0 << 26 << none << 100;
    QTest::newRow("neutral trace") << 0 << 0.0 << 12 << none << 100;
    QTest::newRow("b20 c0.5 window") << 20 << 0.5 << 26 << darker << 130;
    QTest::newRow("b20 c0.5 trace") << 20 << 0.5 << 11 << lighter << 145;
    QTest::newRow("b20 c0.5 text") << 20 << 0.5 << 30 << lighter << 170;
    QTest::newRow("b100") << 100 << 0.0 << 7 << lighter << 200;
    QTest::newRow("b-100") << -100 << 0.0 << 7 << darker << 200;
    QTest::newRow("b-1") << -1 << 0.0 << 5 << darker << 101;
    QTest::newRow("b1") << 1 << 0.0 << 5 << lighter << 101;
    QTest::newRow("c1 window") << 0 << 1.0 << 26 << darker << 200;
    QTest::newRow("c1 grid") << 0 << 1.0 << 5 << lighter << 200;
    QTest::newRow("c1 trace") << 0 << 1.0 << 11 << lighter << 150;
    QTest::newRow("c-1 window") << 0 << -1.0 << 26 << lighter << 200;
    // 0.333 * 0.5 = 16.65 hundredths, truncated to 116.
    QTest::newRow("c0.333 trace truncates") << 0 << 0.333 << 12 << lighter << 116;
    // 0.29 is 28.999... hundredths in binary: the step the slider set counts.
    QTest::newRow("c0.29 grid") << 0 << 0.29 << 5 << lighter << 129;
    QTest::newRow("c-0.57 text") << 0 << -0.57 << 30 << darker << 157;
    // 100 + 100 is capped at 200, and -100 - 100 is held to darker 200.
    QTest::newRow("b100 c1 text capped") << 100 << 1.0 << 30 << lighter << 200;
    QTest::newRow("b-100 c1 window floored") << -100 << 1.0 << 26 << darker << 200;
    QTest::newRow("no role weighs 1") << 0 << 0.5 << 40 << lighter << 150;
  }

  void adjustment()
  {
    QFETCH(int, brightness);
    QFETCH(double, contrast);
    QFETCH(int, role);
    QFETCH(int, shift);
    QFETCH(int, factor);
    // The same factor must hold for every preset below User.
    for (int set = 0; set < ColorSet::User; ++set) {
      ColorSet::setPreset(set);
      ColorSet::setBrightness(brightness);
      ColorSet::setContrast(contrast);
      const QColor base = ColorSet::roleColor(role, false);
      QCOMPARE(ColorSet::roleColor(role, true), shifted(base, Shift(shift), factor));
    }
  }

  void setterLimits()
  {
    // Set numbers outside the list are ignored and leave the current preset, while brightness and
    // contrast are clamped to -100..100 and -1..1.
    ColorSet::setPreset(7);
    QCOMPARE(ColorSet::preset(), int(ColorSet::Copper));
    ColorSet::setPreset(-1);
    QCOMPARE(ColorSet::preset(), int(ColorSet::Copper));
    ColorSet::setPreset(ColorSet::User);
    QCOMPARE(ColorSet::preset(), int(ColorSet::User));
    ColorSet::setBrightness(250);
    QCOMPARE(ColorSet::brightness(), 100);
    ColorSet::setBrightness(-250);
    QCOMPARE(ColorSet::brightness(), -100);
    ColorSet::setContrast(1.5);
    QCOMPARE(ColorSet::contrast(), 1.0);
    ColorSet::setContrast(-3.0);
    QCOMPARE(ColorSet::contrast(), -1.0);
  }

  void fixedPalette()
  {
    // A fixed palette gives fixed Text and AppText colours whatever the preset and brightness,
    // while the other roles checked follow the plain scheme.
    ColorSet fixed;
    fixed.setFixedPalette(true);
    const ColorSet plain;
    ColorSet::setBrightness(40);
    for (int set = 0; set < ColorSet::PresetCount; ++set) {
      ColorSet::setPreset(set);
      QCOMPARE(fixed.color(ColorSet::Text, true), QColor(0, 0, 0));
      QCOMPARE(fixed.color(ColorSet::AppText, false), QColor(160, 160, 160));
      QCOMPARE(fixed.color(ColorSet::AppBorders, true), plain.color(ColorSet::AppBorders, true));
      QCOMPARE(fixed.color(ColorSet::AppTextDisabled, true),
               plain.color(ColorSet::AppTextDisabled, true));
      QCOMPARE(fixed.color(ColorSet::ApplicationEntryEdit, true),
               plain.color(ColorSet::ApplicationEntryEdit, true));
      // An unknown role is grey 200 under the presets but white under User.
      QCOMPARE(fixed.color(50, false),
               set < ColorSet::User ? QColor(200, 200, 200) : QColor(255, 255, 255));
    }
    // fixedColor gives its own colour for PanelBackground and hands back the colour passed in for
    // AppBorders.
    QCOMPARE(ColorSet::fixedColor(ColorSet::PanelBackground, Qt::red), QColor(255, 255, 255));
    QCOMPARE(ColorSet::fixedColor(ColorSet::AppBorders, Qt::red), QColor(Qt::red));
  }

  void userSet()
  {
    ColorSet::setPreset(ColorSet::Sky);
    ColorSet::copyPresetToUser();
    ColorSet::setPreset(ColorSet::User);
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBorders, false), QColor(174, 201, 247));
    ColorSet::setUserColor(ColorSet::AppBorders, QColor(1, 2, 3));
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBorders, false), QColor(1, 2, 3));
    // With User current, copying is a no-op: the edit survives.
    ColorSet::copyPresetToUser();
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBorders, false), QColor(1, 2, 3));
    // The preset itself is never edited.
    ColorSet::setPreset(ColorSet::Sky);
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBorders, false), QColor(174, 201, 247));
    // A role outside the table is not added.
    ColorSet::setUserColor(40, Qt::blue);
    ColorSet::setPreset(ColorSet::User);
    // Under User an unknown role reads as white, like an unset entry.
    QCOMPARE(ColorSet::roleColor(40, false), QColor(255, 255, 255));
  }

  void fileRoundTrip()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("scheme.col");
    ColorSet::setPreset(ColorSet::Beach);
    ColorSet::copyPresetToUser();
    ColorSet::setPreset(ColorSet::User);
    ColorSet::setUserColor(ColorSet::Trace7, QColor(0x12, 0xab, 0xef));
    ColorSet::setBrightness(-35);
    ColorSet::setContrast(0.25);
    ColorSet::saveToFile(path);

    {
      QSettings file(path, QSettings::IniFormat);
      // Colours are stored as lowercase #rrggbb under the role's key name. The user set copied
      // from Beach is stored in full, as the window colour shows.
      QCOMPARE(file.value("Trace7").toString(), QString("#12abef"));
      QCOMPARE(file.value("App.Background.Window").toString(), QString("#d4d0c8"));
      // One key per role plus three settings, the set among them stored as 6 for User.
      QCOMPARE(file.allKeys().size(), ColorSet::RoleCount + 3);
      QCOMPARE(file.value("_colorset_").toInt(), 6);
    }

    // The reset changes everything, so each value read back below must come from the file.
    resetScheme();
    ColorSet::loadFromFile(path);
    QCOMPARE(ColorSet::preset(), int(ColorSet::User));
    QCOMPARE(ColorSet::brightness(), -35);
    QCOMPARE(ColorSet::contrast(), 0.25);
    QCOMPARE(ColorSet::roleColor(ColorSet::Trace7, false), QColor(0x12, 0xab, 0xef));
    // AppBorders was never edited, so it still holds Beach's colour from the copy.
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBorders, false), QColor(230, 229, 216));
  }

  // A value the colours dialog cannot show gives the default (red for a
  // colour), and the log names it, so the dialog shows what is drawn.
  void storedValuesBeyondTheDialog_data()
  {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("warning");
    QTest::newRow("brightness above") << QByteArray("_brightness_=150")
                                      << "The stored setting _brightness_=150 is outside what its "
                                         "form takes: 0 is used.";
    QTest::newRow("brightness far below")
        << QByteArray("_brightness_=-2147483648")
        << "The stored setting _brightness_=-2147483648 is outside what its form takes: 0 is used.";
    QTest::newRow("brightness not whole")
        << QByteArray("_brightness_=12.5")
        << "The stored setting _brightness_=12.5 is outside what its form takes: 0 is used.";
    QTest::newRow("huge contrast")
        << QByteArray("_contrast_=1e300")
        << "The stored setting _contrast_=1e300 is outside what its form takes: 0 is used.";
    QTest::newRow("contrast no number")
        << QByteArray("_contrast_=nan")
        << "The stored setting _contrast_=nan is outside what its form takes: 0 is used.";
    QTest::newRow("set beyond the list")
        << QByteArray("_colorset_=7")
        << "The stored setting _colorset_=7 is outside what its form takes: 2 is used.";
    QTest::newRow("no colour") << QByteArray("App.Text=not a colour")
                               << "The stored colour App.Text=not a colour is no opaque colour: "
                                  "red is used.";
    QTest::newRow("colour seen through")
        << QByteArray("App.Text=#80123456")
        << "The stored colour App.Text=#80123456 is no opaque colour: red is used.";
  }

  void storedValuesBeyondTheDialog()
  {
    QFETCH(QByteArray, line);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.col");
    // Each file holds only the bad line under [General], so exactly one warning is expected.
    writeFile(path, "[General]\n" + line + "\n");
    ColorSet::setPreset(ColorSet::Classic);
    ColorSet::setBrightness(40);
    ColorSet::setContrast(0.5);
    TraceCapture log;
    ColorSet::loadFromFile(path);
    QCOMPARE(log.texts(TraceWarning), QStringList{warning});
    // Keys missing from the file reset the preset, brightness and contrast to Copper, 0 and 0, not
    // to the values set before the load.
    QCOMPARE(ColorSet::preset(), int(ColorSet::Copper));
    QCOMPARE(ColorSet::brightness(), 0);
    QCOMPARE(ColorSet::contrast(), 0.0);
    ColorSet::setPreset(ColorSet::User);
    // Only the colour rows store a value in the user set, where the refused colour becomes red.
    if (line.startsWith("App.Text"))
      QCOMPARE(ColorSet::roleColor(ColorSet::AppText, false), QColor(255, 0, 0));
  }

  void missingKeysKeepTheColoursShown()
  {
    QTemporaryDir dir;
    const QString path = dir.filePath("some.col");
    writeFile(path, "[General]\nApp.Borders=#123456\n_brightness_=-30\n");
    ColorSet::setPreset(ColorSet::Classic);
    ColorSet::setContrast(0.5);
    // The window colour as shown, with Classic and contrast 0.5, before the load.
    const QColor windowDefault = ColorSet::roleColor(ColorSet::AppBackgroundWindow, true);
    ColorSet::loadFromFile(path);
    QCOMPARE(ColorSet::brightness(), -30);
    ColorSet::setPreset(ColorSet::User);
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBorders, false), QColor(0x12, 0x34, 0x56));
    // A colour key missing from the file keeps the colour shown before loading; name() compares
    // only the #rrggbb text.
    QCOMPARE(ColorSet::roleColor(ColorSet::AppBackgroundWindow, false).name(),
             windowDefault.name());
  }

  void missingFileKeepsDefaults()
  {
    ColorSet::setPreset(ColorSet::Chalk);
    // The temporary folder is removed as soon as the expression ends, so the path cannot exist.
    ColorSet::loadFromFile(QTemporaryDir().filePath("absent.col"));
    QCOMPARE(ColorSet::preset(), int(ColorSet::Copper));
    ColorSet::setPreset(ColorSet::User);
    // With no file, the user set holds Chalk's panel colour as it was shown, while the preset
    // falls back to Copper.
    QCOMPARE(ColorSet::roleColor(ColorSet::PanelBackground, false), QColor(240, 240, 238));
  }

  void colourStore()
  {
    ColorSet::setPreset(ColorSet::Charcoal);
    ColorSet::setBrightness(12);
    {
      std::unique_ptr<QSettings> store = SettingsStore::colors();
      ColorSet::save(*store);
    }
    resetScheme();
    std::unique_ptr<QSettings> store = SettingsStore::colors();
    QVERIFY(SettingsStore::fileName(*store).contains("Zintara-colors"));
    ColorSet::load(*store);
    QCOMPARE(ColorSet::preset(), int(ColorSet::Charcoal));
    QCOMPARE(ColorSet::brightness(), 12);
  }

  void fonts()
  {
    // pixelFont keeps the pixel size between 1 and the size asked, antialiases only above 10
    // pixels, and never kerns.
    for (int size : {1, 6, 10, 11, 18, 30}) {
      const QFont font = ColorSet::pixelFont(size);
      QVERIFY(font.pixelSize() >= 1);
      QVERIFY(font.pixelSize() <= size);
      QCOMPARE(font.styleStrategy() == QFont::PreferAntialias, font.pixelSize() > 10);
      QVERIFY(!font.kerning());
    }
    QVERIFY(ColorSet::pixelFont(0).pixelSize() >= 1);
    int height = 0;
    const QFont huge = ColorSet::displayFont(ColorSet::FontHuge, &height);
    QCOMPARE(huge.pixelSize(), 48);
    // The height argument receives the bounding height of 'M' in that font.
    QCOMPARE(height, QFontMetrics(huge).boundingRect(QChar('M')).height());
    // An unknown font index falls back to 12 pixels, a null height pointer is accepted, and the
    // height argument may be left out.
    QCOMPARE(ColorSet::displayFont(99, nullptr), ColorSet::pixelFont(12));
    QCOMPARE(ColorSet::displayFont(ColorSet::FontLarge), ColorSet::pixelFont(18));
  }
};

ZINTARA_TEST_MAIN(TestColorSet)
#include "tst_colorset.moc"

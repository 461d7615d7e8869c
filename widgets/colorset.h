#ifndef COLORSET_H
#define COLORSET_H

#include <QColor>
#include <QFont>
#include <QSettings>
#include <QString>

// The process-wide colour scheme: six built-in sets, one editable "User" set,
// and global brightness and contrast applied to every colour looked up by
// role. A ColorSet object is only an accessor; the one piece of its own state
// is the fixed-palette switch used by displays that need plain colours.
// GUI thread only.
class ColorSet
{
public:
  // Colour roles; the number is what the store, the files and the displays use.
  enum Role {
    ApplicationEntryEdit = 0,
    PanelBackground = 1,
    MarkedBackground = 2,
    TextboxBackground = 3,
    TextboxBackgroundFr = 4,
    GridLines = 5,
    TriggerSymbol = 6,
    Text = 7,
    CursorLine = 8,
    PrimaryMarker = 9,
    SecondaryMarker = 10,
    AverageTrace = 11,
    PeakTrace = 12,
    RandomTrace = 13,
    Trace4 = 14,
    Trace5 = 15,
    Trace6 = 16,
    Trace7 = 17,
    Trace8 = 18,
    Ref1 = 19,
    Ref2 = 20,
    Ref3 = 21,
    Ref4 = 22,
    AppLcdBackground1 = 23,
    AppLcdBackground2 = 24,
    AppLcdGrid = 25,
    AppBackgroundWindow = 26,
    AppButtonBase = 27,
    AppBackgroundText = 28,
    AppSelection = 29,
    AppText = 30,
    AppTextDisabled = 31,
    AppBorders = 32,
    RoleCount = 33
  };

  // Colour sets in the order the colours dialog lists them.
  enum Preset { Classic = 0, Charcoal, Copper, Chalk, Beach, Sky, User, PresetCount };

  // Display font kinds for displayFont.
  enum FontKind { FontLarge = 0, FontMedium = 1, FontSmall = 2, FontHuge = 3 };

  ColorSet();

  // What the displays, the colours dialog, the style and the program use.
  void setFixedPalette(bool fixed);
  // The colour to draw the role with: the set's colour, adjusted when asked,
  // then replaced by the fixed palette when this accessor has it switched on.
  QColor color(int role, bool adjust) const;

  static QColor roleColor(int role, bool adjust);
  // The key of a role in the store and in .col files; empty for no role.
  static QString roleKey(int role);

  static void setPreset(int set);
  static int preset();
  static void setBrightness(int brightness);
  static int brightness();
  static void setContrast(double contrast);
  // The contrast as the dialog's slider shows it, in hundredths.
  static int contrastStep();

  static void copyPresetToUser();
  // True when the User set holds the current preset's colours, so that
  // copying the preset into it loses nothing.
  static bool userSetIsPreset();
  static void setUserColor(int role, const QColor& colour);

  static void save(QSettings& settings);
  static void load(QSettings& settings);
  // False when the file could not be written, with "Cannot write <file>:
  // <reason>." logged and in failure; an older file of that name stays.
  static bool saveToFile(const QString& fileName, QString* failure = nullptr);
  static void loadFromFile(const QString& fileName);

  static QFont displayFont(int kind, int* height = nullptr);

  // The application style sheet built from the present colours.
  static QString styleSheet();

  // The fixed palette's colour for a role, the contrast as it stands and a
  // font of a pixel size: for the colour set itself and the tests.
  static QColor fixedColor(int role, QColor colour);
  static double contrast();
  static QFont pixelFont(int pixelSize);

  bool fixedPalette;
};

#endif

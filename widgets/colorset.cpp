/*
 * Holds the process-wide colour scheme and derives each display role's colour from it. A role's
 * base colour comes from the chosen preset's table row or, for the user set, from the stored user
 * colours. Brightness and contrast then lighten or darken that colour by the role's contrast
 * weight. One static scheme state is shared by every ColorSet instance and static call, and an
 * instance adds only the option of swapping roles for their fixed colours. Saving and loading move
 * the user colours, brightness, contrast and preset through QSettings keys named after the roles,
 * and the display fonts are fitted so that the letter M stays within a pixel height.
 */
#include "widgets/colorset.h"

#include "base/settingsstore.h"
#include "base/storedvalue.h"
#include "base/tracer.h"

#include <QCoreApplication>

#include <QFontMetrics>
#include <QMap>

#include <cmath>

namespace {

struct Rgb
{
  int r, g, b;
};

// With fixed false the role keeps its scheme colour even under a fixed palette, and r, g, b go
// unused.
struct FixedRgb
{
  int r, g, b;
  bool fixed;
};

struct RoleInfo
{
  const char* key;
  // Sign and size of the contrast's effect on this role: with contrast above zero, 1.0 lightens,
  // -1.0 darkens and 0.5 moves about half as far.
  double contrastWeight;
  FixedRgb fixedColour;
};

// One row per role in role order, since roles index it directly; the key names the role in the
// settings.
const RoleInfo kRoles[ColorSet::RoleCount] = {
    {"ApplicationEntryEdit", -1.0, {0, 0, 0, false}},
    {"PanelBackground", -1.0, {255, 255, 255, true}},
    {"MarkedBackground", -1.0, {255, 255, 255, true}},
    {"TextboxBackground", -1.0, {200, 200, 230, true}},
    {"TextboxBackgroundFr", -1.0, {85, 113, 160, true}},
    {"GridLines", 1.0, {100, 100, 100, true}},
    {"TriggerSymbol", 1.0, {10, 150, 10, true}},
    {"Text", 1.0, {0, 0, 0, true}},
    {"CursorLine", 1.0, {120, 120, 120, true}},
    {"PrimaryMarker", 1.0, {150, 80, 150, true}},
    {"SecondaryMarker", 1.0, {40, 120, 120, true}},
    {"AverageTrace", 0.5, {247, 171, 63, true}},
    {"PeakTrace", 0.5, {233, 73, 25, true}},
    {"RandomTrace", 0.5, {50, 67, 126, true}},
    {"Trace4", 0.5, {0, 151, 89, true}},
    {"Trace5", 0.5, {147, 57, 115, true}},
    {"Trace6", 0.5, {0, 147, 135, true}},
    {"Trace7", 0.5, {239, 36, 51, true}},
    {"Trace8", 0.5, {0, 130, 191, true}},
    {"Ref1", 0.5, {147, 57, 115, true}},
    {"Ref2", 0.5, {0, 147, 135, true}},
    {"Ref3", 0.5, {239, 36, 51, true}},
    {"Ref4", 0.5, {0, 151, 89, true}},
    {"App.LCD.Background1", -1.0, {200, 200, 250, true}},
    {"App.LCD.Background2", -1.0, {245, 245, 255, true}},
    {"App.LCD.Grid", 1.0, {100, 100, 100, true}},
    {"App.Background.Window", -1.0, {56, 56, 56, true}},
    {"App.Button.Base", -1.0, {56, 56, 56, true}},
    {"App.Background.Text", -1.0, {64, 64, 64, true}},
    {"App.Selection", -1.0, {0, 31, 47, true}},
    {"App.Text", 1.0, {160, 160, 160, true}},
    {"App.Text.Disabled", 1.0, {0, 0, 0, false}},
    {"App.Borders", 1.0, {0, 0, 0, false}},
};

// Presets are numbered from 0 up to User, so User itself selects the stored user colours rather
// than a table row.
const int kPresetCount = ColorSet::User;

// One row per preset, each with a colour per role in role order.
const Rgb kPresets[kPresetCount][ColorSet::RoleCount] = {
    {
        {200, 200, 230}, {10, 12, 15},    {0, 31, 47},     {69, 72, 75},    {0, 94, 142},
        {124, 129, 132}, {0, 151, 89},    {174, 181, 187}, {201, 35, 43},   {169, 97, 143},
        {51, 167, 192},  {220, 195, 25},  {220, 28, 70},   {40, 125, 190},  {197, 97, 20},
        {12, 98, 5},     {95, 130, 5},    {187, 30, 19},   {37, 90, 191},   {197, 97, 20},
        {12, 98, 5},     {95, 130, 5},    {187, 30, 19},   {200, 200, 250}, {245, 245, 255},
        {100, 100, 100}, {220, 217, 222}, {204, 201, 205}, {245, 245, 245}, {59, 169, 224},
        {50, 50, 50},    {113, 113, 119}, {139, 139, 147},
    },
    {
        {83, 48, 34},    {10, 12, 15},    {0, 31, 47},     {33, 33, 42},    {60, 59, 79},
        {124, 129, 132}, {0, 151, 89},    {174, 181, 187}, {201, 35, 43},   {169, 97, 143},
        {51, 167, 192},  {220, 195, 25},  {242, 146, 117}, {102, 180, 217}, {250, 192, 111},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {132, 142, 178}, {250, 192, 111},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {60, 59, 79},    {33, 33, 42},
        {188, 188, 200}, {56, 56, 56},    {56, 56, 56},    {68, 68, 68},    {147, 60, 23},
        {160, 160, 160}, {77, 77, 77},    {46, 46, 46},
    },
    {
        {12, 61, 52},    {20, 14, 13},    {0, 31, 47},     {69, 72, 75},    {0, 94, 142},
        {124, 129, 132}, {0, 151, 89},    {174, 181, 187}, {201, 35, 43},   {169, 97, 143},
        {51, 167, 192},  {220, 195, 25},  {220, 105, 73},  {102, 180, 217}, {218, 137, 66},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {132, 142, 178}, {250, 192, 111},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {90, 73, 67},    {150, 141, 139},
        {249, 241, 240}, {75, 68, 66},    {75, 68, 66},    {85, 77, 75},    {5, 100, 81},
        {230, 223, 221}, {100, 90, 88},   {60, 54, 53},
    },
    {
        {200, 200, 230}, {240, 240, 238}, {0, 31, 47},     {240, 240, 238}, {170, 170, 167},
        {47, 33, 90},    {0, 151, 89},    {53, 54, 57},    {201, 35, 43},   {180, 0, 117},
        {51, 167, 192},  {186, 161, 0},   {180, 27, 0},    {0, 32, 150},    {200, 80, 0},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {132, 142, 178}, {250, 192, 111},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {213, 213, 221}, {244, 244, 250},
        {100, 100, 100}, {240, 240, 237}, {205, 205, 204}, {220, 220, 217}, {177, 181, 213},
        {53, 54, 57},    {150, 150, 147}, {170, 170, 167},
    },
    {
        {200, 200, 230}, {15, 15, 15},    {0, 31, 47},     {69, 72, 75},    {0, 94, 142},
        {89, 93, 95},    {0, 151, 89},    {174, 181, 187}, {201, 35, 43},   {180, 0, 117},
        {51, 167, 192},  {220, 195, 25},  {230, 34, 0},    {0, 50, 230},    {230, 92, 0},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {132, 142, 178}, {250, 192, 111},
        {190, 136, 171}, {102, 190, 183}, {224, 126, 157}, {220, 224, 236}, {247, 247, 232},
        {100, 100, 100}, {212, 208, 200}, {212, 208, 200}, {240, 225, 200}, {143, 142, 208},
        {18, 18, 9},     {150, 150, 147}, {230, 229, 216},
    },
    {
        {238, 207, 148}, {10, 12, 15},    {0, 31, 47},     {69, 72, 75},    {0, 94, 142},
        {124, 129, 132}, {0, 151, 89},    {174, 181, 187}, {201, 35, 43},   {169, 97, 143},
        {51, 167, 192},  {220, 195, 25},  {220, 28, 70},   {40, 125, 190},  {197, 97, 20},
        {12, 98, 5},     {95, 130, 5},    {187, 30, 19},   {37, 90, 191},   {197, 97, 20},
        {12, 98, 5},     {95, 130, 5},    {187, 30, 19},   {200, 200, 250}, {245, 245, 255},
        {100, 100, 100}, {162, 187, 232}, {102, 143, 215}, {255, 255, 255}, {237, 166, 35},
        {50, 50, 50},    {97, 98, 133},   {174, 201, 247},
    },
};

// Role numbers outside the table still give a colour in every preset.
const QColor kUnknownRoleColour(200, 200, 200);

// The one colour scheme of the process.
struct SchemeState
{
  int preset = ColorSet::Copper;
  int brightness = 0;
  double contrast = 0.0;
  QMap<int, QColor> userColors; // keyed by role + 1
};

SchemeState& scheme()
{
  // Built on first use and shared by every caller, so the scheme holds one preset, brightness and
  // contrast for the whole process.
  static SchemeState state;
  return state;
}

bool isRole(int role)
{
  return role >= 0 && role < ColorSet::RoleCount;
}

double contrastWeight(int role)
{
  // Roles outside the table count with full weight.
  return isRole(role) ? kRoles[role].contrastWeight : 1.0;
}

QColor baseColor(int role)
{
  const SchemeState& s = scheme();
  // A preset index picks the table row; User, or any other value, reads the user colours, and a
  // role with no stored user colour is white.
  if (s.preset >= 0 && s.preset < kPresetCount) {
    if (!isRole(role))
      return kUnknownRoleColour;
    const Rgb& c = kPresets[s.preset][role];
    return QColor(c.r, c.g, c.b);
  }
  return s.userColors.value(role + 1, QColor(255, 255, 255));
}

// The contrast in hundredths as the slider set it: 0.29 is 28.999... times
// 100 in binary, which truncated would darken or lighten a step less than
// the dialog shows.
double contrastPercent(double contrast)
{
  // Rounding to six decimals first turns 28.999999999999996 back into 29, which the callers then
  // truncate.
  return std::round(contrast * 100.0 * 1e6) / 1e6;
}

QColor adjusted(const QColor& colour, int role)
{
  const SchemeState& s = scheme();
  // Brightness and contrast are held within their ranges, so n stays within
  // -100..300 and the caps below are the adjustment's own.
  const int t = static_cast<int>(contrastPercent(s.contrast) * contrastWeight(role) * -1.0);
  // Worked: brightness 0 and contrast 0.29 on a weight 1.0 role give t = -29 and n = 129, so
  // lighter(129). A -1.0 role gets t = 29, n = 71, darker(129). Weight 0.5 gives t = int(-14.5) =
  // -14, n = 114.
  int n = s.brightness - t + 100;
  if (n > 200)
    return colour.lighter(200);
  if (n > 100)
    return colour.lighter(n);
  if (n == 100)
    return colour;
  // Darker mirrors lighter around 100: n = 0 gives darker(200), as n = 200 gives lighter(200).
  if (n < 0)
    n = 0;
  return colour.darker(200 - n);
}

// A colour the colours dialog can show: an opaque one. Any other text (no
// colour, or one seen through) is drawn pure red, as the user is told.
QColor storedColour(const QSettings& settings, const QString& key, const QString& fallback)
{
  const QString text = settings.value(key, fallback).toString();
  const QColor colour = QColor::fromString(text);
  if (colour.isValid() && colour.alpha() == 255)
    return colour;
  // Inside a group the warning names the key with its group path, as group/key.
  const QString group = settings.group();
  trace(TraceWarning, QCoreApplication::translate("ColorSet", "The stored colour %1=%2 is no "
                                                              "opaque colour: red is used.")
                          .arg(group.isEmpty() ? key : group + '/' + key, text));
  return QColor(255, 0, 0);
}

int fontLetterHeight(const QFont& font)
{
  // The height of M's bounding box in this font, the letter height the pixel fonts are fitted to.
  return QFontMetrics(font).boundingRect(QChar('M')).height();
}

QFont baseDisplayFont()
{
  QFont font;
  font.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
  font.setStyle(QFont::StyleNormal);
  font.setKerning(false);
  return font;
}

} // namespace

ColorSet::ColorSet()
    : fixedPalette(false)
{
}

void ColorSet::setFixedPalette(bool fixed)
{
  fixedPalette = fixed;
}

// With a fixed palette, a role's fixed colour, where the table gives one, replaces the scheme
// colour with brightness and contrast included.
QColor ColorSet::color(int role, bool adjust) const
{
  const QColor colour = roleColor(role, adjust);
  return fixedPalette ? fixedColor(role, colour) : colour;
}

QColor ColorSet::roleColor(int role, bool adjust)
{
  const QColor colour = baseColor(role);
  return adjust ? adjusted(colour, role) : colour;
}

QColor ColorSet::fixedColor(int role, QColor colour)
{
  // Roles outside the table, or marked not fixed, keep the colour passed in.
  if (!isRole(role) || !kRoles[role].fixedColour.fixed)
    return colour;
  const FixedRgb& c = kRoles[role].fixedColour;
  return QColor(c.r, c.g, c.b);
}

QString ColorSet::roleKey(int role)
{
  // Unknown roles give an empty key.
  return isRole(role) ? QString::fromLatin1(kRoles[role].key) : QString();
}

void ColorSet::setPreset(int set)
{
  // Values outside 0..PresetCount-1 are ignored and the preset stays.
  if (set >= 0 && set < PresetCount)
    scheme().preset = set;
}

int ColorSet::preset()
{
  return scheme().preset;
}

void ColorSet::setBrightness(int brightness)
{
  // Held within -100..100, the range that adjusted() relies on.
  scheme().brightness = qBound(-100, brightness, 100);
}

int ColorSet::brightness()
{
  return scheme().brightness;
}

int ColorSet::contrastStep()
{
  // Whole percent: 0.29 gives 29, not the 28 that plain truncation of 28.999... would give.
  return static_cast<int>(contrastPercent(scheme().contrast));
}

void ColorSet::setContrast(double contrast)
{
  scheme().contrast = qBound(-1.0, contrast, 1.0);
}

double ColorSet::contrast()
{
  return scheme().contrast;
}

void ColorSet::copyPresetToUser()
{
  SchemeState& s = scheme();
  // The user set would copy from itself, so nothing changes.
  if (s.preset == User)
    return;
  s.userColors.clear();
  // Takes the unadjusted colours of the preset still in force; the preset itself is not switched
  // to User here.
  for (int role = 0; role < RoleCount; ++role)
    s.userColors.insert(role + 1, roleColor(role, false));
}

bool ColorSet::userSetIsPreset()
{
  const SchemeState& s = scheme();
  // A role with no user colour reads as an invalid QColor, which equals no preset colour. With
  // User in force, each stored colour meets itself, so the result is true exactly when every role
  // has one.
  for (int role = 0; role < RoleCount; ++role)
    if (s.userColors.value(role + 1) != roleColor(role, false))
      return false;
  return true;
}

void ColorSet::setUserColor(int role, const QColor& colour)
{
  SchemeState& s = scheme();
  const auto it = s.userColors.find(role + 1);
  // Only a role already held is replaced; before any copy or load the user set is empty and the
  // call does nothing.
  if (it != s.userColors.end())
    *it = colour;
}

void ColorSet::save(QSettings& settings)
{
  const SchemeState& s = scheme();
  for (int role = 0; role < RoleCount; ++role) {
    const auto it = s.userColors.constFind(role + 1);
    // Roles without a user colour are not written, so a later load takes its fallback for them;
    // name() writes #rrggbb, which storedColour reads back as opaque.
    if (it != s.userColors.constEnd())
      settings.setValue(roleKey(role), it->name());
  }
  settings.setValue("_brightness_", s.brightness);
  settings.setValue("_contrast_", s.contrast);
  settings.setValue("_colorset_", s.preset);
}

void ColorSet::load(QSettings& settings)
{
  SchemeState& s = scheme();
  s.userColors.clear();
  // Every default is taken before any new value is stored, so all of them
  // follow the scheme that was in force before this load.
  QMap<int, QColor> loaded;
  for (int role = 0; role < RoleCount; ++role) {
    // The fallback is the role's colour with brightness and contrast applied, as the scheme stands
    // at this point of the load.
    const QString fallback = roleColor(role, true).name();
    loaded.insert(role + 1, storedColour(settings, roleKey(role), fallback));
  }
  s.userColors = loaded;
  // Each is held within what the colours dialog shows, so it shows what
  // the displays use.
  s.brightness = StoredValue::integer(settings, "_brightness_", 0, -100, 100);
  s.contrast = StoredValue::number(settings, "_contrast_", 0.0, -1.0, 1.0);
  s.preset = StoredValue::choice(settings, "_colorset_", Copper,
                                 {Classic, Charcoal, Copper, Chalk, Beach, Sky, User});
}

bool ColorSet::saveToFile(const QString& fileName, QString* failure)
{
  const auto file = SettingsStore::file(fileName);
  save(*file);
  return SettingsStore::commit(*file, failure);
}

void ColorSet::loadFromFile(const QString& fileName)
{
  load(*SettingsStore::file(fileName));
}

QFont ColorSet::pixelFont(int pixelSize)
{
  QFont font = baseDisplayFont();
  // Example: 12 px gives limit trunc(13.7) = 13, so the size shrinks from 12 until M is at most 13
  // px tall or the size reaches 1.
  const int limit = static_cast<int>(std::trunc(pixelSize * 1.1 + 0.5));
  // Zero or negative requests start at 1 px.
  int size = qMax(1, pixelSize);
  for (;;) {
    font.setPixelSize(size);
    if (fontLetterHeight(font) <= limit || size <= 1)
      break;
    --size;
  }
  // Antialiasing is asked for only when the fitted size is above 10 px.
  if (size > 10)
    font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QFont ColorSet::displayFont(int kind, int* height)
{
  QFont font;
  switch (kind) {
  case FontLarge:
    font = pixelFont(18);
    break;
  case FontSmall:
    font = pixelFont(10);
    break;
  case FontHuge:
    // The huge font is set at 48 px as it stands, without fitting and without the antialias
    // preference.
    font = baseDisplayFont();
    font.setPixelSize(48);
    break;
  default:
    font = pixelFont(12);
    break;
  }
  // height is optional; when given, it receives the M height of the font returned.
  if (height)
    *height = fontLetterHeight(font);
  return font;
}

/*
 * A dialog that edits the shared colour scheme through ColorSet's static calls and reads colours
 * back through its own m_colors. The constructor shows the current preset, brightness and contrast
 * with signals blocked. It then wires the scroll bars, number fields, picker and per-role radio
 * buttons; radio presses reach sel_color through m_mapper. Each edit writes to ColorSet, emits
 * colorsChanged and repaints the swatches. The first colour edit on a preset copies that preset
 * into the User set, after asking when needed. Save and load are available only on the User set.
 */
#include "widgets/dlgcolors.h"

#include "base/readablefile.h"
#include "base/settingsstore.h"
#include "base/tracer.h"
#include "frame/outputcheck.h"
#include "frame/stepnotice.h"
#include "frame/userprompt.h"
#include "ui_dlgcolors.h"
#include "widgets/stylesheet.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSignalMapper>

namespace {

// With 40-pixel rows starting at y = 10, five entries fill y 10 to 170 of a column.
const int kEntriesPerColumn = 5;
const char* const ColorSetSuffix = ".col";

// Every field of the dialog holds a whole number, as the slider and the
// colour it sets: what is typed is rounded and shown as it is used.
void setupField(QtNumericEdit* field, double min, double max, const QString& head)
{
  field->setWholeNumbers(true);
  field->setMin(min);
  field->setMax(max);
  field->setStep(1.0);
  field->setDecimals(0);
  field->setLimitsEnabled(false);
  field->setToolTip(head);
}

// A colour-set file names at least one of the keys a colour set is saved with.
bool looksLikeColorSet(const QString& fileName)
{
  const auto file = SettingsStore::file(fileName);
  // A file whose settings cannot be read without error is not taken as a colour set.
  if (file->status() != QSettings::NoError)
    return false;
  if (file->contains("_colorset_") || file->contains("_brightness_") ||
      file->contains("_contrast_"))
    return true;
  for (int role = 0; role < ColorSet::RoleCount; ++role)
    if (file->contains(ColorSet::roleKey(role)))
      return true;
  return false;
}

} // namespace

DlgColors::DlgColors(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_DlgColors>())
    , m_mapper(new QSignalMapper(this))
{
  m_ui->setupUi(this);
  const int set = ColorSet::preset();
  // A stored preset outside 0..PresetCount-1 is shown as the first entry.
  m_ui->cbColorSet->setCurrentIndex(set >= 0 && set < ColorSet::PresetCount ? set : 0);
  refreshSwatches();

  setupField(m_ui->le_brightness, -100, 100, "Overall Brightness Value");
  setupField(m_ui->le_contrast, -100, 100, "Overall Contrast Value");
  setupField(m_ui->le_r, 0, 255, "Red Component");
  setupField(m_ui->le_g, 0, 255, "Green Component");
  setupField(m_ui->le_b, 0, 255, "Blue Component");
  setupField(m_ui->le_h, 0, 359, "Hue");
  setupField(m_ui->le_s, 0, 255, "Saturation");
  setupField(m_ui->le_v, 0, 255, "Value (Brightness)");
  // Fills the set, brightness and contrast controls with their signals blocked, so nothing is
  // written back while the dialog opens.
  showSchemeControls();
  refreshSwatches();

  connect(m_ui->pb_saveas, &QPushButton::clicked, this, &DlgColors::slot_saveas);
  connect(m_ui->pb_load, &QPushButton::clicked, this, &DlgColors::slot_load);
  connect(m_ui->cbColorSet, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &DlgColors::slot_preset);
  // Radio presses arrive here as the role each radio was mapped to in addColorEntry.
  connect(m_mapper, &QSignalMapper::mappedInt, this, &DlgColors::sel_color);
  connect(m_ui->tw_colors, &QTabWidget::currentChanged, this, &DlgColors::tab_changed);
  connect(m_ui->sb_brightness, &QScrollBar::valueChanged, this,
          qOverload<int>(&DlgColors::slot_brightness));
  connect(m_ui->le_brightness, &QtNumericEdit::valueUpdated, this,
          qOverload<double>(&DlgColors::slot_brightness));
  connect(m_ui->sb_contrast, &QScrollBar::valueChanged, this,
          qOverload<int>(&DlgColors::slot_contrast));
  connect(m_ui->le_contrast, &QtNumericEdit::valueUpdated, this,
          qOverload<double>(&DlgColors::slot_contrast));
  for (QtNumericEdit* field : {m_ui->le_r, m_ui->le_g, m_ui->le_b})
    connect(field, &QtNumericEdit::valueUpdated, this, &DlgColors::slot_rgb);
  for (QtNumericEdit* field : {m_ui->le_h, m_ui->le_s, m_ui->le_v})
    connect(field, &QtNumericEdit::valueUpdated, this, &DlgColors::slot_hsv);
  connect(m_ui->w_colortriangle, &QtColorTriangle::colorChanged, this,
          &DlgColors::slot_color_changed);

  // Fills the fields and picker with the colour of the initial role, the application window
  // background.
  sel_color(m_currentRole);
  updateFileButtons();
}

DlgColors::~DlgColors() = default;

const std::vector<DlgColors::Entry>& DlgColors::mainWindowEntries()
{
  // Each entry is tab, column, role and text. Per tab, the two columns hold Background 4 and 3,
  // Foreground 3 and 3, and Traces 5 and 3 entries, all within the five addColorEntry allows.
  static const std::vector<Entry> entries = {
      {"Background", 1, 26, "General"},
      {"Background", 1, 27, "Buttons"},
      {"Background", 1, 28, "Text"},
      {"Background", 1, 0, "Highlighted Text"},
      {"Background", 2, 29, "Selections"},
      {"Background", 2, 1, "Panels"},
      {"Background", 2, 3, "Panel Readings"},
      {"Foreground", 1, 30, "Text"},
      {"Foreground", 1, 31, "Disabled Text"},
      {"Foreground", 1, 32, "Borders"},
      {"Foreground", 2, 5, "Panel Grid"},
      {"Foreground", 2, 4, "Panel Readings"},
      {"Foreground", 2, 7, "Panel Text"},
      {"Traces", 1, 11, "Markers / Spectrum"},
      {"Traces", 1, 12, "I"},
      {"Traces", 1, 13, "Q"},
      {"Traces", 1, 14, "Magnitude"},
      {"Traces", 1, 16, "Phase"},
      {"Traces", 2, 17, "Frequency"},
      {"Traces", 2, 9, "Marker Brackets"},
      {"Traces", 2, 6, "Cursor"},
  };
  return entries;
}

bool DlgColors::addColorEntry(const QString& tab, int column, int role, const QString& text)
{
  if (column != 1 && column != 2)
    return false;
  QWidget* page = nullptr;
  // The first tab whose text matches receives the entry; if no tab matches, one is created at the
  // end.
  for (int i = 0; i < m_ui->tw_colors->count() && !page; ++i)
    if (m_ui->tw_colors->tabText(i) == tab)
      page = m_ui->tw_colors->widget(i);
  if (!page) {
    page = new QWidget;
    m_ui->tw_colors->addTab(page, tab);
  }
  // QHash::operator[] inserts a zeroed pair for a page seen for the first time.
  int& count = m_entryCounts[page][column - 1];
  if (count >= kEntriesPerColumn)
    return false;
  // Column 1 places label, swatch and radio at x 20, 175 and 210, and column 2 at 250, 405 and
  // 440. The fourth entry of a column lands at y = 40 * 3 + 10 = 130.
  const int x0 = 230 * column;
  const int y = 40 * count + 10;
  ++count;

  QLabel* label = new QLabel(text, page);
  label->setGeometry(x0 - 210, y, 150, 30);
  label->setAutoFillBackground(true);
  label->setAlignment(Qt::AlignCenter);

  QFrame* swatch = new QFrame(page);
  swatch->setGeometry(x0 - 55, y, 30, 30);
  swatch->setFrameShape(QFrame::StyledPanel);
  swatch->setFrameShadow(QFrame::Raised);
  // Swatches show color(role, true), while the edit fields show color(role, false).
  swatch->setStyleSheet(swatchStyleSheet(m_colors.color(role, true)));

  QRadioButton* radio = new QRadioButton(page);
  radio->setGeometry(x0 - 20, y, 30, 30);
  connect(radio, &QRadioButton::pressed, m_mapper, qOverload<>(&QSignalMapper::map));
  m_mapper->setMapping(radio, role);

  // Kept so refreshSwatches can repaint every swatch after a change.
  m_swatches.append(qMakePair(role, swatch));
  return true;
}

void DlgColors::slot_saveas()
{
  // Asked by the output check, which names a file the user protected. A
  // name typed without the ending gets it, so that Load offers the set.
  QString name = UserPrompt::outputFileName(this, tr("Save color set"), QDir::homePath(), "*.col");
  if (name.isEmpty())
    return;
  // Example: 'night' is saved as 'night.col', and 'night.COL' is kept as typed.
  if (!name.endsWith(ColorSetSuffix, Qt::CaseInsensitive))
    name += ColorSetSuffix;
  if (!OutputCheck(name, tr("Color set file")).accepts(this))
    return;
  QString failure;
  // Success closes quietly; only a failure shows the text saveToFile filled in.
  if (ColorSet::saveToFile(name, &failure))
    return;
  UserPrompt::warning(this, windowTitle(), failure);
}

void DlgColors::slot_load()
{
  const QString name =
      UserPrompt::openFileName(this, tr("Load color set"), QDir::homePath(), "Color Sets(*.col)");
  if (name.isEmpty())
    return;
  // A wrong file would silently replace the whole scheme with defaults; a
  // name that leads to no file that can be read says why.
  const QString why = ReadableFile::reason(name);
  if (!why.isEmpty() || !looksLikeColorSet(name)) {
    // A readable file without colour-set keys is named as not a colour set. An unreadable one gets
    // ReadableFile's explanation.
    const QString message = why.isEmpty() ? tr("'%1' is not a color set.").arg(name)
                                          : ReadableFile::failureText(name, why);
    trace(TraceError, message);
    UserPrompt::warning(this, windowTitle(), message);
    return;
  }
  {
    // What the file holds beyond the dialog's ranges is told over the
    // dialog, not only in the log behind it.
    StepNotice notice(this, TraceWarning);
    ColorSet::loadFromFile(name);
    notice.refuse();
  }
  // After loading, every control is refilled from the scheme before listeners and swatches see the
  // new colours.
  showSchemeControls();
  updateFileButtons();
  emit colorsChanged();
  sel_color(m_currentRole);
  refreshSwatches();
}

void DlgColors::slot_preset(int index)
{
  // Indices outside 1..User fall back to preset 0.
  const int set = index >= 1 && index <= ColorSet::User ? index : 0;
  ColorSet::setPreset(set);
  updateFileButtons();
  emit colorsChanged();
  sel_color(m_currentRole);
  refreshSwatches();
}

void DlgColors::sel_color(int role)
{
  // Roles at or beyond RoleCount leave the current role unchanged.
  if (role >= ColorSet::RoleCount)
    return;
  m_currentRole = role;
  showColor(m_colors.color(role, false));
}

void DlgColors::tab_changed(int index)
{
  // Auto-exclusive radios keep one button checked, so exclusivity is switched off while each one
  // is unchecked. This clears the choice on every page.
  for (QRadioButton* radio : m_ui->tw_colors->findChildren<QRadioButton*>()) {
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
  }
  QWidget* page = m_ui->tw_colors->widget(index);
  if (!page)
    return;
  const QList<QRadioButton*> radios = page->findChildren<QRadioButton*>();
  if (radios.isEmpty())
    return;
  QRadioButton* first = radios.first();
  // The first radio of the new page is chosen, which makes its role current.
  first->animateClick();
  // The animated click reports no press, so the role is selected here.
  m_mapper->map(first);
}

void DlgColors::slot_brightness(int v)
{
  // The field is set with its signals blocked, so setting it does not call the double overload
  // back.
  if (m_ui->le_brightness->value() != v) {
    const QSignalBlocker hold(m_ui->le_brightness);
    m_ui->le_brightness->setVal(v);
  }
  ColorSet::setBrightness(v);
  emit colorsChanged();
  refreshSwatches();
}

// Typed values only move the scroll bar. Its valueChanged then runs the int overload, which
// applies the value; for example, typing 12 moves the bar to 12.
void DlgColors::slot_brightness(double v)
{
  const int whole = static_cast<int>(v);
  if (m_ui->sb_brightness->value() != whole)
    m_ui->sb_brightness->setValue(whole);
}

void DlgColors::slot_contrast(int v)
{
  if (m_ui->le_contrast->value() != v) {
    const QSignalBlocker hold(m_ui->le_contrast);
    m_ui->le_contrast->setVal(v);
  }
  // The scheme takes contrast as a factor in the bar's hundredths, so 50 becomes 0.5.
  ColorSet::setContrast(v / 100.0);
  emit colorsChanged();
  refreshSwatches();
}

void DlgColors::slot_contrast(double v)
{
  const int whole = static_cast<int>(v);
  if (m_ui->sb_contrast->value() != whole)
    m_ui->sb_contrast->setValue(whole);
}

void DlgColors::slot_rgb(double)
{
  // Each field edit rebuilds the whole colour from the three fields and goes through the same path
  // as the picker.
  const QColor c(m_ui->le_r->intValue(), m_ui->le_g->intValue(), m_ui->le_b->intValue());
  slot_color_changed(c);
}

void DlgColors::slot_hsv(double)
{
  // Hue 0..359 and saturation and value 0..255 match the ranges set up for these fields.
  const QColor c =
      QColor::fromHsv(m_ui->le_h->intValue(), m_ui->le_s->intValue(), m_ui->le_v->intValue());
  slot_color_changed(c);
}

void DlgColors::slot_color_changed(QColor c)
{
  // The picker also reports the colour it was given back.
  if (c == m_colors.color(m_currentRole, false))
    return;
  // Edits never change a preset: the first one turns it into the User set,
  // whose own colours are replaced only when the user agrees.
  if (ColorSet::preset() != ColorSet::User) {
    if (!ColorSet::userSetIsPreset() && !mayReplaceUserSet()) {
      // Declining puts the role's stored colour back into the fields and picker.
      showColor(m_colors.color(m_currentRole, false));
      return;
    }
    ColorSet::copyPresetToUser();
    {
      // The combo box moves with its signal blocked, so slot_preset does not run; the preset is
      // set directly below.
      const QSignalBlocker hold(m_ui->cbColorSet);
      m_ui->cbColorSet->setCurrentIndex(ColorSet::User);
    }
    ColorSet::setPreset(ColorSet::User);
    updateFileButtons();
  }
  // From here on the chosen set is User, so the colour lands in the User set.
  ColorSet::setUserColor(m_currentRole, c);
  emit colorsChanged();
  refreshSwatches();
  showColor(c);
}

bool DlgColors::mayReplaceUserSet()
{
  const QString text = tr("Editing a color of %1 makes it the User color set: the colors the "
                          "User set holds now are replaced. Replace them?")
                           .arg(m_ui->cbColorSet->currentText());
  return UserPrompt::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

void DlgColors::refreshSwatches()
{
  QtColorTriangle* picker = m_ui->w_colortriangle;
  QPalette pal = picker->palette();
  // The picker's Mid brush is filled with the window background, as color(role, true) gives it.
  pal.setBrush(QPalette::All, QPalette::Mid,
               QBrush(m_colors.color(ColorSet::AppBackgroundWindow, true)));
  picker->setPalette(pal);
  picker->update();
  for (const QPair<int, QFrame*>& swatch : m_swatches)
    swatch.second->setStyleSheet(swatchStyleSheet(m_colors.color(swatch.first, true)));
}

void DlgColors::showColor(const QColor& c)
{
  const int values[] = {c.red(), c.green(), c.blue(), c.hsvHue(), c.hsvSaturation(), c.value()};
  QtNumericEdit* fields[] = {m_ui->le_r, m_ui->le_g, m_ui->le_b,
                             m_ui->le_h, m_ui->le_s, m_ui->le_v};
  // Each field is blocked while it is filled, so this does not re-enter slot_rgb or slot_hsv. The
  // picker is held the same way below.
  for (int i = 0; i < 6; ++i) {
    const QSignalBlocker hold(fields[i]);
    fields[i]->setVal(values[i]);
  }
  const QSignalBlocker hold(m_ui->w_colortriangle);
  m_ui->w_colortriangle->setColor(c);
}

void DlgColors::updateFileButtons()
{
  // Save and load are enabled only while the User set is chosen.
  const bool user = ColorSet::preset() == ColorSet::User;
  m_ui->pb_saveas->setEnabled(user);
  m_ui->pb_load->setEnabled(user);
}

// Shows the set, brightness and contrast of the scheme without acting on them.
void DlgColors::showSchemeControls()
{
  const int set = ColorSet::preset();
  const int contrast = ColorSet::contrastStep();
  const QSignalBlocker holdSet(m_ui->cbColorSet);
  const QSignalBlocker holdBrightness(m_ui->sb_brightness);
  const QSignalBlocker holdBrightnessField(m_ui->le_brightness);
  const QSignalBlocker holdContrast(m_ui->sb_contrast);
  const QSignalBlocker holdContrastField(m_ui->le_contrast);
  // Uses the same clamping as the constructor.
  m_ui->cbColorSet->setCurrentIndex(set >= 0 && set < ColorSet::PresetCount ? set : 0);
  m_ui->le_brightness->setVal(ColorSet::brightness());
  m_ui->le_contrast->setVal(contrast);
  m_ui->sb_brightness->setValue(ColorSet::brightness());
  m_ui->sb_contrast->setValue(contrast);
}

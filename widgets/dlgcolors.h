#ifndef DLGCOLORS_H
#define DLGCOLORS_H

#include "widgets/colorset.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>

#include <array>
#include <memory>
#include <vector>

class QFrame;
class QSignalMapper;
class Ui_DlgColors;

// The "Application Colors" dialog: chooses the colour set, the global
// brightness and contrast, and edits the colour of each role. Every change
// goes straight into the colour scheme and is announced by colorsChanged().
class DlgColors : public QDialog
{
  Q_OBJECT
public:
  explicit DlgColors(QWidget* parent = nullptr);
  ~DlgColors() override;

  // Offers a role on the tab page named tab, in column 1 or 2 (at most five
  // entries each); false when the column is full or does not exist.
  bool addColorEntry(const QString& tab, int column, int role, const QString& text);

  // A role offered on a tab page, in a column, with its text.
  struct Entry
  {
    const char* tab;
    int column;
    int role;
    const char* text;
  };
  // The entries the main window offers, in their order.
  static const std::vector<Entry>& mainWindowEntries();

signals:
  void colorsChanged();

private slots:
  void slot_saveas();
  void slot_load();
  void slot_preset(int index);
  void sel_color(int role);
  void tab_changed(int index);
  void slot_brightness(int v);
  void slot_brightness(double v);
  void slot_contrast(int v);
  void slot_contrast(double v);
  void slot_rgb(double);
  void slot_hsv(double);
  void slot_color_changed(QColor c);

private:
  // Asks before the User set's own colours give way to a preset's.
  bool mayReplaceUserSet();
  void refreshSwatches();
  void showColor(const QColor& c);
  void updateFileButtons();
  void showSchemeControls();

  std::unique_ptr<Ui_DlgColors> m_ui;
  ColorSet m_colors;
  int m_currentRole = ColorSet::AppBackgroundWindow;
  QSignalMapper* m_mapper;
  QHash<QWidget*, std::array<int, 2>> m_entryCounts;
  QList<QPair<int, QFrame*>> m_swatches;
};

#endif

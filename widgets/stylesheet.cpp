/*
 * Builds the application style sheet from kRules, a table of selectors and declaration text in
 * which colour names in braces stand for colours. colourTokens derives the colours from a ColorSet
 * and names them, expandTokens replaces each brace-enclosed name in a declaration, and
 * ColorSet::styleSheet joins the expanded rules in table order. swatchStyleSheet builds a separate
 * one-rule sheet for a single colour swatch.
 */
#include "widgets/stylesheet.h"
#include "widgets/colorset.h"

#include <QHash>

// ColorSet::styleSheet lives here beside its rule table.

namespace {

// One style-sheet rule; both strings are ASCII literals, read as Latin-1 and copied verbatim apart
// from their tokens, and the selector may list several selectors separated by commas.
struct Rule
{
  const char* selector;
  const char* declarations; // colour tokens in braces, such as {WINDOW}
};

// The rules of the application style sheet, in the order they must appear.
const Rule kRules[] = {
    {"QWidget", "background: {WINDOW};"},
    {"QSplashScreen, QFrame#frameProgress", "background: none;"},
    {"QLabel", "background: transparent; color: {TEXT};"},
    {"QtCustomLabel", "color: {TEXT}; background-color: {TEXTBG}; border-radius: 3px; border: 3px "
                      "solid transparent;"},
    // The title stands in the margin above the frame: drawn over the
    // frame's top, it covered the first row of labels in every box.
    {"QGroupBox",
     "color: {TEXT}; background: none; border-radius: 3px; border: 1px solid {BORDER}; "
     "margin-top: 1.2em; padding-top: 2px;"},
    {"QGroupBox::title", "subcontrol-origin: margin; subcontrol-position: top left; left: 6px; "
                         "padding: 0px 2px;"},
    {"QMainWindow::separator", "background: {SHADE}; width: 3px; height: 3px;"},
    {"QMainWindow::separator:hover", "background: {SELECTION};"},
    {"QMdiSubWindow", "border: 3px solid {BORDER}; background-color: {WINDOW};"},
    {"QMdiArea", "background: {SHADE};"},
    {"QStatusBar", "color: {TEXT}; background: {WINDOW}; border: 1px solid {SHADE}; "
                   "border-right-style: none; border-left-style: none; border-bottom-style: none;"},
    {"QStatusBar::item", "background: transparent;"},
    {"QToolBar", "background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1 , stop: 0.0 {WINDOW} , "
                 "stop: 1.0 {SHADE} ); spacing: 3px; border: 1px solid {SHADE};"},
    {"QToolBar .QWidget", "background: transparent;"},
    {"QDockWidget", "color: {TEXT};"},
    {"QDockWidget::title", "text-align: center; background: {WINDOW}; border: 1px solid {SHADE};"},
    {"QtCustomHorLine", "min-height: 3px; background-color: qlineargradient( spread:pad, x1:0, "
                        "y1:0, x2:1, y2:0, stop: 0 {WINDOW}, stop: 0.1 {TEXTBG}, stop: 0.9 "
                        "{TEXTBG}, stop: 1.0 {WINDOW} ); border: none;"},
    {"QProgressBar", "border: 1px solid {BORDER}; border-radius: 3px; color: {TEXT}; text-align: "
                     "center; background-color: {WINDOW};"},
    // The text background hardly differs from the window's: a bar looked empty even when full.
    {"QProgressBar:chunk", "width: 20px; background-color: {SELECTION};"},
    {"QSplitter::handle", "background-color: {WINDOW}; image: url(:/Stylesheet/splitter.png);"},
    {"QSplitter::handle:horizontal", "width: 7px;"},
    {"QSplitter::handle:horizontal:hover", "background-color: {SELECTION};"},
    {"QSplitter::handle:vertical", "height: 7px;"},
    {"QSplitter::handle:vertical:hover", "background-color: {SELECTION};"},
    {"QMenuBar", "color: {TEXT}; background: {WINDOW}; margin: 0px; padding: 2px 2px 2px 4px; "
                 "border: 1px solid {SHADE};"},
    {"QMenuBar::item", "spacing: 16px; padding: 2px 8px 2px 8px; color: {TEXT}; background: "
                       "transparent; border-radius: 3px;"},
    {"QMenuBar::item:selected",
     "border: 1px solid {SELECTION}; background: rgba({SELECTION_RGB},30);"},
    {"QMenuBar::item:disabled", "color: {DISABLEDTEXT}; background: {DISABLED};"},
    {"QMenu", "color: {TEXT}; background-color: {WINDOW}; border: 1px solid {SHADE}; margin: 0px;"},
    {"QMenu::item", "color: {TEXT}; background-color: transparent; margin: 2px; padding: 2px 25px "
                    "2px 24px; border: 1px solid transparent; border-radius: 3px;"},
    {"QMenu::item:selected", "border-color: {SELECTION}; background: rgba({SELECTION_RGB},30);"},
    {"QMenu::item:disabled",
     "color: {DISABLEDTEXT}; background-color: transparent; border-color: transparent;"},
    {"QMenu::separator", "height: 2px; margin-left: 26px; margin-right: 4px; background: {SHADE};"},
    {"QMenu::icon:checked", "background: transparent; border: 1px inset {BORDER}; top: 1px; right: "
                            "1px; bottom: 1px; left: 1px;"},
    {"QMenu::indicator", "height: 16px; width: 16px;"},
    {"QMenu::indicator:non-exclusive:checked", "image: url(:/Stylesheet/apply.png);"},
    {"QListWidget, QRadioButton", "background: transparent; color: {TEXT};"},
    {"QListWidget:disabled, QRadioButton:disabled", "color: {DISABLEDTEXT};"},
    {"QListWidget::indicator:exclusive, QRadioButton::indicator",
     "width: 13px; height: 13px; border-radius: 6px;"},
    {"QListWidget::indicator:exclusive:checked, QRadioButton::indicator:checked",
     "background: {TEXTBG}; border: 1px solid {BORDER}; margin: 1px 1px 1px 1px; image: "
     "url(:/Stylesheet/apply.png);"},
    {"QListWidget::indicator:exclusive:checked:disabled, QRadioButton::indicator:checked:disabled",
     "background: {DISABLED};"},
    {"QListWidget::indicator:exclusive:checked:hover, QRadioButton::indicator:checked:hover",
     "background: {TEXTBG}; border: 2px outset {SELECTION}; margin: 0 0 0 0; image: "
     "url(:/Stylesheet/apply.png);"},
    {"QListWidget::indicator:exclusive:checked:pressed, QRadioButton::indicator:checked:pressed",
     "background: {TEXTBG}; border: 2px inset {SELECTION}; margin: 0 0 0 0; image: "
     "url(:/Stylesheet/apply.png);"},
    {"QListWidget::indicator:exclusive:unchecked, QRadioButton::indicator:unchecked",
     "background: {TEXTBG}; border: 1px solid {BORDER}; margin: 1px 1px 1px 1px;"},
    {"QListWidget::indicator:exclusive:unchecked:disabled, "
     "QRadioButton::indicator:unchecked:disabled",
     "background: {DISABLED};"},
    {"QListWidget::indicator:exclusive:unchecked:hover, QRadioButton::indicator:unchecked:hover",
     "background: {TEXTBG}; border: 2px outset {SELECTION}; margin: 0 0 0 0;"},
    {"QListWidget::indicator:exclusive:unchecked:pressed, "
     "QRadioButton::indicator:unchecked:pressed",
     "background: {TEXTBG}; border: 2px inset {SELECTION}; margin: 0 0 0 0;"},
    {"QTreeWidget, QCheckBox", "color: {TEXT}; background: transparent;"},
    {"QTreeWidget:disabled, QCheckBox:disabled", "color: {DISABLEDTEXT};"},
    {"QTreeWidget::indicator, QCheckBox::indicator",
     "width: 13px; height: 13px; border-radius: 3px;"},
    {"QTreeWidget::indicator:checked, QCheckBox::indicator:checked",
     "background: {TEXTBG}; border: 1px solid {BORDER}; margin: 1px 1px 1px 1px; image: "
     "url(:/Stylesheet/apply.png);"},
    {"QTreeWidget::indicator:checked:disabled, QCheckBox::indicator:checked:disabled",
     "background: {DISABLED};"},
    {"QTreeWidget::indicator:checked:hover, QCheckBox::indicator:checked:hover",
     "border: 2px outset {SELECTION}; margin: 0 0 0 0; image: url(:/Stylesheet/apply.png);"},
    {"QTreeWidget::indicator:checked:pressed, QCheckBox::indicator:checked:pressed",
     "border: 2px inset {SELECTION}; margin: 0 0 0 0; image: url(:/Stylesheet/apply.png);"},
    {"QTreeWidget::indicator:unchecked, QCheckBox::indicator:unchecked",
     "background: {TEXTBG}; border: 1px solid {BORDER}; margin: 1px 1px 1px 1px;"},
    {"QTreeWidget::indicator:unchecked:disabled, QCheckBox::indicator:unchecked:disabled",
     "background: {DISABLED};"},
    {"QTreeWidget::indicator:unchecked:hover, QCheckBox::indicator:unchecked:hover",
     "border: 2px outset {SELECTION}; margin: 0 0 0 0;"},
    {"QTreeWidget::indicator:unchecked:pressed, QCheckBox::indicator:unchecked:pressed",
     "border: 2px inset {SELECTION}; margin: 0 0 0 0;"},
    {"QTabWidget::pane", "border-top: 2px solid {BORDER};"},
    {"QTabWidget::tab-bar", "left: 5px;"},
    {"QTabBar::tab", "background-color: {BUTTONGRADIENT}; color: {TEXT}; border: 2px solid "
                     "{BORDER}; border-bottom-color: {BORDER}; border-top-left-radius: 6px; "
                     "border-top-right-radius: 6px; min-width: 10ex; padding: 4px;"},
    {"QTabBar::tab:hover", "background-color: {BUTTONGRADIENT}; border-color: {SELECTION};"},
    {"QTabBar::tab:selected", "background-color: {PRESSEDGRADIENT}; border-color: {SELECTION}; "
                              "border-bottom-color: {BORDER};"},
    {"QTabBar::tab:!selected", "margin-top: 2px;"},
    {"QPushButton",
     "margin: 1px 1px 1px 1px; padding: 0px; color: {TEXT}; background-color: {BUTTONGRADIENT}; "
     "border: 1px solid {BORDER}; border-radius: 3px; min-height: 24px;"},
    {"QInputDialog QPushButton, QMessageBox QPushButton", "min-height: 30px; min-width: 60px;"},
    {"QPushButton:checked, QPushButton:pressed",
     "border: 2px inset {SELECTION}; background-color: {PRESSEDGRADIENT};"},
    {"QPushButton:disabled", "color: {DISABLEDTEXT}; background: rgba({DISABLED_RGB},80);"},
    {"QPushButton:flat", "border: none;"},
    {"QPushButton:hover", "margin: 0px 0px 0px 0px; border: 2px outset {SELECTION};"},
    {"QToolButton", "margin: 1px 1px 1px 1px; padding: 4px; color: {TEXT}; background-color: "
                    "transparent; border: none; border-radius: 3px; min-height: 24px;"},
    {"QToolButton:checked, QToolButton:pressed",
     "border: 2px inset {SELECTION}; background-color: {SELECTION}; background: "
     "rgba({SELECTION_RGB},80);"},
    {"QToolButton:disabled",
     "background-color: {DISABLEDTEXT}; background: rgba({DISABLED_RGB},80);"},
    {"QToolButton:flat", "border: none;"},
    {"QToolButton:hover", "margin: 0px 0px 0px 0px; border: 2px outset {SELECTION};"},
    {"QLineEdit, QtNumericEdit[edit_mode=\"false\"], QTextEdit, QPlainTextEdit",
     "margin: 1px 1px 1px 1px; border: 1px solid {BORDER}; border-radius: 3px; color: {TEXT}; "
     "background: {TEXTBG}; selection-background-color: {SELECTION}; min-height: 24px;"},
    {"QtNumericEdit[edit_mode=\"true\"]",
     "margin: 1px 1px 1px 1px; border: 1px solid {BORDER}; border-radius: 3px; color: {TEXT}; "
     "background: {EDITBG}; selection-background-color: {SELECTION}; min-height: 24px;"},
    {"QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled",
     "color: {DISABLEDTEXT}; background: {DISABLED};"},
    {"QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover",
     "margin: 0px 0px 0px 0px; border: 2px outset {SELECTION};"},
    {"QSpinBox, QDoubleSpinBox, QTimeEdit",
     "padding-right: 15px; margin: 1px 1px 1px 1px; border: 1px solid {BORDER}; border-radius: "
     "3px; color: {TEXT}; background: {TEXTBG}; selection-background-color: {SELECTION}; "
     "min-height: 24px;"},
    {"QSpinBox:disabled, QDoubleSpinBox:disabled, QTimeEdit:disabled",
     "color: {DISABLEDTEXT}; background: {DISABLED};"},
    {"QSpinBox:hover, QDoubleSpinBox:hover, QTimeEdit:hover",
     "margin: 0px 0px 0px 0px; border: 2px outset {SELECTION};"},
    {"QSpinBox::up-button, QDoubleSpinBox::up-button, QTimeEdit::up-button",
     "background-color: {BUTTONGRADIENT}; subcontrol-origin: padding; subcontrol-position: top "
     "right; width: 16px; border: 1px solid {BORDER};"},
    {"QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QTimeEdit::up-button:hover",
     "border: 1px solid {SELECTION};"},
    {"QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QTimeEdit::up-arrow",
     "image: url(:/Stylesheet/1uparrow.png); width: 7px; height: 7px;"},
    {"QSpinBox::down-button, QDoubleSpinBox::down-button, QTimeEdit::down-button",
     "background-color: {BUTTONGRADIENT}; subcontrol-origin: padding; subcontrol-position: bottom "
     "right; width: 16px; border: 1px solid {BORDER}; border-top-width: 0px;"},
    {"QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover, QTimeEdit::down-button:hover",
     "border: 1px solid {SELECTION};"},
    {"QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QTimeEdit::down-arrow",
     "image: url(:/Stylesheet/1downarrow.png); width: 7px; height: 7px;"},
    {"QHeaderView::section", "color: {TEXT}; background-color: {TEXTBG}; padding-left: 4px; "
                             "border: 1px solid {BORDER}; min-height: 20px;"},
    {"QTableWidget", "border: 1px solid {BORDER}; border-radius: 3px; color: {TEXT}; background: "
                     "{WINDOW}; alternate-background-color: {SHADE};"},
    {"QTableWidget::item", "color: {TEXT}; background: {WINDOW};"},
    {"QTableWidget::item:alternate", "background: {SHADE};"},
    {"QTableWidget::item:hover",
     "color: {TEXT}; background: {BORDER}; border: 1px solid {BORDER};"},
    {"QTableWidget::item:selected",
     "color: {TEXT}; background: {SELECTION}; border: 1px solid {SELECTION};"},
    {"QListWidget, QTreeView, QTreeWidget",
     "border: 1px solid {BORDER}; border-radius: 3px; color: {TEXT}; background: {WINDOW}; "
     "alternate-background-color: {WINDOW};"},
    {"QListWidget::item, QTreeView::item, QTreeWidget::item",
     "color: {TEXT}; background: {WINDOW};"},
    {"QListWidget::item:alternate, QTreeView::item:alternate, QTreeWidget::item:alternate",
     "background: {SHADE};"},
    {"QListWidget::item:hover, QTreeView::item:hover, QTreeWidget::item:hover",
     "color: {TEXT}; background: {BORDER}; border: 1px solid {BORDER};"},
    {"QListWidget::item:selected, QTreeView::item:selected, QTreeWidget::item:selected",
     "color: {TEXT}; background: {SELECTION}; border: 1px solid {SELECTION};"},
    {"QTreeView::branch, QTreeWidget::branch", "color: {TEXT}; background: {WINDOW};"},
    {"QTreeView::branch:open:has-children:!has-siblings, "
     "QTreeView::branch:open:has-children:has-siblings, "
     "QTreeWidget::branch:open:has-children:!has-siblings, "
     "QTreeWidget::branch:open:has-children:has-siblings",
     "border-image: none; image: url(:/Stylesheet/1downarrow.png);"},
    {"QTreeView::branch:has-children:!has-siblings:closed, "
     "QTreeView::branch:closed:has-children:has-siblings, "
     "QTreeWidget::branch:has-children:!has-siblings:closed, "
     "QTreeWidget::branch:closed:has-children:has-siblings",
     "border-image: none; image: url(:/Stylesheet/1rightarrow.png);"},
    {"QScrollBar::horizontal", "border: 1px solid {BORDER}; background: {SHADE}; margin: 0px 0px "
                               "0px 0px; padding: 0px 18px 0px 18px; height: 18px;"},
    {"QScrollBar::vertical", "border: 1px solid {BORDER}; background: {SHADE}; margin: 0px 0px 0px "
                             "0px; padding: 18px 0px 18px 0px; width: 18px;"},
    {"QScrollBar::handle:horizontal",
     "background: {WINDOW}; border: 1px solid {BORDER}; border-radius: 3px; min-width: 18px; "
     "image: url(:/Stylesheet/statusbarResizerHorizontal.png);"},
    {"QScrollBar::handle:vertical",
     "background: {WINDOW}; border: 1px solid {BORDER}; border-radius: 3px; min-height: 18px; "
     "image: url(:/Stylesheet/statusbarResizerVertical.png);"},
    {"QScrollBar::handle:hover", "border: 2px outset {SELECTION};"},
    {"QScrollBar::add-page, QScrollBar::sub-page", "background: transparent;"},
    {"QScrollBar::add-line, QScrollBar::sub-line",
     "border: 1px solid {BORDER}; border-radius: 3px; subcontrol-origin: margin; background-color: "
     "{BUTTONGRADIENT};"},
    {"QScrollBar::add-line:hover, QScrollBar::sub-line:hover", "border: 1px solid {SELECTION};"},
    {"QScrollBar::add-line:horizontal",
     "width: 16px; height: 16px; subcontrol-origin: margin; subcontrol-position: right;"},
    {"QScrollBar::sub-line:horizontal",
     "width: 16px; height: 16px; subcontrol-origin: margin; subcontrol-position: left;"},
    {"QScrollBar::add-line:vertical",
     "width: 16px; height: 16px; subcontrol-origin: margin; subcontrol-position: bottom;"},
    {"QScrollBar::sub-line:vertical",
     "width: 16px; height: 16px; subcontrol-origin: margin; subcontrol-position: top;"},
    {"QScrollBar::left-arrow:horizontal", "image: url(:/Stylesheet/1leftarrow.png);"},
    {"QScrollBar::right-arrow:horizontal", "image: url(:/Stylesheet//1rightarrow.png);"},
    {"QScrollBar::up-arrow:vertical", "image: url(:/Stylesheet/1uparrow.png);"},
    {"QScrollBar::down-arrow:vertical", "image: url(:/Stylesheet/1downarrow.png);"},
    {"QComboBox",
     "margin: 1px 1px 1px 1px; border: 1px solid {BORDER}; border-radius: 3px; padding: 0px 18px "
     "0px 3px; background-color: {BUTTONGRADIENT}; color: {TEXT}; min-height: 24px;"},
    {"QComboBox:disabled", "color: {DISABLEDTEXT};"},
    {"QComboBox:editable", "background: {TEXTBG};"},
    {"QComboBox:hover", "margin: 0px 0px 0px 0px; border: 2px outset {SELECTION};"},
    {"QComboBox:on", "padding-top: 0px; padding-left: 3px;"},
    {"QComboBox::drop-down",
     "min-width: 18px; min-height: 18px; subcontrol-origin: padding; subcontrol-position: top "
     "right; border-left-width: 1px; border-left-color: {BORDER}; border-left-style: solid; "
     "border-top-right-radius: 3px; border-bottom-right-radius: 3px;"},
    {"QComboBox:!editable, QComboBox::drop-down:editable", "background-color: {BUTTONGRADIENT};"},
    {"QComboBox:!editable:on, QComboBox::drop-down:editable:on",
     "background-color: {PRESSEDGRADIENT};"},
    {"QComboBox::down-arrow", "image: url(:/Stylesheet/drop-down.png);"},
    {"QComboBox::down-arrow:on", "top: 0px; left: 0px;"},
    {"QComboBox QAbstractItemView",
     "padding: 4px 4px 4px 4px; color: {TEXT}; border: 2px outset {BORDER}; border-radius: 3px; "
     "background: {WINDOW}; selection-background-color: {SELECTION};"},
};

// Five colours for the stops at 0, 0.1, 0.49, 0.5 and 1.0 of a vertical gradient; the stops at
// 0.49 and 0.5 are a hundredth apart, so the colour steps sharply at mid-height.
struct GradientStops
{
  QColor s0, s10, s49, s50, s100;
};

QString gradient(const GradientStops& g)
{
  // name() yields #rrggbb, so alpha is dropped; the gradient runs from the top (y1 0) to the
  // bottom (y2 1) of the control.
  return QString("qlineargradient( spread:pad, x1:0, y1:0, x2:0, y2:1, "
                 "stop: 0 %1, stop: 0.1 %2, stop: 0.49 %3, stop: 0.5 %4, stop: 1.0 %5)")
      .arg(g.s0.name(), g.s10.name(), g.s49.name(), g.s50.name(), g.s100.name());
}

QString rgbComponents(const QColor& c)
{
  // Three decimal channels without alpha, for declarations that write rgba({NAME},alpha): a
  // selection of (51, 153, 255) turns rgba({SELECTION_RGB},30) into rgba(51,153,255,30).
  return QString("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

QHash<QString, QString> colourTokens()
{
  // Every colour in the sheet is read from this one ColorSet, constructed afresh on each call.
  const ColorSet colours;
  const QColor window = colours.color(ColorSet::AppBackgroundWindow, true);
  const QColor button = colours.color(ColorSet::AppButtonBase, true);
  const QColor selection = colours.color(ColorSet::AppSelection, true);
  const QColor border = colours.color(ColorSet::AppBorders, true);
  const QColor textBg = colours.color(ColorSet::AppBackgroundText, true);
  const QColor text = colours.color(ColorSet::AppText, true);
  const QColor disabledText = colours.color(ColorSet::AppTextDisabled, true);
  const QColor editBg = colours.color(ColorSet::ApplicationEntryEdit, true);

  // Shades move away from the window colour so they stay visible on light
  // and on dark schemes alike.
  const QColor shade = window.value() < 130 ? window.lighter(120) : window.darker(120);
  // darker(110) divides the HSV value by 1.1, so a button value of 220 gives a disabled value of
  // 200.
  const QColor disabled = button.darker(110);

  // Keys must match the brace names in kRules exactly, case included; a name with no key here
  // expands to nothing.
  QHash<QString, QString> tokens;
  tokens.insert("WINDOW", window.name());
  tokens.insert("TEXTBG", textBg.name());
  tokens.insert("SELECTION", selection.name());
  tokens.insert("TEXT", text.name());
  tokens.insert("DISABLEDTEXT", disabledText.name());
  tokens.insert("BORDER", border.name());
  tokens.insert("EDITBG", editBg.name());
  tokens.insert("SHADE", shade.name());
  tokens.insert("DISABLED", disabled.name());
  // The _RGB tokens carry bare channels rather than #rrggbb, since they are placed inside
  // rgba(...).
  tokens.insert("SELECTION_RGB", rgbComponents(selection));
  tokens.insert("DISABLED_RGB", rgbComponents(disabled));
  // Buttons are lighter at the top and darker at the bottom with a step at mid-height; the pressed
  // gradient reverses this on the selection colour, darker above and lighter below.
  tokens.insert("BUTTONGRADIENT", gradient({button.lighter(120), button.lighter(125),
                                            button.lighter(105), button, button.darker(125)}));
  tokens.insert("PRESSEDGRADIENT",
                gradient({selection.darker(120), selection.darker(125), selection.darker(105),
                          selection, selection.lighter(125)}));
  return tokens;
}

// Copies text, replacing each {NAME} with its value: with TEXT mapped to #000000, "color: {TEXT};"
// becomes "color: #000000;". Unknown or empty names give empty text, and a '{' with no later '}'
// is copied along with the rest unchanged. Declarations therefore hold no literal braces; the
// braces around each rule are added by the caller.
QString expandTokens(const QString& text, const QHash<QString, QString>& tokens)
{
  QString out;
  // A capacity hint only; expansion usually makes the text longer.
  out.reserve(text.size() * 2);
  int pos = 0;
  // Each pass consumes one token or the rest of the text, so the loop always ends.
  while (pos < text.size()) {
    const int open = text.indexOf('{', pos);
    // The closing brace is searched for only after the opening one, so a stray '}' before any '{'
    // is copied as text.
    const int close = open < 0 ? -1 : text.indexOf('}', open);
    if (close < 0) {
      out += text.mid(pos);
      break;
    }
    // Text before the brace goes out unchanged, then the token's value, and scanning resumes just
    // after the '}'.
    out += text.mid(pos, open - pos);
    out += tokens.value(text.mid(open + 1, close - open - 1));
    pos = close + 1;
  }
  return out;
}

} // namespace

// Rules go out in kRules order; where two rules of equal specificity set the same property, the
// later one wins, so the order of the table matters. The result has no line breaks, each rule
// taking the form "selector { declarations } ".
QString ColorSet::styleSheet()
{
  // The tokens are computed once here and shared by every rule.
  const QHash<QString, QString> tokens = colourTokens();
  QString sheet;
  // A capacity estimate to avoid regrowth while appending; the sheet may grow past it.
  sheet.reserve(24000);
  for (const Rule& rule : kRules) {
    sheet += QLatin1String(rule.selector);
    sheet += " { ";
    sheet += expandTokens(QLatin1String(rule.declarations), tokens);
    sheet += " } ";
  }
  return sheet;
}

// A one-rule sheet for a colour swatch: the fill is the colour's #rrggbb name, with a 1-pixel
// black border and 3-pixel rounded corners. As a type selector, QFrame also matches subclasses
// such as QLabel inside the widget the sheet is set on.
QString swatchStyleSheet(const QColor& colour)
{
  // name() drops alpha, so a translucent colour is shown opaque.
  return QString("QFrame { ") + "  background-color: " + colour.name() + "; " +
         "border: 1px solid black; " + "border-radius: 3px; " + "} ";
}

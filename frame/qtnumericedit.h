#ifndef QTNUMERICEDIT_H
#define QTNUMERICEDIT_H

#include "base/typednumber.h"

#include <QLineEdit>
#include <QString>

class QAction;
class QMenu;

// The numeric entry field of every dialog: shows its value with an SI prefix
// and a unit, reads typed input with prefix letters and a decimal comma,
// keeps the value within its limits and steps it with Up/Down and the wheel.
// The value it holds is always the value it shows. While the user types, the
// field is in edit mode (bold, property "edit_mode" true) until the input is
// committed with Return or by leaving the field.
class QtNumericEdit : public QLineEdit
{
  Q_OBJECT

public:
  // The most decimals a field shows behind its prefix: enough that a typed
  // value, or a file's, is held with every digit it brings.
  static constexpr int MaxDecimals = 12;

  explicit QtNumericEdit(QWidget* parent = nullptr);

  double value() const;
  // The value rounded to the nearest whole number, halves away from zero.
  int intValue() const;
  // The same, for sample numbers and counts beyond the range of an int.
  qint64 int64Value() const;

  void setMin(double min);
  void setMax(double max);
  double minimum() const { return m_min; }
  double maximum() const { return m_max; }
  void setStep(double step);
  void setUnit(const QString& unit);
  QString unit() const { return m_unit; }
  void setDecimals(int decimals);
  void setLimitsEnabled(bool enabled);
  void setPrefixEnabled(bool enabled);
  // A field of sample numbers or counts: what is set or typed is rounded to
  // the nearest whole number, held exactly (not as parsed back from its text)
  // and shown whole, without a prefix.
  void setWholeNumbers(bool on);

  void initHz(double min, double max, double value);
  void initPlain(double min, double max, double value);
  void initDeg(double min, double max, double value);
  void initSeconds(double min, double max, double value);

signals:
  void valueUpdated(double value);

public slots:
  void setVal(double dVal);
  void setVal(int iVal);
  void setVal(long lVal);
  void setVal(qlonglong lVal);
  void setToolTip(QString sTT);
  // Shows a value that is a file's own (a clock), not the user's input: the
  // limits become min and max widened to hold it, so it never shows clamped,
  // and the field shows every digit it has and holds it as it is.
  void setFileValue(double value, double min, double max);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private slots:
  void editingFinished();
  void setEditMode(QString text);
  void cursorPositionChanged(int oldPos, int newPos);
  void cm_clrwidget();
  void cm_setmin();
  void cm_setmax();
  void cm_setstep();

private:
  void init(const QString& unit, double min, double max, bool smallPrefixes, double step,
            double value);
  QString formatValue(double value) const;
  // Exact: with every digit the value has, not rounded to the decimals.
  QString formatValue(double value, bool exact) const;
  // The decimals the field shows behind its prefix.
  int shownDecimals() const;
  bool parseText(const QString& text, double* out) const;
  TypedNumber::Reading read(const QString& text) const;
  // What the field holds for a value it shows.
  double heldValue(double value, const QString& shown) const;
  double limited(double value) const;
  // Beyond a limit by more than the last bits of a reading.
  bool beyondLimits(double value) const;
  // Typed input outside the limits is clamped, and input with more digits
  // than the field shows is rounded; the user is told so.
  void tellClamped(double typed, double held);
  void tellRounded(const QString& entered, double held);
  // Typed input that reads as no number, or as two, is refused and the
  // previous value kept; the user is told why.
  void tellRefused(const QString& entered, const TypedNumber::Reading& reading);
  void tell(QString message);
  void moveInside();
  QString fieldName() const;
  void updateToolTip();
  void leaveEditMode();
  void applyEditMode(bool on);
  // Shows text set by the field itself, which never enters edit mode.
  void showText(const QString& text);
  void stepBy(double delta);
  bool canStep(double delta) const;

  QMenu* m_menu;
  QAction* m_actClear;
  QAction* m_actMin;
  QAction* m_actMax;
  QAction* m_actStep;
  QString m_unit;
  bool m_limitsEnabled = true;
  bool m_smallPrefixes = true;
  bool m_wholeNumbers = false;
  int m_decimals = 0;
  QString m_toolTipHead;
  bool m_stepDefined = false;
  double m_step = 0.0;
  int m_cursorPos = 0;
  double m_min = 0.0;
  double m_max = 100.0;
  double m_value = 0.0;
  // The value is one the user gave (typed, stepped or picked from the
  // menu), not one the program set.
  bool m_given = false;
  QString m_lastText;
  bool m_internalChange = false;
};

#endif

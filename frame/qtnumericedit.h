#ifndef QTNUMERICEDIT_H
#define QTNUMERICEDIT_H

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
  explicit QtNumericEdit(QWidget* parent = nullptr);

  double value() const;
  // The value rounded to the nearest whole number, halves away from zero.
  int intValue() const;

  void setMin(double min);
  void setMax(double max);
  void setStep(double step);
  void setUnit(const QString& unit);
  void setDecimals(int decimals);
  void setLimitsEnabled(bool enabled);
  void setPrefixEnabled(bool enabled);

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
  bool parseText(QString text, double* out) const;
  bool parseInRange(QString text, double* out, double min, double max) const;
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
  int m_decimals = 0;
  QString m_toolTipHead;
  bool m_stepDefined = false;
  double m_step = 0.0;
  int m_cursorPos = 0;
  double m_min = 0.0;
  double m_max = 100.0;
  double m_value = 0.0;
  QString m_lastText;
  bool m_internalChange = false;
};

#endif

#ifndef CWIDGETBASE_H
#define CWIDGETBASE_H

#include "core/iqdata.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSize>
#include <QSizePolicy>
#include <QString>
#include <QWidget>

class QPainter;

// Common base of the display widgets: plot margins, the three display fonts
// with their letter heights, the display colours by role, the linear/dB
// switch and the small painting services the displays share.
class CWidgetBase : public QWidget
{
  Q_OBJECT
public:
  // The displays' sample record is the core's, under the name their users know.
  using IQData = ::IQData;

  explicit CWidgetBase(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CWidgetBase() override;

  // What the displays draw with beyond their own painting: the marker
  // symbols (kinds 0..6: triangles up, down, right, left, a vertical and a
  // horizontal pair, and a diamond), and the size a layout asks for.
  virtual void drawMarkers(QPainter* painter, int x, int y, int kind, const QColor& colour,
                           bool baseAtPoint, int length, int halfWidth);
  QSize sizeHint() const override { return defaultSize(); }

  // Power texts and label boxes in the displays' style, for the tests. A
  // box returns the left edge for a following box, or left itself when it
  // would pass limit.
  virtual QString powerText(double value, bool relative) const;
  virtual double toDbm(double watts) const;
  virtual void toDbmArray(double* out, double* in, int n) const;
  virtual int drawTextBox(QPainter* painter, int top, int left, const QString& row1,
                          const QString& row2, const QString& row3, const QString& row4, int limit);
  virtual int drawLabelBox(QPainter* painter, int top, int left, const QString& text,
                           const QString& title, int limit);

  // The colours and the size the base itself takes.
  virtual void setFixedColors(bool on);
  virtual QSize defaultSize() const;

protected:
  // The colour of a role as it stands now, through this widget's palette choice.
  QColor paintColor(int role) const;
  int boxWidth(int longestRow) const;
  void drawBoxRow(QPainter* painter, const QRect& row, const QString& text);

  int m_marginTop;
  int m_marginBottom;
  int m_marginLeft;
  int m_marginRight;
  int m_textHeight;
  int m_titleTextHeight;
  int m_lineHeight;
  QFont m_smallFont;
  QFont m_mediumFont;
  QFont m_largeFont;
  bool m_linear;
  bool m_fixedColors;

  QColor m_backgroundColor;
  QColor m_textboxColor;
  QColor m_markedColor;
  QColor m_gridColor;
  QColor m_triggerColor;
  QColor m_textColor;
  QColor m_traceColors[12];
  QColor m_cursorColor;
  QColor m_primaryMarkerColor;
  QColor m_secondaryMarkerColor;
};

// 1-2-5 axis steps: the next step above x, and the step at or below x.
double niceStepUp(double x);
double niceStepDown(double x);

#endif

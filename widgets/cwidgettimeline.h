#ifndef CWIDGETTIMELINE_H
#define CWIDGETTIMELINE_H

#include "widgets/cwidgetbase.h"

// A thin ruler standing for a whole waveform: the part the dialog shows as a
// translucent window, up to two marker dots, and, while interaction is on,
// a highlighted centre line; pointing anywhere on the ruler picks a place as
// a fraction of the waveform's length.
class CWidgetTimeline : public CWidgetBase
{
  Q_OBJECT
public:
  explicit CWidgetTimeline(QWidget* parent);

  void setColorRole(int role);
  void setTotal(double samples);
  void setViewStart(double sample);
  void setViewLength(double samples);
  void setScaleMode(bool on);
  void setMarker(int which, double position, bool visible);

signals:
  void mouse_xpos(double dX);
  void set_xpos(double dX);
  void state_xpos(bool bState);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  int centreLine() const;
  bool onRuler(const QPoint& pos) const;
  double fractionAt(int x) const;
  int innerWidth() const;
  int rulerX(double sample) const;

  double m_total;
  double m_viewStart;
  double m_viewLength;
  bool m_hover;
  bool m_interactive;
  double m_pointerFraction;
  int m_pointerX;
  int m_colorRole;
  double m_markerPositions[2];
  bool m_markerVisible[2];
};

#endif

#ifndef CWIDGETIQTRACE_H
#define CWIDGETIQTRACE_H

#include "widgets/cwidgetbase.h"

#include <QList>
#include <QPolygon>

// A block of I/Q samples against time, reduced to 512 columns of extremes
// and means whatever its length, drawn as filled bands in one of six views:
// I and Q, magnitude in dB (envelope or mean), linear mean magnitude, phase,
// instantaneous frequency. Optional marker lane, cursor and range markers.
class CWidgetIQTrace : public CWidgetBase
{
  Q_OBJECT
public:
  static const int kColumns = 512;

  struct Column
  {
    double minI, minQ, maxI, maxQ;
    double minMagnitude, maxMagnitude, meanMagnitude;
    double phaseNear, phaseFar;
    double minStep, maxStep;
    int count;
    unsigned char markersSet;
    unsigned char markersClear;
  };

  struct Lane
  {
    double height; // fraction of the plot height
    double offset; // fraction from the plot's top to the lane's top
  };

  explicit CWidgetIQTrace(QWidget* parent);

  // What the viewers, the tools and the imports use.
  void setData(QList<IQData> data);
  void setDataWithMarkers(QList<IQData> data, QList<char> markers);
  void setLayout(int view);
  void setShowMarkerLane(bool on);
  void setShowMarkerLines(bool on);
  void setShowRangeMarkers(bool on);
  void setShowCursor(bool on);
  void setMarkerSignalMask(uchar mask);
  void setFrequencyRange(double hz);
  void setClock(double hz);
  void setFirstSample(qint64 sample);
  void setLastSample(qint64 sample);
  void setMarker(int which, int sampleIndex);
  void setCursor(int sampleIndex);

  // The widget's painting, for itself and the tests: into target of another
  // painter, or the whole widget when null.
  void draw(QPainter* painter, const QRect* target = nullptr);

public slots:
  void clear();

signals:
  void mouseZoomSet(int iSample);
  void zoom_in();
  void zoom_out();
  void mouseCsrData(qlonglong lSample, double dI, double dQ);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  struct Geometry;

  void reduceColumns();
  int columnPosition(int sampleIndex) const;
  void drawSignalLane(QPainter* painter, const Geometry& g, const Lane& lane, int laneIndex);
  void drawMarkerLane(QPainter* painter, const Geometry& g, const Lane& lane);
  void drawGrid(QPainter* painter, const Geometry& g, const Lane& lane, const QList<double>& lines,
                const QStringList& labels, const QList<double>& labelValues);
  void drawBand(QPainter* painter, const QPolygon& band, int role);
  void drawVerticalLines(QPainter* painter, const Geometry& g, const Lane& lane);
  QStringList frequencyLabels() const;

  bool m_dirty;
  QList<IQData> m_samples;
  QList<char> m_markers;
  Column m_columns[kColumns];
  QList<Lane> m_lanes;
  bool m_showMarkerLane;
  int m_view;
  bool m_fewSamples;
  uchar m_markerSignalMask;
  bool m_showMarkerLines;
  bool m_showRangeMarkers;
  int m_rangeMarker1;
  int m_rangeMarker2;
  bool m_showCursor;
  bool m_cursorValid;
  int m_cursor;
  // The sample last reported as the cursor on the data shown; -1 after new data.
  int m_cursorSample;
  double m_clock;
  double m_frequencyRange;
  qint64 m_firstSample;
  qint64 m_lastSample;
};

#endif

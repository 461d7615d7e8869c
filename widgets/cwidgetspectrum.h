#ifndef CWIDGETSPECTRUM_H
#define CWIDGETSPECTRUM_H

#include "widgets/cwidgetdensitybase.h"

#include <QImage>
#include <QList>
#include <QVector>

// The spectrum of a list of I/Q samples: 512-sample blocks with a hop of 256,
// windowed and transformed, each kept as a row of magnitudes keyed by its
// absolute sample position. Shows the average of the rows as a trace in dB
// (mode 0) or all rows as a spectrogram (mode 1). Rows that a new piece of
// the same waveform still covers are reused, so paging costs only new blocks.
class CWidgetSpectrum : public CWidgetDensityBase
{
  Q_OBJECT
public:
  static const int kBins = 512;

  struct SpectrumRow
  {
    qint64 position;
    QList<double> values;
  };

  explicit CWidgetSpectrum(QWidget* parent);

  // What the viewers, the tools and the imports use.
  void setData(QList<IQData> data);
  void setDataAt(QList<IQData> data, qint64 firstSample);
  void setMode(int mode);
  void setClock(double hz);
  void setFixedRange(bool on, double lower, double upper);
  void setSpan(double hz);
  void setShowReadout(bool on);

  // The colour of a level in dB on the current scheme (-150 ... 0), for the
  // widget itself and the tests.
  QColor levelColor(int level) const;

public slots:
  void clear();

protected:
  bool offersSchemes() const override;
  void schemeChanged() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  struct Axis;

  void buildColorTable();
  void transform(int width, int height);
  bool analyseBlock(int offset, int length, SpectrumRow& row) const;
  void computeAverage(const QList<SpectrumRow>& rows);
  void renderImage(int width, int height);
  void draw(QPainter* painter, const QRect& area);
  void drawTraceGrid(QPainter* painter, const Axis& axis);
  void drawLevelBar(QPainter* painter, const Axis& axis);
  void drawReadout(QPainter* painter, const Axis& axis);

  int m_mode;
  QList<IQData> m_data;
  bool m_dirty;
  QList<SpectrumRow> m_rows;
  QList<double> m_average;
  QList<SpectrumRow> m_dbRows;
  QImage m_image;
  QVector<QRgb> m_colorTable;
  int m_divisions;
  double m_range;
  double m_clock;
  double m_span;
  bool m_fixedRange;
  double m_lower;
  double m_upper;
  qint64 m_firstSample;
  bool m_showReadout;
  // Rows drawn into the spectrogram last time; one more row than that is
  // held back so the picture does not jump while a viewer pages.
  int m_imageRows;
};

#endif

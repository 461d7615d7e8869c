/*
 * Paints text onto nothing but a list: the paint engine ignores pixmaps, paths, polygons and state
 * changes, and each drawTextItem call appends the item's text and the box it covers to the public
 * texts list. A test can paint with a QPainter on this device and then check what text landed
 * where. The device metrics report the given size as the width and height, at 96 dpi.
 */
#ifndef TEXTRECORDER_H
#define TEXTRECORDER_H

#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <climits>

// A paint device that keeps the texts painted on it and the boxes they fill.
class TextRecorder : public QPaintDevice
{
public:
  struct Text
  {
    QString text;
    QRectF box;
  };

  explicit TextRecorder(const QSize& size)
      : m_size(size)
      , m_engine(this)
  {
  }
  QPaintEngine* paintEngine() const override { return &m_engine; }
  QList<Text> texts;

protected:
  int metric(PaintDeviceMetric metric) const override
  {
    switch (metric) {
    case PdmWidth:
      return m_size.width();
    case PdmHeight:
      return m_size.height();
    case PdmWidthMM:
      // Pixels at 96 dpi turned into millimetres, as pixels × 25.4 / 96: a 960-pixel width gives
      // 254 mm.
      return m_size.width() * 254 / 960;
    case PdmHeightMM:
      return m_size.height() * 254 / 960;
    case PdmNumColors:
      return INT_MAX;
    case PdmDepth:
      return 32;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      return int(devicePixelRatioFScale());
    default:
      return 96;
    }
  }

private:
  class Engine : public QPaintEngine
  {
  public:
    explicit Engine(TextRecorder* owner)
        : QPaintEngine(AllFeatures)
        , m_owner(owner)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
      const QFontMetricsF metrics(item.font());
      // The given point is on the baseline, so the box's top is that y minus the font's ascent;
      // its width is the text's advance and its height the font's height.
      m_owner->texts.append(
          {item.text(), QRectF(at.x(), at.y() - metrics.ascent(),
                               metrics.horizontalAdvance(item.text()), metrics.height())});
    }
    Type type() const override { return User; }

  private:
    TextRecorder* m_owner;
  };

  QSize m_size;
  // Mutable because paintEngine() is const yet returns a non-const pointer to it.
  mutable Engine m_engine;
};

#endif

// The track editor with 16 tracks of 200 segments: one repaint, and one zoom
// step with its repaint, both for the whole composition in view (thin boxes)
// and zoomed in to about ten segments (boxes with texts and flag boxes);
// and one insert at the cursor in every track with its undo.
#include "composer/cwidgettrackedit.h"
#include "core/vhfileio.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

namespace {

const int Tracks = 16;
const int SegmentsPerTrack = 200;
const qint64 SegmentSamples = 10000;
const double Clock = 1e6;

// An editor filled with 16 tracks of 200 segments each, laid end to end so that a track spans 200
// × 10000 = 2,000,000 samples.
class FullEditor : public CWidgetTrackEdit
{
public:
  FullEditor()
      : CWidgetTrackEdit(nullptr)
  {
    resize(1600, 900);
    ComposerSetup& s = setup();
    // Adds tracks only until there are 16, whatever count the setup starts with.
    while (s.trackCount() < Tracks)
      s.addTrack();
    for (int t = 0; t < Tracks; ++t)
      for (int j = 0; j < SegmentsPerTrack; ++j) {
        ComposerSegment seg;
        seg.sName = QString("/data/source%1.wv").arg(j);
        // Each source has 50 spare samples at either end of the 10000 used ones.
        seg.lSamples = SegmentSamples + 100;
        seg.lStart = 50;
        seg.lUsed = SegmentSamples;
        seg.dSrcClk = Clock;
        // Segment j starts where segment j−1 ends, so the segments of a track leave no gaps.
        seg.lTarget = j * SegmentSamples;
        seg.dLOfs = j % 2 ? 3.0 : 0.0;
        seg.dFOfs = j % 3 ? 1e3 : 0.0;
        seg.dFadeIn = 1e-4;
        s.track(t)->appendSegment(seg);
      }
    s.adjustTarget();
    // The cursor sits at 200 × 10000 / 2 = 1,000,000, the middle of every track.
    setCsrSample(double(SegmentSamples * SegmentsPerTrack / 2));
  }
  void setZoomed(bool zoomed)
  {
    // At a 1 MHz clock the window 0.95 to 1.05 spans 100,000 samples around the cursor, about ten
    // segments of 10000.
    if (zoomed)
      setView(0.95, 1.05);
    else
      zoomFit();
  }
};

void BM_TrackEditRepaint(benchmark::State& state)
{
  FullEditor w;
  w.setZoomed(state.range(0) != 0);
  // One image for all iterations, so only the painting is timed.
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    w.render(&image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TrackEditRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TrackEditZoomStep(benchmark::State& state)
{
  FullEditor w;
  w.setZoomed(state.range(0) != 0);
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  bool in = true;
  for (auto _ : state) {
    // Zooming in and out by turns brings the view back to the same zoom every two iterations.
    if (in)
      w.zoomIn();
    else
      w.zoomOut();
    in = !in;
    w.render(&image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TrackEditZoomStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TrackEditInsertUndo(benchmark::State& state)
{
  QTemporaryDir dir;
  WaveformParams p;
  p.dClock = p.dMarkerClock = Clock;
  p.lSamples = 1000;
  for (int k = 0; k < 1000; ++k) {
    p.listI << 0.5f;
    p.listQ << 0.0f;
    p.listMarkers << quint8(0);
  }
  const QString file = dir.filePath("insert.wv");
  VhFileIO writer;
  if (!writer.createWaveform(&p, file, nullptr, nullptr, nullptr)) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  FullEditor w;
  w.setZoomed(true);
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  // Every iteration inserts at the same place, three samples past this cursor.
  const qint64 cursor = w.cursor();
  for (auto _ : state) {
    w.setCsrSample(double(cursor + 3));
    w.insertSegment(file);
    w.render(&image);
    // The undo removes the insert again, so the tracks keep their size across iterations.
    w.popUndo();
    w.render(&image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TrackEditInsertUndo)->Unit(benchmark::kMillisecond);

} // namespace

// Edit Markers on a long file: one marker action over every sample and the
// Run that writes the result, beside a plain write of the same stores.
#include "dlgmarker.h"
#include "qtnumericedit.h"
#include "tracer.h"
#include "vhfileio.h"
#include "waveformpager.h"
#include "waveformparams.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QPushButton>


namespace {

// A sawtooth on I and Q, the same in every block.
QString sawtooth(qint64 samples)
{
  return benchWaveform("marker", samples, [](qint64, qint64 n, qint16* words) {
    for (qint64 k = 0; k < 2 * n; ++k)
      words[k] = qint16(k % 32000 - 16000);
  });
}

// One action over every sample, then Run.
void markerActionAndRun(benchmark::State& state, DlgMarker::Action action)
{
  setTraceMask(0);
  const qint64 samples = state.range(0);
  DlgMarker dlg;
  if (!dlg.init(sawtooth(samples))) {
    state.SkipWithError("load failed");
    return;
  }
  dlg.findChild<QtNumericEdit*>("le_mkrpos_1")->setVal(1.0);
  dlg.findChild<QtNumericEdit*>("le_mkrpos_2")->setVal(double(samples));
  dlg.findChild<QComboBox*>("cb_maction")->setCurrentIndex(action);
  for (auto _ : state) {
    dlg.findChild<QPushButton*>("pb_mapply")->click();
    QMetaObject::invokeMethod(&dlg, "slot_create");
    if (dlg.isWindowModified())
      state.SkipWithError("run failed");
  }
  setRate(state, samples);
}

void BM_MarkerHighAllAndRun(benchmark::State& state)
{
  markerActionAndRun(state, DlgMarker::High);
}

// Every sample a transition: the marker lists hold one entry per sample.
void BM_MarkerToggleAllAndRun(benchmark::State& state)
{
  markerActionAndRun(state, DlgMarker::Toggle);
}

// The same stores written as they stand, without a marker action.
void BM_PlainWriteFromStores(benchmark::State& state)
{
  setTraceMask(0);
  const qint64 samples = state.range(0);
  WaveformPager::Style style;
  style.keepTags = true;
  WaveformPager pager(nullptr, style);
  if (!pager.load(sawtooth(samples))) {
    state.SkipWithError("load failed");
    return;
  }
  WaveformParams params;
  params.dClock = params.dMarkerClock = pager.clock();
  params.lSamples = qint32(samples);
  params.bLevelOffsetsGiven = true;
  const QString output = benchDir().filePath("plain.wv");
  for (auto _ : state) {
    VhFileIO io;
    if (!io.createWaveform(&params, output, pager.dataStore(), pager.markerStore(),
                           pager.tagsStore()))
      state.SkipWithError("write failed");
  }
  setRate(state, samples);
}

// Reading back a file whose four markers change on every sample.
void BM_ReadTogglingMarkers(benchmark::State& state)
{
  setTraceMask(0);
  const int samples = int(state.range(0));
  WaveformParams params;
  params.dClock = params.dMarkerClock = 100e6;
  params.lSamples = samples;
  params.listI.fill(0.25f, samples);
  params.listQ.fill(0.25f, samples);
  params.listMarkers.resize(samples);
  for (int k = 0; k < samples; ++k)
    params.listMarkers[k] = k % 2 ? 0x00 : 0x0F;
  const QString file = benchDir().filePath("toggling.wv");
  VhFileIO writer;
  if (!writer.createWaveform(&params, file, nullptr, nullptr, nullptr)) {
    state.SkipWithError("write failed");
    return;
  }
  readWaveformEachIteration(state, file);
  setRate(state, samples);
}

} // namespace

BENCHMARK(BM_MarkerHighAllAndRun)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_MarkerToggleAllAndRun)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_ReadTogglingMarkers)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_PlainWriteFromStores)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

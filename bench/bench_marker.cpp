// Edit Markers on a long file: one marker action over every sample and the
// Run that writes the result, beside a plain write of the same stores.
#include "base/tracer.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "frame/qtnumericedit.h"
#include "viewers/dlgmarker.h"
#include "viewers/waveformpager.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include <cstdlib>

namespace {

// A sawtooth on I and Q, the same in every block.
QString sawtooth(qint64 samples)
{
  return benchWaveform("marker", samples, [](qint64, qint64 n, qint16* words) {
    for (qint64 k = 0; k < 2 * n; ++k)
      words[k] = qint16(k % 32000 - 16000);
  });
}

// Loading the file, one action over every sample, then Run.
void markerActionAndRun(benchmark::State& state, MarkerEdits::Action action)
{
  setTraceMask(0);
  const qint64 samples = state.range(0);
  const QString source = sawtooth(samples);
  DlgMarker dlg;
  dlg.findChild<QComboBox*>("cb_maction")->setCurrentIndex(action);
  for (auto _ : state) {
    // The previous run's output goes first: Run would ask before replacing it.
    state.PauseTiming();
    QFile::remove(DlgMarker::outputName(source));
    state.ResumeTiming();
    if (!dlg.init(source)) {
      state.SkipWithError("load failed");
      return;
    }
    dlg.findChild<QtNumericEdit*>("le_mkrpos_1")->setVal(1.0);
    dlg.findChild<QtNumericEdit*>("le_mkrpos_2")->setVal(double(samples));
    dlg.findChild<QPushButton*>("pb_mapply")->click();
    QMetaObject::invokeMethod(&dlg, "slot_create");
    if (dlg.isWindowModified())
      state.SkipWithError("run failed");
  }
  setRate(state, samples);
}

void BM_MarkerHighAllAndRun(benchmark::State& state)
{
  markerActionAndRun(state, MarkerEdits::High);
}

// Every sample a transition: the marker lists hold one entry per sample.
void BM_MarkerToggleAllAndRun(benchmark::State& state)
{
  markerActionAndRun(state, MarkerEdits::Toggle);
}

// The file written as it stands, without a marker action.
void BM_PlainWriteFromFile(benchmark::State& state)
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
  params.lSamples = samples;
  params.bLevelOffsetsGiven = true;
  const QString output = benchDir().filePath("plain.wv");
  for (auto _ : state) {
    VhFileIO io;
    if (!io.createWaveform(&params, output, pager.source(), pager.source(),
                           pager.source()->keptTags()))
      state.SkipWithError("write failed");
  }
  setRate(state, samples);
}

// The peer: cp of the same file.
void BM_CpOfWv(benchmark::State& state)
{
  const QString source = sawtooth(state.range(0));
  const QByteArray command =
      "cp '" + source.toLocal8Bit() + "' '" + benchDir().filePath("copy.wv").toLocal8Bit() + "'";
  for (auto _ : state)
    if (std::system(command.constData()) != 0)
      state.SkipWithError("cp failed");
  setRate(state, state.range(0));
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
BENCHMARK(BM_MarkerToggleAllAndRun)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadTogglingMarkers)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CpOfWv)->Arg(10000000)->Arg(100000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainWriteFromFile)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The waveform pager on a long file: loading (beside a plain fread of the
// same file and the bare writes into its two stores), paging forward through
// the cache, and one page step of the View dialog with its repaint.
#include "base/tracer.h"
#include "viewers/dlgview.h"
#include "viewers/waveformpager.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const qint64 BlockSamples = 1 << 20;

// A slow rotating phasor.
QString waveform(qint64 samples)
{
  return benchWaveform("pager", samples, [](qint64 first, qint64 n, qint16* words) {
    for (qint64 k = 0; k < n; ++k) {
      words[2 * k] = qint16(16000.0 * std::cos(1e-4 * double(first + k)));
      words[2 * k + 1] = qint16(16000.0 * std::sin(1e-4 * double(first + k)));
    }
  });
}

void BM_PagerLoad(benchmark::State& state)
{
  setTraceMask(0);
  const qint64 samples = state.range(0);
  const QString path = waveform(samples);
  WaveformPager pager(nullptr, WaveformPager::Style());
  for (auto _ : state)
    if (!pager.load(path))
      state.SkipWithError("load failed");
  setRate(state, samples);
}

// The same bytes as the load reads, in blocks of the same size.
void BM_PlainFreadOfWv(benchmark::State& state)
{
  const qint64 samples = state.range(0);
  const QByteArray path = waveform(samples).toLocal8Bit();
  std::vector<char> block(4 * BlockSamples);
  for (auto _ : state) {
    FILE* f = std::fopen(path.constData(), "rb");
    while (std::fread(block.data(), 1, block.size(), f) == block.size())
      ;
    std::fclose(f);
  }
  setRate(state, samples);
}

// A pager on the file with pages of 100000 samples.
bool loadWidePages(WaveformPager& pager, qint64 samples)
{
  if (!pager.load(waveform(samples)) || !pager.fillDisplay(0))
    return false;
  while (pager.displayPoints() < 100000)
    pager.zoomOut();
  return true;
}

// Moves of 100000-sample pages through the whole file; the counter shows how
// many samples each move read from the stores.
void pageThrough(benchmark::State& state, bool small)
{
  setTraceMask(0);
  WaveformPager pager(nullptr, WaveformPager::Style());
  if (!loadWidePages(pager, state.range(0))) {
    state.SkipWithError("load failed");
    return;
  }
  const qint64 before = pager.samplesRead();
  qint64 moves = 0;
  for (auto _ : state) {
    if (pager.pageStart() + pager.displayPoints() >= pager.sampleCount()) {
      state.PauseTiming();
      pager.moveStart();
      state.ResumeTiming();
    }
    small ? pager.forwardLittle() : pager.forward();
    ++moves;
  }
  state.counters["read/move"] = double(pager.samplesRead() - before) / double(moves);
}

void BM_PagerPageForward(benchmark::State& state)
{
  pageThrough(state, false);
}

void BM_PagerStepForward(benchmark::State& state)
{
  pageThrough(state, true);
}

void BM_PagerReverse(benchmark::State& state)
{
  setTraceMask(0);
  WaveformPager pager(nullptr, WaveformPager::Style());
  if (!loadWidePages(pager, state.range(0))) {
    state.SkipWithError("load failed");
    return;
  }
  pager.moveEnd();
  for (auto _ : state) {
    if (pager.pageStart() == 0) {
      state.PauseTiming();
      pager.moveEnd();
      state.ResumeTiming();
    }
    pager.reverse();
  }
}

// One page step of 100000 samples in the View dialog, painted in full.
void BM_ViewPageStepRepaint(benchmark::State& state)
{
  setTraceMask(0);
  DlgView dlg;
  dlg.resize(1002, 718);
  if (!dlg.init(waveform(state.range(0)))) {
    state.SkipWithError("init failed");
    return;
  }
  auto* zoomOut = dlg.findChild<QPushButton*>("pb_zoomout");
  auto* forward = dlg.findChild<QPushButton*>("pb_fwd");
  auto* start = dlg.findChild<QPushButton*>("pb_start");
  for (int k = 0; k < 4; ++k)
    zoomOut->click();
  qint64 steps = 0;
  for (auto _ : state) {
    if (++steps % 900 == 0) {
      state.PauseTiming();
      start->click();
      state.ResumeTiming();
    }
    forward->click();
    benchmark::DoNotOptimize(dlg.grab());
  }
}

// View on a file of 10^9 samples: opening it and showing its first page.
void BM_ViewOpenLarge(benchmark::State& state)
{
  setTraceMask(0);
  const QString path = waveform(state.range(0));
  for (auto _ : state) {
    DlgView dlg;
    if (!dlg.init(path))
      state.SkipWithError("init failed");
  }
}

// View's jump to a page anywhere in a file of 10^9 samples, as a click on
// the timeline makes it.
void BM_ViewJumpLarge(benchmark::State& state)
{
  setTraceMask(0);
  DlgView dlg;
  if (!dlg.init(waveform(state.range(0)))) {
    state.SkipWithError("init failed");
    return;
  }
  auto* pager = dlg.findChild<WaveformPager*>();
  double fraction = 0.0;
  for (auto _ : state) {
    fraction = std::fmod(fraction + 0.618034, 1.0);
    pager->setPosition(fraction);
  }
}

// Level's measurement of every sample, on every core, beside cat of the file.
void BM_LevelMeasure(benchmark::State& state)
{
  readWaveformEachIteration(state, waveform(state.range(0)), int(state.range(1)));
  setRate(state, state.range(0));
}

void BM_CatOfWv(benchmark::State& state)
{
  const QByteArray command = "cat '" + waveform(state.range(0)).toLocal8Bit() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.constData()) != 0)
      state.SkipWithError("cat failed");
  setRate(state, state.range(0));
}

} // namespace

BENCHMARK(BM_ViewOpenLarge)
    ->Arg(1000000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ViewJumpLarge)->Arg(1000000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatOfWv)->Arg(1000000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LevelMeasure)
    ->Args({1000000000, 1})
    ->Args({1000000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PagerLoad)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_PlainFreadOfWv)
    ->Arg(10000000)
    ->Arg(100000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_PagerPageForward)->Arg(100000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PagerStepForward)->Arg(100000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PagerReverse)->Arg(100000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ViewPageStepRepaint)->Arg(100000000)->Unit(benchmark::kMillisecond)->UseRealTime();

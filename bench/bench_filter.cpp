#include "base/jobthread.h"
#include "base/tracer.h"
#include "core/filterjob.h"
#include "core/resample.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"

#include "bench/benchsupport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const int FilterSamples = 10000000;
// A file of 400 MB: 10^8 samples of two 16-bit words.
const qint64 LargeFilterSamples = 100000000;
const int FilterTaps = 150;
const double FilterClock = 100e6;
const double FilterBandwidth = 30e6;

// Two tones (one to keep, one to remove) written block by block into a store.
void writeTwoTones(SampleStore& io, int samples)
{
  std::vector<float> block(2 * 8192);
  for (int first = 0; first < samples; first += 8192) {
    const int n = std::min(8192, samples - first);
    for (int k = 0; k < n; ++k) {
      const double t = first + k;
      block[2 * k] = float(0.4 * std::cos(0.1 * t) + 0.1 * std::cos(2.9 * t));
      block[2 * k + 1] = float(0.4 * std::sin(0.1 * t) + 0.1 * std::sin(2.9 * t));
    }
    io.appendPairs(block.data(), n);
  }
}

// The source waveform file of the end-to-end run, written once.
struct FilterSourceFile
{
  QTemporaryDir dir;
  QString path;
  bool ok = false;

  FilterSourceFile()
      : path(dir.filePath("source.wv"))
  {
    SampleStore data(SampleStore::Content::Floats, false);
    if (!data.open())
      return;
    writeTwoTones(data, FilterSamples);
    WaveformParams params;
    params.dClock = FilterClock;
    params.dMarkerClock = FilterClock;
    params.lSamples = FilterSamples;
    VhFileIO io;
    ok = io.createWaveform(&params, path, &data, nullptr);
  }
};

// The kernel of every filter figure: 150 taps, 30 MHz of 100 MHz.
KernelSettings kernel()
{
  return {SincFilter, 0.22, HannSquaredWindow, FilterTaps, FilterClock, FilterBandwidth};
}

bool configure(Resample& engine, const SampleReader* in, qint64 samples, SampleStore* out,
               int threads)
{
  return engine.setUp(kernel(), {in, samples, samples, out}, threads);
}

// The filter tool's work on the file at `path` on every core: the source
// opened and measured where it lies, as the tool loads it, then its job:
// filtered with 150 taps for the outputs' peak, written at the source's
// peak with its markers.
void runFilterJob(benchmark::State& state, const QString& path, qint64 samples,
                  const QString& output)
{
  for (auto _ : state) {
    WaveformSource src;
    VhFileIO io;
    FilterJob job(&src);
    if (!io.openMeasured(&src, path, true) ||
        !JobThread::run(job, [&] {
           return job.run({kernel(), {output, QString(), QString(), FilterClock}});
         }).done())
      state.SkipWithError("filter run failed");
  }
  state.SetItemsProcessed(state.iterations() * samples);
}

// The 400 MB source: a tone to keep and one to remove, in 16-bit words.
QString largeFilterSource()
{
  return benchWaveform("filter", LargeFilterSamples, [](qint64 first, qint64 n, qint16* words) {
    for (qint64 k = 0; k < n; ++k) {
      const double t = double(first + k);
      words[2 * k] = qint16(13000.0 * std::cos(0.1 * t) + 3000.0 * std::cos(2.9 * t));
      words[2 * k + 1] = qint16(13000.0 * std::sin(0.1 * t) + 3000.0 * std::sin(2.9 * t));
    }
  });
}

// A file job's runs, twice each.
void twice(benchmark::internal::Benchmark* b)
{
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

} // namespace

// The filter tool's work on a 10^7-sample file.
static void BM_FilterFileEndToEnd(benchmark::State& state)
{
  setTraceMask(TraceError);
  static FilterSourceFile source;
  if (!source.ok) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  runFilterJob(state, source.path, FilterSamples, source.dir.filePath("filtered.wv"));
}
BENCHMARK(BM_FilterFileEndToEnd)->Apply(twice);

// The filter tool's work on a file of 400 MB.
static void BM_FilterFile400MB(benchmark::State& state)
{
  setTraceMask(TraceError);
  const QString path = largeFilterSource();
  if (path.isEmpty()) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  runFilterJob(state, path, LargeFilterSamples, benchDir().filePath("filtered400.wv"));
}
BENCHMARK(BM_FilterFile400MB)->Apply(twice);

// Its disk floor: the source read, the output's bytes written and synced.
static void BM_FilterFile400MBFloor(benchmark::State& state)
{
  const QString path = largeFilterSource();
  if (path.isEmpty()) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  diskFloorEachIteration(state, {path}, 4 * LargeFilterSamples);
  state.SetItemsProcessed(state.iterations() * LargeFilterSamples);
}
BENCHMARK(BM_FilterFile400MBFloor)->Apply(twice);

// The filter alone, from a store into a store: samples per second of the kernel.
static void BM_FilterSameRate(benchmark::State& state)
{
  setTraceMask(TraceError);
  SampleStore in(SampleStore::Content::Floats, false);
  in.open(QString(), FilterSamples);
  writeTwoTones(in, FilterSamples);
  SampleStore out(SampleStore::Content::Floats, false);
  out.open(QString(), FilterSamples);
  for (auto _ : state) {
    Resample engine;
    if (!configure(engine, &in, FilterSamples, &out, int(state.range(0))) || !engine.resample())
      state.SkipWithError("filter failed");
  }
  state.SetItemsProcessed(state.iterations() * FilterSamples);
}
BENCHMARK(BM_FilterSameRate)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

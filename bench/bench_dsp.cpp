#include "base/jobthread.h"
#include "base/tracer.h"
#include "core/importjob.h"
#include "core/resample.h"
#include "core/resamplejob.h"
#include "core/samplestore.h"
#include "core/streamops.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"

#include "bench/benchsupport.h"

#include <QTemporaryFile>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int Samples = 10000000;

// A store told its count, as the tools make them, holding a tone.
struct ToneFile
{
  SampleStore io{SampleStore::Content::Floats, false};

  explicit ToneFile(int samples)
  {
    io.open(QString(), samples);
    std::vector<float> block(2 * 8192);
    for (int first = 0; first < samples; first += 8192) {
      const int n = std::min(8192, samples - first);
      for (int k = 0; k < n; ++k) {
        const double phase = 0.01 * (first + k);
        block[2 * k] = float(0.5 * std::cos(phase));
        block[2 * k + 1] = float(0.5 * std::sin(phase));
      }
      io.appendPairs(block.data(), n);
    }
  }
};

ToneFile& source()
{
  static ToneFile tone(Samples);
  return tone;
}

void quiet()
{
  setTraceMask(4);
}

// Resamples the tone at a ratio of 1.37 on the given threads into a store
// of floats (as the composer keeps a segment) or of words (as a tool's
// result is encoded before it is written).
void runResample(benchmark::State& state, int length, int threads, bool words)
{
  quiet();
  const int targetCount = int(Samples * 1.37);
  // The tone is made before the clock runs.
  const SampleStore& tone = source().io;
  SampleStore target(words ? SampleStore::Content::Words : SampleStore::Content::Floats, false);
  target.open(QString(), targetCount);
  for (auto _ : state) {
    KernelSettings kernel;
    kernel.length = length;
    Resample r;
    if (!r.setUp(kernel, {&tone, Samples, targetCount, &target}, threads) || !r.resample())
      state.SkipWithError("resample failed");
  }
  state.SetItemsProcessed(state.iterations() * targetCount);
}

const qint64 JobSamples = 100000000;
const qint64 JobTargets = qint64(double(JobSamples) * 1.37);

QString resampleJobSource()
{
  return benchWaveform("resamplejob", JobSamples, [](qint64 first, qint64 n, qint16* words) {
    for (qint64 k = 0; k < n; ++k) {
      const double phase = 0.01 * double(first + k);
      words[2 * k] = qint16(16000.0 * std::cos(phase));
      words[2 * k + 1] = qint16(16000.0 * std::sin(phase));
    }
  });
}

} // namespace

// The Resample tool's own job on a file of 10^8 samples on every core: the
// source opened, measured where it lies, resampled by 1.37, brought to its
// peak and written.
static void BM_ResampleJob(benchmark::State& state)
{
  quiet();
  const QString path = resampleJobSource();
  const QString output = benchDir().filePath("resampled.wv");
  for (auto _ : state) {
    WaveformSource src;
    VhFileIO io;
    ResampleJob job(&src);
    if (!io.openWaveform(&src, path) ||
        !JobThread::run(job, [&] {
           return job.run({JobTargets, {output, QString(), QString(), 137e6}});
         }).done())
      state.SkipWithError("resample job failed");
  }
  state.SetItemsProcessed(state.iterations() * JobTargets);
}
BENCHMARK(BM_ResampleJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Output samples per second of the resampler (range 2 = 0: into floats,
// = 1: into words).
static void BM_ResampleThreads(benchmark::State& state)
{
  runResample(state, int(state.range(0)), int(state.range(1)), state.range(2) != 0);
}
BENCHMARK(BM_ResampleThreads)
    ->ArgsProduct({{21, 50}, {1, 8}, {0, 1}})
    ->ArgNames({"L", "threads", "words"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The Resample job's disk floor: its source read, its output's bytes written and synced.
static void BM_ResampleJobFloor(benchmark::State& state)
{
  diskFloorEachIteration(state, {resampleJobSource()}, 4 * JobTargets);
  state.SetItemsProcessed(state.iterations() * JobTargets);
}
BENCHMARK(BM_ResampleJobFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The machine's own ceiling for a job that computes: a fixed number of sines
// and cosines (the composer's shift) split evenly over plain threads, with
// nothing shared. Its 8-vs-1 ratio is as far as any
// computing job can scale here.
static void BM_PlainSinCosThreads(benchmark::State& state)
{
  const int threads = int(state.range(0));
  const qint64 total = 80000000;
  std::vector<double> results(size_t(threads), 0.0);
  // Each thread takes its own range of the same angles.
  auto work = [&](int t) {
    const qint64 share = total / threads;
    double sum = 0.0;
    for (qint64 k = t * share; k < (t + 1) * share; ++k) {
      const double angle = 0.0628 * double(k % 100000);
      sum += std::sin(angle) * std::cos(angle);
    }
    results[size_t(t)] = sum;
  };
  for (auto _ : state) {
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
      team.emplace_back(work, t);
    for (std::thread& t : team)
      t.join();
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_PlainSinCosThreads)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_ShiftFrequency(benchmark::State& state)
{
  quiet();
  ToneFile tone(Samples);
  StreamOps r;
  r.setThreads(int(state.range(0)));
  for (auto _ : state)
    if (!r.shiftFrequency(Samples, 1.25e6, 100e6, &tone.io))
      state.SkipWithError("shift failed");
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_ShiftFrequency)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_PeakRms(benchmark::State& state)
{
  quiet();
  StreamOps r;
  double peak = 0.0;
  double rms = 0.0;
  for (auto _ : state)
    if (!r.peakRms(Samples, &source().io, &peak, &rms))
      state.SkipWithError("peakRms failed");
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_PeakRms)->Unit(benchmark::kMillisecond)->UseRealTime();

// Import Data's own job: the file read into its store, opened as the
// wizard opens it, and written as a waveform file.
static bool importData(const ImportSettings& settings)
{
  SampleStore store(SampleStore::Content::Floats, false);
  ImportJob job;
  return store.open(QString(), VhFileIO::importBound(settings, 0)) &&
         JobThread::run(job, [&] {
           return job.importData(settings, store,
                                 {benchDir().filePath("imported.wv"), QString(), QString(), 100e6});
         }).done();
}

// Import of a file of 10^7 signed 16-bit little-endian I/Q pairs.
static void BM_ImportBinary(benchmark::State& state)
{
  quiet();
  QTemporaryFile raw;
  raw.open();
  std::vector<qint16> words(2 * 8192);
  for (int first = 0; first < Samples; first += 8192) {
    for (size_t k = 0; k < words.size(); ++k)
      words[k] = qint16((first + int(k)) % 20001 - 10000);
    raw.write(reinterpret_cast<const char*>(words.data()), qint64(words.size() * 2));
  }
  raw.close();
  ImportSettings settings;
  settings.infile1 = raw.fileName();
  settings.scaling = 0;
  for (auto _ : state)
    if (!importData(settings))
      state.SkipWithError("import failed");
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_ImportBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

// Import of a text file of 10^6 lines "I Q" of rational numbers.
static void BM_ImportText(benchmark::State& state)
{
  quiet();
  const int lines = 1000000;
  QTemporaryFile text;
  bool written = text.open();
  QByteArray block;
  for (int k = 0; k < lines && written; ++k) {
    block += QByteArray::number(std::cos(0.01 * k) * 0.5, 'g', 9) + ' ' +
             QByteArray::number(std::sin(0.01 * k) * 0.5, 'g', 9) + '\n';
    if (block.size() > (1 << 20)) {
      written = text.write(block) == block.size();
      block.clear();
    }
  }
  written = written && text.write(block) == block.size() && text.flush();
  text.close();
  if (!written) {
    state.SkipWithError("cannot write the text source");
    return;
  }
  ImportSettings settings;
  settings.infile1 = text.fileName();
  settings.binary = false;
  settings.dataformat = 1;
  settings.scaling = 0;
  for (auto _ : state)
    if (!importData(settings))
      state.SkipWithError("import failed");
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond)->UseRealTime();

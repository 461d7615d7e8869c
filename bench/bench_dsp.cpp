#include "bufferedio.h"
#include "resample.h"
#include "tracer.h"
#include "vhfileio.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QTemporaryFile>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const int Samples = 10000000;

// A temporary I/Q store on disk, as the tools use, holding a tone.
struct ToneFile
{
  QTemporaryFile file;
  BufferedIO io;

  explicit ToneFile(int samples)
  {
    file.open();
    io.initBuf(&file, BufferedIO::ReadWrite);
    io.writeString("IQF");
    std::vector<float> block(2 * 8192);
    for (int first = 0; first < samples; first += 8192) {
      const int n = std::min(8192, samples - first);
      for (int k = 0; k < n; ++k) {
        const double phase = 0.01 * (first + k);
        block[2 * k] = float(0.5 * std::cos(phase));
        block[2 * k + 1] = float(0.5 * std::sin(phase));
      }
      io.writeBytes(8 * n, reinterpret_cast<const char*>(block.data()));
    }
    io.restartAtBeginning();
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

// Resamples the tone at a ratio of 1.37 on the given threads, into a
// temporary file as the tools do or into memory, which leaves the arithmetic,
// the source's reading and the copies into the target.
void runResample(benchmark::State& state, int length, int threads, bool memory)
{
  quiet();
  const int targetCount = int(Samples * 1.37);
  for (auto _ : state) {
    std::unique_ptr<QIODevice> out;
    if (memory) {
      // Room for the whole output up front: growing the array block by
      // block would copy it over and over, which no tool does.
      auto buffer = std::make_unique<QBuffer>();
      buffer->buffer().reserve(3 + 8 * qint64(targetCount));
      out = std::move(buffer);
    } else {
      out.reset(new QTemporaryFile);
    }
    out->open(QIODevice::ReadWrite);
    BufferedIO target;
    target.initBuf(out.get(), BufferedIO::Write);
    Resample r;
    r.setFilterLength(length);
    r.setThreads(threads);
    r.setSource(&source().io, Samples);
    r.setTarget(&target, targetCount);
    if (!r.resample())
      state.SkipWithError("resample failed");
    target.releaseBuf();
  }
  state.SetItemsProcessed(state.iterations() * targetCount);
}

} // namespace

// Output samples per second of the resampler on one thread (range 1 = 0: into
// a temporary file, = 1: into memory).
static void BM_Resample(benchmark::State& state)
{
  runResample(state, int(state.range(0)), 1, state.range(1) != 0);
}
BENCHMARK(BM_Resample)
    ->ArgsProduct({{21, 50}, {0, 1}})
    ->ArgNames({"L", "memory"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same into memory on several threads; the output is the one-thread one.
static void BM_ResampleThreads(benchmark::State& state)
{
  runResample(state, int(state.range(0)), int(state.range(1)), true);
}
BENCHMARK(BM_ResampleThreads)
    ->ArgsProduct({{21, 50}, {1, 2, 4, 8}})
    ->ArgNames({"L", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_ShiftFrequency(benchmark::State& state)
{
  quiet();
  ToneFile tone(Samples);
  Resample r;
  for (auto _ : state)
    if (!r.shiftFrequency(Samples, 1.25e6, 100e6, &tone.io))
      state.SkipWithError("shift failed");
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_ShiftFrequency)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PeakRms(benchmark::State& state)
{
  quiet();
  Resample r;
  double peak = 0.0;
  double rms = 0.0;
  for (auto _ : state)
    if (!r.peakRms(Samples, &source().io, &peak, &rms))
      state.SkipWithError("peakRms failed");
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_PeakRms)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  for (auto _ : state) {
    QTemporaryFile out;
    out.open();
    BufferedIO store;
    store.initBuf(&out, BufferedIO::ReadWrite);
    WaveformParams params;
    VhFileIO io;
    if (!io.importData(&settings, &params, &store, 0))
      state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_ImportBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

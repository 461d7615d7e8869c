#include "bufferedio.h"
#include "resample.h"
#include "tempstore.h"
#include "tracer.h"
#include "vhfileio.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

const int FilterSamples = 10000000;
const int FilterTaps = 150;
const double FilterClock = 100e6;
const double FilterBandwidth = 30e6;

// Two tones (one to keep, one to remove) written block by block into a store.
void writeTwoTones(BufferedIO& io, int samples)
{
  io.writeString("IQF");
  std::vector<float> block(2 * 8192);
  for (int first = 0; first < samples; first += 8192) {
    const int n = std::min(8192, samples - first);
    for (int k = 0; k < n; ++k) {
      const double t = first + k;
      block[2 * k] = float(0.4 * std::cos(0.1 * t) + 0.1 * std::cos(2.9 * t));
      block[2 * k + 1] = float(0.4 * std::sin(0.1 * t) + 0.1 * std::sin(2.9 * t));
    }
    io.writeBytes(8 * n, reinterpret_cast<const char*>(block.data()));
  }
  io.restartAtBeginning();
}

// The source waveform file of the end-to-end run, written once.
struct FilterSourceFile
{
  QTemporaryDir dir;
  QString path;
  bool ok = false;

  FilterSourceFile() : path(dir.filePath("source.wv"))
  {
    TempStore data;
    if (!data.open())
      return;
    writeTwoTones(data.io, FilterSamples);
    WaveformParams params;
    params.dClock = FilterClock;
    params.dMarkerClock = FilterClock;
    params.lSamples = FilterSamples;
    VhFileIO io;
    ok = io.createWaveform(&params, path, &data.io, nullptr, nullptr);
  }
};

void configure(Resample& engine, BufferedIO* in, BufferedIO* out)
{
  engine.setSource(in, FilterSamples);
  engine.setTarget(out, FilterSamples);
  engine.setCutoff(FilterClock, FilterBandwidth);
  engine.setFilterType(Resample::SincFilter, 0.22);
  engine.setWindow(HannSquaredWindow);
  engine.setFilterLength(FilterTaps);
}

} // namespace

// The filter tool's work on a 10^7-sample file: read it, filter it with 150
// taps, rescale it to the source's peak and write it with its markers.
static void BM_FilterFileEndToEnd(benchmark::State& state)
{
  setTraceMask(TraceError);
  static FilterSourceFile source;
  if (!source.ok) {
    state.SkipWithError("cannot write the source file");
    return;
  }
  const QString output = source.dir.filePath("filtered.wv");
  for (auto _ : state) {
    TempStore data, markers, filtered;
    if (!data.open() || !markers.open() || !filtered.open()) {
      state.SkipWithError("cannot open stores");
      return;
    }
    WvReadContext ctx;
    ctx.pData = &data.io;
    ctx.pMarker = &markers.io;
    ctx.sFileName = source.path;
    VhFileIO reader;
    Resample engine;
    configure(engine, &data.io, &filtered.io);
    bool ok = reader.readWaveform(&ctx) && engine.resample();
    const double factor = std::pow(10.0, (engine.peakOffset() - ctx.dPeakOffs) / 20.0);
    ok = ok && engine.scale(FilterSamples, factor, &filtered.io);
    WaveformParams params;
    params.dClock = ctx.dClock;
    params.dMarkerClock = ctx.dClock;
    params.lSamples = FilterSamples;
    params.dPeakOffset = ctx.dPeakOffs;
    params.dRmsOffset = engine.rmsOffset() - (engine.peakOffset() - ctx.dPeakOffs);
    params.bLevelOffsetsGiven = true;
    VhFileIO writer;
    ok = ok && writer.createWaveform(&params, output, &filtered.io, &markers.io, nullptr);
    if (!ok)
      state.SkipWithError("filter run failed");
  }
  state.SetItemsProcessed(state.iterations() * FilterSamples);
}
BENCHMARK(BM_FilterFileEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The filter alone, from and into memory: samples per second of the kernel.
static void BM_FilterSameRate(benchmark::State& state)
{
  setTraceMask(TraceError);
  QBuffer inDevice;
  inDevice.open(QIODevice::ReadWrite);
  BufferedIO in;
  in.initBuf(&inDevice, BufferedIO::ReadWrite);
  writeTwoTones(in, FilterSamples);
  for (auto _ : state) {
    QBuffer outDevice;
    outDevice.open(QIODevice::ReadWrite);
    BufferedIO out;
    out.initBuf(&outDevice, BufferedIO::Write);
    Resample engine;
    configure(engine, &in, &out);
    if (!engine.resample())
      state.SkipWithError("filter failed");
    out.releaseBuf();
  }
  state.SetItemsProcessed(state.iterations() * FilterSamples);
}
BENCHMARK(BM_FilterSameRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

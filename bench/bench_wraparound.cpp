// Writing the loop of a 10^7-sample waveform with its seam corrected, beside
// a plain write of the same samples and markers to a waveform file.
#include "base/progressloop.h"
#include "base/tracer.h"
#include "bench/benchsupport.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/workerteam.h"
#include "core/wraparoundreader.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int Samples = 10000000;
const int Range = 64;
const int Side = 2048;
const int FillBlock = 65536;

struct Source
{
  SampleStore data;
  QList<IQData> junction;

  bool ok = false;

  Source()
  {
    ok = data.open(QString(), Samples);
    std::vector<float> pairs(2 * FillBlock);
    std::vector<char> bytes(FillBlock);
    for (int done = 0; ok && done < Samples; done += FillBlock) {
      const int n = std::min(FillBlock, Samples - done);
      for (int k = 0; k < n; ++k) {
        pairs[2 * k] = float(std::sin((done + k) * 0.001));
        pairs[2 * k + 1] = float(std::cos((done + k) * 0.001));
        bytes[k] = char(((done + k) / 1000) & 1);
      }
      ok = data.writePairs(done, n, pairs.data()) &&
           data.writeMarkers(done, n, reinterpret_cast<const quint8*>(bytes.data()));
    }
    junction.resize(2 * Side);
  }
};

Source& source()
{
  static Source s;
  return s;
}

QString outputPath()
{
  static QTemporaryDir dir;
  return dir.filePath("bench_wrap.wv");
}

WaveformParams params()
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = 100e6;
  p.lSamples = Samples;
  p.bLevelOffsetsGiven = true;
  return p;
}

// Head section, body and tail section measured, then read into the file as
// it is written, as the tool does.
void BM_WrapAroundWrite(benchmark::State& state)
{
  setTraceMask(0);
  Source& src = source();
  if (!src.ok) {
    state.SkipWithError("cannot fill the source");
    return;
  }
  const bool abort = false;
  for (auto _ : state) {
    WrapAroundReader loopRead(&src.data, 0, Samples - 2 * Range, src.junction.constData() + Side,
                              src.junction.constData() + Side - Range, Range);
    ProgressLoop loop(abort, nullptr, QString());
    const bool measured = loopRead.measure(loop);
    WaveformParams p = params();
    p.dPeakOffset = loopRead.peakOffset();
    p.dRmsOffset = loopRead.rmsOffset();
    VhFileIO io;
    io.setThreads(WorkerTeam::allCores());
    if (!measured || !io.createWaveform(&p, outputPath(), &loopRead, &loopRead))
      state.SkipWithError("wrap-around write failed");
  }
  setRate(state, Samples);
}

// The peer: the same samples and markers written to a file as they are.
void BM_WrapAroundPlainWrite(benchmark::State& state)
{
  setTraceMask(0);
  Source& src = source();
  if (!src.ok) {
    state.SkipWithError("cannot fill the source");
    return;
  }
  for (auto _ : state) {
    WaveformParams p = params();
    VhFileIO io;
    io.setThreads(WorkerTeam::allCores());
    if (!io.createWaveform(&p, outputPath(), &src.data, &src.data))
      state.SkipWithError("plain write failed");
  }
  setRate(state, Samples);
}

} // namespace

BENCHMARK(BM_WrapAroundWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WrapAroundPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

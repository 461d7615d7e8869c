// Writing the loop of a 10^7-sample waveform with its seam corrected, beside
// a plain write of the same samples and markers to a waveform file.
#include "base/jobthread.h"
#include "base/tracer.h"
#include "bench/benchsupport.h"
#include "core/vhfileio.h"
#include "core/waveformsource.h"
#include "core/workerteam.h"
#include "core/wraparoundjob.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QTemporaryDir>

#include <cmath>

namespace {

const int Samples = 10000000;
const int Range = 64;
const int Side = 2048;

// The source, a waveform file as the tool reads it.
QString sourceFile()
{
  return benchWaveform("wraparound", Samples, [](qint64 first, qint64 n, qint16* words) {
    for (qint64 k = 0; k < n; ++k) {
      words[2 * k] = qint16(32767.0 * std::sin(double(first + k) * 0.001));
      words[2 * k + 1] = qint16(32767.0 * std::cos(double(first + k) * 0.001));
    }
  });
}

QString outputPath()
{
  static QTemporaryDir dir;
  return dir.filePath("bench_wrap.wv");
}

// The source opened and measured, as the tool loads it.
bool openSource(WaveformSource* src)
{
  VhFileIO io;
  return io.openMeasured(src, sourceFile(), true);
}

// The tool's own job: head section, body and tail section measured, then
// read into the file as it is written.
void BM_WrapAroundWrite(benchmark::State& state)
{
  setTraceMask(0);
  WaveformSource src;
  if (!openSource(&src)) {
    state.SkipWithError("cannot open the source");
    return;
  }
  const QList<IQData> junction(2 * Side);
  for (auto _ : state) {
    WrapAroundJob job(&src);
    const WrapAroundJob::Settings settings{
        0, Samples - 1, Range, junction, {outputPath(), QString(), QString(), 100e6}};
    if (!JobThread::run(job, [&] { return job.run(settings); }).done())
      state.SkipWithError("wrap-around write failed");
  }
  setRate(state, Samples);
}

// The peer: the same samples and markers written to a file as they are.
void BM_WrapAroundPlainWrite(benchmark::State& state)
{
  setTraceMask(0);
  WaveformSource src;
  if (!openSource(&src)) {
    state.SkipWithError("cannot open the source");
    return;
  }
  for (auto _ : state) {
    WaveformParams p;
    p.dClock = p.dMarkerClock = 100e6;
    p.lSamples = Samples;
    p.bLevelOffsetsGiven = true;
    VhFileIO io;
    io.setThreads(WorkerTeam::allCores());
    if (!io.createWaveform(&p, outputPath(), &src, &src))
      state.SkipWithError("plain write failed");
  }
  setRate(state, Samples);
}

} // namespace

BENCHMARK(BM_WrapAroundWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WrapAroundPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

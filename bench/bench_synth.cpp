#include "base/jobthread.h"
#include "bench/benchsupport.h"
#include "core/createsignal.h"
#include "core/createsignaljob.h"
#include "core/samplestore.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Every case is set up for one period of 1 000 000 samples: a clock minimum
// of 100 MHz stretches the short periods to that length.
const int Samples = 1000000;

void runSynthesis(benchmark::State& state, int type,
                  const std::function<bool(CreateSignal&)>& setup, double clockMin = 1e8)
{
  CreateSignal engine;
  engine.setType(type);
  engine.setClockMin(clockMin);
  engine.setClockMax(1e8);
  if (!setup(engine) || engine.sampleCount() != Samples) {
    state.SkipWithError("setup failed");
    return;
  }
  // One store for all runs, rewound each time, so that the figures hold the
  // synthesis and not the first touch of fresh buffer memory.
  SampleStore store(SampleStore::Content::Floats, false);
  store.open();
  engine.setOutput(&store);
  for (auto _ : state) {
    if (!engine.create()) {
      state.SkipWithError("create failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * Samples);
}

void BM_SynthMultiCarrier64(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::MultiCarrier, [](CreateSignal& e) {
    return e.setup(CreateSignal::MultiCarrierSetup{100, 64, 0, true});
  });
}

void BM_SynthSine(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Function, [](CreateSignal& e) {
    return e.setup(CreateSignal::FunctionSetup{0, 100, 1, 1, 0, 0, 90, true, Samples});
  });
}

void BM_SynthTriangle(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Function, [](CreateSignal& e) {
    return e.setup(CreateSignal::FunctionSetup{2, 100, 1, 1, 0, 0, 90, true, Samples});
  });
}

void BM_SynthFmTwoTone(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Fm, [](CreateSignal& e) {
    return e.setup(CreateSignal::FmSetup{1, 100, 1e4, 300, 2e4});
  });
}

void BM_SynthPm(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Pm, [](CreateSignal& e) {
    return e.setup(CreateSignal::PmSetup{100, 90});
  });
}

void BM_SynthAmTwoTone(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Am, [](CreateSignal& e) {
    return e.setup(CreateSignal::AmSetup{6, 100, 80, 300, 60});
  });
}

void BM_SynthFmSweep(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::FmSweep, [](CreateSignal& e) {
    return e.setup(CreateSignal::SweepSetup{2, 1e5, 0.01, 0, 360});
  });
}

void BM_SynthPulse(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Pulse, [](CreateSignal& e) {
    return e.setup(CreateSignal::PulseSetup{0, 1e-3, 4e-3, 1e-3, 4e-3, 1, 1e-8});
  });
}

void BM_SynthChirp(benchmark::State& state)
{
  runSynthesis(state, CreateSignal::Pulse, [](CreateSignal& e) {
    return e.setup(CreateSignal::PulseSetup{2, 1e-3, 4e-3, 1e-3, 4e-3, 1, 1e-8, 2e7});
  });
}

// White noise of 20 MHz at 30 MHz, including its band-limiting filter.
void BM_SynthNoise(benchmark::State& state)
{
  runSynthesis(
      state, CreateSignal::Noise,
      [](CreateSignal& e) {
        return e.setup(CreateSignal::NoiseSetup{0, 2e7, (Samples + 0.5) / 3e7});
      },
      1e5);
}

// The Create Signal tool's own job, its whole run on a noise of 5 * 10^7
// samples: made with its band-limiting filter, brought to full scale and
// written (a signal at full scale needs no clipping pass).
const int JobSamples = 50000000;

void BM_CreateSignalJob(benchmark::State& state)
{
  const QString output = benchDir().filePath("created.wv");
  CreateSignal engine;
  engine.setType(CreateSignal::Noise);
  engine.setClockMin(1e5);
  engine.setClockMax(1e8);
  if (!engine.setup(CreateSignal::NoiseSetup{0, 2e7, (JobSamples + 0.5) / 3e7}) ||
      engine.sampleCount() != JobSamples) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    CreateSignalJob job(&engine);
    if (!JobThread::run(job, [&] {
           return job.run({true, false, output, QString(), QString()});
         }).done())
      state.SkipWithError("create signal job failed");
  }
  state.SetItemsProcessed(state.iterations() * JobSamples);
}

} // namespace

BENCHMARK(BM_SynthMultiCarrier64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthSine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthFmTwoTone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthPm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthAmTwoTone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthFmSweep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthPulse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthChirp)->Unit(benchmark::kMillisecond);
// Wall time: the filter may share its work with helper threads, whose time
// the caller's CPU clock would leave out.
BENCHMARK(BM_SynthNoise)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateSignalJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

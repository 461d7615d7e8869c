#include "perftimer.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>

static void BM_PerfTimerElapsed(benchmark::State& state)
{
  PerfTimer timer;
  for (auto _ : state)
    benchmark::DoNotOptimize(timer.elapsed());
}
BENCHMARK(BM_PerfTimerElapsed);

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

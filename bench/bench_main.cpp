#include "perftimer.h"

#include <benchmark/benchmark.h>
#include <QApplication>

static void BM_PerfTimerElapsed(benchmark::State& state)
{
  PerfTimer timer;
  for (auto _ : state)
    benchmark::DoNotOptimize(timer.elapsed());
}
BENCHMARK(BM_PerfTimerElapsed);

int main(int argc, char** argv)
{
  // The composer's run reports into its status window, so a (headless)
  // widget application stands behind every benchmark.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

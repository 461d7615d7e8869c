#include "base/perftimer.h"
#include "bench/benchprompts.h"
#include "core/avxstate.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_PerfTimerElapsed(benchmark::State& state)
{
  PerfTimer timer;
  for (auto _ : state)
    benchmark::DoNotOptimize(timer.elapsed());
}
BENCHMARK(BM_PerfTimerElapsed);

int main(int argc, char** argv)
{
  // The viewer figures paint real dialogs and the composer reports into its
  // status window, so the run needs a GUI platform; without a display it
  // draws offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // What the measured code keeps in the user's settings (the record of an
  // upload under way) goes to a folder of this run, not the user's own.
  QTemporaryDir settingsDir;
  qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
  QApplication app(argc, argv);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  // A window's question or chooser must not hold a measured run.
  BenchPrompts prompts;
  UserPrompt::setHandler(&prompts);
  // As the program does after the same start-up.
  AvxState::clearUpperHalves();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

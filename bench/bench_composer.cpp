// A composer run of eight segments: four at another clock (pass 2 resamples
// them), four with a frequency offset (pass 3 shifts them), on four tracks,
// with 1, 2, 4 and 8 worker threads. The share of each step comes from the
// moments its first line reaches the status log. Beside it, its disk's floor.
#include "base/tracer.h"
#include "bench/benchsupport.h"
#include "composer/composerengine.h"
#include "composer/composersetup.h"
#include "composer/dlgprogress.h"
#include "core/vhfileio.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Samples per source, 10^8 in all; ZINTARA_BENCH_COMPOSER_SAMPLES overrides
// it on a busy machine.
qint64 sourceSamples()
{
  // An unset or non-numeric variable reads as 0, so the default applies.
  const qint64 n = qEnvironmentVariableIntValue("ZINTARA_BENCH_COMPOSER_SAMPLES");
  // 12,500,000 samples times eight segments gives 10^8.
  return n > 0 ? n : 12500000;
}

const int Segments = 8;
const double TargetClock = 100e6;
const double OtherClock = 125e6;

struct Sources
{
  QTemporaryDir dir;
  ComposerSetup setup;
  QStringList names;
  bool ok = true;

  Sources()
  {
    // Only errors are traced, so logging adds little to the timed run.
    setTraceMask(TraceError);
    const qint64 n = sourceSamples();
    qint64 trackEnd[4] = {0, 0, 0, 0};
    for (int s = 0; s < Segments; ++s) {
      // Segments 0 to 3 run at 125 MHz and are resampled. Segments 4 to 7 run at the target clock
      // with a 1 MHz offset.
      const bool resampled = s < Segments / 2;
      const double clock = resampled ? OtherClock : TargetClock;
      WaveformParams p;
      p.dClock = p.dMarkerClock = clock;
      p.lSamples = qint32(n);
      p.listI.resize(n);
      p.listQ.resize(n);
      p.listMarkers.resize(n);
      for (qint64 k = 0; k < n; ++k) {
        p.listI[k] = float(0.5 * std::cos(k * 0.01 * (s + 1)));
        p.listQ[k] = float(0.5 * std::sin(k * 0.01 * (s + 1)));
        p.listMarkers[k] = quint8((k >> 12) & 1);
      }
      const QString name = dir.filePath(QString("src%1.wv").arg(s));
      names << name;
      VhFileIO writer;
      ok = ok && writer.createWaveform(&p, name, nullptr, nullptr, nullptr);
      if (setup.trackCount() < 4)
        setup.addTrack();
      ComposerSegment seg;
      seg.sName = name;
      seg.lSamples = seg.lUsed = n;
      seg.dSrcClk = clock;
      seg.dFOfs = resampled ? 0.0 : 1e6;
      seg.bMkr = true;
      // Segment s goes to track s % 4, so each track holds one resampled segment followed by one
      // shifted segment.
      const int track = s % 4;
      seg.lTarget = trackEnd[track];
      // A resampled segment spans n·100/125 target samples, which is 10,000,000 for the default n.
      // A shifted one keeps n, so each track ends at 22,500,000.
      trackEnd[track] += qint64(TargetClock / clock * double(n) + 0.5);
      setup.track(track)->appendSegment(seg);
    }
    setup.target().dUsrClk = TargetClock;
    setup.target().lSamples = *std::max_element(trackEnd, trackEnd + 4);
    setup.target().sName = dir.filePath("target.wv");
  }
};

Sources& sources()
{
  // The sources are written once, on first use, and both benchmarks share them.
  static Sources s;
  return s;
}

} // namespace

static void BM_ComposeEightSegments(benchmark::State& state)
{
  Sources& src = sources();
  if (!src.ok) {
    state.SkipWithError("cannot write the sources");
    return;
  }
  // Each step runs from its first log line to the next step's.
  const char* const steps[] = {"reading files ",
                               "resampling ",
                               "frequency shifting ",
                               "Combining Waveforms",
                               "Rescaling Waveform Data",
                               "Saving Final Waveform",
                               "Cleaning up"};
  const int stepCount = int(sizeof steps / sizeof *steps);
  // There is one name fewer than steps, because "Cleaning up" only marks where writing ends.
  const char* const names[] = {"read%", "resample%", "shift%", "sum%", "scale%", "write%"};
  std::map<int, double> share;
  double sumRate = 0.0;
  for (auto _ : state) {
    ComposerEngine engine;
    engine.setThreadLimit(int(state.range(0)));
    engine.setSetup(src.setup);
    QTextEdit* log = engine.progressDialog()->findChild<QTextEdit*>("te_messages");
    QElapsedTimer clock;
    std::map<int, qint64> at;
    // Only the first matching line of each step is timed. A step whose line never appears reads as
    // 0 through at[] below.
    QObject::connect(log, &QTextEdit::textChanged, log, [&] {
      const QString last = log->document()->lastBlock().text();
      for (int i = 0; i < stepCount; ++i)
        if (!at.count(i) && last.startsWith(steps[i]))
          at[i] = clock.nsecsElapsed();
    });
    clock.start();
    if (!engine.run()) {
      state.SkipWithError("composer run failed");
      return;
    }
    // Total runs from the start of reading to the start of cleanup.
    const double total = double(at[stepCount - 1] - at[0]);
    for (int i = 0; i + 1 < stepCount; ++i)
      share[i] = 100.0 * double(at[i + 1] - at[i]) / total;
    // Target samples divided by the combining step's seconds, which lie between at[3] and at[4].
    sumRate = double(src.setup.target().lSamples) / (double(at[4] - at[3]) * 1e-9);
  }
  // The counters come from the last iteration. Iterations(1) makes that the only one.
  state.counters["threads"] = double(state.range(0));
  for (int i = 0; i + 1 < stepCount; ++i)
    state.counters[names[i]] = share[i];
  state.counters["sumS/s"] = sumRate;
  // This counts the source samples read, not the target's.
  state.counters["samples"] = double(sourceSamples() * Segments);
}
BENCHMARK(BM_ComposeEightSegments)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Reading the eight sources and writing and syncing the target's sample bytes.
static void BM_ComposeFloor(benchmark::State& state)
{
  Sources& src = sources();
  if (!src.ok) {
    state.SkipWithError("cannot write the sources");
    return;
  }
  // Four bytes per target sample are written and synced, beside the eight sources read.
  diskFloorEachIteration(state, src.names, 4 * src.setup.target().lSamples);
}
BENCHMARK(BM_ComposeFloor)->UseRealTime()->Unit(benchmark::kSecond);

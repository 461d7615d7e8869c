// The short exchanges the panes make all day, through the session's own
// operations against the simulated instrument on loopback, over each link:
// the raw socket (0), VXI-11 (1), HiSLIP (2), USB-TMC (3). Each iteration is
// 1000 "*IDN?" queries, or 100 listings of a folder of 50 files, each with
// its error query.

#include "instrument/massmemory.h"
#include "instrument/visadevice.h"
#include "tests/support/siminstrumentprocess.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const int Queries = 1000;
const int Listings = 100;
const int ListedFiles = 50;

struct ExchangeBench
{
  QTemporaryDir root;
  SimInstrumentProcess sim;
  VisaDevice device;

  bool start(benchmark::State& state)
  {
    // Points ZINTARA_VISA_LIBRARY at the simulator's library before device.open below.
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    // The folder D/list under the simulator root is what the listings read as D:/list/.
    if (!root.isValid() || !QDir().mkpath(root.path() + "/D/list") ||
        !sim.start({"--root", root.path()})) {
      state.SkipWithError("simulator not available");
      return false;
    }
    for (int k = 0; k < ListedFiles; ++k) {
      QFile file(QString("%1/D/list/wave_%2.wv").arg(root.path()).arg(k));
      // Each file gets its own size, 1000 + k bytes, so no two entries are alike.
      if (!file.open(QIODevice::WriteOnly) || !file.resize(1000 + k)) {
        state.SkipWithError("cannot make the folder to list");
        return false;
      }
    }
    // The benchmark argument is cast straight to a Link, so DenseRange must stay within LinkCount.
    if (!device.open(sim.resource(SimInstrumentProcess::Link(state.range(0))))) {
      state.SkipWithError("cannot open the simulator");
      return false;
    }
    return true;
  }
};

void BM_SessionIdnQueries(benchmark::State& state)
{
  // Each case starts its own simulator and fills its folder outside the timed loop.
  ExchangeBench b;
  if (!b.start(state))
    return;
  for (auto _ : state) {
    for (int k = 0; k < Queries; ++k) {
      QString reply;
      if (!b.device.query("*IDN?", reply)) {
        state.SkipWithError("query failed");
        // A failed query ends the case at once with an error, and the remaining queries are not
        // run.
        return;
      }
      benchmark::DoNotOptimize(reply);
    }
  }
  state.SetItemsProcessed(state.iterations() * Queries);
}
BENCHMARK(BM_SessionIdnQueries)
    ->DenseRange(0, SimInstrumentProcess::LinkCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SessionListings(benchmark::State& state)
{
  ExchangeBench b;
  if (!b.start(state))
    return;
  MassMemory memory(b.device);
  for (auto _ : state) {
    for (int k = 0; k < Listings; ++k) {
      QList<RemoteFileEntry> entries;
      // At least the 50 files made must come back; extra entries still pass.
      if (!memory.listDirectory(entries, "D:/list/") || entries.size() < ListedFiles) {
        state.SkipWithError("listing failed");
        return;
      }
      benchmark::DoNotOptimize(entries);
    }
  }
  state.SetItemsProcessed(state.iterations() * Listings);
}
// Runs one case for each link, from 0 to LinkCount - 1, timed by wall clock.
BENCHMARK(BM_SessionListings)
    ->DenseRange(0, SimInstrumentProcess::LinkCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// Whole-file transfers of 100 MB between the local disk and the simulated
// instrument on loopback, both directions through the session's operations,
// over each link in one sitting: the raw socket (0), VXI-11 (1), HiSLIP (2).

#include "../tests/support/siminstrumentprocess.h"
#include "filetransfer.h"
#include "visadevice.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const qint64 FileBytes = 100 * 1000 * 1000;

struct TransferBench
{
  QTemporaryDir root;
  QTemporaryDir local;
  SimInstrumentProcess sim;
  VisaDevice device;

  QString localFile() const { return local.path() + "/bench.wv"; }

  bool start(const benchmark::State& state)
  {
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    if (!root.isValid() || !local.isValid() || !QDir().mkpath(root.path() + "/D")
        || !sim.start({"--root", root.path()}))
      return false;
    if (!device.open(sim.resource(SimInstrumentProcess::Link(state.range(0)))) || !device.setTimeout(20000))
      return false;
    QFile file(localFile());
    if (!file.open(QIODevice::WriteOnly))
      return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
      chunk[i] = char(i * 7 % 253);
    for (qint64 left = FileBytes; left > 0; left -= chunk.size())
      file.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
    return file.size() == FileBytes;
  }
};

void BM_CopyToInstrument(benchmark::State& state)
{
  TransferBench b;
  if (!b.start(state)) {
    state.SkipWithError("simulator not available");
    return;
  }
  for (auto _ : state)
    if (!FileTransfer(b.device).copyToInstrument(b.localFile(), "D:/bench.wv")) {
      state.SkipWithError("upload failed");
      return;
    }
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_CopyToInstrument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFromInstrument(benchmark::State& state)
{
  TransferBench b;
  if (!b.start(state) || !QFile::copy(b.localFile(), b.root.path() + "/D/bench.wv")) {
    state.SkipWithError("simulator not available");
    return;
  }
  const QString target = b.local.path() + "/back.wv";
  for (auto _ : state)
    if (!FileTransfer(b.device).copyFromInstrument(target, "D:/bench.wv")) {
      state.SkipWithError("download failed");
      return;
    }
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_CopyFromInstrument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

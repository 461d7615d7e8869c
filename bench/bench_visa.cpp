// Block transfers of 100 MB through our VISA library against the simulated
// instrument on loopback, beside the same block read from a plain socket.

#include "../tests/support/siminstrumentprocess.h"
#include "visa/zvisa.h"
#include "visadevice.h"

#include <benchmark/benchmark.h>

#include <QLibrary>
#include <QTemporaryFile>

#include <memory>

namespace {

const qint64 BlockBytes = 100 * 1000 * 1000;

struct VisaBench
{
  SimInstrumentProcess sim;
  QLibrary lib;
  ViSession rm = 0;
  ViSession vi = 0;

  template <typename F> F fn(const char* name) { return reinterpret_cast<F>(lib.resolve(name)); }

  bool start(SimInstrumentProcess::Link link)
  {
    lib.setFileName(SimInstrumentProcess::visaLibrary());
    if (!lib.load() || !sim.start())
      return false;
    return fn<decltype(&viOpenDefaultRM)>("viOpenDefaultRM")(&rm) == VI_SUCCESS
           && fn<decltype(&viOpen)>("viOpen")(rm, sim.resource(link).toLatin1().constData(), 0, 0, &vi) == VI_SUCCESS
           && fn<decltype(&viSetAttribute)>("viSetAttribute")(vi, VI_ATTR_TMO_VALUE, 20000) == VI_SUCCESS;
  }
  ~VisaBench()
  {
    if (rm)
      fn<decltype(&viClose)>("viClose")(rm);
  }
};

void BM_VisaLibraryReadBlock(benchmark::State& state)
{
  VisaBench b;
  if (!b.start(SimInstrumentProcess::Link(state.range(1)))) {
    state.SkipWithError("simulator or library not available");
    return;
  }
  const auto viPrintf_ = b.fn<decltype(&viPrintf)>("viPrintf");
  const auto viRead_ = b.fn<decltype(&viRead)>("viRead");
  const ViUInt32 chunk = ViUInt32(state.range(0));
  std::vector<unsigned char> buf(chunk);
  for (auto _ : state) {
    viPrintf_(b.vi, ":SIM:BLOCK? %lld", BlockBytes);
    qint64 total = 0;
    ViStatus s;
    do {
      ViUInt32 got = 0;
      s = viRead_(b.vi, buf.data(), chunk, &got);
      total += got;
    } while (s == VI_SUCCESS_MAX_CNT);
    if (s != VI_SUCCESS || total < BlockBytes) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
// Read sizes over the raw socket (0), VXI-11 (1), HiSLIP (2) and USB-TMC (3).
BENCHMARK(BM_VisaLibraryReadBlock)
    ->ArgsProduct({{2048, 1 << 20}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_VisaLibraryWriteBlock(benchmark::State& state)
{
  VisaBench b;
  if (!b.start(SimInstrumentProcess::Link(state.range(0)))) {
    state.SkipWithError("simulator or library not available");
    return;
  }
  const auto viWrite_ = b.fn<decltype(&viWrite)>("viWrite");
  const auto viSetAttribute_ = b.fn<decltype(&viSetAttribute)>("viSetAttribute");
  const auto viPrintf_ = b.fn<decltype(&viPrintf)>("viPrintf");
  const auto viRead_ = b.fn<decltype(&viRead)>("viRead");
  const size_t chunk = 1 << 20;
  std::vector<unsigned char> data(chunk, 0x5A);
  const QByteArray head = ":SIM:BLOCK #9" + QByteArray::number(BlockBytes).rightJustified(9, '0');
  for (auto _ : state) {
    ViUInt32 n = 0;
    viSetAttribute_(b.vi, VI_ATTR_SEND_END_EN, VI_FALSE);
    viWrite_(b.vi, reinterpret_cast<ViConstBuf>(head.constData()), ViUInt32(head.size()), &n);
    for (qint64 left = BlockBytes; left > 0; left -= qint64(chunk)) {
      const ViUInt32 count = ViUInt32(qMin<qint64>(left, qint64(chunk)));
      if (count == left)
        viSetAttribute_(b.vi, VI_ATTR_SEND_END_EN, VI_TRUE);
      if (viWrite_(b.vi, data.data(), count, &n) != VI_SUCCESS) {
        state.SkipWithError("write failed");
        return;
      }
    }
    // The instrument has taken the block once it answers the next query.
    viPrintf_(b.vi, "*OPC?");
    unsigned char reply[16];
    if (viRead_(b.vi, reply, sizeof reply, &n) != VI_SUCCESS) {
      state.SkipWithError("no reply after the block");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_VisaLibraryWriteBlock)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The session's own block read: 2048-byte reads into the buffered store.
void BM_VisaDeviceReadBinaryBlock(benchmark::State& state)
{
  SimInstrumentProcess sim;
  qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
  if (!sim.start()) {
    state.SkipWithError("simulator not available");
    return;
  }
  VisaDevice device;
  if (!device.open(sim.resource())) {
    state.SkipWithError("cannot open the simulator");
    return;
  }
  device.setTimeout(20000);
  for (auto _ : state) {
    qint64 received = 0;
    device.write(QString(":SIM:BLOCK? %1").arg(BlockBytes));
    if (!device.readBinaryBlock([&received](const char*, int n) { received += n; return true; },
                                int(BlockBytes))) {
      state.SkipWithError("block read failed");
      return;
    }
    benchmark::DoNotOptimize(received);
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_VisaDeviceReadBinaryBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// What loopback and the simulator give without our library.
void BM_PlainSocketReadBlock(benchmark::State& state)
{
  SimInstrumentProcess sim;
  if (!sim.start()) {
    state.SkipWithError("simulator not available");
    return;
  }
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", sim.port());
  socket.waitForConnected(5000);
  std::vector<char> buf(1 << 20);
  const qint64 expected = 2 + 9 + BlockBytes + 1;
  for (auto _ : state) {
    socket.write(":SIM:BLOCK? " + QByteArray::number(BlockBytes) + "\n");
    qint64 total = 0;
    while (total < expected) {
      if (!socket.bytesAvailable() && !socket.waitForReadyRead(20000)) {
        state.SkipWithError("read failed");
        return;
      }
      total += socket.read(buf.data(), qint64(buf.size()));
    }
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_PlainSocketReadBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same block written to the simulator in 1 MiB sends without our
// library, until its answer to the query after it.
void BM_PlainSocketWriteBlock(benchmark::State& state)
{
  SimInstrumentProcess sim;
  if (!sim.start()) {
    state.SkipWithError("simulator not available");
    return;
  }
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", sim.port());
  socket.waitForConnected(5000);
  const qint64 piece = 1 << 20;
  const QByteArray data(piece, 0x5A);
  const QByteArray head = ":SIM:BLOCK #9" + QByteArray::number(BlockBytes).rightJustified(9, '0');
  for (auto _ : state) {
    bool sent = socket.write(head) == head.size();
    for (qint64 left = BlockBytes; left > 0 && sent; left -= piece) {
      sent = socket.write(data.constData(), qMin(left, piece)) == qMin(left, piece);
      while (sent && socket.bytesToWrite() > 0)
        sent = socket.waitForBytesWritten(20000);
    }
    if (!sent || socket.write("\n*OPC?\n") < 0) {
      state.SkipWithError("the block could not be sent");
      return;
    }
    QByteArray reply;
    while (!reply.endsWith('\n')) {
      if (!socket.bytesAvailable() && !socket.waitForReadyRead(20000)) {
        state.SkipWithError("no reply after the block");
        return;
      }
      reply += socket.readAll();
    }
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_PlainSocketWriteBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Block transfers of 100 MB through our VISA library against the simulated
// instrument on loopback, beside the same block read from a plain socket.

#include "bench/plainsocket.h"
#include "instrument/visa/zvisa.h"
#include "instrument/visadevice.h"
#include "tests/support/siminstrumentprocess.h"

#include <benchmark/benchmark.h>

#include <QLibrary>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Measures 100 MB block transfers to a simulator process that each benchmark starts, through three
// routes: the VISA library loaded at run time, the application's VisaDevice session, and a plain
// socket as the baseline. VisaBench loads the library, starts the simulator, then opens a resource
// manager and a session. Any benchmark whose setup fails skips with an error. Reads send a block
// query and read until the whole block has arrived. Writes send a definite-length header and then
// the data, and take the answer to a following *OPC? as the sign that the block was taken.
// BlockBytes is 10^8 bytes, not 100 MiB.
const qint64 BlockBytes = 100 * 1000 * 1000;

struct VisaBench
{
  SimInstrumentProcess sim;
  QLibrary lib;
  ViSession rm = 0;
  ViSession vi = 0;

  // Looks up an export by name in the loaded library and casts it to F. Callers pass the decltype
  // of the declared VISA function, so the pointer has the header's signature.
  template <typename F> F fn(const char* name) { return reinterpret_cast<F>(lib.resolve(name)); }

  bool start(SimInstrumentProcess::Link link)
  {
    lib.setFileName(SimInstrumentProcess::visaLibrary());
    if (!lib.load() || !sim.start())
      return false;
    // The calls short-circuit in order: a session is opened only once the resource manager exists,
    // and the 20000 ms timeout is set only on an opened session.
    return fn<decltype(&viOpenDefaultRM)>("viOpenDefaultRM")(&rm) == VI_SUCCESS &&
           fn<decltype(&viOpen)>("viOpen")(rm, sim.resource(link).toLatin1().constData(), 0, 0,
                                           &vi) == VI_SUCCESS &&
           fn<decltype(&viSetAttribute)>("viSetAttribute")(vi, VI_ATTR_TMO_VALUE, 20000) ==
               VI_SUCCESS;
  }
  // Only the resource manager is closed, because closing it in VISA also closes the sessions
  // opened under it. rm stays 0 if viOpenDefaultRM never set it.
  ~VisaBench()
  {
    if (rm)
      fn<decltype(&viClose)>("viClose")(rm);
  }
};

void BM_VisaLibraryReadBlock(benchmark::State& state)
{
  VisaBench b;
  // range(1) picks the link and range(0) the read size, following the order of the ArgsProduct
  // lists below.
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
    // VI_SUCCESS_MAX_CNT means the buffer filled before the message ended, so the loop reads
    // again; VI_SUCCESS ends it. With 2048-byte reads, 10^8 bytes plus the header take about
    // 48,829 reads.
    do {
      ViUInt32 got = 0;
      s = viRead_(b.vi, buf.data(), chunk, &got);
      total += got;
    } while (s == VI_SUCCESS_MAX_CNT);
    // total includes the header bytes, so it must reach at least BlockBytes.
    if (s != VI_SUCCESS || total < BlockBytes) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
// Read sizes over the raw socket (0), VXI-11 (1), HiSLIP (2) and USB-TMC (3).
BENCHMARK(BM_VisaLibraryReadBlock)
    ->ArgsProduct({{2048, 1 << 20},
                   benchmark::CreateDenseRange(0, SimInstrumentProcess::LinkCount - 1, 1)})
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
  // The header is "#9" followed by nine digits of length. 100000000 already has nine digits, so no
  // padding is added.
  const QByteArray head = ":SIM:BLOCK #9" + QByteArray::number(BlockBytes).rightJustified(9, '0');
  for (auto _ : state) {
    ViUInt32 n = 0;
    // END is switched off so that the header and every chunk but the last form one message.
    // Because it is switched back on inside the loop below, it must be reset on each iteration.
    viSetAttribute_(b.vi, VI_ATTR_SEND_END_EN, VI_FALSE);
    viWrite_(b.vi, reinterpret_cast<ViConstBuf>(head.constData()), ViUInt32(head.size()), &n);
    for (qint64 left = BlockBytes; left > 0; left -= qint64(chunk)) {
      const ViUInt32 count = ViUInt32(qMin<qint64>(left, qint64(chunk)));
      // count equals left only on the final chunk. 10^8 bytes give 95 chunks of 1 MiB and a last
      // chunk of 385280 bytes.
      if (count == left)
        viSetAttribute_(b.vi, VI_ATTR_SEND_END_EN, VI_TRUE);
      if (viWrite_(b.vi, data.data(), count, &n) != VI_SUCCESS) {
        state.SkipWithError("write failed");
        return;
      }
    }
    // The instrument has taken the block once it answers the next query.
    viPrintf_(b.vi, "*OPC?");
    // Only whether the read succeeds is checked; the reply's content is ignored.
    unsigned char reply[16];
    if (viRead_(b.vi, reply, sizeof reply, &n) != VI_SUCCESS) {
      state.SkipWithError("no reply after the block");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_VisaLibraryWriteBlock)
    ->DenseRange(0, SimInstrumentProcess::LinkCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A session of the application's own on the simulator, over one link.
struct DeviceBench
{
  SimInstrumentProcess sim;
  VisaDevice device;

  bool start(benchmark::State& state, SimInstrumentProcess::Link link)
  {
    // The variable must be set before the device opens below, so that the session uses the same
    // library file as VisaBench.
    qputenv("ZINTARA_VISA_LIBRARY", SimInstrumentProcess::visaLibrary().toLocal8Bit());
    if (!sim.start()) {
      state.SkipWithError("simulator not available");
      return false;
    }
    if (!device.open(sim.resource(link))) {
      state.SkipWithError("cannot open the simulator");
      return false;
    }
    return true;
  }
};

// The session's own block read: 1 MiB reads into a sink.
void BM_VisaDeviceReadBinaryBlock(benchmark::State& state)
{
  DeviceBench b;
  if (!b.start(state, SimInstrumentProcess::Socket))
    return;
  VisaDevice& device = b.device;
  device.setTimeout(20000);
  for (auto _ : state) {
    qint64 received = 0;
    // The sink only counts bytes, so the block is consumed without being stored; DoNotOptimize
    // keeps that count live.
    device.write(QString(":SIM:BLOCK? %1").arg(BlockBytes));
    if (!device.readBinaryBlock(
            [&received](const char*, int n) {
              received += n;
              return true;
            },
            int(BlockBytes))) {
      state.SkipWithError("block read failed");
      return;
    }
    benchmark::DoNotOptimize(received);
  }
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_VisaDeviceReadBinaryBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// One query and its error check through the session, the round trips of
// every command the panes send.
void BM_VisaDeviceQuery(benchmark::State& state)
{
  DeviceBench b;
  if (!b.start(state, SimInstrumentProcess::Link(state.range(0))))
    return;
  for (auto _ : state) {
    QString reply;
    // No bytes are reported here, since the figure is the time per query.
    if (!b.device.query("*OPT?", reply)) {
      state.SkipWithError("query failed");
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_VisaDeviceQuery)
    ->DenseRange(0, SimInstrumentProcess::LinkCount - 1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The block in reads of the size the library's figure uses.
void BM_PlainSocketReadBlock(benchmark::State& state)
{
  SimInstrumentProcess sim;
  const int fd = sim.start() ? plainConnection(sim.port()) : -1;
  if (fd < 0) {
    state.SkipWithError("simulator not available");
    return;
  }
  std::vector<char> buf(size_t(state.range(0)));
  // Two bytes for "#9", nine length digits, the data and one terminating byte: 100000012 bytes in
  // all.
  const qint64 expected = 2 + 9 + BlockBytes + 1;
  const QByteArray query = ":SIM:BLOCK? " + QByteArray::number(BlockBytes) + "\n";
  for (auto _ : state) {
    bool ok = sendAll(fd, query.constData(), size_t(query.size()));
    for (qint64 total = 0; ok && total < expected;) {
      // A return of 0 or less clears ok, which ends both the loop and the iteration.
      const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
      ok = r > 0;
      total += r;
    }
    if (!ok) {
      state.SkipWithError("read failed");
      // break instead of return, so the socket below still gets closed.
      break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_PlainSocketReadBlock)
    ->Arg(2048)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The block written in 1 MiB sends, until the answer to the query after it.
void BM_PlainSocketWriteBlock(benchmark::State& state)
{
  SimInstrumentProcess sim;
  const int fd = sim.start() ? plainConnection(sim.port()) : -1;
  if (fd < 0) {
    state.SkipWithError("simulator not available");
    return;
  }
  const qint64 piece = 1 << 20;
  const std::vector<char> data(piece, 0x5A);
  const QByteArray head = ":SIM:BLOCK #9" + QByteArray::number(BlockBytes).rightJustified(9, '0');
  // The leading newline ends the block message before the query is sent.
  const QByteArray query = "\n*OPC?\n";
  for (auto _ : state) {
    bool ok = sendAll(fd, head.constData(), size_t(head.size()));
    for (qint64 left = BlockBytes; left > 0 && ok; left -= piece)
      ok = sendAll(fd, data.data(), size_t(qMin(left, piece)));
    ok = ok && sendAll(fd, query.constData(), size_t(query.size()));
    ok = ok && awaitLine(fd);
    if (!ok) {
      state.SkipWithError("no reply after the block");
      break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * BlockBytes);
}
BENCHMARK(BM_PlainSocketWriteBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

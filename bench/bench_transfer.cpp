// Whole-file transfers of 100 MB between the local disk and the simulated
// instrument on loopback, both directions through the session's operations,
// over each link in one sitting: the raw socket (0), VXI-11 (1), HiSLIP (2),
// USB-TMC (3); beside them the floors, a plain loopback TCP copy of as many
// bytes in 1 MiB sends with no file at either end, and the same copy from a
// file to a file: the fair limit of a copy between two processes; and the
// simulated instrument's own, the same file sent to it and fetched from it
// over its raw socket by a plain blocking socket, without our library.

#include "bench/plainsocket.h"
#include "instrument/filetransfer.h"
#include "instrument/visadevice.h"
#include "tests/support/siminstrumentprocess.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    if (!root.isValid() || !local.isValid() || !QDir().mkpath(root.path() + "/D") ||
        !sim.start({"--root", root.path()}))
      return false;
    if (!device.open(sim.resource(SimInstrumentProcess::Link(state.range(0)))) ||
        !device.setTimeout(20000))
      return false;
    return writeLocalFile();
  }

  // The simulator with the local file written (and on the instrument too,
  // when asked), and a plain socket to its raw port; -1 when either fails.
  int startPlain(bool fileOnInstrument)
  {
    const bool started =
        root.isValid() && local.isValid() && QDir().mkpath(root.path() + "/D") &&
        writeLocalFile() &&
        (!fileOnInstrument || QFile::copy(localFile(), root.path() + "/D/bench.wv")) &&
        sim.start({"--root", root.path()});
    return started ? plainConnection(sim.port()) : -1;
  }

  bool writeLocalFile() const
  {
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
  const QString remote = b.root.path() + "/D/bench.wv";
  for (auto _ : state) {
    if (!FileTransfer(b.device).copyToInstrument(b.localFile(), "D:/bench.wv")) {
      state.SkipWithError("upload failed");
      return;
    }
    // Each copy goes to a new file: freeing an older one is no part of it.
    state.PauseTiming();
    QFile::remove(remote);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_CopyToInstrument)
    ->DenseRange(0, SimInstrumentProcess::LinkCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CopyFromInstrument(benchmark::State& state)
{
  TransferBench b;
  if (!b.start(state) || !QFile::copy(b.localFile(), b.root.path() + "/D/bench.wv")) {
    state.SkipWithError("simulator not available");
    return;
  }
  const QString target = b.local.path() + "/back.wv";
  for (auto _ : state) {
    if (!FileTransfer(b.device).copyFromInstrument(target, "D:/bench.wv")) {
      state.SkipWithError("download failed");
      return;
    }
    state.PauseTiming();
    QFile::remove(target);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_CopyFromInstrument)
    ->DenseRange(0, SimInstrumentProcess::LinkCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A connected loopback pair: the listening end accepted, the other connected.
bool loopbackPair(int& sender, int& receiver)
{
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bool ok = listener >= 0 &&
            ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  sender = ok ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
  ok = ok && sender >= 0 && ::connect(sender, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  receiver = ok ? ::accept(listener, nullptr, nullptr) : -1;
  if (listener >= 0)
    ::close(listener);
  return ok && receiver >= 0;
}

void BM_PlainTcpCopy(benchmark::State& state)
{
  int sender = -1, receiver = -1;
  if (!loopbackPair(sender, receiver)) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const size_t piece = 1 << 20;
  std::vector<char> out(piece, 0x5A), in(piece);
  for (auto _ : state) {
    std::thread sending([&]() {
      for (qint64 left = FileBytes; left > 0;) {
        const ssize_t r = ::send(sender, out.data(), size_t(qMin<qint64>(left, qint64(piece))), 0);
        if (r <= 0)
          return;
        left -= r;
      }
    });
    qint64 got = 0;
    for (ssize_t r = 1; got < FileBytes && r > 0; got += r)
      r = ::recv(receiver, in.data(), piece, 0);
    sending.join();
    if (got < FileBytes)
      state.SkipWithError("copy failed");
  }
  ::close(sender);
  ::close(receiver);
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_PlainTcpCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTcpFileCopy(benchmark::State& state)
{
  TransferBench b;
  int sender = -1, receiver = -1;
  if (!b.root.isValid() || !b.local.isValid() || !b.writeLocalFile() ||
      !loopbackPair(sender, receiver)) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const QString target = b.root.path() + "/copy.wv";
  const size_t piece = 1 << 20;
  std::vector<char> out(piece), in(piece);
  for (auto _ : state) {
    QFile source(b.localFile());
    QFile sink(target);
    if (!source.open(QIODevice::ReadOnly) || !sink.open(QIODevice::WriteOnly)) {
      state.SkipWithError("files not available");
      break;
    }
    std::thread sending([&]() {
      for (qint64 n = 1; n > 0;) {
        n = source.read(out.data(), qint64(piece));
        for (qint64 at = 0; at < n;) {
          const ssize_t r = ::send(sender, out.data() + at, size_t(n - at), 0);
          if (r <= 0)
            return;
          at += r;
        }
      }
    });
    qint64 got = 0;
    for (ssize_t r = 1; got < FileBytes && r > 0; got += r) {
      r = ::recv(receiver, in.data(), piece, 0);
      if (r > 0 && sink.write(in.data(), r) != r)
        r = 0;
    }
    sending.join();
    sink.close();
    if (got < FileBytes)
      state.SkipWithError("copy failed");
    state.PauseTiming();
    QFile::remove(target);
    state.ResumeTiming();
  }
  ::close(sender);
  ::close(receiver);
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_PlainTcpFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulator takes the file over its raw socket from a plain socket
// that reads it in 1 MiB pieces, until it answers the query after it.
void BM_PlainSocketFileToInstrument(benchmark::State& state)
{
  TransferBench b;
  const int fd = b.startPlain(false);
  if (fd < 0) {
    state.SkipWithError("simulator not available");
    return;
  }
  const QByteArray head =
      ":MMEM:DATA 'D:\\bench.wv',#9" + QByteArray::number(FileBytes).rightJustified(9, '0');
  const QByteArray query = "\n*OPC?\n";
  std::vector<char> piece(1 << 20);
  for (auto _ : state) {
    QFile source(b.localFile());
    bool ok =
        source.open(QIODevice::ReadOnly) && sendAll(fd, head.constData(), size_t(head.size()));
    for (qint64 n = 1; ok && n > 0;) {
      n = source.read(piece.data(), qint64(piece.size()));
      ok = n >= 0 && sendAll(fd, piece.data(), size_t(n));
    }
    ok = ok && sendAll(fd, query.constData(), size_t(query.size()));
    ok = ok && awaitLine(fd);
    if (!ok) {
      state.SkipWithError("no reply after the file");
      break;
    }
    state.PauseTiming();
    QFile::remove(b.root.path() + "/D/bench.wv");
    state.ResumeTiming();
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_PlainSocketFileToInstrument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulator sends the file over its raw socket to a plain socket that
// writes it to a local file in the pieces it receives.
void BM_PlainSocketFileFromInstrument(benchmark::State& state)
{
  TransferBench b;
  const int fd = b.startPlain(true);
  if (fd < 0) {
    state.SkipWithError("simulator not available");
    return;
  }
  const QByteArray query = ":MMEM:DATA? 'D:\\bench.wv'\n";
  const qint64 header = 2 + 9;
  std::vector<char> piece(1 << 20);
  const QString target = b.local.path() + "/back.wv";
  for (auto _ : state) {
    QFile sink(target);
    bool ok =
        sink.open(QIODevice::WriteOnly) && sendAll(fd, query.constData(), size_t(query.size()));
    for (qint64 total = 0; ok && total < header + FileBytes + 1;) {
      const ssize_t r = ::recv(fd, piece.data(), piece.size(), 0);
      ok = r > 0;
      // The header's and the terminator's bytes go to the file too: as
      // many writes as the data's.
      ok = ok && sink.write(piece.data(), r) == r;
      total += r;
    }
    sink.close();
    if (!ok) {
      state.SkipWithError("file not received");
      break;
    }
    state.PauseTiming();
    QFile::remove(target);
    state.ResumeTiming();
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * FileBytes);
}
BENCHMARK(BM_PlainSocketFileFromInstrument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

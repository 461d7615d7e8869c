// Waveform file throughput for 10^7 samples, and the write from a store for
// 10^8, beside a plain fwrite/fread of the same 16-bit I/Q words measured in
// the same run.
#include "base/tracer.h"
#include "bench/benchsupport.h"
#include "core/samplestore.h"
#include "core/vhfileio.h"
#include "core/wvdecoder.h"
#include "core/wvsamples.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

const int Samples = 10000000;
// The write from a store and its plain peers: 400 MB of words.
const qint64 WriteSamples = 100000000;

float toneI(qint64 k)
{
  return float(std::sin(double(k) * 0.001));
}

float toneQ(qint64 k)
{
  return float(std::cos(double(k) * 0.001));
}

// The words the writer makes of the tone: the bytes the plain peers write.
const std::vector<qint16>& toneWords()
{
  static std::vector<qint16> words = [] {
    std::vector<qint16> w(2 * size_t(WriteSamples));
    for (qint64 k = 0; k < WriteSamples; ++k) {
      w[size_t(2 * k)] = WvSamples::encode(toneI(k));
      w[size_t(2 * k + 1)] = WvSamples::encode(toneQ(k));
    }
    return w;
  }();
  return words;
}

QString wvPath()
{
  return benchDir().filePath("bench.wv");
}

WaveformParams params()
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = 100e6;
  p.lSamples = Samples;
  p.bLevelOffsetsGiven = false;
  return p;
}

WaveformParams withLists()
{
  WaveformParams p = params();
  p.listI.resize(Samples);
  p.listQ.resize(Samples);
  p.listMarkers.resize(Samples);
  for (int k = 0; k < Samples; ++k) {
    p.listI[k] = float(std::sin(k * 0.001));
    p.listQ[k] = float(std::cos(k * 0.001));
    p.listMarkers[k] = quint8((k / 1000) & 1);
  }
  return p;
}

void writeBenchFile()
{
  WaveformParams p = withLists();
  VhFileIO writer;
  writer.createWaveform(&p, wvPath(), nullptr, nullptr, nullptr);
}

void BM_WvWriteFromLists(benchmark::State& state)
{
  setTraceMask(0);
  WaveformParams p = withLists();
  for (auto _ : state) {
    VhFileIO io;
    if (!io.createWaveform(&p, wvPath(), nullptr, nullptr, nullptr))
      state.SkipWithError("write failed");
  }
  setRate(state, Samples);
}

// A store of 10^8 floats, told its count as the tools' are, written on
// that many threads.
void BM_WvWriteFromStream(benchmark::State& state)
{
  setTraceMask(0);
  SampleStore data(SampleStore::Content::Floats, false);
  const qint64 block = 1 << 20;
  std::vector<float> pairs(2 * size_t(block));
  bool filled = data.open(QString(), WriteSamples);
  for (qint64 first = 0; filled && first < WriteSamples; first += block) {
    const qint64 n = std::min(block, WriteSamples - first);
    for (qint64 k = 0; k < n; ++k) {
      pairs[size_t(2 * k)] = toneI(first + k);
      pairs[size_t(2 * k + 1)] = toneQ(first + k);
    }
    filled = data.appendPairs(pairs.data(), n);
  }
  if (!filled) {
    state.SkipWithError("cannot fill the store");
    return;
  }
  WaveformParams p = params();
  p.lSamples = WriteSamples;
  p.bLevelOffsetsGiven = true;
  for (auto _ : state) {
    VhFileIO io;
    io.setThreads(int(state.range(0)));
    if (!io.createWaveform(&p, wvPath(), &data, nullptr))
      state.SkipWithError("write failed");
  }
  setRate(state, WriteSamples);
}

void BM_WvRead(benchmark::State& state)
{
  setTraceMask(0);
  writeBenchFile();
  readWaveformEachIteration(state, wvPath());
  setRate(state, Samples);
}

void BM_WvReadInformation(benchmark::State& state)
{
  setTraceMask(0);
  writeBenchFile();
  for (auto _ : state) {
    WvInfo info;
    benchmark::DoNotOptimize(VhFileIO::readInformation(wvPath(), &info));
  }
}

// The same byte count as the sample block of 10^7, in one call.
void BM_PlainFwrite(benchmark::State& state)
{
  const std::vector<qint16>& words = toneWords();
  const QByteArray path = benchDir().filePath("plain.bin").toLocal8Bit();
  for (auto _ : state) {
    FILE* f = std::fopen(path.constData(), "wb");
    if (!f || std::fwrite(words.data(), 4, Samples, f) != size_t(Samples) || std::fclose(f) != 0)
      state.SkipWithError("write failed");
  }
  setRate(state, Samples);
}

// The writer's peer: its file is on the disk when it reports, so is this one.
void BM_PlainFwriteSync(benchmark::State& state)
{
  const std::vector<qint16>& words = toneWords();
  const QByteArray path = benchDir().filePath("plain.bin").toLocal8Bit();
  for (auto _ : state) {
    FILE* f = std::fopen(path.constData(), "wb");
    if (!f || std::fwrite(words.data(), 4, size_t(WriteSamples), f) != size_t(WriteSamples) ||
        std::fflush(f) != 0 || fsync(fileno(f)) != 0 || std::fclose(f) != 0)
      state.SkipWithError("write failed");
  }
  setRate(state, WriteSamples);
}

void BM_PlainFread(benchmark::State& state)
{
  std::vector<qint16> words(2 * size_t(Samples), 7);
  const QByteArray path = benchDir().filePath("plain.bin").toLocal8Bit();
  FILE* f = std::fopen(path.constData(), "wb");
  std::fwrite(words.data(), 4, Samples, f);
  std::fclose(f);
  for (auto _ : state) {
    f = std::fopen(path.constData(), "rb");
    benchmark::DoNotOptimize(std::fread(words.data(), 4, Samples, f));
    std::fclose(f);
  }
  setRate(state, Samples);
}

// The sample reader's decode alone, over 10^7 samples in blocks of the
// reader's size that stay in the cache as they do in a read: range 0 the
// single path, 1 SSE2, 2 the fastest the processor has.
void BM_WvDecodeWords(benchmark::State& state)
{
  const int words = 2 * VhFileIO::SampleBlock;
  std::vector<uchar> bytes(2 * size_t(words));
  for (size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = uchar(k * 37 + k / 3);
  std::vector<float> values(static_cast<size_t>(words));
  WvDecoder decoder;
  WvDecoder::forFormat(WaveformFormat::Kvr, true, &decoder);
  for (auto _ : state) {
    for (int block = 0; block < Samples / VhFileIO::SampleBlock; ++block) {
      int done = 0;
      if (state.range(0) == 1)
        done = decoder.decodeSse2(bytes.data(), words, 1.0f, values.data());
      if (state.range(0) == 2)
        decoder.decode(bytes.data(), words, 1.0f, values.data());
      else
        decoder.decodeScalar(bytes.data() + 2 * done, words - done, 1.0f, values.data() + done);
      benchmark::DoNotOptimize(values.data());
      benchmark::ClobberMemory();
    }
  }
  setRate(state, Samples / VhFileIO::SampleBlock * VhFileIO::SampleBlock);
}

} // namespace

BENCHMARK(BM_WvDecodeWords)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WvWriteFromLists)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WvWriteFromStream)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WvRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WvReadInformation)->Unit(benchmark::kMicrosecond)->UseRealTime();
// A first run that hits a cold cache can take ten times the others: the
// minimum time gives these figures more than the one run they would otherwise get.
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainFwriteSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();

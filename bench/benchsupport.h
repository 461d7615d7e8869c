#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include "bufferedio.h"
#include "vhfileio.h"
#include "wvreadcontext.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <vector>

// One folder for the files every benchmark writes, removed at exit.
inline QTemporaryDir& benchDir()
{
  static QTemporaryDir dir;
  return dir;
}

// Samples per second of one iteration, as "MS/s".
inline void setRate(benchmark::State& state, qint64 samples)
{
  state.counters["MS/s"] =
      benchmark::Counter(double(samples) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// A KVR-WV file at 100 MHz written block by block, so that even 10^8 samples
// need no more memory than one block; fill(first, n, words) gives n I/Q word
// pairs from sample `first` on. Written once per name and count.
template <class Fill>
QString benchWaveform(const QString& name, qint64 samples, Fill fill)
{
  const qint64 blockSamples = 1 << 20;
  const QString path = benchDir().filePath(QString("%1%2.wv").arg(name).arg(samples));
  if (QFile::exists(path))
    return path;
  FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!f)
    return QString();
  std::fprintf(f, "{TYPE: KVR-WV,0}{CLOCK:100000000.000000}{SAMPLES:%lld}{WAVEFORM-%lld: #",
               samples, 4 * samples + 1);
  std::vector<qint16> words(2 * blockSamples);
  for (qint64 done = 0; done < samples;) {
    const qint64 step = std::min(blockSamples, samples - done);
    fill(done, step, words.data());
    std::fwrite(words.data(), 4, size_t(step), f);
    done += step;
  }
  std::fputs("}", f);
  std::fclose(f);
  return path;
}

// Reads `file` once per iteration into I/Q and marker stores, as a View does.
inline void readWaveformEachIteration(benchmark::State& state, const QString& file)
{
  QTemporaryFile dataFile, markerFile;
  BufferedIO data, markers;
  data.initBuf(&dataFile, BufferedIO::ReadWrite);
  markers.initBuf(&markerFile, BufferedIO::ReadWrite);
  for (auto _ : state) {
    WvReadContext ctx;
    ctx.sFileName = file;
    ctx.pData = &data;
    ctx.pMarker = &markers;
    VhFileIO io;
    if (!io.readWaveform(&ctx))
      state.SkipWithError("read failed");
  }
}

#endif

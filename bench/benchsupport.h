#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include "core/vhfileio.h"
#include "core/waveformsource.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
template <class Fill> QString benchWaveform(const QString& name, qint64 samples, Fill fill)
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

// Opens `file` once per iteration and decodes every sample in one scan on
// that many threads, as Level measures it.
inline void readWaveformEachIteration(benchmark::State& state, const QString& file, int threads = 1)
{
  for (auto _ : state) {
    WaveformSource source;
    VhFileIO io;
    if (!io.openWaveform(&source, file) || !io.measureLevels(&source, threads))
      state.SkipWithError("read failed");
  }
}

// The disk's floor of a whole-file job, beside which its figure stands:
// reading its sources (cat) and writing and syncing its output's bytes
// (dd conv=fsync), as the shell does them.
inline void diskFloorEachIteration(benchmark::State& state, const QStringList& sources,
                                   qint64 outputBytes)
{
  QByteArray command = "cat";
  for (const QString& source : sources)
    command += " '" + source.toLocal8Bit() + "'";
  command += " > /dev/null && dd if=/dev/zero of='" +
             benchDir().filePath("floor.bin").toLocal8Bit() +
             "' bs=1M iflag=count_bytes count=" + QByteArray::number(outputBytes) +
             " conv=fsync status=none";
  for (auto _ : state)
    if (std::system(command.constData()) != 0)
      state.SkipWithError("cat or dd failed");
}

#endif

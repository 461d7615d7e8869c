#ifndef WVREADBACK_H
#define WVREADBACK_H

#include "core/vhfileio.h"
#include "core/waveformsource.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

// What a user gets back from a written file, read as the tools read it: the
// reader's record, the samples, one marker byte per sample and the tags the
// reader keeps without evaluating them.
struct WvReadBack
{
  bool ok = false; // the read succeeded and the fields hold what it states
  WaveformSource source;
  const WvReadContext& ctx = source.facts();
  std::vector<std::complex<float>> samples;
  QByteArray markers;
  QByteArray tags;
};

inline std::unique_ptr<WvReadBack> readWv(const QString& path, double gain = 0.0)
{
  auto r = std::make_unique<WvReadBack>();
  VhFileIO io;
  if (!io.openWaveform(&r->source, path, true, gain) || !io.measureLevels(&r->source, 1))
    return r;
  const qint64 n = r->source.sampleCount();
  r->samples.resize(size_t(n));
  r->markers.resize(n);
  if (!r->source.readPairs(0, n, reinterpret_cast<float*>(r->samples.data())) ||
      !r->source.readMarkers(0, n, reinterpret_cast<quint8*>(r->markers.data())))
    return r;
  r->tags = r->source.keptTags();
  r->ok = true;
  return r;
}

// Whether the file's LEVEL OFFS tag states the levels of the samples it
// holds, within what 16-bit quantisation changes.
inline bool tagMatchesSamples(const WvReadBack& r, double toleranceDb = 0.01)
{
  double sum = 0.0;
  double largest = 0.0;
  for (const std::complex<float>& s : r.samples) {
    const double p = std::norm(std::complex<double>(s));
    sum += p;
    largest = std::max(largest, p);
  }
  if (r.samples.empty() || largest == 0.0)
    return false;
  const double rmsOffset = 10.0 * std::log10(double(r.samples.size()) / sum);
  const double peakOffset = -10.0 * std::log10(largest);
  return std::fabs(rmsOffset - r.ctx.dTagRmsOffs) < toleranceDb &&
         std::fabs(peakOffset - r.ctx.dTagPeakOffs) < toleranceDb;
}

// The samples as their bytes, for bit-for-bit comparisons of two files.
inline QByteArray sampleBytes(const WvReadBack& r)
{
  return QByteArray(reinterpret_cast<const char*>(r.samples.data()),
                    int(sizeof(r.samples[0]) * r.samples.size()));
}

#endif

#ifndef SHAPEDSOURCES_H
#define SHAPEDSOURCES_H

#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "tests/core/wvfixtures.h"

#include <QString>

#include <cmath>
#include <complex>
#include <vector>

// The sources users bring to the DSP tools, by shape and count: a constant,
// one cycle of a tone, silence, a tone at full scale, a tone whose every
// seventh sample lies beyond full scale (I and Q both at it); and files
// whose header states a count the block does not hold.
namespace ShapedSources {

const double Clock = 1e6;
const std::complex<double> Constant(0.5, -0.25);
const double ToneAmplitude = 0.5;

// Sample k of `shape` among n.
inline std::complex<double> sampleOf(const QString& shape, int k, int n)
{
  const double cycle = 6.283185307179586 * k / n;
  if (shape == "constant")
    return Constant;
  if (shape == "tone")
    return std::polar(ToneAmplitude, cycle);
  if (shape == "full-scale tone")
    return std::polar(1.0, cycle);
  if (shape == "beyond full scale")
    return k % 7 == 0 ? std::complex<double>(1.0, 1.0) : std::polar(ToneAmplitude, cycle);
  return 0.0; // "silent"
}

// Marker 1 is high over the first half.
inline bool write(const QString& path, const QString& shape, int n, double clock = Clock)
{
  WaveformParams params;
  params.dClock = params.dMarkerClock = clock;
  params.lSamples = n;
  for (int k = 0; k < n; ++k) {
    params.listI << float(sampleOf(shape, k, n).real());
    params.listQ << float(sampleOf(shape, k, n).imag());
    params.listMarkers << quint8(k < (n + 1) / 2 ? 1 : 0);
  }
  VhFileIO io;
  return io.createWaveform(&params, path, nullptr, nullptr, nullptr);
}

// A file of n samples whose SAMPLES tag and block length state `stated`:
// the block holds fewer (or more) samples than its header says.
inline bool writeStating(const QString& path, int n, int stated)
{
  if (!write(path, "constant", n))
    return false;
  QByteArray bytes = WvFixtures::readAll(path);
  bytes.replace(QString("{SAMPLES:%1}").arg(n).toLatin1(),
                QString("{SAMPLES:%1}").arg(stated).toLatin1());
  bytes.replace(QString("{WAVEFORM-%1:").arg(4 * n + 1).toLatin1(),
                QString("{WAVEFORM-%1:").arg(4 * stated + 1).toLatin1());
  return WvFixtures::writeAll(path, bytes);
}

// Whether `samples` are `shape` over their own count, to the edges, within
// the 16-bit words' rounding (a word reads back half a step low): a
// constant or silence sample by sample, a tone in magnitude and phase;
// `why` names the first sample that is not.
inline bool keepsShape(const std::vector<std::complex<float>>& samples, const QString& shape,
                       QString* why)
{
  const double word = 3.0 / 32767.0;
  const int n = int(samples.size());
  for (int j = 0; j < n; ++j) {
    const std::complex<double> y(samples[size_t(j)]);
    const std::complex<double> x = sampleOf(shape, j, n);
    const bool kept = shape == "constant" || shape == "silent"
                          ? std::abs(y - x) < word
                          : std::fabs(std::abs(y) - std::abs(x)) < word &&
                                std::fabs(std::arg(y * std::conj(x))) < 1e-3;
    if (!kept) {
      *why = QString("sample %1 of %2 is (%3, %4), not (%5, %6)")
                 .arg(j)
                 .arg(n)
                 .arg(y.real())
                 .arg(y.imag())
                 .arg(x.real())
                 .arg(x.imag());
      return false;
    }
  }
  return true;
}

// How far the level tag lies from what the reader measures of the
// samples; empty when it states them. Levels far below full scale lie
// within a few words of zero, where one reading of the words differs from
// another by a fraction of a decibel: there both must say so.
inline QString levelMismatch(const WvReadContext& ctx)
{
  const double silenceDb = 80.0;
  auto agree = [silenceDb](double tag, double data) {
    return data > silenceDb ? tag > silenceDb : std::fabs(tag - data) < 0.01;
  };
  if (agree(ctx.dTagPeakOffs, ctx.dPeakOffs) && agree(ctx.dTagRmsOffs, ctx.dRmsOffs))
    return QString();
  return QString("%1: tag %2, %3 dB; samples %4, %5 dB")
      .arg(ctx.sFileName)
      .arg(ctx.dTagRmsOffs)
      .arg(ctx.dTagPeakOffs)
      .arg(ctx.dRmsOffs)
      .arg(ctx.dPeakOffs);
}

} // namespace ShapedSources

#endif

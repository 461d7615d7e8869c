#ifndef SHAPEDSOURCES_H
#define SHAPEDSOURCES_H

#include "core/vhfileio.h"
#include "core/waveformparams.h"
#include "tests/core/wvfixtures.h"

#include <QString>

#include <cmath>
#include <complex>

// The sources users bring to the DSP tools, by shape and count: a constant,
// one cycle of a tone, silence, a tone at full scale; and files whose
// header states a count the block does not hold.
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

} // namespace ShapedSources

#endif

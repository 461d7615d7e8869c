#ifndef RAMPWAVEFORM_H
#define RAMPWAVEFORM_H

#include "core/iqdata.h"
#include "core/vhfileio.h"
#include "core/waveformparams.h"

#include <cmath>

// A waveform whose every sample tells its own index, so a test sees at once
// which samples a page holds: I carries the index modulo Base, Q the rest,
// as 16-bit words; the markers count up every MarkerRun samples.
namespace RampWaveform {

const int Base = 30000;
const int MarkerRun = 1000;

inline quint8 markerAt(qint64 index)
{
  return quint8((index / MarkerRun) & 0x0F);
}

inline bool write(const QString& path, int samples, double clock)
{
  WaveformParams p;
  p.dClock = p.dMarkerClock = clock;
  p.lSamples = samples;
  p.listI.resize(samples);
  p.listQ.resize(samples);
  p.listMarkers.resize(samples);
  for (int k = 0; k < samples; ++k) {
    p.listI[k] = float((k % Base) / 32767.0);
    p.listQ[k] = float((k / Base) / 32767.0);
    p.listMarkers[k] = markerAt(k);
  }
  VhFileIO io;
  return io.createWaveform(&p, path, nullptr, nullptr, nullptr);
}

// The 16-bit word a value was read from, whichever of the decodings.
inline int word(double v)
{
  return int(std::floor(v * 32767.0 + 0.75));
}

inline qint64 indexOf(const IQData& s)
{
  return word(s.i) + qint64(Base) * word(s.q);
}

} // namespace RampWaveform

#endif

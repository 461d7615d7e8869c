#include "core/createsignal.h"

#include "base/tracer.h"
#include "core/mersennetwister.h"
#include "core/randomsource.h"
#include "core/resample.h"
#include "core/samplestore.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"

#include <cmath>
#include <vector>

namespace {

// Noise goes block by block through temporary stores, never whole into
// memory, so it may be as long as any waveform.
const double MaxNoiseSamples = double(MaxWaveformSamples);
// The noise clock oversamples the bandwidth by this factor.
const double NoiseOversampling = 1.5;

// The Box-Muller deviate draws each uniform from only this many steps, so
// both of its factors come from tables, computed once with the very
// expressions the formula has: the deviates stay the same to the last bit.
const int UniformSteps = 1000;

struct BoxMullerTables
{
  double radius[UniformSteps];
  double cosine[UniformSteps];

  BoxMullerTables()
  {
    for (int k = 0; k < UniformSteps; ++k) {
      const double u = double(k + 1) / double(UniformSteps + 1);
      radius[k] = std::sqrt(-2.0 * std::log(1.0 - u));
      cosine[k] = std::cos(CreateSignal::TwoPi * u);
    }
  }
};

const BoxMullerTables& boxMullerTables()
{
  static const BoxMullerTables tables;
  return tables;
}

// Box-Muller deviate from two raw random values: sqrt(-2 ln(1 - u1)) cos(2 pi u2)
// with u = (raw mod 1000 + 1) / 1001.
inline double gaussian(const BoxMullerTables& tables, quint32 raw1, quint32 raw2)
{
  return tables.radius[raw1 % UniformSteps] * tables.cosine[raw2 % UniformSteps];
}

struct PinkFilter
{
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

  double operator()(double x)
  {
    b0 = 0.99886 * b0 + 0.0555179 * x;
    b1 = 0.99332 * b1 + 0.0750759 * x;
    b2 = 0.969 * b2 + 0.153852 * x;
    b3 = 0.8665 * b3 + 0.3104856 * x;
    b4 = 0.55 * b4 + 0.5329522 * x;
    b5 = -0.7616 * b5 - 0.016898 * x;
    const double out = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * x;
    b6 = 0.115926 * x;
    return out;
  }
};

} // namespace

bool CreateSignal::setup(const NoiseSetup& noise)
{
  unconfigure();
  m_lastSetup = noise;
  m_noise = noise;
  m_noiseSeed = 0;
  m_random->fill(&m_noiseSeed, 1);
  const double clock = noiseClock(noise.bandwidth);
  const double samples = wholePart(noise.duration * clock);
  if (!withinClockLimits(clock) || !withinSampleLimit(samples, MaxNoiseSamples))
    return false;
  if (samples >= 1.0 && !isWhole(noise.duration * clock))
    tellChange(QString("The duration %1 is made as %2 samples (%3) at a clock of %4.")
                   .arg(secondsText(noise.duration))
                   .arg(qint64(samples))
                   .arg(secondsText(samples / clock), hertzText(clock)));
  return finishSetup(samples, clock);
}

double CreateSignal::sampleLimit(int type)
{
  return type == Noise ? MaxNoiseSamples : MaxSingleShotSamples;
}

double CreateSignal::noiseClock(double bandwidth)
{
  return NoiseOversampling * bandwidth;
}

bool CreateSignal::writeNoise()
{
  const int kind = m_noise.kind;
  if (kind < 0 || kind > 2) {
    trace(TraceError, InvalidTypeText);
    return false;
  }
  std::vector<quint32> raw(4 * BlockSamples);
  MersenneTwister draws(m_noiseSeed);
  PinkFilter pinkI, pinkQ;
  double brownI = 0.0, brownQ = 0.0;
  const BoxMullerTables& tables = boxMullerTables();
  const BlockFill fill = [&](int, int count, double* i, double* q) {
    draws.fill(raw.data(), 4 * count, 1);
    for (int k = 0; k < count; ++k) {
      const quint32* r = raw.data() + 4 * k;
      const double gi = gaussian(tables, r[0], r[1]);
      const double gq = gaussian(tables, r[2], r[3]);
      if (kind == 0) {
        i[k] = 0.1 * gi;
        q[k] = 0.1 * gq;
      } else if (kind == 1) {
        i[k] = pinkI(0.02 * gi);
        q[k] = pinkQ(0.02 * gq);
      } else {
        i[k] = brownI += 0.02 * gi;
        q[k] = brownQ += 0.02 * gq;
      }
    }
  };
  // The raw noise waits in a store of its own; the filter reads it from
  // there and writes the band-limited noise straight into the output.
  SampleStore unfiltered(SampleStore::Content::Floats, false);
  if (!unfiltered.open())
    return false;
  m_progressSpan = 50;
  const bool written = writeSignal(&unfiltered, m_samples, 1, fill);
  m_progressSpan = 100;
  return written && filterNoise(unfiltered);
}

// Band-limits the raw noise: the resampler filters it, at the same length,
// into the output.
bool CreateSignal::filterNoise(const SampleStore& raw)
{
  Resample filter;
  if (!filter.setUp(KernelSettings::noiseFilter(m_clock, m_noise.bandwidth),
                    {&raw, m_samples, m_samples, m_output}, WorkerTeam::allCores()))
    return false;
  connect(&filter, &Resample::ProgressUpdate, this,
          [this](int percent) { emit ProgressUpdate(50 + percent / 2); });
  m_filter = &filter;
  const bool ok = filter.resample();
  m_filter = nullptr;
  if (!ok) {
    if (m_abort)
      trace(TraceError, UserBreakText);
    return false;
  }
  m_peak = 1.0 / std::pow(10.0, filter.peakOffset() / 20);
  m_rms = 1.0 / std::pow(10.0, filter.rmsOffset() / 20);
  return true;
}

#include "core/createsignal.h"

#include "base/tracer.h"

#include <cmath>

namespace {

const double Pi = 3.14159265;
const char* const InvalidPulseText = "*** Invalid pulse type.";

} // namespace

// A time of the pulse is made as whole samples of the clock: what the user
// learns of one that is not; empty for one that is.
QString CreateSignal::pulseTimeChange(const char* what, double seconds, qint64 samples,
                                      double clock)
{
  // Differences up to 1e-6 samples count as whole, so floating-point residue such as 1e-6 s at 1
  // MHz raises no message.
  if (std::fabs(seconds * clock - double(samples)) <= 1e-6)
    return QString();
  return QString("The %1 %2 is made as %3 samples (%4) at a clock of %5.")
      .arg(what, secondsText(seconds))
      .arg(samples)
      .arg(secondsText(double(samples) / clock), hertzText(clock));
}

bool CreateSignal::setup(const PulseSetup& pulse)
{
  unconfigure();
  m_lastSetup = pulse;
  if (pulse.kind != 0 && pulse.kind != 2) {
    trace(TraceError, InvalidPulseText);
    return false;
  }
  m_pulse = pulse;
  // A chirp's clock also covers its range.
  const double clock =
      pulse.kind == 2 ? std::max(1.0 / pulse.resolution, pulse.chirpRange) : 1.0 / pulse.resolution;
  const double samples =
      std::trunc((pulse.rise + pulse.on + pulse.fall + pulse.blank) * clock + 0.5);
  if (!withinClockLimits(clock) || !withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  tellPulseTimes(samples, clock);
  return finishSetup(samples, clock);
}

qint64 CreateSignal::pulseSamples(double seconds, double clock)
{
  return qint64(std::trunc(seconds * clock + 0.5));
}

void CreateSignal::tellPulseTimes(double samples, double clock)
{
  const qint64 rise = pulseSamples(m_pulse.rise, clock);
  const qint64 on = pulseSamples(m_pulse.on, clock);
  const qint64 fall = pulseSamples(m_pulse.fall, clock);
  tellChange(pulseTimeChange("rise time", m_pulse.rise, rise, clock));
  tellChange(pulseTimeChange("on time", m_pulse.on, on, clock));
  tellChange(pulseTimeChange("fall time", m_pulse.fall, fall, clock));
  // The blank time takes the rounding of the other three. It goes negative when their rounded sum
  // exceeds the total.
  const qint64 blank = qint64(samples) - rise - on - fall;
  if (blank < 0)
    tellChange(QString("The pulse's times round to %1 samples more than the %2 of the whole: "
                       "its end is cut.")
                   .arg(-blank)
                   .arg(qint64(samples)));
  else
    tellChange(pulseTimeChange("blank time", m_pulse.blank, blank, clock));
}

double CreateSignal::envelope(int k) const
{
  const int rise = m_pulseRise;
  const int on = m_pulseOn;
  const int fall = m_pulseFall;
  const bool cosine = m_pulse.rampType == 1;
  if (k < rise)
    return cosine ? 0.5 + 0.5 * std::sin(Pi * k / rise - HalfPi) : double(k) / rise;
  if (k < rise + on)
    return 1.0;
  if (k < rise + on + fall) {
    const int j = k - rise - on;
    return cosine ? 1.0 - (0.5 + 0.5 * std::sin(Pi * j / fall - HalfPi)) : 1.0 - double(j) / fall;
  }
  // The blank time and anything beyond it are silent.
  return 0.0;
}

bool CreateSignal::writePulse()
{
  if (m_pulse.kind != 0 && m_pulse.kind != 2) {
    trace(TraceError, InvalidPulseText);
    return false;
  }
  m_pulseRise = int(pulseSamples(m_pulse.rise, m_clock));
  m_pulseOn = int(pulseSamples(m_pulse.on, m_clock));
  m_pulseFall = int(pulseSamples(m_pulse.fall, m_clock));
  const int length = m_pulseRise + m_pulseOn + m_pulseFall;
  // (k / length - 0.5) × chirpRange sweeps from -range/2 to +range/2 over the pulse, and dividing
  // by the clock gives cycles per sample.
  const double sweepPerSample = m_pulse.chirpRange / m_clock;
  const bool chirp = m_pulse.kind == 2;
  double phase = 0.0;
  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    for (int j = 0; j < count; ++j) {
      const int k = n0 + j;
      const double e = envelope(k);
      if (!chirp) {
        i[j] = e;
        q[j] = 0.0;
      } else if (k < length) {
        i[j] = e * std::cos(TwoPi * phase);
        q[j] = e * std::sin(TwoPi * phase);
        phase += (double(k) / length - 0.5) * sweepPerSample;
      } else {
        i[j] = q[j] = 0.0;
      }
    }
  };
  return writeSignal(m_output, m_samples, 1, fill);
}

/*
 * Builds FM, PM, AM and frequency-sweep signals in two stages that must run in order. Each setup
 * overload first clears the previous configuration, stores its parameters in m_mod or m_sweep,
 * picks the samples of one period and a clock within the limits, and ends in finishSetup. Each
 * write method copies those stored values into a BlockFill lambda, which writeSignal calls block
 * by block with the index of the block's first sample. For FM and two-tone AM, the tones are
 * rounded to whole hertz and their greatest common divisor becomes the period's base frequency, so
 * every tone completes whole cycles in one period.
 */
#include "core/createsignal.h"

#include "base/tracer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double OneThird = 0.3333333333333333;

// Euclid's algorithm on whole numbers held as doubles (fmod is exact there),
// so that absurd inputs cannot overflow an integer type.
double greatestCommonDivisor(double a, double b)
{
  // The loop ends once the remainder is zero. With b zero from the start it returns a, which is
  // how the fold in setup seeds its running divisor. Example: (1000, 300) gives remainders 300,
  // 100, 0 and returns 100.
  while (b > 0.0) {
    const double r = std::fmod(a, b);
    a = b;
    b = r;
  }
  return a;
}

double triangle(double x)
{
  // u is the fraction of a 2π cycle that |x| has covered. The three branches rise from 0 to 1 at a
  // quarter, fall to -1 at three quarters and climb back to 0. Example: x = π/2 gives u = 0.25 and
  // v = 1.
  const double u = std::fmod(std::fabs(x), CreateSignal::TwoPi) / CreateSignal::TwoPi;
  double v;
  if (u < 0.25)
    v = 4.0 * u;
  else if (u < 0.75)
    v = 1.0 - 4.0 * (u - 0.25);
  else
    v = 4.0 * (u - 0.75) - 1.0;
  // Flipping the sign for negative x makes the wave odd, as sine is.
  return x >= 0.0 ? v : -v;
}

} // namespace

// The tones of FM and two-tone AM are made at whole hertz: what the user
// learns of any other before the signal is made; empty for a whole tone.
QString CreateSignal::wholeToneChange(double typed, const char* kind)
{
  if (isWhole(typed))
    return QString();
  return QString("The modulation frequency %1 is made as %2: %3 tones are whole hertz.")
      .arg(hertzText(typed), hertzText(wholePart(typed)), kind);
}

bool CreateSignal::setup(const FmSetup& fm)
{
  unconfigure();
  m_lastSetup = fm;
  // Whole hertz, as the base frequency counts them, so every tone closes the period.
  const bool twoTones = fm.kind == 1;
  // Resetting m_mod clears base, period1 and period2 left by an earlier setup, since this overload
  // sets only some of them.
  m_mod = ModulationParams();
  m_mod.kind = fm.kind;
  m_mod.frequency = wholePart(fm.modFrequency);
  m_mod.deviation = fm.deviation;
  m_mod.frequency2 = wholePart(fm.modFrequency2);
  m_mod.deviation2 = fm.deviation2;

  // The whole-hertz deviations join the divisor and the cycle count, while m_mod keeps the
  // unrounded deviations for writeFm.
  std::vector<double> values = {m_mod.frequency, wholePart(fm.deviation)};
  if (twoTones) {
    values.push_back(m_mod.frequency2);
    values.push_back(wholePart(fm.deviation2));
  }
  // A value below 1 Hz would make the base frequency of a period zero.
  const bool valid = (fm.kind == 0 || fm.kind == 1) &&
                     std::all_of(values.begin(), values.end(),
                                 [](double v) { return v >= 1.0 && std::isfinite(v); });
  if (!valid) {
    trace(TraceError, "Invalid FM configuration.");
    return false;
  }
  double base = 0.0;
  // Folds the divisor over all values, starting from gcd(v, 0) = v. Example: tone 1000 and
  // deviation 300 give a base of 100.
  for (double v : values)
    base = greatestCommonDivisor(v, base);
  m_mod.base = base;
  // The base divides every value, so this is the cycle count of the largest value in one period.
  // In the example above it is 1000 / 100 = 10.
  const double cycles = std::trunc(*std::max_element(values.begin(), values.end()) / base);
  // Asks for at least four samples per cycle of the largest value and never fewer than 1024. In
  // the example that is max(40, 1024) = 1024.
  double samples = std::max(4.0 * cycles, 1024.0);
  double clock = 0.0;
  // The base frequency is passed together with the floor of 4 × cycles, so the period's samples
  // stay above four per cycle of the largest value.
  if (!adjustToClockLimits(base, samples, clock, 4.0 * cycles) ||
      !withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  // Rounding notes are told only after the limits pass, so a refused setup tells none.
  tellChange(wholeToneChange(fm.modFrequency, "FM"));
  if (twoTones)
    tellChange(wholeToneChange(fm.modFrequency2, "FM"));
  return finishSetup(samples, clock);
}

bool CreateSignal::writeFm()
{
  if (m_mod.kind != 0 && m_mod.kind != 1) {
    trace(TraceError, "*** Invalid FM signal type.");
    return false;
  }
  // The lambda captures by reference, so it works on these local copies, which live for the whole
  // writeSignal call.
  const ModulationParams mod = m_mod;
  const double period = m_samples;
  const double clock = m_clock;
  const bool twoTones = mod.kind == 1;
  double phase1 = 0.0, phase2 = 0.0;
  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    // The accumulated phases start over whenever a fill begins at sample 0, so no phase carries
    // over from a previous pass.
    if (n0 == 0)
      phase1 = phase2 = 0.0;
    for (int k = 0; k < count; ++k) {
      const int n = n0 + k;
      // frequency / base is the tone's cycles per period. deviation × sine is an offset in hertz,
      // and dividing it by the clock turns it into cycles per sample, so the phases count cycles.
      phase1 += std::sin(TwoPi * (mod.frequency / mod.base) * n / period) * mod.deviation / clock;
      if (twoTones)
        phase2 +=
            std::sin(TwoPi * (mod.frequency2 / mod.base) * n / period) * mod.deviation2 / clock;
      const double scale = twoTones ? 0.5 : 1.0;
      // The phases are in cycles, so TwoPi turns them into radians.
      i[k] = scale * std::cos(TwoPi * (phase1 + phase2));
      q[k] = scale * std::sin(TwoPi * (phase1 + phase2));
    }
  };
  return writeSignal(m_output, m_samples, periodsToWrite(), fill);
}

bool CreateSignal::setup(const PmSetup& pm)
{
  unconfigure();
  m_lastSetup = pm;
  m_mod = ModulationParams();
  m_mod.frequency = pm.modFrequency;
  m_mod.deviation = pm.deviation;
  double samples = 1024.0;
  double clock = 0.0;
  if (!adjustToClockLimits(pm.modFrequency, samples, clock, 4.0) ||
      !withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  return finishSetup(samples, clock);
}

bool CreateSignal::writePm()
{
  const double period = m_samples;
  // Converts the deviation from degrees to radians. Example: 90 becomes π/2.
  const double deviation = (m_mod.deviation / 360.0) * TwoPi;
  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    for (int k = 0; k < count; ++k) {
      // The phase is computed directly rather than accumulated, and it makes one modulation cycle
      // per period because setup used modFrequency as the period's frequency.
      const double psi = deviation * std::sin(TwoPi * (n0 + k) / period);
      i[k] = 0.707 * std::cos(psi);
      q[k] = 0.707 * std::sin(psi);
    }
  };
  return writeSignal(m_output, m_samples, periodsToWrite(), fill);
}

bool CreateSignal::setup(const AmSetup& am)
{
  unconfigure();
  m_lastSetup = am;
  // The generators take the depths where FM keeps its deviations.
  m_mod = ModulationParams();
  m_mod.kind = am.kind;
  m_mod.frequency = am.modFrequency;
  m_mod.deviation = am.depth;
  m_mod.frequency2 = am.modFrequency2;
  m_mod.deviation2 = am.depth2;
  double samples = 1024.0;
  double clock = 0.0;
  // Kinds other than 6 and 7 keep the typed frequency unrounded, with one modulation cycle per
  // period.
  if (am.kind != 6 && am.kind != 7) {
    if (!adjustToClockLimits(am.modFrequency, samples, clock, 4.0) ||
        !withinSampleLimit(samples, MaxSingleShotSamples))
      return false;
    return finishSetup(samples, clock);
  }

  const double tone1 = wholePart(am.modFrequency);
  const double tone2 = wholePart(am.modFrequency2);
  // Each test is written in negated form so that NaN tones are refused as well.
  if (!(tone1 >= 1.0) || !(tone2 >= 1.0) || !std::isfinite(tone1) || !std::isfinite(tone2)) {
    trace(TraceError, LowerLimitText);
    return false;
  }
  // Example: tones 1000 and 1500 give a base of 500, with 2 and 3 cycles per period, a floor of 12
  // and 1024 samples.
  const double base = greatestCommonDivisor(tone1, tone2);
  const double cycles1 = std::trunc(tone1 / base);
  const double cycles2 = std::trunc(tone2 / base);
  const double fewest = 4.0 * std::max(cycles1, cycles2);
  samples = std::max(fewest, 1024.0);
  // The clock limits change the samples of the period, never the tones'
  // cycles in it, so both tones still close the period.
  if (!adjustToClockLimits(base, samples, clock, fewest) ||
      !withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  tellChange(wholeToneChange(am.modFrequency, "two-tone AM"));
  tellChange(wholeToneChange(am.modFrequency2, "two-tone AM"));
  m_mod.base = base;
  // Samples per cycle of each tone, which may be fractional. In the example, period2 = 1024 / 3 ≈
  // 341.33, and three cycles still fill the period exactly.
  m_mod.period1 = samples / cycles1;
  m_mod.period2 = samples / cycles2;
  return finishSetup(samples, clock);
}

bool CreateSignal::writeAm()
{
  const ModulationParams mod = m_mod;
  const int kind = mod.kind;
  // Kinds 6 and 7 use the twoTones fill. Kinds 0 to 4 have their own cases, and kind 5 takes the
  // default case.
  if (kind < 0 || kind > 7) {
    trace(TraceError, "*** Invalid AM signal type.");
    return false;
  }
  const double period = m_samples;
  const double d = mod.deviation;
  const BlockFill single = [&](int n0, int count, double* i, double* q) {
    for (int k = 0; k < count; ++k) {
      const double a = TwoPi * (n0 + k) / period;
      switch (kind) {
      case 0:
        // d is a depth in percent. At d = 100, the value 0.5 + sin / 2 swings between 0 and 1
        // before scaling.
        i[k] = 0.707 * (0.5 + d / 200 * std::sin(a));
        q[k] = 0.0;
        break;
      case 1:
        i[k] = 0.707 * d / 100 * std::sin(a);
        q[k] = 0.707 * d / 100 * std::sin(a + HalfPi);
        break;
      case 2:
        i[k] = 0.707 * d / 100 * std::sin(a);
        q[k] = 0.707 * d / 100 * std::sin(a - HalfPi);
        break;
      case 3:
        i[k] = 0.707 * (0.5 + d / 200 * std::sin(a));
        q[k] = 0.707 * (0.5 + d / 200 * std::sin(a + HalfPi));
        break;
      case 4:
        i[k] = 0.707 * (0.5 + d / 200 * std::sin(a));
        q[k] = 0.707 * (0.5 + d / 200 * std::sin(a - HalfPi));
        break;
      default:
        i[k] = d / 200 * std::sin(a);
        q[k] = 0.0;
        break;
      }
    }
  };
  const double d1 = mod.deviation;
  const double d2 = mod.deviation2;
  const BlockFill twoTones = [&](int n0, int count, double* i, double* q) {
    for (int k = 0; k < count; ++k) {
      const double a1 = TwoPi * (n0 + k) / mod.period1;
      const double a2 = TwoPi * (n0 + k) / mod.period2;
      if (kind == 6) {
        const double w1 = d1 * OneThird / 100;
        const double w2 = d2 * OneThird / 100;
        // Each tone is weighted by OneThird times its depth, a constant OneThird is added, and the
        // sum is divided by 3.
        i[k] = (w1 * std::sin(a1) + w2 * std::sin(a2) + OneThird) / 3;
        q[k] = (w1 * std::sin(a1 - HalfPi) + w2 * std::sin(a2 + HalfPi) + OneThird) / 3;
      } else {
        i[k] = 0.5 * (0.707 * d1 / 100 * std::sin(a1) + 0.707 * d2 / 100 * std::sin(a2));
        q[k] = 0.5 * (0.707 * d1 / 100 * std::sin(a1 - HalfPi) +
                      0.707 * d2 / 100 * std::sin(a2 + HalfPi));
      }
    }
  };
  return writeSignal(m_output, m_samples, periodsToWrite(), kind >= 6 ? twoTones : single);
}

bool CreateSignal::setup(const SweepSetup& sweep)
{
  unconfigure();
  m_lastSetup = sweep;
  m_sweep = sweep;
  const double sweepTime = sweep.time;
  // A sweep without duration has no samples (and no clock: S / 0).
  if (!(sweepTime > 0.0) || !std::isfinite(sweepTime)) {
    traceFewSamples(4, 1);
    return false;
  }
  // Takes eight samples per second for every hertz of deviation. Example: 1000 Hz over 0.5 s gives
  // 4000 samples and a clock of 8000.
  double samples = wholePart(8.0 * sweep.deviation * sweepTime);
  double clock = samples / sweepTime;
  if (clock < m_clockMin) {
    samples = wholePart(m_clockMin * sweepTime);
    clock = samples / sweepTime;
  }
  if (clock > m_clockMax) {
    samples = wholePart(m_clockMax * sweepTime);
    // If the rounded count still puts the clock above the maximum, truncation brings it back
    // under.
    if (samples / sweepTime > m_clockMax)
      samples = std::trunc(m_clockMax * sweepTime);
    clock = samples / sweepTime;
    // A capped clock below eight times the deviation is refused.
    if (clock < 8.0 * sweep.deviation) {
      refuseClock(true, 8.0 * sweep.deviation, m_clockMax);
      return false;
    }
  }
  if (!withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  return finishSetup(samples, clock);
}

// The phase of sample n sums the frequencies of the samples before it, so
// the sweep (and the chirp below) begins at phase zero.
bool CreateSignal::writeFmSweep()
{
  const SweepSetup sweep = m_sweep;
  if (sweep.kind < 0 || sweep.kind > 2) {
    trace(TraceError, InvalidTypeText);
    return false;
  }
  const double samples = m_samples;
  const double clock = m_clock;
  double phase = 0.0;
  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    for (int k = 0; k < count; ++k) {
      const int n = n0 + k;
      // b runs linearly from startPhase to stopPhase degrees across the sweep and is converted to
      // radians. Only kinds 1 and 2 use it.
      const double b =
          (sweep.startPhase + (sweep.stopPhase - sweep.startPhase) * n / samples) * TwoPi / 360.0;
      double f;
      // Kind 0 ramps from -deviation/2 up to just under +deviation/2. Kinds 1 and 2 swing by
      // ±deviation/2 along a sine or a triangle.
      if (sweep.kind == 0)
        f = sweep.deviation * n / samples - sweep.deviation / 2;
      else if (sweep.kind == 1)
        f = sweep.deviation / 2 * std::sin(b);
      else
        f = sweep.deviation / 2 * triangle(b);
      // The sample is written before f is added, so sample 0 sits at phase zero.
      i[k] = 0.707 * std::cos(TwoPi * phase);
      q[k] = 0.707 * std::sin(TwoPi * phase);
      phase += f / clock;
    }
  };
  return writeSignal(m_output, m_samples, 1, fill);
}

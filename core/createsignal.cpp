#include "core/createsignal.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/mersennetwister.h"
#include "core/randomsource.h"
#include "core/resample.h"
#include "core/samplestore.h"
#include "core/siprefix.h"
#include "core/waveformformat.h"
#include "core/workerteam.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// The signal formulas' own constants, kept as they stand (not M_PI) so that
// the samples match the waveforms users already have.
const double TwoPi = 6.2831853;
const double Pi = 3.14159265;
const double HalfPi = 1.570796325;
const double OneThird = 0.3333333333333333;

// Samples per generator block: large enough to keep the per-block work
// (progress, store calls) out of the cost, small enough to stay in cache.
const int BlockSamples = 4096;
const double MaxSingleShotSamples = 1000000.0;
// Noise goes block by block through temporary stores, never whole into
// memory, so it may be as long as any waveform.
const double MaxNoiseSamples = double(MaxWaveformSamples);
// The noise clock oversamples the bandwidth by this factor.
const double NoiseOversampling = 1.5;

const char* const UpperLimitText =
    "The required ARB clock rate exceeds the upper limit. Check settings.";
const char* const LowerLimitText =
    "The required ARB clock rate exceeds the lower limit. Check settings.";
const char* const WriteFailedText = "*** Cannot write to output file.";
const char* const InvalidTypeText = "*** Invalid signal type.";
const char* const UserBreakText = "*** User break.";
const char* const InvalidPulseText = "*** Invalid pulse type.";

void traceFewSamples(unsigned level, int limit)
{
  trace(level, QString("The number of samples is less than %1. Check settings.").arg(limit));
}

// A product or quotient of typed values is off its whole number by rounding
// alone within this share of it (1.001 kHz is 1000.9999999999999 Hz).
const double WholeSlack = 1e-12;

bool isWhole(double x)
{
  const double nearest = std::round(x);
  return std::fabs(x - nearest) <= WholeSlack * std::max(1.0, std::fabs(nearest));
}

// The whole number x stands for: the nearest where x lies within rounding
// of it, else x truncated, so that a typed 1.001 kHz tone is 1001 Hz.
double wholePart(double x)
{
  return isWhole(x) ? std::round(x) : std::trunc(x);
}

QString hertzText(double hz)
{
  return formatWithSiPrefix(hz, "Hz", std::fabs(hz) * WholeSlack).trimmed();
}

QString secondsText(double s)
{
  return formatWithSiPrefix(s, "s", std::fabs(s) * WholeSlack).trimmed();
}

// The tones of FM and two-tone AM are made at whole hertz: what the user
// learns of any other before the signal is made; empty for a whole tone.
QString wholeToneChange(double typed, const char* kind)
{
  if (isWhole(typed))
    return QString();
  return QString("The modulation frequency %1 is made as %2: %3 tones are whole hertz.")
      .arg(hertzText(typed), hertzText(wholePart(typed)), kind);
}

// A time of the pulse is made as whole samples of the clock: what the user
// learns of one that is not; empty for one that is.
QString pulseTimeChange(const char* what, double seconds, qint64 samples, double clock)
{
  if (std::fabs(seconds * clock - double(samples)) <= 1e-6)
    return QString();
  return QString("The %1 %2 is made as %3 samples (%4) at a clock of %5.")
      .arg(what, secondsText(seconds))
      .arg(samples)
      .arg(secondsText(double(samples) / clock), hertzText(clock));
}

// Fails with the message when the samples of one period exceed the limit,
// naming the count the settings need.
bool withinSampleLimit(double samples, double limit)
{
  if (samples <= limit)
    return true;
  trace(TraceError,
        QString("The number of samples exceeds %1. Check settings.").arg(limit, 0, 'g', 6));
  trace(TraceError, QString("The settings need %1 samples; a signal of this kind has at most %2.")
                        .arg(samples, 0, 'f', 0)
                        .arg(limit, 0, 'f', 0));
  return false;
}

// A clock limit's refusal, with the clock the settings need and the limit.
void refuseClock(bool upper, double needed, double limit)
{
  trace(TraceError, upper ? UpperLimitText : LowerLimitText);
  trace(TraceError, QString("The settings need an ARB clock rate of %1; the %2 limit is %3.")
                        .arg(hertzText(needed), upper ? "upper" : "lower", hertzText(limit)));
}

// Euclid's algorithm on whole numbers held as doubles (fmod is exact there),
// so that absurd inputs cannot overflow an integer type.
double greatestCommonDivisor(double a, double b)
{
  while (b > 0.0) {
    const double r = std::fmod(a, b);
    a = b;
    b = r;
  }
  return a;
}

double triangle(double x)
{
  const double u = std::fmod(std::fabs(x), TwoPi) / TwoPi;
  double v;
  if (u < 0.25)
    v = 4.0 * u;
  else if (u < 0.75)
    v = 1.0 - 4.0 * (u - 0.25);
  else
    v = 4.0 * (u - 0.75) - 1.0;
  return x >= 0.0 ? v : -v;
}

// Two doubles in one vector register (GCC and Clang), so that two carriers
// turn per instruction on every x86-64.
typedef double Pair __attribute__((vector_size(16)));

// Sums the carriers' imaginary parts, then turns every carrier by its step.
// The arrays hold a multiple of four carriers and are 16-byte aligned.
double rotateCarriers(double* re, double* im, const double* stepRe, const double* stepIm, int count)
{
  Pair* r = reinterpret_cast<Pair*>(re);
  Pair* m = reinterpret_cast<Pair*>(im);
  const Pair* sr = reinterpret_cast<const Pair*>(stepRe);
  const Pair* si = reinterpret_cast<const Pair*>(stepIm);
  Pair sum0 = {0.0, 0.0}, sum1 = {0.0, 0.0};
  for (int k = 0; k < count / 2; k += 2) {
    sum0 += m[k];
    sum1 += m[k + 1];
    const Pair r0 = r[k] * sr[k] - m[k] * si[k];
    const Pair r1 = r[k + 1] * sr[k + 1] - m[k + 1] * si[k + 1];
    m[k] = r[k] * si[k] + m[k] * sr[k];
    m[k + 1] = r[k + 1] * si[k + 1] + m[k + 1] * sr[k + 1];
    r[k] = r0;
    r[k + 1] = r1;
  }
  const Pair sum = sum0 + sum1;
  return sum[0] + sum[1];
}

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
      cosine[k] = std::cos(TwoPi * u);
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

// Interleaves a block as float pairs, adding its power to the peak and the
// sum. Out of line so that the sums stay in registers: within the caller,
// whose calls clobber every vector register, they were kept in memory.
Q_NEVER_INLINE void toPairs(const double* i, const double* q, int count, float* pairs,
                            double& peakPower, double& powerSum)
{
  double peak = peakPower;
  double sum = powerSum;
  for (int k = 0; k < count; ++k) {
    const double power = i[k] * i[k] + q[k] * q[k];
    peak = std::max(peak, power);
    sum += power;
    pairs[2 * k] = float(i[k]);
    pairs[2 * k + 1] = float(q[k]);
  }
  peakPower = peak;
  powerSum = sum;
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

CreateSignal::CreateSignal()
    : m_random(RandomSource::system())
{
}

CreateSignal::~CreateSignal() = default;

bool CreateSignal::setType(int id)
{
  m_type = id;
  unconfigure();
  return false;
}

void CreateSignal::setClockMin(double hz)
{
  m_clockMin = hz;
}

void CreateSignal::setClockMax(double hz)
{
  m_clockMax = hz;
}

void CreateSignal::setRandomSource(RandomSource* source)
{
  m_random = source ? source : RandomSource::system();
}

void CreateSignal::unconfigure()
{
  m_configured = false;
  m_created = false;
  m_changes.clear();
}

void CreateSignal::tellChange(const QString& change)
{
  if (change.isEmpty())
    return;
  trace(TraceWarning, change);
  m_changes << change;
}

// Fits the clock S * frequency into the permitted range by changing the
// samples per period; fewer than `fewest` samples at the upper limit fail.
bool CreateSignal::adjustToClockLimits(double frequency, double& samples, double& clock,
                                       double fewest)
{
  // A zero frequency needs an endless period: no clock reaches the minimum.
  if (!(frequency > 0.0) || !std::isfinite(frequency)) {
    trace(TraceError, LowerLimitText);
    return false;
  }
  clock = samples * frequency;
  if (clock < m_clockMin) {
    samples = wholePart(m_clockMin / frequency);
    clock = samples * frequency;
  }
  if (clock > m_clockMax) {
    samples = wholePart(m_clockMax / frequency);
    // Never past the maximum, not even by a rounding.
    if (samples * frequency > m_clockMax)
      samples = std::trunc(m_clockMax / frequency);
    clock = samples * frequency;
    if (samples < fewest) {
      refuseClock(true, fewest * frequency, m_clockMax);
      return false;
    }
  }
  return withinSampleLimit(samples, INT_MAX);
}

// Refuses clocks outside the range for the kinds whose clock follows from
// their time resolution or bandwidth alone.
bool CreateSignal::withinClockLimits(double clock) const
{
  if (!(clock <= m_clockMax)) {
    refuseClock(true, clock, m_clockMax);
    return false;
  }
  if (!(clock >= m_clockMin)) {
    refuseClock(false, clock, m_clockMin);
    return false;
  }
  return true;
}

bool CreateSignal::finishSetup(double samples, double clock)
{
  if (!(samples >= 1.0)) {
    traceFewSamples(4, 1);
    return false;
  }
  if (samples < m_minSamples)
    traceFewSamples(2, m_minSamples);
  m_samples = int(samples);
  m_clock = clock;
  m_configured = true;
  return true;
}

bool CreateSignal::setupFunction(int shape, double frequency, double ampI, double ampQ,
                                 double offsetI, double offsetQ, double phaseQ,
                                 bool customOversampling, int oversampling)
{
  FunctionSetup fn;
  fn.shape = shape;
  fn.frequency = frequency;
  fn.ampI = ampI;
  fn.ampQ = ampQ;
  fn.offsetI = offsetI;
  fn.offsetQ = offsetQ;
  fn.phaseQ = phaseQ;
  fn.customOversampling = customOversampling;
  fn.oversampling = oversampling;
  return setup(fn);
}

bool CreateSignal::setup(const FunctionSetup& fn)
{
  unconfigure();
  m_lastSetup = fn;
  m_fn = fn;
  double samples = fn.customOversampling ? fn.oversampling : 1000;
  double clock = 0.0;
  if (!adjustToClockLimits(fn.frequency, samples, clock, 8))
    return false;
  return finishSetup(samples, clock);
}

bool CreateSignal::setupMultiCarrier(double spacing, int carriers, double iOffset, bool randomPhase)
{
  MultiCarrierSetup mc;
  mc.spacing = spacing;
  mc.carriers = carriers;
  mc.iOffset = iOffset;
  mc.randomPhase = randomPhase;
  return setup(mc);
}

bool CreateSignal::setup(const MultiCarrierSetup& mc)
{
  unconfigure();
  m_lastSetup = mc;
  m_mc = mc;
  const double half = mc.carriers / 2;
  // Fewer than two carriers leave no carrier pair and no samples.
  if (half < 1) {
    traceFewSamples(4, 1);
    return false;
  }
  double samples = 512.0 * half;
  double clock = 0.0;
  if (!adjustToClockLimits(mc.spacing, samples, clock, 4.0 * half))
    return false;
  if (mc.carriers % 2 != 0)
    tellChange(QString("%1 carriers are made as %2: carriers come in pairs.")
                   .arg(mc.carriers)
                   .arg(2 * int(half)));
  drawCarrierPhases(int(half));
  return finishSetup(samples, clock);
}

// Drawn once per set-up, so that every run of one set-up (the preview and
// the file) yields the same signal.
void CreateSignal::drawCarrierPhases(int carriers)
{
  m_mcPhases.fill(0.0);
  if (!m_mc.randomPhase)
    return;
  std::vector<quint32> raw(carriers);
  m_random->fill(raw.data(), carriers);
  for (int k = 1; k <= carriers; ++k)
    m_mcPhases[k % 64] = double(raw[k - 1] % 365) / 365.0 * TwoPi;
}

CreateSignal::PulseSetup CreateSignal::pulseSetup(int kind, double rise, double on, double fall,
                                                  double blank, int rampType, double resolution,
                                                  double chirpRange)
{
  PulseSetup pulse;
  pulse.kind = kind;
  pulse.rise = rise;
  pulse.on = on;
  pulse.fall = fall;
  pulse.blank = blank;
  pulse.rampType = rampType;
  pulse.resolution = resolution;
  pulse.chirpRange = chirpRange;
  return pulse;
}

bool CreateSignal::setupPulse(double rise, double on, double fall, double blank, int rampType,
                              double resolution)
{
  return setup(pulseSetup(0, rise, on, fall, blank, rampType, resolution, m_pulse.chirpRange));
}

bool CreateSignal::setupChirp(double rise, double on, double fall, double blank, int rampType,
                              double resolution, double chirpRange)
{
  return setup(pulseSetup(2, rise, on, fall, blank, rampType, resolution, chirpRange));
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
  const qint64 blank = qint64(samples) - rise - on - fall;
  if (blank < 0)
    tellChange(QString("The pulse's times round to %1 samples more than the %2 of the whole: "
                       "its end is cut.")
                   .arg(-blank)
                   .arg(qint64(samples)));
  else
    tellChange(pulseTimeChange("blank time", m_pulse.blank, blank, clock));
}

bool CreateSignal::setupFm(int kind, double modFrequency, double deviation, double modFrequency2,
                           double deviation2)
{
  FmSetup fm;
  fm.kind = kind;
  fm.modFrequency = modFrequency;
  fm.deviation = deviation;
  fm.modFrequency2 = modFrequency2;
  fm.deviation2 = deviation2;
  return setup(fm);
}

bool CreateSignal::setup(const FmSetup& fm)
{
  unconfigure();
  m_lastSetup = fm;
  // Whole hertz, as the base frequency counts them, so every tone closes the period.
  const bool twoTones = fm.kind == 1;
  m_mod = ModulationParams();
  m_mod.kind = fm.kind;
  m_mod.frequency = wholePart(fm.modFrequency);
  m_mod.deviation = fm.deviation;
  m_mod.frequency2 = wholePart(fm.modFrequency2);
  m_mod.deviation2 = fm.deviation2;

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
  for (double v : values)
    base = greatestCommonDivisor(v, base);
  m_mod.base = base;
  const double cycles = std::trunc(*std::max_element(values.begin(), values.end()) / base);
  double samples = std::max(4.0 * cycles, 1024.0);
  double clock = 0.0;
  if (!adjustToClockLimits(base, samples, clock, 4.0 * cycles) ||
      !withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  tellChange(wholeToneChange(fm.modFrequency, "FM"));
  if (twoTones)
    tellChange(wholeToneChange(fm.modFrequency2, "FM"));
  return finishSetup(samples, clock);
}

bool CreateSignal::setupPm(double modFrequency, double deviation)
{
  PmSetup pm;
  pm.modFrequency = modFrequency;
  pm.deviation = deviation;
  return setup(pm);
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

bool CreateSignal::setupAm(int kind, double modFrequency, double depth, double modFrequency2,
                           double depth2)
{
  AmSetup am;
  am.kind = kind;
  am.modFrequency = modFrequency;
  am.depth = depth;
  am.modFrequency2 = modFrequency2;
  am.depth2 = depth2;
  return setup(am);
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
  if (am.kind != 6 && am.kind != 7) {
    if (!adjustToClockLimits(am.modFrequency, samples, clock, 4.0) ||
        !withinSampleLimit(samples, MaxSingleShotSamples))
      return false;
    return finishSetup(samples, clock);
  }

  const double tone1 = wholePart(am.modFrequency);
  const double tone2 = wholePart(am.modFrequency2);
  if (!(tone1 >= 1.0) || !(tone2 >= 1.0) || !std::isfinite(tone1) || !std::isfinite(tone2)) {
    trace(TraceError, LowerLimitText);
    return false;
  }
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
  m_mod.period1 = samples / cycles1;
  m_mod.period2 = samples / cycles2;
  return finishSetup(samples, clock);
}

bool CreateSignal::setupFmSweep(int kind, double deviation, double sweepTime, double startPhase,
                                double stopPhase)
{
  SweepSetup sweep;
  sweep.kind = kind;
  sweep.deviation = deviation;
  sweep.time = sweepTime;
  sweep.startPhase = startPhase;
  sweep.stopPhase = stopPhase;
  return setup(sweep);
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
  double samples = wholePart(8.0 * sweep.deviation * sweepTime);
  double clock = samples / sweepTime;
  if (clock < m_clockMin) {
    samples = wholePart(m_clockMin * sweepTime);
    clock = samples / sweepTime;
  }
  if (clock > m_clockMax) {
    samples = wholePart(m_clockMax * sweepTime);
    if (samples / sweepTime > m_clockMax)
      samples = std::trunc(m_clockMax * sweepTime);
    clock = samples / sweepTime;
    if (clock < 8.0 * sweep.deviation) {
      refuseClock(true, 8.0 * sweep.deviation, m_clockMax);
      return false;
    }
  }
  if (!withinSampleLimit(samples, MaxSingleShotSamples))
    return false;
  return finishSetup(samples, clock);
}

bool CreateSignal::setupNoise(int kind, double bandwidth, double duration)
{
  NoiseSetup noise;
  noise.kind = kind;
  noise.bandwidth = bandwidth;
  noise.duration = duration;
  return setup(noise);
}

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

double CreateSignal::clockRate() const
{
  return m_configured ? m_clock : 0.0;
}

int CreateSignal::sampleCount() const
{
  return m_configured ? m_samples : 0;
}

void CreateSignal::setOutput(SampleStore* out)
{
  if (out)
    m_output = out;
}

void CreateSignal::cancel()
{
  m_abort = true;
  if (m_filter)
    m_filter->cancel();
}

bool CreateSignal::getResult(int& samples, double& rms, double& peak) const
{
  if (!m_created)
    return false;
  samples = m_written;
  rms = m_rms;
  peak = m_peak;
  return true;
}

bool CreateSignal::create()
{
  m_abort = false;
  if (!m_output) {
    trace(TraceError, "*** No output device set.");
    return false;
  }
  if (!m_configured) {
    trace(TraceError, "*** Waveform not yet configured.");
    return false;
  }
  m_created = false;
  if (!m_output->clear()) {
    trace(TraceError, WriteFailedText);
    return false;
  }
  bool ok = false;
  switch (m_type) {
  case Function:
    ok = writeFunction();
    break;
  case MultiCarrier:
    ok = writeMultiCarrier();
    break;
  case Fm:
    ok = writeFm();
    break;
  case Pulse:
    ok = writePulse();
    break;
  case Pm:
    ok = writePm();
    break;
  case Am:
    ok = writeAm();
    break;
  case FmSweep:
    ok = writeFmSweep();
    break;
  case Noise:
    ok = writeNoise();
    break;
  default:
    trace(TraceError, InvalidTypeText);
    break;
  }
  m_created = ok;
  return ok;
}

int CreateSignal::periodsToWrite() const
{
  return std::max(1, (512 + m_samples - 1) / m_samples);
}

bool CreateSignal::writeSignal(SampleStore* out, int period, int periods, const BlockFill& fill)
{
  m_peak = 0.0;
  m_rms = 0.0;
  m_written = 0;
  const double total = double(period) * periods;
  std::vector<double> i(BlockSamples), q(BlockSamples);
  std::vector<float> pairs(2 * BlockSamples);
  double peakPower = 0.0;
  double powerSum = 0.0;
  ProgressLoop progress(
      m_abort, [this](int percent) { emit ProgressUpdate(percent); }, UserBreakText);
  for (int p = 0; p < periods; ++p) {
    // 64-bit, so the step past the last block of a period near 2^31 cannot overflow.
    for (qint64 n = 0; n < period; n += BlockSamples) {
      if (!progress.poll(int(m_written * double(m_progressSpan) / total)))
        return false;
      const int count = int(std::min<qint64>(BlockSamples, period - n));
      fill(int(n), count, i.data(), q.data());
      toPairs(i.data(), q.data(), count, pairs.data(), peakPower, powerSum);
      if (!out->appendPairs(pairs.data(), count)) {
        // A full temporary folder is told by the store: this output is no file of the user's.
        if (!out->failureTold())
          trace(TraceError, WriteFailedText);
        return false;
      }
      m_written += count;
    }
  }
  m_peak = std::sqrt(peakPower);
  if (m_written > 0)
    m_rms = std::sqrt(powerSum / m_written);
  return true;
}

bool CreateSignal::writeFunction()
{
  const FunctionSetup fn = m_fn;
  const double period = m_samples;
  const double phase = (fn.phaseQ / 360.0) * TwoPi;
  // The triangle and sawtooth formulas fold only within one period of
  // offset, so larger phases are first reduced to -180..180 degrees.
  double cycles = phase / TwoPi;
  if (std::fabs(cycles) > 0.5)
    cycles -= std::round(cycles);

  BlockFill fill;
  switch (fn.shape) {
  case 0:
    fill = [&](int n0, int count, double* i, double* q) {
      for (int k = 0; k < count; ++k) {
        const double theta = TwoPi * (n0 + k) / period;
        i[k] = fn.ampI * std::sin(theta) + fn.offsetI;
        q[k] = fn.ampQ * std::sin(theta + phase) + fn.offsetQ;
      }
    };
    break;
  case 1:
    fill = [&](int n0, int count, double* i, double* q) {
      for (int k = 0; k < count; ++k) {
        const double theta = TwoPi * (n0 + k) / period;
        i[k] = fn.ampI * (std::sin(theta) >= 0.0 ? 1.0 : -1.0) + fn.offsetI;
        q[k] = fn.ampQ * (std::sin(theta + phase) >= 0.0 ? 1.0 : -1.0) + fn.offsetQ;
      }
    };
    break;
  case 2:
    fill = [&](int n0, int count, double* i, double* q) {
      for (int k = 0; k < count; ++k) {
        const double u = (n0 + k) / period;
        double a = 4.0 * u - 1.0;
        if (a > 1.0)
          a = 2.0 - a;
        double b = 4.0 * (cycles + u) - 1.0;
        if (b > 1.0)
          b = 2.0 - b;
        if (b < -1.0)
          b = -2.0 - b;
        i[k] = fn.ampI * a + fn.offsetI;
        q[k] = fn.ampQ * b + fn.offsetQ;
      }
    };
    break;
  case 3:
    fill = [&](int n0, int count, double* i, double* q) {
      for (int k = 0; k < count; ++k) {
        const double u = (n0 + k) / period;
        double b = 2.0 * (u + cycles) - 1.0;
        if (b < -1.0)
          b += 2.0;
        i[k] = fn.ampI * (2.0 * u - 1.0) + fn.offsetI;
        q[k] = fn.ampQ * (b <= 1.0 ? b : b - 2.0) + fn.offsetQ;
      }
    };
    break;
  default:
    trace(TraceError, InvalidTypeText);
    return false;
  }
  return writeSignal(m_output, m_samples, periodsToWrite(), fill);
}

// Each carrier is a phasor turned by a fixed rotation per sample instead of
// a library sine per carrier and sample; every block starts again from the
// exact angles, so rounding cannot build up beyond one block.
bool CreateSignal::writeMultiCarrier()
{
  const int carriers = m_mc.carriers / 2;
  const std::array<double, 64>& phases = m_mcPhases;
  // Padded to whole groups of four; the padding carriers stay at zero.
  const int padded = (carriers + 3) / 4 * 4;
  std::vector<double> re(padded, 0.0), im(padded, 0.0), stepRe(padded, 1.0), stepIm(padded, 0.0);
  const double spacing = m_mc.spacing;
  const double clock = m_clock;
  const double step = spacing * TwoPi / clock;
  for (int k = 1; k <= carriers; ++k) {
    stepRe[k - 1] = std::cos(k * step);
    stepIm[k - 1] = std::sin(k * step);
  }
  const double offsetSum = carriers * m_mc.iOffset;

  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    const double base = spacing * TwoPi * n0 / clock;
    for (int k = 1; k <= carriers; ++k) {
      const double angle = k * base + phases[k % 64];
      re[k - 1] = std::cos(angle);
      im[k - 1] = std::sin(angle);
    }
    for (int j = 0; j < count; ++j) {
      i[j] =
          (rotateCarriers(re.data(), im.data(), stepRe.data(), stepIm.data(), padded) + offsetSum) /
          carriers;
      q[j] = 0.0;
    }
  };
  return writeSignal(m_output, m_samples, periodsToWrite(), fill);
}

bool CreateSignal::writeFm()
{
  if (m_mod.kind != 0 && m_mod.kind != 1) {
    trace(TraceError, "*** Invalid FM signal type.");
    return false;
  }
  const ModulationParams mod = m_mod;
  const double period = m_samples;
  const double clock = m_clock;
  const bool twoTones = mod.kind == 1;
  double phase1 = 0.0, phase2 = 0.0;
  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    if (n0 == 0)
      phase1 = phase2 = 0.0;
    for (int k = 0; k < count; ++k) {
      const int n = n0 + k;
      phase1 += std::sin(TwoPi * (mod.frequency / mod.base) * n / period) * mod.deviation / clock;
      if (twoTones)
        phase2 +=
            std::sin(TwoPi * (mod.frequency2 / mod.base) * n / period) * mod.deviation2 / clock;
      const double scale = twoTones ? 0.5 : 1.0;
      i[k] = scale * std::cos(TwoPi * (phase1 + phase2));
      q[k] = scale * std::sin(TwoPi * (phase1 + phase2));
    }
  };
  return writeSignal(m_output, m_samples, periodsToWrite(), fill);
}

bool CreateSignal::writePm()
{
  const double period = m_samples;
  const double deviation = (m_mod.deviation / 360.0) * TwoPi;
  const BlockFill fill = [&](int n0, int count, double* i, double* q) {
    for (int k = 0; k < count; ++k) {
      const double psi = deviation * std::sin(TwoPi * (n0 + k) / period);
      i[k] = 0.707 * std::cos(psi);
      q[k] = 0.707 * std::sin(psi);
    }
  };
  return writeSignal(m_output, m_samples, periodsToWrite(), fill);
}

bool CreateSignal::writeAm()
{
  const ModulationParams mod = m_mod;
  const int kind = mod.kind;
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
      const double b =
          (sweep.startPhase + (sweep.stopPhase - sweep.startPhase) * n / samples) * TwoPi / 360.0;
      double f;
      if (sweep.kind == 0)
        f = sweep.deviation * n / samples - sweep.deviation / 2;
      else if (sweep.kind == 1)
        f = sweep.deviation / 2 * std::sin(b);
      else
        f = sweep.deviation / 2 * triangle(b);
      i[k] = 0.707 * std::cos(TwoPi * phase);
      q[k] = 0.707 * std::sin(TwoPi * phase);
      phase += f / clock;
    }
  };
  return writeSignal(m_output, m_samples, 1, fill);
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

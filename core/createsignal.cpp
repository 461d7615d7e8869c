#include "core/createsignal.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/randomsource.h"
#include "core/resample.h"
#include "core/samplestore.h"
#include "core/siprefix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

// The rules every kind shares: the clock range, the sample limits, the
// tellings, and the frame that writes a kind's blocks. The kinds stand in
// createsignal_function.cpp (function, multi carrier), _modulation.cpp
// (FM, PM, AM, FM sweep), _pulse.cpp and _noise.cpp.

namespace {

const char* const UpperLimitText =
    "The required ARB clock rate exceeds the upper limit. Check settings.";
const char* const WriteFailedText = "*** Cannot write to output file.";

// A product or quotient of typed values is off its whole number by rounding
// alone within this share of it (1.001 kHz is 1000.9999999999999 Hz).
const double WholeSlack = 1e-12;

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

} // namespace

void CreateSignal::traceFewSamples(unsigned level, int limit)
{
  trace(level, QString("The number of samples is less than %1. Check settings.").arg(limit));
}

bool CreateSignal::isWhole(double x)
{
  const double nearest = std::round(x);
  return std::fabs(x - nearest) <= WholeSlack * std::max(1.0, std::fabs(nearest));
}

// The whole number x stands for: the nearest where x lies within rounding
// of it, else x truncated, so that a typed 1.001 kHz tone is 1001 Hz.
double CreateSignal::wholePart(double x)
{
  return isWhole(x) ? std::round(x) : std::trunc(x);
}

QString CreateSignal::hertzText(double hz)
{
  return formatWithSiPrefix(hz, "Hz", std::fabs(hz) * WholeSlack).trimmed();
}

QString CreateSignal::secondsText(double s)
{
  return formatWithSiPrefix(s, "s", std::fabs(s) * WholeSlack).trimmed();
}

// Fails with the message when the samples of one period exceed the limit,
// naming the count the settings need.
bool CreateSignal::withinSampleLimit(double samples, double limit)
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
void CreateSignal::refuseClock(bool upper, double needed, double limit)
{
  trace(TraceError, upper ? UpperLimitText : LowerLimitText);
  trace(TraceError, QString("The settings need an ARB clock rate of %1; the %2 limit is %3.")
                        .arg(hertzText(needed), upper ? "upper" : "lower", hertzText(limit)));
}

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

#include "core/createsignal.h"

#include "base/tracer.h"
#include "core/randomsource.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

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

} // namespace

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

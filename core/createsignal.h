#ifndef CREATESIGNAL_H
#define CREATESIGNAL_H

#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <variant>

class SampleStore;
class RandomSource;
class Resample;

// Synthesis engine of the create tool: a setup derives the ARB clock rate and
// the samples of one period from the signal's parameters and the permitted
// clock range, then create() writes the samples into a store while
// measuring peak and RMS. Each kind's setup and generator stand in a file
// of their own: createsignal_function.cpp (function, multi carrier),
// createsignal_modulation.cpp (FM, PM, AM, FM sweep), createsignal_pulse.cpp
// and createsignal_noise.cpp; createsignal.cpp holds what they share.
class CreateSignal : public QObject
{
  Q_OBJECT
public:
  // The signal formulas' own constants, kept as they stand (not M_PI) so
  // that the samples match the waveforms users already have.
  static constexpr double TwoPi = 6.2831853;
  static constexpr double HalfPi = 1.570796325;

  enum Type {
    Function = 0,
    MultiCarrier = 1,
    Fm = 2,
    Pulse = 3,
    Pm = 4,
    Am = 5,
    FmSweep = 6,
    Noise = 7
  };

  CreateSignal();
  ~CreateSignal() override;

  // One record per kind of signal: the parameters its setup takes whole.
  struct FunctionSetup
  {
    int shape = 0; // 0 sine, 1 square, 2 triangle, 3 sawtooth
    double frequency = 1000.0;
    double ampI = 1.0, ampQ = 1.0, offsetI = 0.0, offsetQ = 0.0;
    double phaseQ = 0.0; // degrees
    bool customOversampling = false;
    int oversampling = 1000;
  };
  struct MultiCarrierSetup
  {
    double spacing = 1000.0;
    int carriers = 10;
    double iOffset = 0.0;
    bool randomPhase = true;
  };
  // A single pulse (kind 0) or a chirped one (kind 2); times in seconds.
  struct PulseSetup
  {
    int kind = 0;
    double rise = 1e-6, on = 1e-4, fall = 1e-6, blank = 1e-4;
    int rampType = 0; // 0 linear, 1 raised cosine
    double resolution = 1e-7;
    double chirpRange = 1e7;
  };
  struct FmSetup
  {
    int kind = 0; // 0 one tone, 1 two tones
    double modFrequency = 0.0, deviation = 0.0, modFrequency2 = 0.0, deviation2 = 0.0;
  };
  struct PmSetup
  {
    double modFrequency = 0.0;
    double deviation = 0.0; // degrees
  };
  struct AmSetup
  {
    int kind = 0;
    double modFrequency = 0.0, depth = 0.0, modFrequency2 = 0.0, depth2 = 0.0; // depths in percent
  };
  struct SweepSetup
  {
    int kind = 0; // envelope: 0 linear, 1 sine, 2 triangle
    double deviation = 0.0, time = 0.0, startPhase = 0.0, stopPhase = 0.0;
  };
  struct NoiseSetup
  {
    int kind = 0; // 0 white, 1 pink, 2 brown
    double bandwidth = 0.0, duration = 0.0;
  };

  // What the create tool uses: the kind and the permitted clock range, a
  // setup from the kind's record, the clock rate and the samples it
  // derived, then the samples written into a store with their levels.
  bool setType(int id);
  void setClockMin(double hz);
  void setClockMax(double hz);
  double clockMin() const { return m_clockMin; }
  double clockMax() const { return m_clockMax; }
  // Each setup checks its record in one place, logs why it refuses one, and
  // derives the clock rate and the samples of a period.
  bool setup(const FunctionSetup& fn);
  bool setup(const MultiCarrierSetup& mc);
  bool setup(const PulseSetup& pulse);
  bool setup(const FmSetup& fm);
  bool setup(const PmSetup& pm);
  bool setup(const AmSetup& am);
  bool setup(const SweepSetup& sweep);
  bool setup(const NoiseSetup& noise);

  // The record of the last setup, as it was given (also one refused): for
  // the tests, which follow each field of the create tool to its parameter.
  using Setup = std::variant<std::monostate, FunctionSetup, MultiCarrierSetup, PulseSetup, FmSetup,
                             PmSetup, AmSetup, SweepSetup, NoiseSetup>;
  const Setup& lastSetup() const { return m_lastSetup; }

  double clockRate() const;
  int sampleCount() const;
  // What the last setup makes otherwise than its record states (a tone at
  // whole hertz, a time in whole samples), in words for the user; each
  // also goes to the log as a warning.
  const QStringList& changes() const { return m_changes; }
  // The most samples a setup of the kind admits.
  static double sampleLimit(int type);
  // The ARB clock rate a noise of the bandwidth is made at.
  static double noiseClock(double bandwidth);

  void setOutput(SampleStore* out);
  bool create();
  bool getResult(int& samples, double& rms, double& peak) const;

public slots:
  void cancel();

signals:
  void ProgressUpdate(int iPercentage);

public:
  // A random source of the caller's own, for the tests and the benchmarks.
  // Null restores the process-wide source seeded from the clock.
  void setRandomSource(RandomSource* source);

private:
  // Fills i[0..count) and q[0..count) with samples n .. n + count - 1 of a period.
  using BlockFill = std::function<void(int n, int count, double* i, double* q)>;

  // Samples per generator block: large enough to keep the per-block work
  // (progress, store calls) out of the cost, small enough to stay in cache.
  static constexpr int BlockSamples = 4096;
  static constexpr double MaxSingleShotSamples = 1000000.0;
  static constexpr const char* LowerLimitText =
      "The required ARB clock rate exceeds the lower limit. Check settings.";
  static constexpr const char* InvalidTypeText = "*** Invalid signal type.";
  static constexpr const char* UserBreakText = "*** User break.";

  // The rules the kinds share.
  static void traceFewSamples(unsigned level, int limit);
  static bool isWhole(double x);
  static double wholePart(double x);
  static QString hertzText(double hz);
  static QString secondsText(double s);
  static bool withinSampleLimit(double samples, double limit);
  static void refuseClock(bool upper, double needed, double limit);
  // What a kind makes otherwise than its record states; empty when it
  // makes it as stated.
  static QString wholeToneChange(double typed, const char* kind);
  static QString pulseTimeChange(const char* what, double seconds, qint64 samples, double clock);

  void unconfigure();
  bool adjustToClockLimits(double frequency, double& samples, double& clock, double fewest);
  bool withinClockLimits(double clock) const;
  bool finishSetup(double samples, double clock);
  // A time of the pulse in whole samples of the clock, rounded.
  static qint64 pulseSamples(double seconds, double clock);
  // Tells each time of the pulse that its samples do not make exactly.
  void tellPulseTimes(double samples, double clock);
  // Logs a change of the setup's and keeps it for changes(); an empty text
  // is none.
  void tellChange(const QString& change);

  bool writeSignal(SampleStore* out, int period, int periods, const BlockFill& fill);
  bool writeFunction();
  bool writeMultiCarrier();
  void drawCarrierPhases(int carriers);
  bool writeFm();
  bool writePm();
  bool writeAm();
  bool writeFmSweep();
  bool writePulse();
  bool writeNoise();
  bool filterNoise(const SampleStore& raw);
  double envelope(int k) const;

  // Periodic signals repeat whole periods until at least this many samples.
  int periodsToWrite() const;

  double m_clockMin = 100000.0;
  double m_clockMax = 1e8;
  int m_minSamples = 512;
  int m_type = 0;
  bool m_configured = false;
  bool m_created = false;
  SampleStore* m_output = nullptr;
  RandomSource* m_random = nullptr;
  Resample* m_filter = nullptr;
  double m_peak = 0.0;
  double m_rms = 0.0;
  int m_written = 0;
  double m_clock = 0.0;
  int m_samples = 0;
  bool m_abort = false;
  // Noise spends the first half of its progress generating, the second filtering.
  int m_progressSpan = 100;

  Setup m_lastSetup;
  QStringList m_changes;
  FunctionSetup m_fn;
  MultiCarrierSetup m_mc;
  std::array<double, 64> m_mcPhases{};
  PulseSetup m_pulse;
  // Rise, on and fall lengths in samples at the derived clock.
  int m_pulseRise = 0, m_pulseOn = 0, m_pulseFall = 0;
  // FM, PM and AM as the generators take them.
  struct ModulationParams
  {
    int kind = 0;
    double frequency = 0.0, deviation = 0.0, frequency2 = 0.0, deviation2 = 0.0;
    // FM: the frequency of one period; AM two-tone: the tones' periods in samples.
    double base = 0.0, period1 = 0.0, period2 = 0.0;
  } m_mod;
  SweepSetup m_sweep;
  NoiseSetup m_noise;
  // Drawn once per noise setup, so that every run of one setup, the
  // preview's and the file's, writes the same samples.
  quint32 m_noiseSeed = 0;
};

#endif

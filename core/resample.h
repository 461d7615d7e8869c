#ifndef RESAMPLE_H
#define RESAMPLE_H

#include "core/cosinewindows.h"
#include "core/kernelsettings.h"

#include <QList>
#include <QObject>

#include <memory>

class ResamplePlan;
class SampleReader;
class SampleStore;

// The resampler: a windowed filter kernel held in tables and the cyclic
// resampler built on it. A run reads its source by position and writes each
// chunk of outputs where it belongs in the target, on every thread it is
// given, with the same bytes whatever their number; or measures the outputs'
// levels, keeping them in memory where they fit, and gives a reader of them
// that otherwise computes them again as they are read, so that a job that
// must know its peak before it writes needs no temporary file. The source
// and target are borrowed, never owned.
class Resample : public QObject
{
  Q_OBJECT
public:
  static const int TableSize = KernelSettings::TablePoints;
  static constexpr int MaxFilterLength = KernelSettings::MaxLength;
  static constexpr int MaxThreads = 64;

  // Measured taps for the user-defined kernel: `count` taps per
  // component at `oversampling` taps per input sample.
  struct UserTaps
  {
    const double* i = nullptr;
    const double* q = nullptr;
    int count = 0;
    int oversampling = 1;
  };

  // What a run reads and makes: `sourceSamples` of `source` into
  // `targetSamples` outputs, written into `target` or, where it is null,
  // held by a measure or computed as they are read; the markers of
  // `markers`, where given, go with the outputs.
  struct Streams
  {
    const SampleReader* source = nullptr;
    qint64 sourceSamples = 0;
    qint64 targetSamples = 0;
    SampleStore* target = nullptr;
    const SampleReader* markers = nullptr;
  };

  explicit Resample(QObject* parent = nullptr);
  ~Resample() override;
  Resample(const Resample&) = delete;
  Resample& operator=(const Resample&) = delete;

  // What the tools, the composer and the signal generator use: a run set up
  // in one call (the kernel as setKernel takes it, the streams and the
  // threads; a refused kernel or count leaves the engine as it was), then
  // run, measured or readied, with the levels and the gain it found.
  bool setUp(const KernelSettings& kernel, const Streams& streams, int threads);
  bool resample();
  // The levels of the outputs (peakOffset, rmsOffset); the outputs are kept
  // in memory where they fit in the MemoryBudget, else nowhere.
  bool measure();
  // Readies outputs() without computing any output.
  bool prepare();
  // The outputs of the last successful run or prepare, held by a measure or
  // computed as they are read (any thread, any range), with the markers of
  // the marker source: the same bytes a run gives. Null before; valid until
  // the next run.
  const SampleReader* outputs() const;
  double peakOffset() const { return m_peakOffset; }
  double rmsOffset() const { return m_rmsOffset; }
  // The gain at DC of the kernel the last run or prepare built: the sum of
  // the taps that weigh one output, averaged over the tap phases; 1 before.
  double dcGain() const { return m_dcGain; }

  // Whether a run of `sources` into `targets` samples with this kernel
  // would step over source samples that no output's taps reach, which a
  // run refuses; and a count of targets from which on no count does.
  static bool skipsSources(const KernelSettings& kernel, qint64 sources, qint64 targets);
  static qint64 safeTargets(const KernelSettings& kernel, qint64 sources);

public slots:
  void cancel();

signals:
  void ProgressUpdate(int percent);

public:
  // The kernel and the streams setting by setting, as setUp sets them, and
  // read back: for setUp and the tests. A kernel is checked whole: a
  // refused one is told with its reason and leaves the kernel as it was.
  bool setKernel(const KernelSettings& kernel);
  const KernelSettings& kernel() const { return m_kernel; }
  bool setCutoff(double reference, double cutoff);
  bool setFilterLength(int taps);
  bool setFilterType(int type, double param);
  bool setWindow(int window);
  void setSource(const SampleReader* in, qint64 samples);
  // A target of words gets the outputs encoded as the writer would; a
  // measure needs only the count.
  void setTarget(SampleStore* out, qint64 samples);
  // The outputs' markers: each takes the marker of the source sample it
  // sits at or after.
  void setMarkerStreams(const SampleReader* in, SampleStore* out);
  // Threads that share the sums of resample(), the caller's among them
  // (default 1); the output is the same byte for byte whatever their number.
  void setThreads(int count);
  int threads() const { return m_threads; }
  int window() const { return m_kernel.window; }
  int filterType() const { return m_kernel.type; }
  int filterLength() const { return m_kernel.length; }
  double filterParameter() const { return m_kernel.parameter; }
  // The relative cutoff b / a in cycles per input sample.
  double cutoff() const { return m_kernel.cutoff / m_kernel.reference; }

  // The kernel's tables, built without an engine, for a run and the tests:
  // createFilter fills the four tables of TableSize points with the
  // windowed kernel spanning -M..+M input samples (M = (length - 1) / 2)
  // and their first differences. False for an unknown type, or UserFilter
  // without fitting taps. window is a CosineWindow up to FlatTopWindow.
  static bool createFilter(const KernelSettings& kernel, const UserTaps* taps, double* kernelI,
                           double* kernelQ, double* slopeI, double* slopeQ);
  static bool createFilter(int window, int type, double alpha, int length, const UserTaps* taps,
                           double* kernelI, double* kernelQ, double* slopeI, double* slopeQ,
                           double cutoff, double reference);
  static QList<double> windowCoefficients(int window);
  static void interpolateQuadratic(const double* src, double ratio, int n, double* dst, double step,
                                   int count);

private:
  // A run into target (null: for the levels only), its markers into markerOut.
  bool prepare(SampleStore* target, SampleStore* markerOut, bool targetNeeded);
  bool run(SampleStore* target, SampleStore* markerOut, bool targetNeeded);
  bool readHeadAndTail(qint64 n, float* head, float* tail);
  void setLevelOffsets(double peakPower, double powerSum, qint64 samples);

  KernelSettings m_kernel;
  double m_dcGain = 1.0;
  const SampleReader* m_source = nullptr;
  SampleStore* m_target = nullptr;
  qint64 m_sourceSamples = 0;
  qint64 m_targetSamples = 0;
  const SampleReader* m_markerIn = nullptr;
  SampleStore* m_markerOut = nullptr;
  double m_peakOffset = 0.0;
  double m_rmsOffset = 0.0;
  double* m_kernelI = nullptr;
  double* m_kernelQ = nullptr;
  double* m_slopeI = nullptr;
  double* m_slopeQ = nullptr;
  int m_threads = 1;
  bool m_abort = false;
  std::unique_ptr<ResamplePlan> m_plan;
  std::unique_ptr<SampleStore> m_held;
};

#endif

#ifndef STREAMOPS_H
#define STREAMOPS_H

#include <QObject>

class SampleReader;
class SampleStore;

// The operations on a whole run of held samples: scaling, clipping,
// frequency shift and peak/RMS. Each works block by block with progress and
// cancel; those whose every sample stands on its own (scaling, the shift)
// share their blocks among threads, and give the same bytes whatever their
// number. Sums are added in sample order.
class StreamOps : public QObject
{
  Q_OBJECT
public:
  explicit StreamOps(QObject* parent = nullptr);

  // What the tools and the imports use. The threads share the blocks, the
  // caller's among them (default 1).
  void setThreads(int count);
  bool scale(qint64 count, double factor, SampleStore* stream);
  // Clips I and Q to full scale as the writer would, and measures what
  // stays: peak and RMS of the clipped samples, and how many were clipped.
  bool clip(qint64 count, SampleStore* stream, double* peak, double* rms, qint64* clipped);
  bool peakRms(qint64 count, const SampleReader* stream, double* peak, double* rms);
  // The polar form of n samples, with the axes exact.
  static void rectToPolar(const double* i, const double* q, qint64 n, double* amplitude,
                          double* phase);

public slots:
  void cancel();

signals:
  void ProgressUpdate(int percent);

public:
  // The frequency shift, in place or from a source into another store, and
  // the rectangular form back from the polar: for the tests and the
  // benchmark.
  bool shiftFrequency(qint64 count, double offsetHz, double clockHz, SampleStore* stream);
  bool shiftFrequency(qint64 count, double offsetHz, double clockHz, const SampleReader* source,
                      SampleStore* out);
  static void polarToRect(const double* amplitude, const double* phase, qint64 n, double* i,
                          double* q);

private:
  template <typename Transform, typename Prepare>
  bool transform(qint64 count, const SampleReader* source, SampleStore* out, Transform transform,
                 Prepare prepare);
  template <typename Visit> bool inOrder(qint64 count, const SampleReader* stream, Visit visit);

  int m_threads = 1;
  bool m_abort = false;
};

#endif

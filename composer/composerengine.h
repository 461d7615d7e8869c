#ifndef COMPOSERENGINE_H
#define COMPOSERENGINE_H

#include "composer/composersetup.h"
#include "composer/dlgprogress.h"
#include "composer/segmentfiles.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class SegmentTask;

// Renders a composition into its target .wv file: pass 1 reads every
// segment's source, pass 2 resamples those at another clock, pass 3 shifts
// those with a frequency offset (one worker thread per segment, up to the
// processor count and at most eight), then the tracks are combined. Runs on
// the GUI thread and keeps the event loop going itself; reports into its
// status window, which it owns.
class ComposerEngine : public QObject
{
  Q_OBJECT
public:
  static const int MaxThreads = 8;

  explicit ComposerEngine(QObject* parent = nullptr);
  ~ComposerEngine() override;

  // What the composer's dialog uses: the composition to run, copied, and
  // the whole job, which returns when it has ended, true when the target
  // file was written; refused while a run is going on.
  void setSetup(const ComposerSetup& setup);
  bool run();

  // The run, its threads and its status window as the tests and the
  // benchmark watch and bound them. The limit bounds the worker threads
  // besides the processor count (and "--no-multi-process"); MaxThreads by
  // default.
  bool isRunning() const { return m_running; }
  void setThreadLimit(int limit);
  int threadCount() const { return m_threadCount; }
  DlgProgress* progressDialog() const { return m_progress; }

private slots:
  void slot_cancel();

private:
  struct Task
  {
    std::unique_ptr<SegmentTask> worker;
    bool ok = false;
    double weight = 0.0;
    int track = 0;
    int index = 0;
    ComposerSegment* segment = nullptr;
    SegmentFiles* files = nullptr;
  };

  // A target clock no reader would take is refused before any work.
  bool targetClockWritable();
  // A target longer than a waveform file holds is refused before any work.
  bool targetLengthWritable();
  // A run that wrote over one of its own sources would destroy it.
  bool targetSparesSources();
  // Every segment of an enabled track gives samples the combiner can place;
  // else the first that does not is named with the reason.
  bool segmentsPlayable();
  void decideThreadCount();
  bool runPass(int pass);
  void enumerate(int pass, qint64* inputSamples, qint64* workSamples);
  bool doesWork(int pass, const ComposerSegment* segment) const;
  std::unique_ptr<SegmentTask> createWorker(int pass, Task& task);
  int threadsPerTask(int pass) const;
  int runningTasks(size_t upTo) const;
  void reportTaskProgress(size_t upTo);
  bool combine();
  void cleanUp();
  QString stamp(const QString& text) const;
  // The reasons a run failed that the status window does not show yet.
  void showReasons(const QStringList& errors);

  ComposerSetup m_setup;
  QPointer<DlgProgress> m_progress;
  std::map<int, SegmentFiles> m_segmentFiles;
  std::vector<Task> m_tasks;
  QElapsedTimer m_timer;
  int m_threadCount = 1;
  int m_threadLimit = MaxThreads;
  bool m_cancelled = false;
  bool m_running = false;
};

#endif

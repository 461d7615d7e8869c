#ifndef SEGMENTTASK_H
#define SEGMENTTASK_H

#include "composer/composersegment.h"

#include <QThread>

#include <atomic>

class ComposerSetup;
struct SegmentFiles;

// One worker task of a composer pass: it works on one segment's stores on its
// own thread. It reads the composition only, writes only its segment's
// stores, and ends by writing its result flag. Its stream operation lives on
// the worker thread and processes that thread's events while it works, which
// is how cancel() reaches it; progress comes back queued to this object.
class SegmentTask : public QThread
{
  Q_OBJECT
public:
  SegmentTask(QObject* parent, const ComposerSetup* setup, SegmentFiles* files,
              const ComposerSegment& segment, int track, int segmentIndex, bool* ok);

  // 0 to 100, the percentage the stream operation reported last.
  int progress() const { return m_progress; }
  // Threads the segment's operation may use, this worker's own among them.
  void setThreads(int threads) { m_threads = threads; }

signals:
  void cancelTask();

public slots:
  void cancel();

private slots:
  void progressValueChanged(int value);

protected:
  // The pass's own work on the segment; false after tracing the reason.
  virtual bool work() = 0;

  // Runs one stream operation (a VhFileIO or a Resample made on this thread)
  // with cancel and progress wired to it for its duration.
  template <class Operation, class Call> bool runOperation(Operation& op, Call call)
  {
    const QMetaObject::Connection stop =
        connect(this, &SegmentTask::cancelTask, &op, &Operation::cancel);
    const QMetaObject::Connection update =
        connect(&op, &Operation::ProgressUpdate, this, &SegmentTask::progressValueChanged);
    // A cancel from before the connection existed is seen here.
    const bool ok = !cancelledBeforeStart() && call();
    disconnect(stop);
    disconnect(update);
    return ok;
  }

  void setDone() { m_progress = 100; }

  const ComposerSetup* m_setup;
  SegmentFiles* m_files;
  const ComposerSegment m_segment;
  const int m_track;
  const int m_segmentIndex;
  int m_threads = 1;

private:
  void run() final;
  bool cancelledBeforeStart() const;

  bool* m_ok;
  std::atomic<int> m_progress{0};
  std::atomic<bool> m_cancelled{false};
};

// The base of the three passes under a second name.
using Pass23 = SegmentTask;

#endif

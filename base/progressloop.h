#ifndef PROGRESSLOOP_H
#define PROGRESSLOOP_H

#include "base/perftimer.h"

#include <QString>

#include <atomic>
#include <functional>

// The contract of every long loop that runs on the GUI thread: percent
// progress at most every 100 ms, the pending events processed with it (that is
// how a Cancel reaches the abort flag), and the flag checked right after them.
// The first poll delivers the queued calls (a Cancel handed on to this pass)
// and checks the flag without a report, so a Cancel given before the loop
// began ends it even when the loop is shorter than one interval. After that a
// poll between reports costs a clock read, and the flag is looked at after
// the events that may have set it.
// A cancelled loop logs its own abort message once, at the error level; a
// loop given an empty message logs its own after the cleanup it must do first.
//
// A worker owns the flag (set by its cancel() slot) and reports through its
// ProgressUpdate(int) signal; QtProgressDialog::drive connects both. A tool's
// job (ToolJob) is such a worker, whose passes are workers too.
//
// A tool's job runs on a thread of its own under a JobScope: there its loops
// process no events (the thread has none for them); they look at the job's
// flag, which the GUI thread sets, beside their own.
class ProgressLoop
{
public:
  static constexpr qint64 IntervalMs = 100;

  ProgressLoop(const bool& abort, std::function<void(int)> report, QString abortMessage);
  // A loop of a job's own, at the job's flag.
  ProgressLoop(const std::atomic<bool>& abort, std::function<void(int)> report,
               QString abortMessage);

  // While one lives, every loop on its thread also ends at the job's flag
  // and processes no events.
  class JobScope
  {
  public:
    explicit JobScope(const std::atomic<bool>& cancelled);
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

  private:
    const std::atomic<bool>* m_outer;
  };
  // A job's scope is active on this thread.
  static bool underJob();

  // False once the user cancelled; the loop then ends.
  bool poll(qint64 done, qint64 total);
  bool poll(int percent);

  // Reports at once (a loop's first or last figure) and processes events.
  bool report(int percent);

  bool cancelled() const { return m_cancelled; }

  // Runs wherever a loop on the GUI thread lets events run (its first poll
  // and every report), where a user's click or key would land; for tests
  // that act as that user without waiting for time to pass. A job's loop on
  // its own thread runs it on the GUI thread at the same places and waits
  // for it, as the job would have. Null: none.
  static void setEventHook(std::function<void()> hook);

private:
  void runEventHook();
  void letEventsRun();
  bool abortSet() const;

  bool begin();
  bool check();

  const bool* m_abort = nullptr;
  const std::atomic<bool>* m_jobAbort = nullptr;
  std::function<void(int)> m_report;
  QString m_abortMessage;
  PerfTimer m_clock; // the current clock's, which a test may move on itself
  bool m_begun = false;
  bool m_cancelled = false;
};

#endif

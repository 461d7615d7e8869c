#ifndef PROGRESSLOOP_H
#define PROGRESSLOOP_H

#include "base/perftimer.h"

#include <QString>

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
class ProgressLoop
{
public:
  static constexpr qint64 IntervalMs = 100;

  ProgressLoop(const bool& abort, std::function<void(int)> report, QString abortMessage);

  // False once the user cancelled; the loop then ends.
  bool poll(qint64 done, qint64 total);
  bool poll(int percent);

  // Reports at once (a loop's first or last figure) and processes events.
  bool report(int percent);

  bool cancelled() const { return m_cancelled; }

  // Runs wherever a loop on the GUI thread lets events run (its first poll
  // and every report), where a user's click or key would land; for tests
  // that act as that user without waiting for time to pass. Null: none.
  static void setEventHook(std::function<void()> hook);

private:
  void runEventHook();

  bool begin();
  bool check();

  const bool& m_abort;
  std::function<void(int)> m_report;
  QString m_abortMessage;
  PerfTimer m_clock; // the current clock's, which a test may move on itself
  bool m_begun = false;
  bool m_cancelled = false;
};

#endif

#include "base/jobthread.h"
#include "base/progressloop.h"
#include "base/tooljob.h"
#include "base/tracer.h"
#include "tests/support/testmain.h"

#include <QThread>

#include <functional>

namespace {

// A pass of a job: counts, looking at its loop after each step, under its
// own flag and abort message.
class CountingPass : public QObject
{
  Q_OBJECT
signals:
  void ProgressUpdate(int percent);

public slots:
  void cancel() { m_abort = true; }

public:
  explicit CountingPass(QString abortMessage)
      : m_abortMessage(std::move(abortMessage))
  {
  }

  bool count(int total)
  {
    m_abort = false;
    ProgressLoop loop(
        m_abort, [this](int percent) { emit ProgressUpdate(percent); }, m_abortMessage);
    for (int step = 0; step < total; ++step) {
      thread = QThread::currentThread();
      if (!loop.report(100 * step / total))
        return false;
      ++done;
    }
    return true;
  }

  int done = 0;
  QThread* thread = nullptr;

private:
  QString m_abortMessage;
  bool m_abort = false;
};

const int PassSteps = 4;

// Two passes, the second begun with a step and a warning; what runs between
// the passes, on the job's thread, is the test's.
class TwoPassJob : public ToolJob
{
  Q_OBJECT
public:
  bool run(const std::function<void()>& between = nullptr)
  {
    beginStep(1);
    if (!pass(&first, [this] { return first.count(PassSteps); }))
      return false;
    if (between)
      between();
    beginStep(2);
    warn("half way");
    return pass(&second, [this] { return second.count(PassSteps); });
  }

  CountingPass first{"first pass cancelled"};
  CountingPass second{"second pass cancelled"};
};

// The hook for a test's span only.
class HookScope
{
public:
  explicit HookScope(std::function<void()> hook) { ProgressLoop::setEventHook(std::move(hook)); }
  ~HookScope() { ProgressLoop::setEventHook(nullptr); }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

} // namespace

class TestJobThread : public QObject
{
  Q_OBJECT
private slots:
  // The passes run on a thread of their own; what the job tells reaches the
  // calling thread in its order before the run returns.
  void jobRunsApartAndTellsInOrder()
  {
    TwoPassJob job;
    QStringList told;
    connect(&job, &ToolJob::stepStarted, this, [&](int step) {
      QCOMPARE(QThread::currentThread(), thread());
      told << QString("step %1").arg(step);
    });
    connect(&job, &ToolJob::warned, this, [&](const QString& text) { told << text; });
    const JobOutcome outcome = JobThread::run(job, [&] { return job.run(); });
    QCOMPARE(outcome.state, JobOutcome::Done);
    QVERIFY(outcome.reasons.isEmpty());
    QCOMPARE(told, (QStringList{"step 1", "step 2", "half way"}));
    QCOMPARE(job.first.done, PassSteps);
    QCOMPARE(job.second.done, PassSteps);
    QVERIFY(job.first.thread && job.first.thread != thread());
  }

  // A Cancel during a pass ends it at its loop's next look; one given
  // between the passes ends the next pass at its first look. Each ends with
  // the pass's own message, the job's only reason.
  void cancelEndsThePassItFinds_data()
  {
    QTest::addColumn<bool>("betweenPasses");
    QTest::addColumn<int>("firstDone");
    QTest::addColumn<QString>("reason");
    QTest::newRow("during the first pass") << false << 1 << "first pass cancelled";
    QTest::newRow("between the passes") << true << PassSteps << "second pass cancelled";
  }

  void cancelEndsThePassItFinds()
  {
    QFETCH(bool, betweenPasses);
    QFETCH(int, firstDone);
    QFETCH(QString, reason);
    TwoPassJob job;
    bool hookOnThisThread = true;
    // The user's Cancel, at the look after the first pass's first step.
    const HookScope hook([&] {
      hookOnThisThread = hookOnThisThread && QThread::currentThread() == thread();
      if (!betweenPasses && job.first.done == 1)
        job.cancel();
    });
    const auto cancelBetween = [&] {
      QMetaObject::invokeMethod(
          this, [&] { job.cancel(); }, Qt::BlockingQueuedConnection);
    };
    const JobOutcome outcome = JobThread::run(job, [&] {
      return job.run(betweenPasses ? std::function<void()>(cancelBetween) : nullptr);
    });
    QCOMPARE(outcome.state, JobOutcome::Cancelled);
    QCOMPARE(outcome.reasons, QStringList{reason});
    QCOMPARE(job.first.done, firstDone);
    QCOMPARE(job.second.done, 0);
    QVERIFY(hookOnThisThread);
  }

  // Only what the job's thread logs is its reason: an error logged by the
  // window meanwhile is not.
  void reasonsAreTheJobsOwn()
  {
    TwoPassJob job;
    bool logged = false;
    const HookScope hook([&] {
      if (!logged) {
        logged = true;
        trace(TraceError, "the window's own error");
      }
    });
    const JobOutcome outcome = JobThread::run(job, [&] {
      trace(TraceWarning, "a warning is no reason");
      return job.run() && traceFailure("the job's error");
    });
    QVERIFY(logged);
    QCOMPARE(outcome.state, JobOutcome::Failed);
    QCOMPARE(outcome.reasons, QStringList{"the job's error"});
  }
};

ZINTARA_TEST_MAIN(TestJobThread)
#include "tst_jobthread.moc"

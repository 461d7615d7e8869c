#include "base/progressloop.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace {

QMutex& hookMutex()
{
  static QMutex mutex;
  return mutex;
}

std::function<void()>& eventHook()
{
  static std::function<void()> hook;
  return hook;
}

std::function<void()> currentHook()
{
  const QMutexLocker lock(&hookMutex());
  return eventHook();
}

// The flag of the job that runs on this thread, if one does.
thread_local const std::atomic<bool>* t_jobCancelled = nullptr;

bool onApplicationThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// A copy: the hook may replace itself.
void runHookHere()
{
  const std::function<void()> hook = currentHook();
  if (hook)
    hook();
}

} // namespace

ProgressLoop::ProgressLoop(const bool& abort, std::function<void(int)> report, QString abortMessage)
    : m_abort(&abort)
    , m_report(std::move(report))
    , m_abortMessage(std::move(abortMessage))
{
}

ProgressLoop::ProgressLoop(const std::atomic<bool>& abort, std::function<void(int)> report,
                           QString abortMessage)
    : m_jobAbort(&abort)
    , m_report(std::move(report))
    , m_abortMessage(std::move(abortMessage))
{
}

ProgressLoop::JobScope::JobScope(const std::atomic<bool>& cancelled)
    : m_outer(t_jobCancelled)
{
  t_jobCancelled = &cancelled;
}

ProgressLoop::JobScope::~JobScope()
{
  t_jobCancelled = m_outer;
}

bool ProgressLoop::underJob()
{
  return t_jobCancelled != nullptr;
}

bool ProgressLoop::poll(qint64 done, qint64 total)
{
  if (!m_begun)
    return begin();
  if (m_clock.elapsedMs() <= IntervalMs)
    return !m_cancelled;
  return report(total > 0 ? int(double(done) * 100.0 / double(total)) : 0);
}

bool ProgressLoop::poll(int percent)
{
  if (!m_begun)
    return begin();
  if (m_clock.elapsedMs() <= IntervalMs)
    return !m_cancelled;
  return report(percent);
}

bool ProgressLoop::report(int percent)
{
  if (m_report)
    m_report(percent);
  m_begun = true;
  m_clock.restart();
  letEventsRun();
  return check();
}

bool ProgressLoop::begin()
{
  m_begun = true;
  m_clock.restart();
  // Only the queued calls: a Cancel handed on to this pass, nothing that
  // would make a short loop dearer.
  if (!underJob())
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  runEventHook();
  return check();
}

void ProgressLoop::letEventsRun()
{
  if (!underJob())
    QCoreApplication::processEvents();
  runEventHook();
}

void ProgressLoop::setEventHook(std::function<void()> hook)
{
  const QMutexLocker lock(&hookMutex());
  eventHook() = std::move(hook);
}

void ProgressLoop::runEventHook()
{
  if (onApplicationThread()) {
    runHookHere();
    return;
  }
  // A job's thread hands it to the GUI thread, which waits in its event
  // loop meanwhile; other worker threads never run it.
  if (!underJob() || !currentHook())
    return;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &runHookHere,
                            Qt::BlockingQueuedConnection);
}

bool ProgressLoop::abortSet() const
{
  return (m_abort && *m_abort) || (m_jobAbort && *m_jobAbort) ||
         (t_jobCancelled && *t_jobCancelled);
}

bool ProgressLoop::check()
{
  if (m_cancelled)
    return false;
  if (!abortSet())
    return true;
  m_cancelled = true;
  if (!m_abortMessage.isEmpty())
    trace(TraceError, m_abortMessage);
  return false;
}

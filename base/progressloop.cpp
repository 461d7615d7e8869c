#include "base/progressloop.h"

#include "base/tracer.h"

#include <QCoreApplication>
#include <QThread>

namespace {

std::function<void()>& eventHook()
{
  static std::function<void()> hook;
  return hook;
}

} // namespace

ProgressLoop::ProgressLoop(const bool& abort, std::function<void(int)> report, QString abortMessage)
    : m_abort(abort)
    , m_report(std::move(report))
    , m_abortMessage(std::move(abortMessage))
{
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
  QCoreApplication::processEvents();
  runEventHook();
  return check();
}

bool ProgressLoop::begin()
{
  m_begun = true;
  m_clock.restart();
  // Only the queued calls: a Cancel handed on to this pass, nothing that
  // would make a short loop dearer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  runEventHook();
  return check();
}

void ProgressLoop::setEventHook(std::function<void()> hook)
{
  eventHook() = std::move(hook);
}

void ProgressLoop::runEventHook()
{
  // Worker threads never touch the hook, which the GUI thread sets.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread())
    return;
  // A copy: the hook may replace itself.
  const std::function<void()> hook = eventHook();
  if (hook)
    hook();
}

bool ProgressLoop::check()
{
  if (m_cancelled)
    return false;
  if (!m_abort)
    return true;
  m_cancelled = true;
  if (!m_abortMessage.isEmpty())
    trace(TraceError, m_abortMessage);
  return false;
}

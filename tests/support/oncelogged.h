#ifndef ONCELOGGED_H
#define ONCELOGGED_H

#include "base/progressloop.h"
#include "base/tracer.h"

#include <QString>

#include <atomic>
#include <functional>

// Runs a step once, at the first pass of events that a long loop or a
// waiting call lets run after a line was logged: a step taken at the stage
// the line names (an upload's "Sending ... bytes of binary data..." once
// its block holds the session), however long the calls before it took.
class OnceLogged : public TraceObserver
{
public:
  OnceLogged(QString line, std::function<void()> step)
      : m_line(std::move(line))
      , m_step(std::move(step))
  {
    ProgressLoop::setEventHook([this] {
      if (m_done || !m_logged)
        return;
      m_done = true;
      m_step();
    });
  }
  ~OnceLogged() override { ProgressLoop::setEventHook(nullptr); }

  // On the thread that logs, which may not be the one that runs the step.
  void observe(unsigned level, const QString& text) override
  {
    Q_UNUSED(level);
    if (text == m_line)
      m_logged = true;
  }

  bool happened() const { return m_done; }

private:
  const QString m_line;
  const std::function<void()> m_step;
  std::atomic<bool> m_logged{false};
  bool m_done = false;
};

#endif

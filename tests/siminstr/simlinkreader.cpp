/*
 * Reads one reply from a SimLink into a buffer capped at MaxRead, pulling with take until the
 * reply ends or the buffer fills, and pulling again each time the link emits outputReady. A
 * single-shot timer ends the read as timed out, and abort ends it at once. Whichever comes first
 * calls done exactly once, because finish empties m_done before calling it.
 */
#include "tests/siminstr/simlinkreader.h"

#include "tests/siminstr/simlink.h"

namespace {

// However much a client asks for at once, a reply carries at most this.
const qint64 MaxRead = 16 * 1024 * 1024;

} // namespace

SimLinkReader::SimLinkReader(SimLink* link, QObject* parent)
    : QObject(parent)
    , m_link(link)
{
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &SimLinkReader::expire);
  connect(link, &SimLink::outputReady, this, &SimLinkReader::more);
}

void SimLinkReader::start(qint64 max, int timeoutMs, bool hangWhenStalled, Done done)
{
  // A max of 0 or below gives an empty buffer, so more() completes the read at once with no data.
  m_data.resize(qBound<qint64>(0, max, MaxRead));
  m_got = 0;
  m_hang = hangWhenStalled;
  m_done = std::move(done);
  m_timer.start(qMax(0, timeoutMs));
  more();
}

void SimLinkReader::more()
{
  if (!m_done)
    return;
  bool end = false;
  while (m_got < m_data.size() && !end) {
    const qint64 n = m_link->take(m_data.data() + m_got, m_data.size() - m_got, end);
    // The link gives nothing while no reply is ready, so the read waits for outputReady instead of
    // spinning.
    if (n <= 0 && !end)
      break;
    m_got += n;
  }
  if (end || m_got == m_data.size())
    finish(end, Complete);
}

void SimLinkReader::expire()
{
  // With hangWhenStalled on a stalled link, the expiry is ignored and the timer is not restarted,
  // so the read stays pending until data comes or it is aborted.
  if (m_done && !(m_hang && m_link->isStalled()))
    finish(false, TimedOut);
}

bool SimLinkReader::abort()
{
  if (!m_done)
    return false;
  finish(false, Aborted);
  return true;
}

void SimLinkReader::finish(bool end, Ending ending)
{
  m_timer.stop();
  Done done;
  // Swapping before the call lets done start a new read, and makes a later outputReady find
  // nothing pending.
  done.swap(m_done);
  done(QByteArrayView(m_data).first(m_got), end, ending);
}

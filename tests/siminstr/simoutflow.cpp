/*
 * Writes a connection's bytes either straight through or, while outflowBytes is positive and the
 * connection is not exempt, through a queue released outflowBytes at a time. next sends one piece
 * and schedule arranges the next: by timer after outflowPauseMs, or at the instrument's next
 * awaitStep while it is paced. drained fires once the queue is empty. The instrument's counters
 * track bytes queued, let out and left unsent.
 */
#include "tests/siminstr/simoutflow.h"

#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simwritethrough.h"

#include <QIODevice>
#include <QPointer>

SimOutflow::SimOutflow(SimInstrument& instrument, QIODevice* socket, qintptr descriptor,
                       std::function<bool()> exempt, QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_socket(socket)
    , m_descriptor(descriptor)
    , m_exempt(std::move(exempt))
{
  m_nextPiece.setSingleShot(true);
  connect(&m_nextPiece, &QTimer::timeout, this, &SimOutflow::next);
}

SimOutflow::~SimOutflow()
{
  drop();
}

void SimOutflow::write(std::initializer_list<QByteArrayView> parts)
{
  // Once anything is queued, new parts queue behind it even if the outflow was switched off, so
  // bytes keep their order.
  if (m_queue.isEmpty() && (m_instrument.outflowBytes <= 0 || m_exempt())) {
    SimWriteThrough::write(*m_socket, m_descriptor, parts);
    return;
  }
  // A queue that already holds bytes has its next piece scheduled, so only an empty one starts the
  // flow.
  const bool waiting = !m_queue.isEmpty();
  for (QByteArrayView p : parts) {
    m_queue.append(p);
    m_instrument.outflowQueued += p.size();
  }
  if (waiting)
    return;
  if (m_instrument.paced)
    schedule();
  else
    next();
}

// What has not gone out never will.
void SimOutflow::drop()
{
  m_instrument.outflowQueued -= m_queue.size();
  m_instrument.unsentBytes += m_queue.size();
  m_queue.clear();
}

// A piece now, the next one after the pause or at the test's next step;
// once the outflow is off again the rest goes at once.
void SimOutflow::next()
{
  m_awaiting = false;
  // With the outflow switched off mid-queue, the rest goes in one write; with 10 bytes queued and
  // outflowBytes 4, the pieces are 4, 4 and 2.
  const qint64 piece = m_instrument.outflowBytes > 0 ? m_instrument.outflowBytes : m_queue.size();
  const qsizetype n = qsizetype(qMin<qint64>(piece, m_queue.size()));
  // A failed write drops the rest as unsent; the queue is then empty and drained is emitted.
  if (m_socket->write(m_queue.constData(), n) < 0) {
    drop();
  } else {
    m_queue.remove(0, n);
    m_instrument.outflowQueued -= n;
    m_instrument.letOutBytes += n;
  }
  if (!m_queue.isEmpty()) {
    schedule();
    return;
  }
  emit drained();
}

void SimOutflow::schedule()
{
  // Without pacing, or once the outflow is 0, the timer drives the next piece, with no pause at 0.
  if (!m_instrument.paced || m_instrument.outflowBytes <= 0) {
    m_nextPiece.start(m_instrument.outflowBytes > 0 ? m_instrument.outflowPauseMs : 0);
    return;
  }
  if (m_awaiting)
    return;
  m_awaiting = true;
  // The step callback may run after this outflow is destroyed; the guarded pointer makes it do
  // nothing then.
  const QPointer<SimOutflow> self(this);
  m_instrument.awaitStep([self] {
    if (self)
      self->next();
  });
}

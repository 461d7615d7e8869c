#include "tests/siminstr/simoutflow.h"

#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simwritethrough.h"

#include <QIODevice>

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

void SimOutflow::write(std::initializer_list<QByteArrayView> parts)
{
  if (m_queue.isEmpty() && (m_instrument.outflowBytes <= 0 || m_exempt())) {
    SimWriteThrough::write(*m_socket, m_descriptor, parts);
    return;
  }
  for (QByteArrayView p : parts)
    m_queue.append(p);
  if (!m_nextPiece.isActive())
    next();
}

// A piece now, the next one after the pause; once the outflow is off again
// the rest goes at once.
void SimOutflow::next()
{
  const qint64 piece = m_instrument.outflowBytes > 0 ? m_instrument.outflowBytes : m_queue.size();
  const qsizetype n = qsizetype(qMin<qint64>(piece, m_queue.size()));
  if (m_socket->write(m_queue.constData(), n) < 0)
    m_queue.clear();
  else
    m_queue.remove(0, n);
  if (!m_queue.isEmpty()) {
    m_nextPiece.start(m_instrument.outflowPauseMs);
    return;
  }
  emit drained();
}

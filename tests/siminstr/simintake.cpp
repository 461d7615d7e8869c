#include "tests/siminstr/simintake.h"

#include "tests/siminstr/siminstrument.h"

#include <QAbstractSocket>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>

SimIntake::SimIntake(SimInstrument& instrument, QIODevice* socket, std::function<void()> resume,
                     QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
    , m_socket(socket)
    , m_resume(std::move(resume))
{
  // A connection made while the intake is set leaves the first bytes in the
  // socket too.
  limitBuffer(qMax<qint64>(0, instrument.intakeBytes));
  m_nextPiece.setSingleShot(true);
  connect(&m_nextPiece, &QTimer::timeout, this, &SimIntake::nextPiece);
}

void SimIntake::limitBuffer(qint64 bytes)
{
  if (bytes == m_limit)
    return;
  m_limit = bytes;
  if (auto* local = qobject_cast<QLocalSocket*>(m_socket)) {
    local->setReadBufferSize(bytes);
    return;
  }
  auto* tcp = qobject_cast<QAbstractSocket*>(m_socket);
  if (!tcp)
    return;
  tcp->setReadBufferSize(bytes);
  // The client sees our intake by what we have not acknowledged: the
  // system's own buffer, which grows with a fast reader, stays small.
  const int room = int(qMin<qint64>(bytes, 1 << 30));
  if (bytes > 0)
    setsockopt(int(tcp->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
}

qint64 SimIntake::allowance(qint64 wanted)
{
  const qint64 piece = m_instrument.intakeBytes;
  limitBuffer(qMax<qint64>(0, piece));
  if (piece <= 0)
    return wanted;
  if (m_nextPiece.isActive() || m_awaiting)
    return 0;
  if (m_left < 0 || m_left > piece) {
    m_left = piece;
    // A paced instrument takes nothing before the test's first word.
    if (m_instrument.paced) {
      m_left = 0;
      awaitPiece();
    }
  }
  return qMin(wanted, m_left);
}

void SimIntake::taken(qint64 n)
{
  if (m_instrument.intakeBytes <= 0 || m_left < 0)
    return;
  m_instrument.intakeTaken += n;
  m_left -= n;
  if (m_left > 0)
    return;
  if (m_instrument.paced)
    awaitPiece();
  else
    m_nextPiece.start(m_instrument.intakePauseMs);
}

void SimIntake::awaitPiece()
{
  m_awaiting = true;
  const QPointer<SimIntake> self(this);
  m_instrument.awaitStep([self] {
    if (self)
      self->nextPiece();
  });
}

void SimIntake::nextPiece()
{
  m_awaiting = false;
  m_left = m_instrument.intakeBytes;
  m_resume();
}

qint64 SimIntake::read(char* to, qint64 max)
{
  const qint64 n = allowance(max);
  const qint64 got = n > 0 ? m_socket->read(to, n) : 0;
  if (got > 0)
    taken(got);
  return got;
}

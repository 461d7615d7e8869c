#include "tests/siminstr/simconnection.h"

#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simintake.h"
#include "tests/siminstr/simlink.h"
#include "tests/siminstr/simoutflow.h"

#include <QTcpSocket>

namespace {

const qint64 ReadPiece = 64 * 1024;
// Replies go out in pieces of this much, as many as the socket takes at
// once up to a turn's worth, so that other connections are served between.
const qint64 ReplyPiece = 1024 * 1024;
const qint64 Turn = 4 * 1024 * 1024;

} // namespace

SimConnection::SimConnection(QTcpSocket* socket, SimInstrument& instrument, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_link(new SimLink(instrument, this))
    , m_intake(new SimIntake(
          instrument, socket, [this]() { received(); }, this))
    , m_outflow(new SimOutflow(
          instrument, socket, socket->socketDescriptor(), [this]() { return m_link->isControl(); },
          this))
{
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QTcpSocket::readyRead, this, &SimConnection::received);
  connect(socket, &QTcpSocket::bytesWritten, this, &SimConnection::pump);
  connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  connect(m_link, &SimLink::outputReady, this, &SimConnection::pump);
  connect(m_outflow, &SimOutflow::drained, this, &SimConnection::pump);
  connect(m_link, &SimLink::dropRequested, this, &SimConnection::drop);
  ++instrument.connections;
}

void SimConnection::received()
{
  while (m_socket->bytesAvailable() > 0) {
    m_chunk.resize(qMin(m_socket->bytesAvailable(), ReadPiece));
    // The test's control connection is never slowed.
    const qint64 got = m_link->isControl() ? m_socket->read(m_chunk.data(), m_chunk.size())
                                           : m_intake->read(m_chunk.data(), m_chunk.size());
    if (got <= 0)
      return;
    m_link->receiveStream(m_chunk.constData(), got);
  }
}

// Goes on while the socket takes each piece at once; Qt's bytesWritten
// brings the next turn once it has sent what the socket did not take.
void SimConnection::pump()
{
  qint64 turn = Turn;
  while (m_link->hasOutput() && m_socket->bytesToWrite() == 0 && m_outflow->idle() && turn > 0) {
    m_chunk.resize(ReplyPiece);
    bool end = false;
    const qint64 n = m_link->take(m_chunk.data(), m_chunk.size(), end);
    if (n <= 0)
      break;
    m_outflow->write({QByteArrayView(m_chunk).first(n)});
    turn -= n;
  }
  if (turn <= 0 && m_link->hasOutput() && m_socket->bytesToWrite() == 0 && m_outflow->idle())
    QMetaObject::invokeMethod(this, &SimConnection::pump, Qt::QueuedConnection);
}

void SimConnection::drop()
{
  if (m_link->isControl())
    return;
  m_socket->disconnectFromHost(); // what was written still goes out first
}

#include "simconnection.h"

#include "siminstrument.h"
#include "simlink.h"

#include <QTcpSocket>

namespace {

const qint64 HighWater = 4 * 1024 * 1024;
// Pieces the socket's buffer keeps reusing: fresh large buffers cost a page
// fault every page.
const qint64 StreamChunk = 64 * 1024;

} // namespace

SimConnection::SimConnection(QTcpSocket* socket, SimInstrument& instrument, QObject* parent)
  : QObject(parent), m_socket(socket), m_link(new SimLink(instrument, this))
{
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QTcpSocket::readyRead, this, &SimConnection::received);
  connect(socket, &QTcpSocket::bytesWritten, this, &SimConnection::pump);
  connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  connect(m_link, &SimLink::outputReady, this, &SimConnection::pump);
  connect(m_link, &SimLink::dropRequested, this, &SimConnection::drop);
  ++instrument.connections;
}

void SimConnection::received()
{
  while (m_socket->bytesAvailable() > 0) {
    m_chunk.resize(qMin(m_socket->bytesAvailable(), StreamChunk));
    const qint64 got = m_socket->read(m_chunk.data(), m_chunk.size());
    if (got <= 0)
      return;
    m_link->receiveStream(m_chunk.constData(), got);
  }
}

void SimConnection::pump()
{
  while (m_link->hasOutput() && m_socket->bytesToWrite() < HighWater) {
    m_chunk.resize(StreamChunk);
    bool end = false;
    const qint64 n = m_link->take(m_chunk.data(), m_chunk.size(), end);
    if (n <= 0)
      break;
    m_socket->write(m_chunk.constData(), n);
  }
}

void SimConnection::drop()
{
  if (m_link->isControl())
    return;
  m_socket->disconnectFromHost(); // what was written still goes out first
}

#include "simconnection.h"

#include "siminstrument.h"
#include "simlink.h"

#include <QTcpSocket>

namespace {

const qint64 HighWater = 4 * 1024 * 1024;
const qint64 StreamChunk = 1024 * 1024;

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
  const QByteArray bytes = m_socket->readAll();
  m_link->receiveStream(bytes.constData(), bytes.size());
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

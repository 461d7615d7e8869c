/*
 * Sorts each TCP connection to the simulated instrument by its first HiSLIP message. Initialize
 * opens a new SimHislipSession, numbered from 1 in order of opening. AsyncInitialize joins the
 * session whose id it names. Anything else is answered with FatalError and disconnected.
 */
#include "tests/siminstr/simhislip.h"

#include "instrument/visa/hislipheader.h"
#include "tests/siminstr/simhislipsession.h"

#include <QTcpSocket>

namespace {

const uint8_t InvalidInitialization = 3;
const qint64 MaxSubAddress = 256;

void refuse(QTcpSocket* socket)
{
  HislipHeader h;
  h.type = HislipHeader::FatalError;
  h.control = InvalidInitialization;
  char head[HislipHeader::Size];
  h.encode(head);
  socket->write(head, sizeof head);
  socket->disconnectFromHost();
}

} // namespace

SimHislip::SimHislip(SimInstrument& instrument, QObject* parent)
    : QTcpServer(parent)
    , m_instrument(instrument)
{
  connect(this, &QTcpServer::newConnection, this, &SimHislip::accepted);
}

void SimHislip::accepted()
{
  while (QTcpSocket* socket = nextPendingConnection()) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { opening(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

// The first message of a connection says which channel it is.
void SimHislip::opening(QTcpSocket* socket)
{
  if (socket->bytesAvailable() < qint64(HislipHeader::Size))
    return;
  HislipHeader h;
  // Peeked, not read: while the payload is still coming, the next readyRead parses the same header
  // again from its start.
  const QByteArray head = socket->peek(HislipHeader::Size);
  if (HislipHeader::parse(head.constData(), MaxSubAddress, h) != HislipHeader::Valid)
    return refuse(socket);
  if (socket->bytesAvailable() < qint64(HislipHeader::Size + h.length))
    return;
  // Cuts the readyRead connection made in accepted, so later bytes go to the session and not here.
  socket->disconnect(this);
  socket->read(HislipHeader::Size);
  const QByteArray payload = socket->read(qint64(h.length));
  if (h.type == HislipHeader::Initialize) {
    const quint16 id = ++m_lastSession;
    m_sessions.insert(id, new SimHislipSession(socket, id, m_instrument, this));
    return;
  }
  // A closed session leaves a null QPointer in the hash, so its id is refused like an unknown one.
  SimHislipSession* session =
      h.type == HislipHeader::AsyncInitialize ? m_sessions.value(quint16(h.parameter)) : nullptr;
  if (!session)
    return refuse(socket);
  session->attachAsync(socket);
}

#include "tests/siminstr/simusbtmcconnection.h"

#include "instrument/visa/bigendian.h"
#include "instrument/visa/usbtmcsimnode.h"
#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simlink.h"
#include "tests/siminstr/simlinkreader.h"
#include "tests/siminstr/simwritethrough.h"

#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace {

const qint64 MaxWrite = 64 * 1024 * 1024;
// A local socket's sender holds this much in flight: a large answer then
// passes without a wait every few hundred KB.
const int SendRoom = 4 * 1024 * 1024;

} // namespace

SimUsbTmcConnection::SimUsbTmcConnection(QLocalSocket* socket, SimInstrument& instrument,
                                         QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_instrument(instrument)
    , m_link(new SimLink(instrument, this))
    , m_reader(new SimLinkReader(m_link, this))
{
  socket->setParent(this);
  setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &SendRoom, sizeof SendRoom);
  connect(socket, &QLocalSocket::readyRead, this, &SimUsbTmcConnection::received);
  connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
  connect(m_link, &SimLink::dropRequested, socket, &QLocalSocket::disconnectFromServer);
  ++m_instrument.connections;
}

void SimUsbTmcConnection::received()
{
  while (!m_waiting && m_socket->bytesAvailable() >= qint64(UsbTmcSimNode::HeaderSize)) {
    const QByteArray head = m_socket->peek(UsbTmcSimNode::HeaderSize);
    const quint32 length = BigEndian::get32(head.constData() + 8);
    if (length > MaxWrite) {
      m_socket->abort();
      return;
    }
    if (m_socket->bytesAvailable() < qint64(UsbTmcSimNode::HeaderSize + length))
      return;
    m_socket->skip(UsbTmcSimNode::HeaderSize);
    m_request.resize(length);
    if (m_socket->read(m_request.data(), length) != qint64(length)) {
      m_socket->abort();
      return;
    }
    request(quint8(head[0]), BigEndian::get32(head.constData() + 4), m_request);
  }
}

void SimUsbTmcConnection::answer(qint32 result, quint8 flags, QByteArrayView data)
{
  char head[UsbTmcSimNode::HeaderSize] = {};
  BigEndian::put32(head, quint32(result));
  head[4] = char(flags);
  BigEndian::put32(head + 8, quint32(data.size()));
  SimWriteThrough::write(*m_socket, m_socket->socketDescriptor(),
                         {QByteArrayView(head, sizeof head), data});
}

void SimUsbTmcConnection::request(quint8 op, quint32 argument, const QByteArray& data)
{
  switch (op) {
  case UsbTmcSimNode::Write: {
    const bool end = argument & UsbTmcSimNode::EndFlag;
    m_instrument.countMessage(data.size(), end);
    // Taken in: the host may send on while the device works on it.
    answer(qint32(data.size()));
    m_socket->flush();
    return m_link->receiveMessage(data.constData(), data.size(), end);
  }
  case UsbTmcSimNode::Read:
    m_waiting = true;
    // The driver's time-out holds even when the device hangs; a device that
    // has part of its message by then sends that part, as one that sends
    // what it makes does.
    m_reader->start(argument, int(qMin<quint32>(m_timeoutMs, 1u << 30)), false,
                    [this](QByteArrayView bytes, bool end, SimLinkReader::Ending ending) {
                      m_waiting = false;
                      if (ending == SimLinkReader::Complete || !bytes.isEmpty())
                        answer(qint32(bytes.size()), end ? UsbTmcSimNode::EndFlag : 0, bytes);
                      else
                        answer(-ETIMEDOUT);
                      QTimer::singleShot(0, this, &SimUsbTmcConnection::received);
                    });
    return;
  case UsbTmcSimNode::SetTimeout:
    m_timeoutMs = argument;
    return answer(0);
  case UsbTmcSimNode::Clear:
    m_link->clear();
    return answer(0);
  case UsbTmcSimNode::ReadStb:
    return answer(m_link->statusByte());
  case UsbTmcSimNode::AbortRead:
    return answer(0);
  default:
    return answer(-EINVAL);
  }
}

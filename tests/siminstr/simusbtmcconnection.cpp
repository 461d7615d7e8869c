#include "tests/siminstr/simusbtmcconnection.h"

#include "instrument/visa/bigendian.h"
#include "instrument/visa/usbtmcsimnode.h"
#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simintake.h"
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
    , m_intake(new SimIntake(
          instrument, socket, [this]() { received(); }, this))
{
  socket->setParent(this);
  setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &SendRoom, sizeof SendRoom);
  connect(socket, &QLocalSocket::readyRead, this, &SimUsbTmcConnection::received);
  connect(socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
  connect(m_link, &SimLink::dropRequested, socket, &QLocalSocket::disconnectFromServer);
  ++m_instrument.connections;
}

// A request's header, taken off the socket once it is all in.
bool SimUsbTmcConnection::takeHeader()
{
  if (m_socket->bytesAvailable() < qint64(UsbTmcSimNode::HeaderSize))
    return false;
  const QByteArray head = m_socket->read(UsbTmcSimNode::HeaderSize);
  const quint32 length = BigEndian::get32(head.constData() + 8);
  if (length > MaxWrite) {
    m_socket->abort();
    return false;
  }
  m_op = quint8(head[0]);
  m_argument = BigEndian::get32(head.constData() + 4);
  m_request.resize(length);
  m_requestIn = 0;
  return true;
}

// A request's bytes come in as the device takes them; it is answered once
// they are all in.
void SimUsbTmcConnection::received()
{
  while (!m_waiting) {
    if (m_requestIn < 0 && !takeHeader())
      return;
    while (m_requestIn < m_request.size()) {
      const qint64 got =
          m_intake->read(m_request.data() + m_requestIn, qint64(m_request.size()) - m_requestIn);
      if (got <= 0)
        return;
      m_requestIn += got;
    }
    m_requestIn = -1;
    request(m_op, m_argument, m_request);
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

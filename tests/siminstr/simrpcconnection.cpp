/*
 * Reads ONC RPC call records off a TCP socket, parses each call's header and hands the call to the
 * subclass's handle, then frames and sends the reply. next runs only while no answer is pending.
 * It fills the record either straight from the socket or through the m_in staging buffer. Each
 * finished record's bytes move into m_call, so the call's args can point into them while the
 * record is reused. A deferred answer clears m_waiting in answer, which schedules next on the
 * event loop instead of calling it directly.
 */
#include "tests/siminstr/simrpcconnection.h"

#include "tests/siminstr/simintake.h"
#include "tests/siminstr/simoutflow.h"
#include "tests/siminstr/simwritethrough.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// The largest call taken: a device_write of the largest message a link
// announces, with room to spare.
const size_t MaxCall = 64 * 1024 * 1024;
// The msg_type word of an RPC reply.
const uint32_t Reply = 1;
// The most bytes skipOpaque may skip for each of the credential and the verifier of a call.
const size_t MaxAuth = 400;
// The most bytes staged in m_in by one socket read.
const qint64 ReadPiece = 64 * 1024;

} // namespace

SimRpcConnection::SimRpcConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_record(MaxCall)
{
  // Owning the socket ties its life to this connection, and a disconnect deletes the connection.
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QTcpSocket::readyRead, this, &SimRpcConnection::received);
  connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void SimRpcConnection::received()
{
  next();
}

void SimRpcConnection::pace(SimInstrument& instrument)
{
  // From here on, reads pass through the intake, whose callback runs next again, and answers go
  // out through the outflow.
  m_intake = new SimIntake(
      instrument, m_socket, [this]() { next(); }, this);
  m_outflow = new SimOutflow(
      instrument, m_socket, m_socket->socketDescriptor(), [] { return false; }, this);
}

qint64 SimRpcConnection::readSome(char* to, qint64 max)
{
  return m_intake ? m_intake->read(to, max) : m_socket->read(to, max);
}

// Takes the next call once the last one is answered.
void SimRpcConnection::next()
{
  while (!m_waiting && !m_answering) {
    while (!m_record.complete() && !m_record.failed()) {
      size_t room = 0;
      char* to = m_record.room(room);
      // With staging drained and room offered by the record, bytes go straight into the record's
      // buffer, at most what the socket holds now.
      if (m_inAt == m_in.size() && room > 0) {
        // A call's data goes from the socket into the record.
        const qint64 got = readSome(to, qMin<qint64>(qint64(room), m_socket->bytesAvailable()));
        // Nothing to read now: the next readyRead or intake callback resumes here.
        if (got <= 0)
          break;
        m_record.filled(size_t(got));
        continue;
      }
      // Otherwise up to 64 KiB is staged. feed returns how many bytes the record took, so bytes of
      // a following call stay in m_in.
      if (m_inAt == m_in.size()) {
        m_in.resize(qMin<qint64>(m_socket->bytesAvailable(), ReadPiece));
        // A failed read (negative) leaves m_in empty rather than resizing to a negative size.
        m_in.resize(qMax<qint64>(0, readSome(m_in.data(), m_in.size())));
        m_inAt = 0;
        if (m_in.isEmpty())
          break;
      }
      m_inAt += qsizetype(m_record.feed(m_in.constData() + m_inAt, size_t(m_in.size() - m_inAt)));
    }
    // The record rejected the stream, for example a call larger than MaxCall, so the connection is
    // dropped.
    if (m_record.failed()) {
      m_socket->abort();
      return;
    }
    if (!m_record.complete())
      return;
    // Swapping keeps the call's bytes alive in m_call while the record is reset for the next call.
    m_call.swap(m_record.bytes());
    m_record.reset();
    XdrReader in(m_call.data(), m_call.size());
    // Only one call is answered at a time, so one saved xid serves answer.
    m_xid = in.u32();
    in.u32(); // a call
    in.u32(); // RPC version 2
    Call c;
    c.program = in.u32();
    c.version = in.u32();
    c.procedure = in.u32();
    // Credential flavour, then its body; the next pair is the verifier.
    in.u32();
    in.skipOpaque(MaxAuth);
    in.u32();
    in.skipOpaque(MaxAuth);
    if (!in.ok()) {
      m_socket->abort();
      return;
    }
    c.args = XdrReader(m_call.data() + in.offset(), m_call.size() - in.offset());
    // m_answering stops a nested next, such as one from the intake callback, from starting another
    // call while handle runs.
    m_answering = true;
    handle(c);
    m_answering = false;
  }
}

void SimRpcConnection::answer(const std::vector<char>& results, AcceptStatus status,
                              QByteArrayView opaque)
{
  static const char zeros[4] = {};
  const size_t pad = XdrWriter::padding(size_t(opaque.size()));
  // The first 4 bytes are kept for the record mark that mark fills in below.
  std::vector<char> head(4);
  // xid, REPLY, accepted (0), a verifier of flavour 0 and length 0, then the accept status.
  XdrWriter(head).u32(m_xid).u32(Reply).u32(0).u32(0).u32(0).u32(status);
  // The mark counts everything after itself. For example, 28 head bytes, 4 result bytes and a
  // 5-byte opaque with 3 pad bytes give 24+4+5+3 = 36.
  RpcRecord::mark(head.data(),
                  uint32_t(head.size() - 4 + results.size() + size_t(opaque.size()) + pad));
  const std::initializer_list<QByteArrayView> parts = {
      QByteArrayView(head.data(), qsizetype(head.size())),
      QByteArrayView(results.data(), qsizetype(results.size())), opaque,
      QByteArrayView(zeros, qsizetype(pad))};
  if (m_outflow)
    m_outflow->write(parts);
  else
    SimWriteThrough::write(*m_socket, m_socket->socketDescriptor(), parts);
  // A deferred answer frees the connection, and next resumes on the event loop rather than inside
  // the caller.
  if (m_waiting) {
    m_waiting = false;
    QTimer::singleShot(0, this, &SimRpcConnection::next);
  }
}

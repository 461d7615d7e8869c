/*
 * Runs one HiSLIP session over its synchronous socket and, once one is attached, its asynchronous
 * socket. Bytes on the synchronous channel pass through the SimIntake, which may hand them out
 * slowly, to syncReceived. syncReceived splits them into headers and payloads: data payloads go on
 * to the SimLink in pieces, and control messages are answered here. The link's replies come back
 * through pump, which cuts them to the client's maximum message size and writes them through the
 * SimOutflow. The asynchronous channel is read whole message by message and answered at once.
 */
#include "tests/siminstr/simhislipsession.h"

#include "instrument/visa/bigendian.h"
#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simintake.h"
#include "tests/siminstr/simlink.h"
#include "tests/siminstr/simoutflow.h"
#include "tests/siminstr/simwritethrough.h"

#include <QTcpSocket>

namespace {

const uint32_t ServerVersion = 0x0200;
const uint32_t VendorId = ('S' << 8) | 'I';
// The most of a data payload handed to the link in one call.
const qint64 ReadPiece = 64 * 1024;
// A reply goes out in messages of this much (or the client's largest), as
// many as the socket takes at once up to a turn's worth, so that other
// connections are served between.
const qint64 ReplyPiece = 1024 * 1024;
const qint64 Turn = 4 * 1024 * 1024;
// A control payload above this is fatal: on the synchronous channel it is checked in syncReceived,
// on the asynchronous one it is the parse limit.
const qint64 MaxControlPayload = 4096;
const size_t SizeField = 8;
const uint8_t UnrecognizedMessageType = 1;
const uint8_t PoorlyFormedHeader = 1;

// The eight big-endian bytes of the maximum message size response.
QByteArray sizeField(quint64 v)
{
  QByteArray out(SizeField, '\0');
  BigEndian::put64(out.data(), v);
  return out;
}

} // namespace

SimHislipSession::SimHislipSession(QTcpSocket* sync, quint16 id, SimInstrument& instrument,
                                   QObject* parent)
    : QObject(parent)
    , m_sync(sync)
    , m_instrument(instrument)
    , m_link(new SimLink(instrument, this))
    , m_intake(new SimIntake(
          instrument, sync, [this]() { syncReceived(); }, this))
    , m_outflow(new SimOutflow(
          instrument, sync, sync->socketDescriptor(), [this]() { return m_link->isControl(); },
          this))
    , m_maxMessage(instrument.linkMaxMessage)
{
  // Once it is the session's child, the socket is deleted along with the session.
  sync->setParent(this);
  connect(sync, &QTcpSocket::readyRead, this, &SimHislipSession::syncReceived);
  connect(sync, &QTcpSocket::bytesWritten, this, &SimHislipSession::pump);
  connect(sync, &QTcpSocket::disconnected, this, &SimHislipSession::close);
  connect(m_link, &SimLink::outputReady, this, &SimHislipSession::pump);
  connect(m_outflow, &SimOutflow::drained, this, &SimHislipSession::pump);
  connect(m_link, &SimLink::dropRequested, this, &SimHislipSession::close);
  ++m_instrument.connections;
  // Reset on every new session, so the counters tell of the last link only.
  m_instrument.linkMessages = m_instrument.linkEnds = m_instrument.linkLargest = 0;
  // The session id sits in the low 16 bits of the parameter; the client's AsyncInitialize sends it
  // back, and the server looks the session up by it.
  send(sync, HislipHeader::InitializeResponse, 0, ServerVersion << 16 | id);
  // Bytes that came with or right after Initialize are already buffered and would raise no new
  // readyRead.
  syncReceived();
}

void SimHislipSession::attachAsync(QTcpSocket* async)
{
  m_async = async;
  async->setParent(this);
  connect(async, &QTcpSocket::readyRead, this, &SimHislipSession::asyncReceived);
  connect(async, &QTcpSocket::disconnected, this, &SimHislipSession::close);
  send(async, HislipHeader::AsyncInitializeResponse, 0, VendorId);
  asyncReceived();
}

void SimHislipSession::close()
{
  for (QTcpSocket* s : {m_sync.data(), m_async.data()})
    if (s)
      s->disconnectFromHost();
  // Deleted later, since close runs from inside a socket's signal.
  deleteLater();
}

void SimHislipSession::send(QTcpSocket* channel, uint8_t type, uint8_t control, uint32_t parameter,
                            QByteArrayView payload)
{
  HislipHeader h;
  h.type = type;
  h.control = control;
  h.parameter = parameter;
  h.length = quint64(payload.size());
  // One write a message: a header on its own would go out as a segment of
  // its own.
  char head[HislipHeader::Size];
  h.encode(head);
  const std::initializer_list<QByteArrayView> parts = {QByteArrayView(head, sizeof head), payload};
  // Only the synchronous channel goes through the outflow, which may let replies out in pieces;
  // asynchronous answers are never held behind a slowed reply.
  if (channel == m_sync)
    m_outflow->write(parts);
  else
    SimWriteThrough::write(*channel, channel->socketDescriptor(), parts);
}

void SimHislipSession::fatal()
{
  // A fatal error found on either channel is reported on the synchronous one, when that socket
  // still exists.
  if (m_sync)
    send(m_sync, HislipHeader::FatalError, PoorlyFormedHeader, 0);
  close();
}

// A whole header, taken off the channel; false while it is not all in.
bool SimHislipSession::header(QTcpSocket* channel, HislipHeader& h)
{
  if (channel->bytesAvailable() < qint64(HislipHeader::Size))
    return false;
  const QByteArray head = channel->peek(HislipHeader::Size);
  if (HislipHeader::parse(head.constData(), quint64(m_maxMessage), h) != HislipHeader::Valid) {
    fatal();
    return false;
  }
  // Taken off only once it parses, so a partial header is peeked again whole on the next call.
  channel->skip(HislipHeader::Size);
  return true;
}

void SimHislipSession::syncReceived()
{
  // Each pass handles at most one message; the loop ends once the synchronous socket is gone.
  while (m_sync) {
    if (!m_haveHeader) {
      if (!header(m_sync, m_current))
        return;
      m_haveHeader = true;
      m_payloadLeft = m_current.length;
      // dataMessage sees each data message once, at its header, before any of its payload reaches
      // the link.
      if (m_current.type == HislipHeader::Data || m_current.type == HislipHeader::DataEnd)
        dataMessage(m_current);
    }
    if (m_current.type == HislipHeader::Data || m_current.type == HislipHeader::DataEnd) {
      // Example: a 200 KiB payload goes on as 64, 64, 64 and 8 KiB, or in smaller reads when the
      // intake allows less.
      m_chunk.resize(qMin<qint64>(qint64(m_payloadLeft), ReadPiece));
      const qint64 got = qMax<qint64>(0, m_intake->read(m_chunk.data(), m_chunk.size()));
      m_payloadLeft -= quint64(got);
      // END reaches the link only with the last byte of a DataEnd; an empty DataEnd still delivers
      // END with got at 0.
      const bool ends = m_payloadLeft == 0 && m_current.type == HislipHeader::DataEnd;
      // During a device clear the payload is read and thrown away, so the stream stays in step.
      if (!m_clearing && (got > 0 || ends))
        m_link->receiveMessage(m_chunk.constData(), got, ends);
      // The intake returns 0 while it holds back; its resume callback, set in the constructor,
      // calls syncReceived again.
      if (m_payloadLeft > 0 && (got == 0 || m_sync->bytesAvailable() == 0))
        return; // the rest comes with the next bytes, or the next piece
      if (m_payloadLeft > 0)
        continue;
    } else if (m_current.length > quint64(MaxControlPayload)) {
      // A control message too large for us is fatal before any of its payload is read.
      return fatal();
    } else if (m_sync->bytesAvailable() < qint64(m_current.length)) {
      return;
    } else {
      // Control payloads are not used: the message is answered by its type alone.
      m_sync->skip(qint64(m_current.length));
      // Ends the clear begun on the asynchronous channel; the next data message starts a new
      // message.
      if (m_current.type == HislipHeader::DeviceClearComplete) {
        m_clearing = false;
        m_messageStarts = true;
        send(m_sync, HislipHeader::DeviceClearAcknowledge, 0, 0);
      } else {
        send(m_sync, HislipHeader::Error, UnrecognizedMessageType, 0);
      }
    }
    m_haveHeader = false;
  }
}

// The first data message of a new message: its id answers it, and a reply
// still waiting for an earlier one is dropped.
void SimHislipSession::dataMessage(const HislipHeader& h)
{
  // Data that arrives during a clear is neither counted nor answered.
  if (m_clearing)
    return;
  // Counts the length from the header, for the whole message, while its payload may still be
  // coming.
  m_instrument.countMessage(qint64(h.length), h.type == HislipHeader::DataEnd);
  // Example: DataEnd with id 5 leaves a reply pending. If DataEnd with id 7 starts before that
  // reply is all taken, the reply is dropped. Interrupted with parameter 7 goes out on the
  // synchronous channel, and AsyncInterrupted on the asynchronous one. The next reply then carries
  // 7.
  if (m_messageStarts && (m_link->isBusy() || m_link->hasOutput())) {
    m_link->dropReplies();
    send(m_sync, HislipHeader::Interrupted, 0, h.parameter);
    if (m_async)
      send(m_async, HislipHeader::AsyncInterrupted, 0, h.parameter);
  }
  // Data messages up to a DataEnd belong to one message; only a DataEnd makes the next one start
  // anew.
  m_messageStarts = h.type == HislipHeader::DataEnd;
  if (h.type == HislipHeader::DataEnd)
    m_replyId = h.parameter;
}

void SimHislipSession::asyncReceived()
{
  // Each message waits until header and payload are both whole, and only then is taken off.
  while (m_async) {
    if (m_async->bytesAvailable() < qint64(HislipHeader::Size))
      return;
    HislipHeader h;
    const QByteArray head = m_async->peek(HislipHeader::Size);
    if (HislipHeader::parse(head.constData(), quint64(MaxControlPayload), h) != HislipHeader::Valid)
      return fatal();
    if (m_async->bytesAvailable() < qint64(HislipHeader::Size + h.length))
      return;
    m_async->skip(HislipHeader::Size);
    asyncMessage(h, m_async->read(qint64(h.length)));
  }
}

void SimHislipSession::asyncMessage(const HislipHeader& h, const QByteArray& payload)
{
  switch (h.type) {
  case HislipHeader::AsyncMaximumMessageSize:
    // A payload of any other size leaves the client's maximum unchanged, but is still answered
    // with ours.
    if (payload.size() == qsizetype(SizeField)) {
      const quint64 v = BigEndian::get64(payload.constData());
      // Capped at 2^30 bytes. pump keeps header plus payload of each reply message within this
      // maximum.
      m_clientMax = qint64(qMin<quint64>(v, quint64(1) << 30));
    }
    return send(m_async, HislipHeader::AsyncMaximumMessageSizeResponse, 0, 0,
                sizeField(quint64(m_maxMessage)));
  case HislipHeader::AsyncDeviceClear:
    m_link->clear();
    // From here until DeviceClearComplete, syncReceived reads data and discards it.
    m_clearing = true;
    return send(m_async, HislipHeader::AsyncDeviceClearAcknowledge, 0, 0);
  case HislipHeader::AsyncStatusQuery:
    // The status byte travels in the header's control field.
    return send(m_async, HislipHeader::AsyncStatusResponse, m_link->statusByte(), 0);
  default:
    return send(m_async, HislipHeader::Error, UnrecognizedMessageType, 0);
  }
}

// Goes on while the socket takes each message at once; Qt's bytesWritten
// brings the next turn once it has sent what the socket did not take.
void SimHislipSession::pump()
{
  // Payload room per message is the client's maximum less one header, at least 1 byte. A client
  // maximum of 2 MiB still gets payloads of ReplyPiece.
  const qint64 room = qMax<qint64>(1, m_clientMax - qint64(HislipHeader::Size));
  qint64 turn = Turn;
  // Stops once the socket holds unsent bytes or the outflow is busy; their bytesWritten and
  // drained signals call pump again.
  while (m_sync && m_link->hasOutput() && m_sync->bytesToWrite() == 0 && m_outflow->idle() &&
         turn > 0) {
    m_chunk.resize(qMin<qint64>(room, ReplyPiece));
    bool end = false;
    const qint64 n = m_link->take(m_chunk.data(), m_chunk.size(), end);
    // Nothing yet and no END: the link's outputReady brings the rest.
    if (n <= 0 && !end)
      break;
    send(m_sync, end ? HislipHeader::DataEnd : HislipHeader::Data, 0, m_replyId,
         QByteArrayView(m_chunk).first(n));
    turn -= n;
  }
  // A full turn went out and more is ready, so the rest is queued behind other connections'
  // events.
  if (turn <= 0 && m_sync && m_link->hasOutput() && m_sync->bytesToWrite() == 0 &&
      m_outflow->idle())
    QMetaObject::invokeMethod(this, &SimHislipSession::pump, Qt::QueuedConnection);
}

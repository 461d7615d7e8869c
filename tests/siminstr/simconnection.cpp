#include "simconnection.h"

#include "simcommandtable.h"
#include "siminstrument.h"

#include <QSharedPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const qint64 HighWater = 4 * 1024 * 1024;
const qint64 StreamChunk = 1024 * 1024;
// An instrument's input buffer: a line longer than this outside of blocks
// (a peer that never sends the newline) overruns it and ends the connection.
const quint64 MaxLineBytes = 1024 * 1024;

// The framer knows the "#<digits>" block only. A message whose command
// carries a "#(size)" block is its header, size bytes and the newline;
// -1 when the message does not start so (or its header is not in yet).
qint64 parenMessageSize(const QByteArray& in)
{
  const QByteArrayView head = QByteArrayView(in).first(qMin<qsizetype>(in.size(), 4096));
  const qsizetype mark = head.indexOf(",#(");
  const qsizetype newline = head.indexOf('\n');
  if (mark < 0 || (newline >= 0 && newline < mark))
    return -1;
  const qsizetype close = head.indexOf(')', mark + 3);
  bool ok = close > mark + 3;
  const qint64 size = ok ? head.sliced(mark + 3, close - mark - 3).toByteArray().toLongLong(&ok) : 0;
  return ok && size >= 0 ? close + 1 + size + 1 : -1;
}

} // namespace

SimConnection::SimConnection(QTcpSocket* socket, SimInstrument& instrument, QObject* parent)
  : QObject(parent), m_socket(socket), m_instrument(instrument)
{
  socket->setParent(this);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QTcpSocket::readyRead, this, &SimConnection::received);
  connect(socket, &QTcpSocket::bytesWritten, this, &SimConnection::pump);
  connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  ++m_instrument.connections;
}

void SimConnection::received()
{
  // Read into a buffer that keeps its size from one large block to the next.
  if (m_in.isEmpty() && m_spare.capacity() > m_in.capacity())
    m_in.swap(m_spare);
  const qsizetype old = m_in.size();
  const qint64 avail = m_socket->bytesAvailable();
  m_in.resize(old + avail);
  m_in.resize(old + qMax<qint64>(0, m_socket->read(m_in.data() + old, avail)));
  if (!m_control && m_instrument.receiveCut >= 0) {
    m_instrument.receiveCut -= m_in.size() - old;
    if (m_instrument.receiveCut < 0) {
      m_instrument.receiveCut = -1;
      m_socket->abort();
      return;
    }
  }
  while (m_scanned < m_in.size()) {
    bool ended = false;
    if (m_scanned == 0 && m_parenEnd < 0)
      m_parenEnd = parenMessageSize(m_in);
    if (m_parenEnd >= 0) {
      if (m_in.size() < m_parenEnd)
        break;
      m_scanned = qsizetype(m_parenEnd);
      m_parenEnd = -1;
    } else {
      m_scanned += qsizetype(m_framer.scan(m_in.constData() + m_scanned, size_t(m_in.size() - m_scanned), ended));
      if (!ended && m_framer.textBytes() > MaxLineBytes) {
        m_instrument.pushError(-363, "Input buffer overrun");
        m_in.clear();
        m_socket->abort();
        return;
      }
      if (!ended)
        break;
    }
    QByteArray message;
    if (m_scanned == m_in.size())
      message.swap(m_in); // a large block is handed on without a copy
    else
      message = m_in.left(m_scanned);
    m_in.remove(0, message.size());
    m_scanned = 0;
    message.chop(1);
    m_messages << message;
  }
  processMessages();
}

void SimConnection::processMessages()
{
  while (!m_busy && !m_stalled && !m_messages.isEmpty()) {
    execute(m_messages.takeFirst());
    if (m_reply.isEmpty())
      continue;
    m_reply.last().bytes += '\n';
    if (!m_control)
      applyFault(m_reply);
    m_busy = true;
    QList<Part> parts;
    parts.swap(m_reply);
    auto deliver = [this, parts]() {
      if (m_trickleBytes > 0)
        return trickle(parts);
      m_out += parts;
      pump();
    };
    if (m_instrument.replyDelayMs > 0 && !m_control)
      QTimer::singleShot(m_instrument.replyDelayMs, this, deliver);
    else
      deliver();
  }
}

void SimConnection::execute(QByteArray message)
{
  const QList<SimCommand> commands = SimCommand::split(message);
  for (const SimCommand& c : commands) {
    const QList<QByteArray> nodes = c.header.split(':');
    if (nodes.size() == 2 && (nodes[0] == "SIM" || nodes[0] == "SIMULATOR")
        && (nodes[1] == "CONT" || nodes[1] == "CONTROL")) {
      m_control = true;
      continue;
    }
    if (!m_control)
      m_instrument.record(QString::fromLatin1(c.header) + (c.args.isEmpty() ? "" : " ")
                                  + QString::fromLatin1(c.args.first(qMin<qsizetype>(256, c.args.size())).toByteArray()));
    const SimHandler* handler = SimCommandTable::global().find(c.header);
    if (handler && !m_control && m_instrument.refused.contains(QString::fromLatin1(c.header))) {
      m_instrument.pushError(-113, "Undefined header");
      if (c.isQuery())
        reply(QByteArray()); // an empty answer, so the error queue tells the story
    } else if (handler)
      (*handler)(m_instrument, c, *this);
    else
      m_instrument.pushError(-113, "Undefined header");
  }
  if (message.capacity() > m_spare.capacity()) {
    message.resize(0);
    m_spare.swap(message);
  }
}

void SimConnection::reply(const QByteArray& text)
{
  if (!m_reply.isEmpty())
    m_reply.last().bytes += ';';
  Part p;
  p.bytes = text;
  m_reply << p;
}

void SimConnection::replyStream(const QByteArray& head, qint64 size, SimProducer producer)
{
  reply(head);
  Part p;
  p.streamLeft = size;
  p.producer = std::move(producer);
  m_reply << p;
  m_reply << Part(); // what follows the stream
}

void SimConnection::applyFault(QList<Part>& parts)
{
  const SimInstrument::Fault f = m_instrument.takeFault();
  switch (f.kind) {
  case SimInstrument::NoFault:
    break;
  case SimInstrument::Garbage:
    parts = {Part()};
    static const char garbage[] = "\x01\xfe@garbage%&\x7f\n";
    parts[0].bytes = QByteArray(garbage, sizeof garbage - 1);
    break;
  case SimInstrument::BadHeader:
    if (!parts[0].bytes.isEmpty())
      parts[0].bytes[0] = 'X';
    break;
  case SimInstrument::Trickle:
    m_trickleBytes = qMax<qint64>(1, f.bytes);
    break;
  default:
    m_budget = f.bytes;
    m_budgetAction = f.kind;
    break;
  }
}

// A text reply sent in pieces with pauses between them; the connection
// takes its next message once the last piece is out.
void SimConnection::trickle(const QList<Part>& parts)
{
  QByteArray all;
  for (const Part& p : parts)
    all += p.bytes;
  const qint64 piece = m_trickleBytes;
  m_trickleBytes = 0;
  auto* timer = new QTimer(this);
  auto sent = QSharedPointer<qint64>::create(0);
  const auto next = [this, timer, all, piece, sent]() {
    m_socket->write(all.mid(*sent, piece));
    *sent += piece;
    if (*sent < all.size())
      return;
    timer->deleteLater();
    m_busy = false;
    QTimer::singleShot(0, this, &SimConnection::processMessages);
  };
  connect(timer, &QTimer::timeout, this, next);
  timer->start(SimInstrument::TrickleMs);
  next();
}

void SimConnection::send(QByteArray chunk)
{
  if (m_budget >= 0 && chunk.size() >= m_budget) {
    chunk.truncate(m_budget);
    m_socket->write(chunk);
    m_budget = -1;
    m_out.clear();
    switch (m_budgetAction) {
    case SimInstrument::Stall:
      m_stalled = true;
      m_messages.clear();
      break;
    case SimInstrument::Drop:
      m_stalled = true;
      m_socket->disconnectFromHost();
      break;
    default: // Short: the reply ends early, the connection goes on
      m_socket->write("\n");
      break;
    }
    return;
  }
  if (m_budget >= 0)
    m_budget -= chunk.size();
  m_socket->write(chunk);
}

void SimConnection::pump()
{
  while (!m_out.isEmpty() && m_socket->bytesToWrite() < HighWater) {
    Part& p = m_out.first();
    if (p.streamLeft > 0) {
      QByteArray chunk(qMin(p.streamLeft, StreamChunk), Qt::Uninitialized);
      const qint64 n = p.producer(chunk.data(), chunk.size());
      if (n <= 0) { // the source failed: end the reply where it stands
        p.streamLeft = 0;
        continue;
      }
      chunk.truncate(n);
      p.streamLeft -= n;
      send(chunk);
      continue;
    }
    const QByteArray bytes = p.bytes;
    m_out.removeFirst();
    if (!bytes.isEmpty())
      send(bytes);
  }
  if (m_busy && m_out.isEmpty() && !m_stalled) {
    m_busy = false;
    m_budget = -1; // a fault never outlives the reply it was meant for
    QTimer::singleShot(0, this, &SimConnection::processMessages);
  }
}

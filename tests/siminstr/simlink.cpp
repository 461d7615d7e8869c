#include "tests/siminstr/simlink.h"

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

#include <QPointer>
#include <QTimer>

#include <csignal>
#include <cstring>

namespace {

// An instrument's input buffer: a line longer than this outside of blocks
// (a peer that never sends the newline) overruns it and ends the link.
const quint64 MaxLineBytes = 1024 * 1024;
const quint8 ErrorQueueBit = 0x04;
const quint8 MessageAvailableBit = 0x10;
const qint64 StreamPiece = 64 * 1024;

// A message that came with END may still end in a newline of its own.
bool endsInNewline(QByteArrayView message)
{
  MessageFramer framer;
  bool ended = false;
  return framer.scan(message.data(), size_t(message.size()), ended) == size_t(message.size()) &&
         ended;
}

bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r';
}

// Appends with room to spare: QByteArray's own append may move the whole
// buffer for each piece, which makes a block of 100 MB cost gigabytes of
// copying.
void appendGrowing(QByteArray& to, const char* data, qint64 n)
{
  if (to.capacity() - to.size() < n)
    to.reserve(qMax(2 * to.capacity(), to.size() + qsizetype(n)));
  to.append(data, qsizetype(n));
}

} // namespace

SimLink::SimLink(SimInstrument& instrument, QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
{
}

SimLink::~SimLink()
{
  setTrickling(false);
}

bool SimLink::received(qint64 n)
{
  if (m_control || m_instrument.receiveCut < 0)
    return true;
  m_instrument.receiveCut -= n;
  if (m_instrument.receiveCut >= 0)
    return true;
  m_instrument.receiveCut = -1;
  m_in.clear();
  dropStream();
  emit dropRequested();
  return false;
}

// The bytes of the block that streams, straight to its sink; returns how
// many of data were its.
qint64 SimLink::stream(const char* data, qint64 n)
{
  if (!m_sink)
    return 0;
  const qint64 k = qMin(n, m_sinkLeft);
  m_sink->write(data, k);
  m_sinkLeft -= k;
  // What follows the block is text again.
  if (m_sinkLeft == 0)
    m_framer.reset();
  return k;
}

void SimLink::dropStream()
{
  m_sink.reset();
  m_sinkLeft = 0;
  m_blockAt = -1;
}

void SimLink::receiveStream(const char* data, qint64 n)
{
  if (!received(n))
    return;
  const qint64 streamed = stream(data, n);
  // Kept in a buffer that keeps its size from one large block to the next.
  if (m_in.isEmpty() && m_spare.capacity() > m_in.capacity())
    m_in.swap(m_spare);
  appendGrowing(m_in, data + streamed, n - streamed);
  while (m_scanned < m_in.size()) {
    bool ended = false;
    m_scanned += qsizetype(
        m_framer.scan(m_in.constData() + m_scanned, size_t(m_in.size() - m_scanned), ended));
    if (!ended && m_framer.textBytes() > MaxLineBytes) {
      m_instrument.pushError(-363, "Input buffer overrun");
      m_in.clear();
      m_scanned = 0;
      dropStream();
      emit dropRequested();
      return;
    }
    if (!ended)
      break;
    // A large block is handed on without a copy; only what follows it moves.
    QByteArray rest = m_scanned == m_in.size() ? QByteArray() : m_in.mid(m_scanned);
    QByteArray message;
    message.swap(m_in);
    message.truncate(m_scanned);
    m_in.swap(rest);
    m_scanned = 0;
    message.chop(1);
    endMessage(message);
  }
  processMessages();
}

void SimLink::receiveMessage(const char* data, qint64 n, bool end)
{
  if (!received(n))
    return;
  const qint64 streamed = stream(data, n);
  if (m_in.isEmpty() && m_spare.capacity() > m_in.capacity())
    m_in.swap(m_spare);
  appendGrowing(m_in, data + streamed, n - streamed);
  if (!end)
    return processMessages();
  QByteArray message;
  message.swap(m_in);
  if (endsInNewline(QByteArrayView(message).sliced(qMax<qsizetype>(0, m_blockAt))))
    message.chop(1);
  endMessage(message);
  processMessages();
}

// A whole message, queued with the sink of its block when that streamed.
void SimLink::endMessage(QByteArray text)
{
  Message m;
  m.text = text;
  if (m_blockAt >= 0) {
    m.blockAt = m_blockAt;
    if (m_sinkLeft == 0)
      m.sink = m_sink;
  }
  dropStream();
  m_messages << m;
}

// A message coming in on an idle link whose first command takes a block
// streams that block, once the first bytes of its parameters are in for
// the history: the block's bytes go to the command's sink from here on,
// the rest of the message gathers as usual.
void SimLink::openStream()
{
  if (m_sink || m_blockAt >= 0 || m_busy || m_stalled || !m_messages.isEmpty() || m_in.isEmpty())
    return;
  SimBlockStart start;
  if (!start.find(m_in))
    return;
  const qint64 present = m_in.size() - start.dataAt;
  const SimBlockHandler* handler = SimCommandTable::global().findBlock(start.command.header);
  if (!handler || present >= start.size ||
      m_in.size() - start.argsAt < SimInstrument::RecordedArgBytes ||
      (!m_control && m_instrument.refused.contains(QString::fromLatin1(start.command.header))))
    return;
  if (!m_control) {
    m_instrument.record(start.command.header, QByteArrayView(m_in).sliced(start.argsAt));
    noticeTrigger(start.command.header);
  }
  m_sink = (*handler)(m_instrument, start.command, start.size);
  m_sink->write(m_in.constData() + start.dataAt, present);
  m_sinkLeft = start.size - present;
  m_blockAt = start.dataAt;
  m_in.truncate(start.dataAt);
  m_scanned = m_in.size();
}

void SimLink::processMessages()
{
  while (!m_busy && !m_stalled && !m_messages.isEmpty()) {
    Message m = m_messages.takeFirst();
    if (m.blockAt >= 0)
      finishStream(m);
    else
      execute(m.text);
    if (m.text.capacity() > m_spare.capacity()) {
      m.text.resize(0);
      m_spare.swap(m.text);
    }
    if (m_reply.isEmpty())
      continue;
    m_reply.last().bytes += '\n';
    m_reply.last().last = true;
    int delayMs = m_instrument.replyDelayMs;
    bool hold = false;
    if (!m_control) {
      hold = strikeTrigger(delayMs);
      applyFault(m_reply);
    }
    m_busy = true;
    QList<Part> parts;
    parts.swap(m_reply);
    const quint64 generation = m_generation;
    auto deliver = [this, parts, generation]() {
      if (generation != m_generation)
        return; // cleared while the reply waited
      if (m_trickleBytes > 0)
        return trickle(parts);
      m_out += parts;
      emit outputReady();
    };
    if (hold) {
      const QPointer<SimLink> self(this);
      m_instrument.awaitStep([self, deliver] {
        if (self)
          deliver();
      });
    } else if (delayMs > 0 && !m_control)
      QTimer::singleShot(delayMs, this, deliver);
    else
      deliver();
  }
  openStream();
}

// The streamed command takes effect once its message has ended; the
// commands after it in the message run as usual. A block cut short, or
// followed by anything but more commands, was never a valid block.
void SimLink::finishStream(const Message& message)
{
  const QByteArrayView rest = QByteArrayView(message.text).sliced(message.blockAt);
  qsizetype next = 0;
  while (next < rest.size() && isBlank(rest[next]))
    ++next;
  if (!message.sink || (next < rest.size() && rest[next] != ';')) {
    m_instrument.pushError(-161, "Invalid block data");
    return;
  }
  message.sink->finish();
  if (next < rest.size())
    execute(rest.sliced(next + 1));
}

void SimLink::execute(QByteArrayView message)
{
  const QList<SimCommand> commands = SimCommand::split(message);
  for (const SimCommand& c : commands) {
    const QList<QByteArray> nodes = c.header.split(':');
    if (nodes.size() == 2 && (nodes[0] == "SIM" || nodes[0] == "SIMULATOR") &&
        (nodes[1] == "CONT" || nodes[1] == "CONTROL")) {
      m_control = true;
      continue;
    }
    if (!m_control)
      m_instrument.record(c.header, c.args);
    const SimHandler* handler = SimCommandTable::global().find(c.header);
    if (handler && !m_control && m_instrument.refused.contains(QString::fromLatin1(c.header))) {
      m_instrument.pushError(-113, "Undefined header");
      if (c.isQuery())
        reply(QByteArray()); // an empty answer, so the error queue tells the story
    } else if (handler)
      (*handler)(m_instrument, c, *this);
    else
      m_instrument.pushError(-113, "Undefined header");
    if (!m_control)
      noticeTrigger(c.header);
  }
}

void SimLink::reply(const QByteArray& text)
{
  if (!m_reply.isEmpty())
    m_reply.last().bytes += ';';
  Part p;
  p.bytes = text;
  m_reply << p;
}

void SimLink::replyStream(const QByteArray& head, qint64 size, SimProducer producer)
{
  reply(head);
  Part p;
  p.streamLeft = size;
  p.producer = std::move(producer);
  m_reply << p;
  m_reply << Part(); // what follows the stream
}

void SimLink::noticeTrigger(const QByteArray& header)
{
  const QString error = m_instrument.trigger.commandRan(header);
  if (!error.isEmpty())
    m_instrument.pushRawError(error);
}

// A trigger's fault takes the place of the one set for the next reply;
// true when the reply is held for the test's word.
bool SimLink::strikeTrigger(int& delayMs)
{
  const SimTrigger::Strike strike = m_instrument.trigger.replyReady();
  if (!strike.fault.isEmpty())
    SimInstrument::parseFault(strike.fault, m_instrument.fault);
  if (strike.delayMs > 0)
    delayMs = strike.delayMs;
  if (strike.pause)
    ::raise(SIGSTOP);
  return strike.hold;
}

void SimLink::applyFault(QList<Part>& parts)
{
  const SimInstrument::Fault f = m_instrument.takeFault();
  switch (f.kind) {
  case SimInstrument::NoFault:
    break;
  case SimInstrument::Garbage: {
    static const char garbage[] = "\x01\xfe@garbage%&\x7f\n";
    Part p;
    p.bytes = QByteArray(garbage, sizeof garbage - 1);
    p.last = true;
    parts = {p};
    break;
  }
  case SimInstrument::BadHeader:
    if (!parts[0].bytes.isEmpty())
      parts[0].bytes[0] = 'X';
    break;
  case SimInstrument::ParenHeader:
    // "#<d><n>" becomes "#(<n>)", or announces the fault's count instead.
    if (parts[0].bytes.startsWith('#') && parts[0].bytes.size() >= 2) {
      const int digits = parts[0].bytes[1] - '0';
      const QByteArray length =
          f.bytes > 0 ? QByteArray::number(f.bytes) : parts[0].bytes.mid(2, digits);
      parts[0].bytes = "#(" + length + ")" + parts[0].bytes.mid(2 + digits);
    }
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

// A text reply let out in pieces with pauses between them, or, while the
// instrument is paced, one piece at each of the test's steps.
void SimLink::trickle(const QList<Part>& parts)
{
  const QByteArray all = wholeReply(parts);
  const qint64 piece = m_trickleBytes;
  m_trickleBytes = 0;
  setTrickling(true);
  m_trickled = 0;
  m_trickleSize = all.size();
  if (m_instrument.paced) {
    dripOnStep(all, piece, m_generation);
    return;
  }
  auto* timer = new QTimer(this);
  const quint64 generation = m_generation;
  const auto next = [this, timer, all, piece, generation]() {
    if (generation != m_generation || letOut(all, piece))
      timer->deleteLater();
  };
  connect(timer, &QTimer::timeout, this, next);
  timer->start(SimInstrument::TrickleMs);
  next();
}

// The next piece of a trickled reply; true with its last.
bool SimLink::letOut(const QByteArray& all, qint64 piece)
{
  Part p;
  p.bytes = all.mid(m_trickled, piece);
  m_trickled += piece;
  m_instrument.letOutBytes += p.bytes.size();
  p.last = m_trickled >= all.size();
  m_out << p;
  if (p.last) {
    setTrickling(false);
    m_trickled = 0;
  }
  emit outputReady();
  return p.last;
}

// Once the pace is off again, the rest goes at once.
void SimLink::dripOnStep(const QByteArray& all, qint64 piece, quint64 generation)
{
  if (generation != m_generation)
    return;
  while (!letOut(all, piece)) {
    if (m_instrument.paced) {
      const QPointer<SimLink> self(this);
      m_instrument.awaitStep([self, all, piece, generation] {
        if (self)
          self->dripOnStep(all, piece, generation);
      });
      return;
    }
  }
}

// A reply's text and the bytes of its streams, made at once: a trickled
// block is a small one.
QByteArray SimLink::wholeReply(const QList<Part>& parts)
{
  QByteArray all;
  for (const Part& p : parts) {
    all += p.bytes;
    for (qint64 left = p.streamLeft; left > 0;) {
      const qsizetype at = all.size();
      all.resize(at + qsizetype(left));
      const qint64 made = p.producer(all.data() + at, left);
      all.resize(at + qsizetype(qMax<qint64>(0, made)));
      if (made <= 0)
        break; // the source failed: the reply ends where it stands
      left -= made;
    }
  }
  return all;
}

// The instrument counts the replies that are let out in pieces now, and
// what one that ends early (a clear, the link's end) never let out.
void SimLink::setTrickling(bool on)
{
  if (on != m_trickling)
    m_instrument.trickling += on ? 1 : -1;
  if (m_trickling && !on)
    m_instrument.unsentBytes += qMax<qint64>(0, m_trickleSize - m_trickled);
  m_trickling = on;
}

// The fault's count of bytes is out: the reply stalls, drops the link or
// ends early.
void SimLink::strike()
{
  ++m_instrument.cutReplies;
  m_budget = -1;
  switch (m_budgetAction) {
  case SimInstrument::Stall:
    m_stalled = true;
    m_messages.clear();
    m_out.clear();
    break;
  case SimInstrument::Drop:
    m_stalled = true;
    m_out.clear();
    QTimer::singleShot(0, this, [this]() { emit dropRequested(); });
    break;
  default: { // Short: the reply ends early, the link goes on
    while (!m_out.isEmpty() && !m_out.first().last)
      m_out.removeFirst();
    if (!m_out.isEmpty())
      m_out.removeFirst();
    Part end;
    end.bytes = "\n";
    end.last = true;
    m_out.prepend(end);
    break;
  }
  }
  m_headAt = 0;
  m_staged.clear();
  m_stagedAt = 0;
}

qint64 SimLink::take(char* to, qint64 max, bool& end)
{
  end = false;
  qint64 total = 0;
  while (total < max && !m_stalled && !m_out.isEmpty()) {
    if (m_budget == 0) {
      strike();
      continue;
    }
    Part& p = m_out.first();
    qint64 want = max - total;
    if (m_budget > 0)
      want = qMin(want, m_budget);
    qint64 n = 0;
    if (p.streamLeft > 0 && m_stagedAt == m_staged.size() && want >= StreamPiece) {
      // A large piece is made straight where it goes.
      n = p.producer(to + total, qMin(want, p.streamLeft));
      if (n <= 0) { // the source failed: end the reply where it stands
        p.streamLeft = 0;
        continue;
      }
      p.streamLeft -= n;
    } else if (p.streamLeft > 0) {
      // Made in pieces of its own: a source may make nothing of a few bytes.
      if (m_stagedAt == m_staged.size()) {
        m_staged.resize(qMin(p.streamLeft, StreamPiece));
        const qint64 made = p.producer(m_staged.data(), m_staged.size());
        m_staged.resize(qMax<qint64>(0, made));
        m_stagedAt = 0;
        if (made <= 0) { // the source failed: end the reply where it stands
          p.streamLeft = 0;
          continue;
        }
      }
      n = qMin(want, qint64(m_staged.size()) - m_stagedAt);
      std::memcpy(to + total, m_staged.constData() + m_stagedAt, size_t(n));
      m_stagedAt += n;
      p.streamLeft -= n;
    } else {
      n = qMin(want, qint64(p.bytes.size()) - m_headAt);
      std::memcpy(to + total, p.bytes.constData() + m_headAt, size_t(n));
      m_headAt += n;
    }
    total += n;
    if (m_budget > 0)
      m_budget -= n;
    if (p.streamLeft > 0 || m_headAt < p.bytes.size())
      continue;
    const bool last = p.last;
    m_out.removeFirst();
    m_headAt = 0;
    if (last) {
      end = true;
      break;
    }
  }
  if (m_out.isEmpty() && m_busy && !m_stalled && !m_trickling)
    finishReply();
  return total;
}

void SimLink::finishReply()
{
  m_busy = false;
  m_budget = -1; // a fault never outlives the reply it was meant for
  QTimer::singleShot(0, this, &SimLink::processMessages);
}

bool SimLink::hasOutput() const
{
  return !m_stalled && !m_out.isEmpty();
}

void SimLink::dropReplies()
{
  ++m_generation;
  m_reply.clear();
  m_out.clear();
  m_headAt = 0;
  m_staged.clear();
  m_stagedAt = 0;
  m_busy = false;
  setTrickling(false);
  m_budget = -1;
  m_trickleBytes = 0;
}

void SimLink::clear()
{
  ++m_instrument.deviceClears;
  dropReplies();
  m_in.clear();
  m_scanned = 0;
  dropStream();
  m_framer.reset();
  m_messages.clear();
  m_stalled = false;
}

quint8 SimLink::statusByte() const
{
  return quint8((m_instrument.hasErrors() ? ErrorQueueBit : 0) |
                (hasOutput() ? MessageAvailableBit : 0));
}

#include "instrument/visa/rpcchannel.h"

#include "instrument/visa/xdr.h"

#include <algorithm>
#include <chrono>
#include <sys/uio.h>

namespace {

const size_t MarkBytes = 4;
// A reply's header with an empty verifier: its transaction id, message
// type, reply status, the verifier's flavour and length, and the
// acceptance status.
const size_t PlainHeaderWords = 6;
const uint32_t Reply = 1;
const size_t MaxWordsBefore = 8;

} // namespace

ViStatus RpcChannel::connect(const std::string& host, unsigned short port, long long deadlineMs)
{
  m_record.reset();
  m_detail.clear();
  // Transaction ids differ from one connection to the next.
  m_xid = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  m_unanswered = 0;
  return m_socket.connectTcp(host, port, deadlineMs);
}

// A channel closed with a call the instrument has not taken in whole drops
// it: a record delivered after we gave up on it would still run.
void RpcChannel::close()
{
  m_socket.abort();
  m_record.reset();
  m_unanswered = 0;
  m_directLeft = 0;
}

ViStatus RpcChannel::broken(ViStatus status, const std::string& why)
{
  m_detail = why;
  close();
  return status;
}

ViStatus RpcChannel::send(uint32_t program, uint32_t version, uint32_t procedure,
                          const std::vector<char>& args, const char* data, size_t n,
                          long long deadlineMs)
{
  if (!m_socket.isOpen())
    return VI_ERROR_CONN_LOST;
  std::vector<char> head(4);
  RpcReply::call(head, ++m_xid, program, version, procedure);
  head.insert(head.end(), args.begin(), args.end());
  static const char zeros[4] = {};
  const size_t pad = (4 - n % 4) % 4;
  RpcRecord::mark(head.data(), uint32_t(head.size() - 4 + n + pad));
  iovec parts[3] = {
      {head.data(), head.size()}, {const_cast<char*>(data), n}, {const_cast<char*>(zeros), pad}};
  const ViStatus status = m_socket.send(parts, 3, deadlineMs);
  if (status == VI_ERROR_CONN_LOST)
    return broken(status, "the instrument closed the connection");
  // A send cut short closed the socket: nothing is owed then.
  if (status == VI_SUCCESS)
    ++m_unanswered;
  return status;
}

long long RpcChannel::movedOn(long long deadlineMs) const
{
  if (deadlineMs < 0 || !m_timeout || *m_timeout == VI_TMO_INFINITE)
    return deadlineMs;
  return std::max(deadlineMs, StreamSocket::now() + *m_timeout);
}

ViStatus RpcChannel::receive(std::vector<char>& reply, size_t& resultsAt, long long deadlineMs,
                             bool moving)
{
  // Bytes of a reply that went to a target are gone: it cannot be taken up.
  if (m_directLeft > 0)
    return broken(VI_ERROR_IO, "a reply cut short was received in part");
  while (!m_record.complete()) {
    if (m_socket.buffered() == 0) {
      // A fragment's bytes go from the socket into the record.
      size_t room = 0;
      char* to = m_record.room(room);
      size_t got = 0;
      const ViStatus status =
          room > 0 ? m_socket.take(to, room, got, deadlineMs) : m_socket.fill(deadlineMs);
      if (status == VI_ERROR_CONN_LOST)
        return broken(status, "the instrument closed the connection " + m_record.progress());
      if (status != VI_SUCCESS)
        return status;
      m_record.filled(got);
      if (moving)
        deadlineMs = movedOn(deadlineMs);
    }
    m_socket.consume(m_record.feed(m_socket.data(), m_socket.buffered()));
    if (m_record.failed())
      return broken(VI_ERROR_IO, m_record.error());
  }
  std::string why;
  std::vector<char>& record = m_record.bytes();
  if (m_unanswered == 0)
    return broken(VI_ERROR_IO, "an RPC reply came to no call");
  // Replies come in the order of their calls.
  const uint32_t xid = m_xid - uint32_t(m_unanswered) + 1;
  if (!RpcReply::parse(record.data(), record.size(), xid, resultsAt, why))
    return broken(VI_ERROR_IO, why);
  reply.swap(record);
  m_record.reset();
  --m_unanswered;
  return VI_SUCCESS;
}

// Exactly n bytes straight from the connection; each byte moves the
// deadline on, as for a reply that keeps coming.
ViStatus RpcChannel::receiveBytes(char* to, size_t n, size_t& got, long long& deadlineMs)
{
  for (got = 0; got < n;) {
    size_t piece = 0;
    const ViStatus status = m_socket.takeDirect(to + got, n - got, piece, deadlineMs);
    if (status == VI_ERROR_CONN_LOST)
      return broken(status, "the instrument closed the connection within a reply");
    if (status != VI_SUCCESS)
      return status;
    got += piece;
    m_directLeft -= std::min(m_directLeft, piece);
    deadlineMs = movedOn(deadlineMs);
  }
  return VI_SUCCESS;
}

// Whether the head received is that of a plain, accepted reply to the
// oldest call, of one fragment within the record's limit that ends with an
// opaque of n bytes.
bool RpcChannel::plainReply(const char* head, size_t headBytes, const OpaqueTarget& target,
                            size_t& n)
{
  size_t fragment = 0;
  const bool last = RpcRecord::readMark(head, fragment);
  XdrReader in(head + MarkBytes, headBytes - MarkBytes);
  const uint32_t xid = in.u32();
  const uint32_t type = in.u32();
  const uint32_t replyStatus = in.u32();
  in.u32(); // the verifier's flavour
  const uint32_t verifierBytes = in.u32();
  const uint32_t accepted = in.u32();
  for (size_t w = 0; w < target.wordsBefore; ++w)
    in.u32();
  n = in.u32();
  return in.ok() && last && type == Reply && replyStatus == 0 && verifierBytes == 0 &&
         accepted == 0 && xid == m_xid - uint32_t(m_unanswered) + 1 &&
         fragment <= m_record.limit() &&
         fragment == headBytes - MarkBytes + n + XdrWriter::padding(n);
}

// The head is read to the opaque's length word and no further, so that the
// opaque's bytes come straight from the connection; a fragment too short
// for it is not waited past. A reply of another shape goes on into the
// record, the head first.
ViStatus RpcChannel::receiveOpaque(std::vector<char>& reply, size_t& resultsAt,
                                   OpaqueTarget& target, long long deadlineMs)
{
  target.taken = false;
  target.bytes = 0;
  if (m_record.started() || m_directLeft > 0 || m_unanswered == 0 ||
      target.wordsBefore > MaxWordsBefore)
    return receive(reply, resultsAt, deadlineMs, true);
  char head[MarkBytes + 4 * (PlainHeaderWords + MaxWordsBefore + 1)];
  const size_t headBytes = MarkBytes + 4 * (PlainHeaderWords + target.wordsBefore + 1);
  size_t got = 0;
  ViStatus status = receiveBytes(head, MarkBytes, got, deadlineMs);
  size_t fragment = 0;
  if (status == VI_SUCCESS && RpcRecord::readMark(head, fragment) &&
      fragment >= headBytes - MarkBytes) {
    size_t more = 0;
    status = receiveBytes(head + MarkBytes, headBytes - MarkBytes, more, deadlineMs);
    got += more;
  }
  size_t n = 0;
  if (got < headBytes || !plainReply(head, headBytes, target, n)) {
    m_record.feed(head, got);
    if (m_record.failed())
      return broken(VI_ERROR_IO, m_record.error());
    return status != VI_SUCCESS ? status : receive(reply, resultsAt, deadlineMs, true);
  }
  if (target.atHead)
    target.atHead(XdrReader(head + MarkBytes + 4 * PlainHeaderWords,
                            headBytes - MarkBytes - 4 * PlainHeaderWords),
                  n);
  const size_t into = std::min(n, target.room);
  reply.assign(head + MarkBytes, head + headBytes);
  resultsAt = 4 * PlainHeaderWords;
  target.restAt = reply.size();
  reply.resize(target.restAt + n - into);
  char padding[4];
  const size_t pad = XdrWriter::padding(n);
  m_directLeft = n + pad;
  status = receiveBytes(target.to, into, got, deadlineMs);
  if (status == VI_SUCCESS)
    status = receiveBytes(reply.data() + target.restAt, n - into, got, deadlineMs);
  if (status == VI_SUCCESS)
    status = receiveBytes(padding, pad, got, deadlineMs);
  if (status != VI_SUCCESS)
    return status;
  --m_unanswered;
  target.taken = true;
  target.bytes = into;
  target.rest = n - into;
  return VI_SUCCESS;
}

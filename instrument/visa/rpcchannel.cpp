#include "instrument/visa/rpcchannel.h"

#include <algorithm>
#include <chrono>
#include <sys/uio.h>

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

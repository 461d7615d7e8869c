#include "instrument/visa/tcpsession.h"

#include <algorithm>
#include <cstring>
#include <sys/uio.h>

ViStatus TcpSession::connect()
{
  m_framer.reset();
  const long long until = StreamSocket::deadlineAfter(StreamSocket::ConnectTimeoutMs);
  const ViStatus status = m_socket.connectTcp(m_resource.host, m_resource.port, until);
  m_socket.setNoDelay(m_noDelay);
  return status;
}

// A new connection: the bytes of the old one that the instrument has not
// taken go with it, so that no block it was sent completes after the clear.
ViStatus TcpSession::clear()
{
  m_socket.abort();
  return connect() == VI_SUCCESS ? VI_SUCCESS : VI_ERROR_CONN_LOST;
}

ViStatus TcpSession::setAttribute(ViAttr attr, ViAttrState value)
{
  const ViStatus status = Session::setAttribute(attr, value);
  if (status == VI_SUCCESS && attr == VI_ATTR_TCPIP_NODELAY)
    m_socket.setNoDelay(m_noDelay);
  return status;
}

ViStatus TcpSession::readStatusByte(ViUInt16&)
{
  return VI_ERROR_NSUP_OPER; // a raw socket has no status byte of its own
}

ViStatus TcpSession::read(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  returned = 0;
  if (count == 0)
    return VI_SUCCESS_MAX_CNT;
  // The time-out counts from the last byte received: a slow but steady
  // instrument is no stalled one.
  long long until = deadline();
  for (;;) {
    if (m_socket.buffered() > 0) {
      const size_t n = std::min<size_t>(count - returned, m_socket.buffered());
      bool ended = false;
      const size_t k = m_framer.scan(m_socket.data(), n, ended);
      std::memcpy(buf + returned, m_socket.data(), k);
      m_socket.consume(k);
      returned += ViUInt32(k);
      if (ended)
        return VI_SUCCESS;
      if (returned == count)
        return VI_SUCCESS_MAX_CNT;
      continue;
    }
    // The bytes of a block go from the socket to the caller.
    const size_t block = size_t(std::min<uint64_t>(count - returned, m_framer.blockLeft()));
    if (block > 0) {
      char* to = reinterpret_cast<char*>(buf) + returned;
      size_t got = 0;
      const ViStatus status = m_socket.take(to, block, got, until);
      if (status != VI_SUCCESS)
        return status;
      until = deadline();
      bool ended = false;
      m_framer.scan(to, got, ended);
      returned += ViUInt32(got);
      if (returned == count)
        return VI_SUCCESS_MAX_CNT;
      continue;
    }
    const ViStatus status = m_socket.fill(until);
    if (status != VI_SUCCESS)
      return status;
    until = deadline();
  }
}

ViStatus TcpSession::write(const char* data, size_t count, ViUInt32& returned)
{
  returned = 0;
  if (!m_socket.isOpen())
    return VI_ERROR_CONN_LOST;
  static const char end = '\n';
  iovec parts[2] = {{const_cast<char*>(data), count},
                    {const_cast<char*>(&end), m_sendEnd ? 1u : 0u}};
  const ViStatus status = m_socket.send(parts, 2, deadline());
  if (status == VI_SUCCESS)
    returned = ViUInt32(count);
  return status;
}

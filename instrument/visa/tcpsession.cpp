#include "tcpsession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

const size_t RecvChunk = 256 * 1024;
const ViUInt32 ConnectTimeoutMs = 5000;

long long nowMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template <typename T> void put(void* to, T value)
{
  std::memcpy(to, &value, sizeof value); // exactly the attribute's own size
}

} // namespace

TcpSession::TcpSession(const ResourceName& resource) : m_resource(resource) {}

TcpSession::~TcpSession()
{
  disconnect();
}

void TcpSession::disconnect()
{
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  m_head = m_tail = 0;
  m_framer.reset();
}

ViStatus TcpSession::connect()
{
  disconnect();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(m_resource.port);
  if (getaddrinfo(m_resource.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return VI_ERROR_RSRC_NFOUND;
  ViStatus status = VI_ERROR_RSRC_NFOUND;
  const long long until = nowMs() + ConnectTimeoutMs;
  for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0)
      continue;
    m_fd = fd;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      int err = errno;
      if (err == EINPROGRESS) {
        if (!waitFor(POLLOUT, until)) {
          status = VI_ERROR_TMO;
          err = ETIMEDOUT;
        } else {
          socklen_t len = sizeof err;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        }
      }
      if (err != 0) {
        ::close(fd);
        m_fd = -1;
        continue;
      }
    }
    const int on = m_noDelay ? 1 : 0;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    status = VI_SUCCESS;
  }
  freeaddrinfo(found);
  return status;
}

ViStatus TcpSession::clear()
{
  return connect() == VI_SUCCESS ? VI_SUCCESS : VI_ERROR_CONN_LOST;
}

long long TcpSession::deadline() const
{
  if (m_timeout == VI_TMO_INFINITE)
    return -1;
  return nowMs() + m_timeout;
}

bool TcpSession::waitFor(short events, long long deadlineMs) const
{
  for (;;) {
    int wait = -1;
    if (deadlineMs >= 0)
      wait = int(std::max<long long>(0, deadlineMs - nowMs()));
    pollfd p{m_fd, events, 0};
    const int r = ::poll(&p, 1, wait);
    if (r > 0)
      return true;
    if (r == 0)
      return false;
    if (errno != EINTR)
      return true; // let the following call report the error
  }
}

// Receives what the socket holds into the input buffer.
ViStatus TcpSession::fill(long long deadlineMs)
{
  if (m_fd < 0)
    return VI_ERROR_CONN_LOST;
  if (!waitFor(POLLIN, deadlineMs))
    return VI_ERROR_TMO;
  // Only called once everything received has been delivered.
  m_head = m_tail = 0;
  if (m_in.size() < RecvChunk)
    m_in.resize(RecvChunk);
  const ssize_t r = ::recv(m_fd, m_in.data(), RecvChunk, 0);
  if (r > 0) {
    m_tail = size_t(r);
    return VI_SUCCESS;
  }
  if (r < 0 && (errno == EAGAIN || errno == EINTR))
    return VI_SUCCESS;
  ::close(m_fd); // the peer is gone; what was received is still delivered
  m_fd = -1;
  return VI_ERROR_CONN_LOST;
}

ViStatus TcpSession::read(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  returned = 0;
  if (count == 0)
    return VI_SUCCESS_MAX_CNT;
  const long long until = deadline();
  for (;;) {
    if (m_head < m_tail) {
      const size_t n = std::min<size_t>(count - returned, m_tail - m_head);
      bool ended = false;
      const size_t k = m_framer.scan(m_in.data() + m_head, n, ended);
      std::memcpy(buf + returned, m_in.data() + m_head, k);
      m_head += k;
      returned += ViUInt32(k);
      if (ended)
        return VI_SUCCESS;
      if (returned == count)
        return VI_SUCCESS_MAX_CNT;
      continue;
    }
    const ViStatus status = fill(until);
    if (status != VI_SUCCESS)
      return status;
  }
}

ViStatus TcpSession::write(const char* data, size_t count, ViUInt32& returned)
{
  returned = 0;
  if (m_fd < 0)
    return VI_ERROR_CONN_LOST;
  static const char end = '\n';
  size_t sent = 0;
  const size_t total = count + (m_sendEnd ? 1 : 0);
  const long long until = deadline();
  while (sent < total) {
    iovec parts[2];
    int nparts = 0;
    if (sent < count)
      parts[nparts++] = {const_cast<char*>(data) + sent, count - sent};
    if (m_sendEnd)
      parts[nparts++] = {const_cast<char*>(&end), 1};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = size_t(nparts);
    const ssize_t r = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
    if (r > 0) {
      sent += size_t(r);
      returned = ViUInt32(std::min(sent, count));
      continue;
    }
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0 && errno == EAGAIN) {
      if (!waitFor(POLLOUT, until))
        return VI_ERROR_TMO;
      continue;
    }
    ::close(m_fd);
    m_fd = -1;
    return VI_ERROR_CONN_LOST;
  }
  return VI_SUCCESS;
}

ViStatus TcpSession::setAttribute(ViAttr attr, ViAttrState value)
{
  const bool isBool = value == VI_TRUE || value == VI_FALSE;
  switch (attr) {
  case VI_ATTR_TMO_VALUE:
    if (value > VI_TMO_INFINITE)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_timeout = ViUInt32(value);
    return VI_SUCCESS;
  case VI_ATTR_TERMCHAR_EN:
    if (!isBool)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_termCharEnabled = ViBoolean(value);
    return VI_SUCCESS;
  case VI_ATTR_TERMCHAR:
    if (value > 0xFF)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_termChar = ViUInt8(value);
    return VI_SUCCESS;
  case VI_ATTR_SEND_END_EN:
    if (!isBool)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_sendEnd = ViBoolean(value);
    return VI_SUCCESS;
  case VI_ATTR_TCPIP_NODELAY: {
    if (!isBool)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_noDelay = ViBoolean(value);
    const int on = m_noDelay ? 1 : 0;
    if (m_fd >= 0)
      setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return VI_SUCCESS;
  }
  case VI_ATTR_RD_BUF_OPER_MODE:
  case VI_ATTR_WR_BUF_OPER_MODE:
    if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_WHEN_FULL)
      return VI_ERROR_NSUP_ATTR_STATE;
    (attr == VI_ATTR_RD_BUF_OPER_MODE ? m_readBufMode : m_writeBufMode) = ViUInt16(value);
    return VI_SUCCESS;
  case VI_ATTR_INTF_TYPE:
  case VI_ATTR_INTF_NUM:
  case VI_ATTR_RSRC_NAME:
    return VI_ERROR_ATTR_READONLY;
  default:
    return VI_ERROR_NSUP_ATTR;
  }
}

ViStatus TcpSession::getAttribute(ViAttr attr, void* value) const
{
  if (!value)
    return VI_ERROR_INV_PARAMETER;
  switch (attr) {
  case VI_ATTR_TMO_VALUE: put<ViUInt32>(value, m_timeout); break;
  case VI_ATTR_TERMCHAR_EN: put<ViBoolean>(value, m_termCharEnabled); break;
  case VI_ATTR_TERMCHAR: put<ViUInt8>(value, m_termChar); break;
  case VI_ATTR_SEND_END_EN: put<ViBoolean>(value, m_sendEnd); break;
  case VI_ATTR_TCPIP_NODELAY: put<ViBoolean>(value, m_noDelay); break;
  case VI_ATTR_RD_BUF_OPER_MODE: put<ViUInt16>(value, m_readBufMode); break;
  case VI_ATTR_WR_BUF_OPER_MODE: put<ViUInt16>(value, m_writeBufMode); break;
  case VI_ATTR_INTF_TYPE: put<ViUInt16>(value, m_resource.interfaceType); break;
  case VI_ATTR_INTF_NUM: put<ViUInt16>(value, m_resource.interfaceNumber); break;
  case VI_ATTR_RSRC_NAME: {
    const size_t n = std::min<size_t>(m_resource.canonical.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(value, m_resource.canonical.data(), n);
    static_cast<char*>(value)[n] = '\0';
    break;
  }
  default:
    return VI_ERROR_NSUP_ATTR;
  }
  return VI_SUCCESS;
}

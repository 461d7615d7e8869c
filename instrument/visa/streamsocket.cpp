#include "instrument/visa/streamsocket.h"

#include "instrument/visa/callinterrupt.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A local socket's sender holds this much in flight: a large message then
// passes without a wait every few hundred KB.
const int LocalSendRoom = 4 * 1024 * 1024;
// While the peer has bytes of ours to take, a wait looks this often whether
// it took some.
const int TakeLookMs = 50;
// What a paced connection's system holds of ours that has not gone out:
// beyond what the peer's own window takes, a send waits for the peer.
const int PacedUnsentBytes = 128 * 1024;

} // namespace

StreamSocket::~StreamSocket()
{
  close();
}

long long StreamSocket::now()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long StreamSocket::deadlineAfter(ViUInt32 timeoutMs)
{
  return timeoutMs == VI_TMO_INFINITE ? -1 : now() + timeoutMs;
}

ViUInt32 StreamSocket::remaining(long long deadlineMs)
{
  if (deadlineMs < 0)
    return ViUInt32(VI_TMO_INFINITE);
  return ViUInt32(std::max<long long>(0, deadlineMs - now()));
}

void StreamSocket::close()
{
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  m_unread = -1;
  m_head = m_tail = 0;
}

void StreamSocket::abort()
{
  if (m_fd >= 0 && unreadBytes() > 0) {
    const linger reset{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close();
}

void StreamSocket::setNoDelay(bool on)
{
  const int value = on ? 1 : 0;
  if (m_fd >= 0)
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// Our bytes that the peer has not taken yet: a stream socket's send queue
// (on TCP, those it has not acknowledged).
int StreamSocket::unreadBytes() const
{
  int n = 0;
  return m_fd >= 0 && ::ioctl(m_fd, SIOCOUTQ, &n) == 0 ? n : 0;
}

// The deadline, or a time-out after the last byte of ours the peer took
// when that is later.
long long StreamSocket::extended(long long deadlineMs)
{
  // A call ended from outside waits only for what its ending needs, within
  // the bound that its ending sets: the peer's pace no longer counts.
  if (deadlineMs < 0 || !m_timeout || *m_timeout == VI_TMO_INFINITE ||
      (m_interrupt && m_interrupt->ended()))
    return deadlineMs;
  const int unread = unreadBytes();
  if (m_unread >= 0 && unread < m_unread)
    m_takenAt = now();
  m_unread = unread;
  return std::max(deadlineMs, m_takenAt + *m_timeout);
}

bool StreamSocket::waitFor(short events, long long deadlineMs)
{
  for (;;) {
    const long long until = extended(deadlineMs);
    long long wait = until < 0 ? -1 : std::min<long long>(remaining(until), 1 << 30);
    const bool looking = until >= 0 && m_unread > 0;
    if (looking)
      wait = std::min<long long>(wait, TakeLookMs);
    const int interruptFd = m_interrupt ? m_interrupt->fd() : -1;
    pollfd p[2] = {{m_fd, events, 0}, {interruptFd, POLLIN, 0}};
    const int r = ::poll(p, interruptFd >= 0 ? 2 : 1, int(wait));
    if (r > 0 && (p[1].revents & POLLIN)) {
      if (!m_interrupt->take())
        continue;
      m_interrupted = true;
      return false;
    }
    if (r > 0)
      return true;
    if (r < 0 && errno != EINTR)
      return true; // the call that follows reports the error
    if (r == 0 && !looking)
      return false;
    if (r == 0 && now() >= extended(deadlineMs))
      return false;
  }
}

ViStatus StreamSocket::finishConnect(int fd, long long deadlineMs)
{
  m_fd = fd;
  int err = 0;
  if (errno == EINPROGRESS || errno == EAGAIN) {
    if (!waitFor(POLLOUT, deadlineMs)) {
      close();
      return VI_ERROR_TMO;
    }
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  } else {
    err = errno;
  }
  if (err != 0) {
    close();
    return VI_ERROR_RSRC_NFOUND;
  }
  return VI_SUCCESS;
}

ViStatus StreamSocket::connectTcp(const std::string& host, unsigned short port,
                                  long long deadlineMs)
{
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() ||
      getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return VI_ERROR_RSRC_NFOUND;
  ViStatus status = VI_ERROR_RSRC_NFOUND;
  for (addrinfo* a = found; a && status != VI_SUCCESS && status != VI_ERROR_TMO; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0)
      continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      m_fd = fd;
      status = VI_SUCCESS;
    } else {
      status = finishConnect(fd, deadlineMs);
    }
  }
  freeaddrinfo(found);
  if (status == VI_SUCCESS)
    setNoDelay(true);
  if (status == VI_SUCCESS && m_paced)
    setsockopt(m_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &PacedUnsentBytes, sizeof PacedUnsentBytes);
  return status;
}

ViStatus StreamSocket::connectLocal(const std::string& path, long long deadlineMs)
{
  close();
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path)
    return VI_ERROR_RSRC_NFOUND;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return VI_ERROR_ALLOC;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &LocalSendRoom, sizeof LocalSendRoom);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    m_fd = fd;
    return VI_SUCCESS;
  }
  return finishConnect(fd, deadlineMs);
}

ViStatus StreamSocket::send(const void* data, size_t n, long long deadlineMs)
{
  iovec part{const_cast<void*>(data), n};
  return send(&part, 1, deadlineMs);
}

ViStatus StreamSocket::send(const iovec* parts, int count, long long deadlineMs)
{
  std::vector<iovec> left(parts, parts + count);
  size_t first = 0;
  bool started = false;
  while (first < left.size()) {
    if (left[first].iov_len == 0) {
      ++first;
      continue;
    }
    if (m_fd < 0)
      return VI_ERROR_CONN_LOST;
    msghdr msg{};
    msg.msg_iov = left.data() + first;
    msg.msg_iovlen = left.size() - first;
    const ssize_t r = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0 && errno == EAGAIN) {
      m_interrupted = false;
      if (waitFor(POLLOUT, deadlineMs))
        continue;
      // A write ended from outside leaves our earlier bytes queued too: the
      // peer would still be taking them in, slowly, when a clear came.
      if (started || m_interrupted)
        close();
      return VI_ERROR_TMO;
    }
    if (r < 0) {
      close();
      return VI_ERROR_CONN_LOST;
    }
    size_t sent = size_t(r);
    if (sent > 0) {
      started = true;
      m_takenAt = now();
      m_unread = -1;
    }
    while (sent > 0 && first < left.size()) {
      const size_t k = std::min(sent, left[first].iov_len);
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + k;
      left[first].iov_len -= k;
      sent -= k;
      if (left[first].iov_len == 0)
        ++first;
    }
  }
  return VI_SUCCESS;
}

void StreamSocket::consume(size_t n)
{
  m_head += std::min(n, buffered());
  if (m_head == m_tail)
    m_head = m_tail = 0;
}

// At least one byte into `to`, waiting only when none has come yet: a
// stream that keeps coming costs one call a piece.
ViStatus StreamSocket::receive(char* to, size_t max, size_t& got, long long deadlineMs)
{
  got = 0;
  for (;;) {
    const ssize_t r = ::recv(m_fd, to, max, 0);
    if (r > 0) {
      got = size_t(r);
      return VI_SUCCESS;
    }
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0 && errno == EAGAIN) {
      if (!waitFor(POLLIN, deadlineMs))
        return VI_ERROR_TMO;
      continue;
    }
    // The peer is gone; what was received is still delivered.
    ::close(m_fd);
    m_fd = -1;
    return VI_ERROR_CONN_LOST;
  }
}

ViStatus StreamSocket::fill(long long deadlineMs)
{
  if (m_fd < 0)
    return VI_ERROR_CONN_LOST;
  if (m_in.size() < BufferSize)
    m_in.resize(BufferSize);
  if (m_tail == m_in.size() && m_head == 0)
    return VI_SUCCESS; // full: the caller takes from it first
  if (m_tail == m_in.size()) {
    std::memmove(m_in.data(), data(), buffered());
    m_tail -= m_head;
    m_head = 0;
  }
  size_t got = 0;
  const ViStatus status = receive(m_in.data() + m_tail, m_in.size() - m_tail, got, deadlineMs);
  m_tail += got;
  return status;
}

ViStatus StreamSocket::fillTo(size_t n, long long deadlineMs)
{
  if (m_head > 0 && m_head + n > BufferSize) {
    std::memmove(m_in.data(), data(), buffered());
    m_tail -= m_head;
    m_head = 0;
  }
  while (buffered() < n) {
    const ViStatus status = fill(deadlineMs);
    if (status != VI_SUCCESS)
      return status;
  }
  return VI_SUCCESS;
}

ViStatus StreamSocket::take(char* to, size_t max, size_t& got, long long deadlineMs)
{
  got = 0;
  if (max > 0 && max < BufferSize / 2 && buffered() == 0) {
    const ViStatus status = fill(deadlineMs);
    if (status != VI_SUCCESS)
      return status;
  }
  return takeDirect(to, max, got, deadlineMs);
}

ViStatus StreamSocket::takeDirect(char* to, size_t max, size_t& got, long long deadlineMs)
{
  got = 0;
  if (max == 0)
    return VI_SUCCESS;
  if (buffered() > 0) {
    got = std::min(max, buffered());
    std::memcpy(to, data(), got);
    consume(got);
    return VI_SUCCESS;
  }
  if (m_fd < 0)
    return VI_ERROR_CONN_LOST;
  return receive(to, max, got, deadlineMs);
}

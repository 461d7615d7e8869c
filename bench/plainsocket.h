#ifndef PLAINSOCKET_H
#define PLAINSOCKET_H

#include <arpa/inet.h>
#include <cstddef>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// What loopback and the simulator give without our library: a blocking
// socket (Nagle off, as our sessions have it) to a port of loopback.
inline int plainConnection(unsigned short port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const int on = 1;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

inline bool sendAll(int fd, const char* data, size_t n)
{
  while (n > 0) {
    const ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL);
    if (r <= 0)
      return false;
    data += r;
    n -= size_t(r);
  }
  return true;
}

// Reads a short reply up to its newline.
inline bool awaitLine(int fd)
{
  char reply[16];
  for (ssize_t r = 0; r == 0 || reply[r - 1] != '\n';) {
    const ssize_t got = ::recv(fd, reply + r, sizeof reply - size_t(r), 0);
    if (got <= 0 || r + got >= ssize_t(sizeof reply))
      return false;
    r += got;
  }
  return true;
}

#endif

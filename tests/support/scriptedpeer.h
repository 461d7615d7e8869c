#ifndef SCRIPTEDPEER_H
#define SCRIPTEDPEER_H

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A peer on a free loopback port that answers from a script, for the
// replies no simulator gives: each connection, in the order they come,
// runs the next script on a thread of its own, while the test calls our
// library (which blocks) on its own thread.
//
//   ScriptedPeer peer;
//   peer.start({[](ScriptedPeer::Connection& c) { QByteArray call; c.readRecord(call);
//   c.send(reply); }});
class ScriptedPeer
{
public:
  class Connection
  {
  public:
    explicit Connection(int fd)
        : m_fd(fd)
    {
    }

    // Exactly n bytes; false when the other side has gone or waits passed.
    bool read(QByteArray& out, int n)
    {
      out.resize(n);
      int got = 0;
      while (got < n) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, WaitMs) <= 0)
          return false;
        const ssize_t r = ::recv(m_fd, out.data() + got, size_t(n - got), 0);
        if (r <= 0)
          return false;
        got += int(r);
      }
      return true;
    }
    // One ONC RPC record, its fragments joined.
    bool readRecord(QByteArray& record)
    {
      record.clear();
      for (;;) {
        QByteArray mark, fragment;
        if (!read(mark, 4))
          return false;
        const quint32 word = quint32(uchar(mark[0])) << 24 | quint32(uchar(mark[1])) << 16 |
                             quint32(uchar(mark[2])) << 8 | quint32(uchar(mark[3]));
        if (!read(fragment, int(word & 0x7FFFFFFF)))
          return false;
        record += fragment;
        if (word & 0x80000000u)
          return true;
      }
    }
    // One HiSLIP message: its header and payload.
    bool readHislip(QByteArray& header, QByteArray& payload)
    {
      if (!read(header, 16))
        return false;
      quint64 length = 0;
      for (int k = 8; k < 16; ++k)
        length = length << 8 | uchar(header[k]);
      return read(payload, int(length));
    }
    void send(const QByteArray& bytes)
    {
      ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }
    // Reads nothing more until the test lets go (or the promise behind
    // `released` is gone), so that the other side's sends fill the buffers.
    static void stall(const std::shared_future<void>& released)
    {
      released.wait_for(std::chrono::milliseconds(WaitMs));
    }
    // Keeps the connection until the other side closes it.
    void hold()
    {
      char c;
      pollfd p{m_fd, POLLIN, 0};
      while (::poll(&p, 1, WaitMs) > 0 && ::recv(m_fd, &c, 1, 0) > 0) {
      }
    }

  private:
    static constexpr int WaitMs = 10000;
    int m_fd;
  };
  typedef std::function<void(Connection&)> Script;

  ~ScriptedPeer()
  {
    wait();
    if (m_listener >= 0)
      ::close(m_listener);
  }

  // Until every script has run to its end, so that what they saw can be
  // looked at.
  void wait()
  {
    if (m_acceptor.joinable())
      m_acceptor.join();
    for (std::thread& t : m_threads)
      if (t.joinable())
        t.join();
  }

  // receiveBuffer, when given, is the size of every connection's receive
  // buffer: a peer that stops reading then blocks the other side soon.
  bool start(const QList<Script>& scripts, int receiveBuffer = 0)
  {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener >= 0 && receiveBuffer > 0)
      ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this, scripts]() {
      for (const Script& script : scripts) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, AcceptWaitMs) <= 0)
          return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
          return;
        m_threads.emplace_back([fd, script]() {
          Connection c(fd);
          script(c);
          ::close(fd);
        });
      }
    });
    return true;
  }

  quint16 port() const { return m_port; }

private:
  static constexpr int AcceptWaitMs = 10000;
  int m_listener = -1;
  quint16 m_port = 0;
  std::thread m_acceptor;
  std::vector<std::thread> m_threads;
};

#endif

#ifndef STREAMSOCKET_H
#define STREAMSOCKET_H

#include "instrument/visa/zvisa.h"

#include <string>
#include <vector>

struct iovec;
class CallInterrupt;

// A non-blocking stream connection (TCP, or a local socket) with a receive
// buffer, where every wait ends at a deadline: the one transport under
// every session of the library.
class StreamSocket
{
public:
  StreamSocket() = default;
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // Milliseconds of a monotonic clock; a deadline of -1 never expires.
  static long long now();
  static long long deadlineAfter(ViUInt32 timeoutMs);
  // What is left of a deadline in milliseconds, for a peer's own time-out.
  static ViUInt32 remaining(long long deadlineMs);

  ViStatus connectTcp(const std::string& host, unsigned short port, long long deadlineMs);
  ViStatus connectLocal(const std::string& path, long long deadlineMs);
  void close();
  // Closes it at once, as a device clear must: what the peer has not taken
  // yet is dropped rather than delivered after the close.
  void abort();
  bool isOpen() const { return m_fd >= 0; }
  void setNoDelay(bool on);
  // The time-out, kept by the socket's owner, that counts from the last
  // byte of ours the peer took: a wait goes on past its deadline while the
  // peer takes what we sent, slowly but steadily. Without it every wait
  // ends at its deadline.
  void followTimeout(const ViUInt32& timeoutMs) { m_timeout = &timeoutMs; }
  // The owner's interrupt: a request ends the wait it finds as its
  // deadline would.
  void followInterrupt(CallInterrupt& interrupt) { m_interrupt = &interrupt; }
  // A paced TCP connection's send returns only once the peer has taken
  // all but what its window holds and a little more: the system would
  // otherwise take megabytes for a slow peer at once, and the sender could
  // tell neither how far the peer is nor how fast. Before the connection.
  void pace() { m_paced = true; }

  // Sends all parts; the connection is closed when the peer has gone, and
  // when the deadline passes with only some of the bytes sent (VI_ERROR_TMO):
  // the peer would take the next message for the rest of this one; and when
  // the owner's interrupt ends the wait. Each byte the peer takes moves the
  // deadline on (followTimeout).
  ViStatus send(const iovec* parts, int count, long long deadlineMs);
  ViStatus send(const void* data, size_t n, long long deadlineMs);

  // The received bytes not taken yet.
  const char* data() const { return m_in.data() + m_head; }
  size_t buffered() const { return m_tail - m_head; }
  void consume(size_t n);
  // Receives what the peer has sent, at least one byte; VI_ERROR_TMO at the
  // deadline, VI_ERROR_CONN_LOST when the peer has gone (what was received
  // before stays buffered).
  ViStatus fill(long long deadlineMs);
  // Fills until n bytes are buffered (n at most the buffer's size).
  ViStatus fillTo(size_t n, long long deadlineMs);
  // Moves up to max bytes to `to`, the buffered ones first, and large
  // amounts straight from the socket without passing the buffer.
  ViStatus take(char* to, size_t max, size_t& got, long long deadlineMs);
  // The same, straight from the socket whatever the amount: nothing beyond
  // max is read from it.
  ViStatus takeDirect(char* to, size_t max, size_t& got, long long deadlineMs);

  // Bytes sent that the peer has not taken yet.
  int unreadBytes() const;
  // Whether the owner's interrupt, not the deadline, ended the last wait
  // of a send.
  bool interrupted() const { return m_interrupted; }

  static const size_t BufferSize = 256 * 1024;
  // How long every link waits for its connection and its opening exchange.
  static const ViUInt32 ConnectTimeoutMs = 5000;

private:
  bool waitFor(short events, long long deadlineMs);
  long long extended(long long deadlineMs);
  ViStatus finishConnect(int fd, long long deadlineMs);
  ViStatus receive(char* to, size_t max, size_t& got, long long deadlineMs);

  int m_fd = -1;
  const ViUInt32* m_timeout = nullptr;
  CallInterrupt* m_interrupt = nullptr;
  bool m_interrupted = false; // the last wait was ended by the interrupt
  long long m_takenAt = 0;    // when the peer was last seen taking bytes of ours
  int m_unread = -1;          // of ours in the socket then; below 0 after we sent more
  bool m_paced = false;
  std::vector<char> m_in;
  size_t m_head = 0;
  size_t m_tail = 0;
};

#endif

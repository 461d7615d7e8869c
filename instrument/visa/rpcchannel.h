#ifndef RPCCHANNEL_H
#define RPCCHANNEL_H

#include "instrument/visa/rpcrecord.h"
#include "instrument/visa/streamsocket.h"
#include "instrument/visa/xdr.h"

#include <functional>
#include <string>
#include <vector>

// ONC RPC calls over one TCP connection; a call may go out before the
// replies to earlier ones have come, which come in the order of their
// calls. A reply that is cut, too large, not the call's, or not a success
// closes the connection: what comes after it cannot be trusted to line up.
class RpcChannel
{
public:
  explicit RpcChannel(size_t maxReply)
      : m_record(maxReply)
  {
  }

  ViStatus connect(const std::string& host, unsigned short port, long long deadlineMs);
  void close();
  bool isOpen() const { return m_socket.isOpen(); }
  // A time-out that counts from the last byte of ours the peer took, and,
  // for a reply that is still moving, from the last byte of it received.
  void followTimeout(const ViUInt32& timeoutMs)
  {
    m_timeout = &timeoutMs;
    m_socket.followTimeout(timeoutMs);
  }
  void followInterrupt(CallInterrupt& interrupt) { m_socket.followInterrupt(interrupt); }

  // Sends a call: the arguments, then data and its padding (an opaque's
  // bytes, sent without a copy).
  ViStatus send(uint32_t program, uint32_t version, uint32_t procedure,
                const std::vector<char>& args, const char* data = nullptr, size_t n = 0,
                long long deadlineMs = -1);
  // Receives the reply to the oldest call unanswered; on success `reply` holds its
  // record and `resultsAt` where the results start. A time-out leaves the
  // reply pending, to be received later. While moving, each byte received
  // moves the deadline on to the followed time-out after it: a large reply
  // that keeps coming is not cut by a time-out meant for a silent peer.
  ViStatus receive(std::vector<char>& reply, size_t& resultsAt, long long deadlineMs,
                   bool moving = false);
  // Receives, as a moving receive() does, the reply to the oldest call
  // unanswered whose results are some words and then an opaque (a read's
  // data), the opaque's first bytes straight into its target where the
  // reply is a plain one of one fragment: `reply` then holds the results
  // up to the opaque's length word, followed by the opaque's bytes that
  // did not fit the target. Else the whole reply goes into `reply` as
  // receive() puts it.
  struct OpaqueTarget
  {
    char* to = nullptr;
    size_t room = 0;
    size_t wordsBefore = 0; // of the results
    // Once the head shows a plain reply, before its opaque's bytes come:
    // the results up to the opaque's length, and that length, for a caller
    // that acts on them at once (asks for the next part of a message).
    std::function<void(XdrReader results, size_t bytes)> atHead;
    bool taken = false; // the opaque went to the target, its rest into the reply:
    size_t bytes = 0;   // to the target
    size_t restAt = 0;  // where the rest starts in the reply
    size_t rest = 0;
  };
  ViStatus receiveOpaque(std::vector<char>& reply, size_t& resultsAt, OpaqueTarget& target,
                         long long deadlineMs);
  // Part of a reply came, and the rest is still to come: only the end of
  // the connection stops it.
  bool replyUnderWay() const
  {
    return m_directLeft > 0 || (m_record.started() && !m_record.complete());
  }
  // Why the connection was closed, in words.
  const std::string& detail() const { return m_detail; }

private:
  ViStatus broken(ViStatus status, const std::string& why);
  ViStatus receiveBytes(char* to, size_t n, size_t& got, long long& deadlineMs);
  bool plainReply(const char* head, size_t headBytes, const OpaqueTarget& target, size_t& n);

  long long movedOn(long long deadlineMs) const;

  StreamSocket m_socket;
  const ViUInt32* m_timeout = nullptr;
  RpcRecord m_record;
  uint32_t m_xid = 0;      // of the call sent last
  size_t m_unanswered = 0; // calls whose replies have not come
  size_t m_directLeft = 0; // of a reply going straight to a target, bytes still to come
  std::string m_detail;
};

#endif

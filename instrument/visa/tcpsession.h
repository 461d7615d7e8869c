#ifndef TCPSESSION_H
#define TCPSESSION_H

#include "messageframer.h"
#include "resourcename.h"
#include "zvisa.h"

#include <vector>

// One instrument session over a raw SCPI socket: the connection, the
// session attributes and the reads that end at the end of a reply.
class TcpSession
{
public:
  explicit TcpSession(const ResourceName& resource);
  ~TcpSession();
  TcpSession(const TcpSession&) = delete;
  TcpSession& operator=(const TcpSession&) = delete;

  ViStatus connect();
  // Drops the link and opens it again: the only device clear a socket has.
  ViStatus clear();
  ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned);
  ViStatus write(const char* data, size_t count, ViUInt32& returned);
  ViStatus setAttribute(ViAttr attr, ViAttrState value);
  ViStatus getAttribute(ViAttr attr, void* value) const;
  unsigned short interfaceType() const { return m_resource.interfaceType; }

private:
  void disconnect();
  // Waits for the socket until the deadline; false on time-out.
  bool waitFor(short events, long long deadlineMs) const;
  long long deadline() const;
  ViStatus fill(long long deadlineMs);

  ResourceName m_resource;
  int m_fd = -1;
  MessageFramer m_framer;
  std::vector<char> m_in; // bytes m_head..m_tail are received, not yet delivered
  size_t m_head = 0;
  size_t m_tail = 0;
  ViUInt32 m_timeout = 2000;
  ViBoolean m_termCharEnabled = VI_FALSE;
  ViUInt8 m_termChar = '\n';
  ViBoolean m_sendEnd = VI_TRUE;
  ViBoolean m_noDelay = VI_TRUE;
  ViUInt16 m_readBufMode = VI_FLUSH_WHEN_FULL;
  ViUInt16 m_writeBufMode = VI_FLUSH_WHEN_FULL;
};

#endif

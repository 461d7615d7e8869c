#ifndef TCPSESSION_H
#define TCPSESSION_H

#include "instrument/visa/messageframer.h"
#include "instrument/visa/session.h"
#include "instrument/visa/streamsocket.h"

// A session over a raw SCPI socket: a reply ends at its newline (outside
// of blocks), END on a write is a newline, and a device clear, which a
// socket does not have, reconnects.
class TcpSession : public Session
{
public:
  explicit TcpSession(const ResourceName& resource)
      : Session(resource)
  {
    m_socket.followTimeout(m_timeout);
    m_socket.followInterrupt(m_interrupt);
    m_socket.pace();
  }

  ViStatus connect() override;
  ViStatus clear() override;
  ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned) override;
  ViStatus write(const char* data, size_t count, ViUInt32& returned) override;
  ViStatus readStatusByte(ViUInt16& status) override;
  ViStatus setAttribute(ViAttr attr, ViAttrState value) override;

private:
  StreamSocket m_socket;
  MessageFramer m_framer;
};

#endif

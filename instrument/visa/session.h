#ifndef SESSION_H
#define SESSION_H

#include "instrument/visa/callinterrupt.h"
#include "instrument/visa/resourcename.h"
#include "instrument/visa/zvisa.h"

#include <memory>
#include <string>

// One instrument session: the attributes every kind of link shares and the
// operations each protocol carries out its own way. A failure keeps, in
// words, what went wrong, for the status description.
class Session
{
public:
  explicit Session(const ResourceName& resource)
      : m_resource(resource)
  {
  }
  virtual ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session of the resource's protocol, not connected yet; null for a
  // resource whose link no parse named.
  static std::shared_ptr<Session> create(const ResourceName& resource);

  virtual ViStatus connect() = 0;
  // The protocol's device clear: what either side held of unfinished
  // messages is dropped.
  virtual ViStatus clear() = 0;
  virtual ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned) = 0;
  virtual ViStatus write(const char* data, size_t count, ViUInt32& returned) = 0;
  virtual ViStatus readStatusByte(ViUInt16& status) = 0;

  virtual ViStatus setAttribute(ViAttr attr, ViAttrState value);
  ViStatus getAttribute(ViAttr attr, void* value) const;

  // One call of the session's user. A call that another thread ended
  // (terminate()) where it would have waited on returns VI_ERROR_ABORT.
  template <typename Call> ViStatus run(Call call)
  {
    m_interrupt.begin();
    const ViStatus status = call();
    return m_interrupt.end() && status == VI_ERROR_TMO ? aborted() : status;
  }
  // False when no call is in progress.
  bool terminate() { return m_interrupt.request(); }

  unsigned short interfaceType() const { return m_resource.interfaceType; }
  // What went wrong in the last failure with this status; empty when the
  // last failure had another one.
  std::string failureDetail(ViStatus status) const;

protected:
  ViStatus fail(ViStatus status, const std::string& detail);
  long long deadline() const;
  ViStatus aborted();

  const ResourceName m_resource;
  ViUInt32 m_timeout = 2000;
  ViBoolean m_termCharEnabled = VI_FALSE;
  ViUInt8 m_termChar = '\n';
  ViBoolean m_sendEnd = VI_TRUE;
  ViBoolean m_noDelay = VI_TRUE;
  // Every wait of a call looks at it: the links' sockets follow it.
  CallInterrupt m_interrupt;

private:
  ViUInt16 m_readBufMode = VI_FLUSH_WHEN_FULL;
  ViUInt16 m_writeBufMode = VI_FLUSH_WHEN_FULL;
  ViStatus m_failure = VI_SUCCESS;
  std::string m_failureDetail;
};

#endif

/*
 * Builds the session for a parsed resource's protocol, and holds the attributes and the failure
 * record that every protocol shares. create() picks the subclass by the resource's kind.
 * setAttribute checks a value against the attribute's range before storing it, and getAttribute
 * writes it back at the attribute's own width. fail() records a status with its reason, which
 * failureDetail() gives back only while that status is still the last failure.
 */
#include "instrument/visa/session.h"

#include "instrument/visa/hislipsession.h"
#include "instrument/visa/streamsocket.h"
#include "instrument/visa/tcpsession.h"
#include "instrument/visa/usbtmcsession.h"
#include "instrument/visa/vxi11session.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T> void put(void* to, T value)
{
  // Copying rather than assigning through a cast also spares the caller's buffer any alignment
  // rule.
  std::memcpy(to, &value, sizeof value); // exactly the attribute's own size
}

} // namespace

std::shared_ptr<Session> Session::create(const ResourceName& resource)
{
  // No default: a kind added to ResourceName without its session here fails
  // the build (-Werror=switch), and one no parse gave is refused.
  switch (resource.kind) {
  case ResourceName::Socket:
    return std::make_shared<TcpSession>(resource);
  case ResourceName::Vxi11:
    return std::make_shared<Vxi11Session>(resource);
  case ResourceName::Hislip:
    return std::make_shared<HislipSession>(resource);
  case ResourceName::UsbTmc:
    return std::make_shared<UsbTmcSession>(resource);
  case ResourceName::NoLink:
    break;
  }
  // Reached for NoLink and for any value outside the enum's cases.
  return nullptr;
}

ViStatus Session::fail(ViStatus status, const std::string& detail)
{
  m_failure = status;
  m_failureDetail = detail;
  return status;
}

std::string Session::failureDetail(ViStatus status) const
{
  // Only the last failure is kept: after a fail() with another status, asking about the earlier
  // one yields an empty string.
  return status == m_failure ? m_failureDetail : std::string();
}

ViStatus Session::aborted()
{
  return fail(VI_ERROR_ABORT, "the program ended the call before it was complete");
}

long long Session::deadline() const
{
  // VI_TMO_INFINITE gives -1, a deadline that never expires; any other value is that many
  // milliseconds from now.
  return StreamSocket::deadlineAfter(m_timeout);
}

ViStatus Session::setAttribute(ViAttr attr, ViAttrState value)
{
  // Only VI_TRUE and VI_FALSE count as booleans: any other non-zero value is refused rather than
  // taken as true.
  const bool isBool = value == VI_TRUE || value == VI_FALSE;
  switch (attr) {
  case VI_ATTR_TMO_VALUE:
    // VI_TMO_INFINITE is the largest value accepted; anything above it is refused and leaves the
    // time-out unchanged.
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
    // A terminator is a single byte: 0x0A is accepted, 0x100 is refused.
    if (value > 0xFF)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_termChar = ViUInt8(value);
    return VI_SUCCESS;
  case VI_ATTR_SEND_END_EN:
    if (!isBool)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_sendEnd = ViBoolean(value);
    return VI_SUCCESS;
  case VI_ATTR_TCPIP_NODELAY:
    if (!isBool)
      return VI_ERROR_NSUP_ATTR_STATE;
    m_noDelay = ViBoolean(value);
    return VI_SUCCESS;
  case VI_ATTR_RD_BUF_OPER_MODE:
  case VI_ATTR_WR_BUF_OPER_MODE:
    if (value != VI_FLUSH_ON_ACCESS && value != VI_FLUSH_WHEN_FULL)
      return VI_ERROR_NSUP_ATTR_STATE;
    (attr == VI_ATTR_RD_BUF_OPER_MODE ? m_readBufMode : m_writeBufMode) = ViUInt16(value);
    return VI_SUCCESS;
  case VI_ATTR_INTF_TYPE:
  case VI_ATTR_INTF_NUM:
  case VI_ATTR_RSRC_NAME:
    // These come from the resource name, fixed when the session was created.
    return VI_ERROR_ATTR_READONLY;
  default:
    return VI_ERROR_NSUP_ATTR;
  }
}

ViStatus Session::getAttribute(ViAttr attr, void* value) const
{
  if (!value)
    return VI_ERROR_INV_PARAMETER;
  switch (attr) {
  case VI_ATTR_TMO_VALUE:
    put<ViUInt32>(value, m_timeout);
    break;
  case VI_ATTR_TERMCHAR_EN:
    put<ViBoolean>(value, m_termCharEnabled);
    break;
  case VI_ATTR_TERMCHAR:
    put<ViUInt8>(value, m_termChar);
    break;
  case VI_ATTR_SEND_END_EN:
    put<ViBoolean>(value, m_sendEnd);
    break;
  case VI_ATTR_TCPIP_NODELAY:
    put<ViBoolean>(value, m_noDelay);
    break;
  case VI_ATTR_RD_BUF_OPER_MODE:
    put<ViUInt16>(value, m_readBufMode);
    break;
  case VI_ATTR_WR_BUF_OPER_MODE:
    put<ViUInt16>(value, m_writeBufMode);
    break;
  case VI_ATTR_INTF_TYPE:
    put<ViUInt16>(value, m_resource.interfaceType);
    break;
  case VI_ATTR_INTF_NUM:
    put<ViUInt16>(value, m_resource.interfaceNumber);
    break;
  case VI_ATTR_RSRC_NAME: {
    // Copies at most VI_FIND_BUFLEN - 1 characters and always adds the terminator, so the caller's
    // buffer must hold VI_FIND_BUFLEN bytes; a longer name is cut short.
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

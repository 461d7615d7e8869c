#include "instrument/visa/usbtmcsession.h"

#include "instrument/visa/streamsocket.h"
#include "instrument/visa/usbtmcdirectory.h"

#include <algorithm>
#include <strings.h>

namespace {

// What a small read asks the device for; a read of this much or more
// takes the device's bytes straight into the caller's buffer.
const size_t ReadAhead = 1024 * 1024;
const size_t WritePiece = 1024 * 1024;

} // namespace

ViStatus UsbTmcSession::connect()
{
  m_node.reset();
  m_nodeTimeout = 0;
  discardInput();
  const UsbTmcDevice* chosen = nullptr;
  const std::vector<UsbTmcDevice> devices = UsbTmcDirectory::devices();
  for (const UsbTmcDevice& d : devices) {
    const bool same = d.vendorId == m_resource.vendorId && d.productId == m_resource.productId &&
                      strcasecmp(d.serial.c_str(), m_resource.serial.c_str()) == 0 &&
                      (m_resource.usbInterface < 0 || d.interfaceNumber == m_resource.usbInterface);
    if (same && (!chosen || d.interfaceNumber < chosen->interfaceNumber))
      chosen = &d;
  }
  if (!chosen)
    return fail(VI_ERROR_RSRC_NFOUND, "the usbtmc driver has no device " + m_resource.canonical);
  ViStatus status = VI_SUCCESS;
  m_node = UsbTmcNode::open(chosen->node, status);
  if (!m_node)
    return fail(status, "the device node " + chosen->node + " cannot be opened");
  m_node->followInterrupt(m_interrupt);
  return VI_SUCCESS;
}

// The node keeps the session's time-out for its next call.
ViStatus UsbTmcSession::ready()
{
  if (!m_node)
    return VI_ERROR_CONN_LOST;
  if (m_nodeTimeout == m_timeout)
    return VI_SUCCESS;
  const ViStatus status = m_node->setTimeout(m_timeout);
  if (status == VI_SUCCESS)
    m_nodeTimeout = m_timeout;
  return status;
}

// A large write goes to the device in pieces, END with the last only: the
// device takes each in while the next is on its way, where one piece of
// the whole would keep it waiting for all of it.
ViStatus UsbTmcSession::write(const char* data, size_t count, ViUInt32& returned)
{
  returned = 0;
  ViStatus status = ready();
  size_t at = 0;
  do {
    const size_t piece = std::min(count - at, WritePiece);
    const bool last = at + piece == count;
    if (status == VI_SUCCESS)
      status = m_node->write(data + at, piece, last && m_sendEnd);
    if (status != VI_SUCCESS)
      return status;
    at += piece;
    returned = ViUInt32(at);
  } while (at < count);
  return status;
}

void UsbTmcSession::discardInput()
{
  m_fetched.discard();
  m_fetchedEnd = false;
}

ViStatus UsbTmcSession::fetch(char* to, size_t n, size_t& got, bool& end)
{
  got = 0;
  end = false;
  const ViStatus status = m_node->read(to, n, got, end);
  if (status == VI_ERROR_TMO) {
    m_node->abortRead();
    return fail(status, "the device sent no end of message within the time-out");
  }
  return status;
}

// What was read ahead stays the caller's until a device clear: a new
// message does not end the device's reply either.
ViStatus UsbTmcSession::read(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  returned = 0;
  if (count == 0)
    return VI_SUCCESS_MAX_CNT;
  const ViStatus status = ready();
  if (status != VI_SUCCESS)
    return status;
  // The time-out counts from the last byte received: a slow but steady
  // device is no stalled one.
  long long until = deadline();
  for (bool first = true;; first = false) {
    m_fetched.deliver(buf, count, returned);
    if (m_fetched.left() == 0 && m_fetchedEnd) {
      discardInput();
      return VI_SUCCESS;
    }
    if (returned == count)
      return VI_SUCCESS_MAX_CNT;
    // A device that answers with empty parts never ending its message
    // keeps the read no longer than the time-out.
    if (!first && until >= 0 && StreamSocket::now() >= until)
      return fail(VI_ERROR_TMO, "the device did not end its message within the time-out");
    // The kernel's node ends its transfers at its own time-out only: a
    // request to end the call is seen between them.
    if (m_interrupt.take())
      return VI_ERROR_TMO;
    size_t got = 0;
    bool end = false;
    if (count >= ReadAhead) {
      const ViStatus s = fetch(reinterpret_cast<char*>(buf) + returned, count - returned, got, end);
      returned += ViUInt32(got);
      if (s != VI_SUCCESS || end)
        return s;
    } else {
      m_fetched.buffer().resize(ReadAhead);
      const ViStatus s = fetch(m_fetched.buffer().data(), ReadAhead, got, end);
      m_fetched.hold(0, got);
      m_fetchedEnd = end;
      if (s != VI_SUCCESS) {
        m_fetched.deliver(buf, count, returned);
        discardInput();
        return s;
      }
    }
    if (got > 0)
      until = deadline();
  }
}

ViStatus UsbTmcSession::clear()
{
  discardInput();
  ViStatus status = ready();
  if (status == VI_SUCCESS)
    status = m_node->clear();
  if (status != VI_ERROR_CONN_LOST)
    return status;
  // The node went away (unplugged, or its simulator restarted): open it anew.
  status = connect();
  if (status == VI_SUCCESS)
    status = ready();
  return status == VI_SUCCESS ? m_node->clear() : status;
}

ViStatus UsbTmcSession::readStatusByte(ViUInt16& stb)
{
  ViStatus status = ready();
  ViUInt8 value = 0;
  if (status == VI_SUCCESS)
    status = m_node->readStatusByte(value);
  if (status == VI_SUCCESS)
    stb = value;
  return status;
}

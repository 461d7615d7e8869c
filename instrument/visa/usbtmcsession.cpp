#include "usbtmcsession.h"

#include "usbtmcdirectory.h"

#include <strings.h>

ViStatus UsbTmcSession::connect()
{
  m_node.reset();
  m_nodeTimeout = 0;
  const UsbTmcDevice* chosen = nullptr;
  const std::vector<UsbTmcDevice> devices = UsbTmcDirectory::devices();
  for (const UsbTmcDevice& d : devices) {
    const bool same = d.vendorId == m_resource.vendorId && d.productId == m_resource.productId
                      && strcasecmp(d.serial.c_str(), m_resource.serial.c_str()) == 0
                      && (m_resource.usbInterface < 0 || d.interfaceNumber == m_resource.usbInterface);
    if (same && (!chosen || d.interfaceNumber < chosen->interfaceNumber))
      chosen = &d;
  }
  if (!chosen)
    return fail(VI_ERROR_RSRC_NFOUND, "the usbtmc driver has no device " + m_resource.canonical);
  ViStatus status = VI_SUCCESS;
  m_node = UsbTmcNode::open(chosen->node, status);
  if (!m_node)
    return fail(status, "the device node " + chosen->node + " cannot be opened");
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

ViStatus UsbTmcSession::write(const char* data, size_t count, ViUInt32& returned)
{
  returned = 0;
  ViStatus status = ready();
  if (status == VI_SUCCESS)
    status = m_node->write(data, count, m_sendEnd);
  if (status == VI_SUCCESS)
    returned = ViUInt32(count);
  return status;
}

ViStatus UsbTmcSession::read(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  returned = 0;
  if (count == 0)
    return VI_SUCCESS_MAX_CNT;
  ViStatus status = ready();
  size_t got = 0;
  bool end = false;
  if (status == VI_SUCCESS)
    status = m_node->read(reinterpret_cast<char*>(buf), count, got, end);
  returned = ViUInt32(got);
  if (status == VI_ERROR_TMO) {
    m_node->abortRead();
    return fail(status, "the device sent no end of message within the time-out");
  }
  if (status != VI_SUCCESS)
    return status;
  return end ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

ViStatus UsbTmcSession::clear()
{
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

#include "instrument/visa/usbtmcdrivernode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The driver's control calls, by the numbers of its public interface.
const unsigned IoctlGroup = 91;
const unsigned long Clear = _IO(IoctlGroup, 2);
const unsigned long AbortBulkIn = _IO(IoctlGroup, 4);
const unsigned long SetTimeout = _IOW(IoctlGroup, 10, uint32_t);
const unsigned long EomEnable = _IOW(IoctlGroup, 11, uint8_t);
const unsigned long ReadStb = _IOR(IoctlGroup, 18, uint8_t);
const unsigned long MessageInAttributes = _IOR(IoctlGroup, 24, uint8_t);
const uint8_t EndOfMessage = 1;
// The driver takes no shorter time-out.
const ViUInt32 MinTimeoutMs = 100;

} // namespace

UsbTmcDriverNode::~UsbTmcDriverNode()
{
  ::close(m_fd);
}

ViStatus UsbTmcDriverNode::fromErrno(int error)
{
  switch (error) {
  case ETIMEDOUT:
    return VI_ERROR_TMO;
  case ENODEV:
  case ESHUTDOWN:
    return VI_ERROR_CONN_LOST;
  default:
    return VI_ERROR_IO;
  }
}

ViStatus UsbTmcDriverNode::setTimeout(ViUInt32 ms)
{
  uint32_t value = std::max(ms, MinTimeoutMs);
  return ioctl(m_fd, SetTimeout, &value) == 0 ? VI_SUCCESS : fromErrno(errno);
}

// The driver's time-out holds for each of its transfers to the device, not
// for the whole write: a slow but steady device is no stalled one.
ViStatus UsbTmcDriverNode::write(const char* data, size_t n, bool end)
{
  if (m_endOfMessage != int(end)) {
    uint8_t value = end ? 1 : 0;
    if (ioctl(m_fd, EomEnable, &value) != 0)
      return fromErrno(errno);
    m_endOfMessage = int(end);
  }
  size_t at = 0;
  do {
    const ssize_t r = ::write(m_fd, data + at, n - at);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      return fromErrno(errno);
    at += size_t(r);
  } while (at < n);
  return VI_SUCCESS;
}

ViStatus UsbTmcDriverNode::read(char* to, size_t n, size_t& got, bool& end)
{
  got = 0;
  end = false;
  ssize_t r;
  do
    r = ::read(m_fd, to, n);
  while (r < 0 && errno == EINTR);
  if (r < 0)
    return fromErrno(errno);
  got = size_t(r);
  // A short read ended its message; a full one may have too.
  uint8_t attributes = 0;
  end = got < n ||
        (ioctl(m_fd, MessageInAttributes, &attributes) == 0 && (attributes & EndOfMessage));
  return VI_SUCCESS;
}

ViStatus UsbTmcDriverNode::clear()
{
  return ioctl(m_fd, Clear) == 0 ? VI_SUCCESS : fromErrno(errno);
}

ViStatus UsbTmcDriverNode::readStatusByte(ViUInt8& stb)
{
  uint8_t value = 0;
  if (ioctl(m_fd, ReadStb, &value) != 0)
    return fromErrno(errno);
  stb = value;
  return VI_SUCCESS;
}

void UsbTmcDriverNode::abortRead()
{
  ioctl(m_fd, AbortBulkIn);
}

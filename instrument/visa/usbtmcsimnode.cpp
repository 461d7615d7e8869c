/*
 * Carries each driver call over a local socket to the simulated instrument as one request and one
 * answer. call sends the header and bytes in one send, waits for the answer header and reads the
 * answer's bytes into the caller's room; simple is call with no bytes either way. A failure
 * partway closes the socket, so every later call finds it closed and returns connection lost.
 */
#include "instrument/visa/usbtmcsimnode.h"

#include "instrument/visa/bigendian.h"

#include <cerrno>
#include <sys/uio.h>

namespace {

// The simulator keeps the time-out it is given; its answer may take a
// little longer to arrive.
const long long AnswerGraceMs = 1000;

// Only -ETIMEDOUT is a time-out; every other negative result is an I/O error.
ViStatus fromResult(int32_t result)
{
  return result == -ETIMEDOUT ? VI_ERROR_TMO : VI_ERROR_IO;
}

} // namespace

ViStatus UsbTmcSimNode::connect(const std::string& path)
{
  m_socket.followTimeout(m_timeout);
  return m_socket.connectLocal(path, StreamSocket::deadlineAfter(StreamSocket::ConnectTimeoutMs));
}

ViStatus UsbTmcSimNode::call(Operation op, uint32_t argument, const char* data, size_t n,
                             int32_t& result, uint8_t& flags, char* answer, size_t answerMax,
                             size_t& answerSize)
{
  answerSize = 0;
  if (!m_socket.isOpen())
    return VI_ERROR_CONN_LOST;
  // One deadline for request and answer together: with the default 2000 ms it is 3000 ms from now;
  // an infinite time-out gives -1, no deadline.
  const long long until =
      m_timeout == VI_TMO_INFINITE ? -1 : StreamSocket::now() + m_timeout + AnswerGraceMs;
  // Operation in the first byte, the next three zero, argument at offset 4, length at 8; the
  // answer header puts result at 0, flags at 4 and length at 8.
  char head[HeaderSize] = {char(op)};
  BigEndian::put32(head + 4, argument);
  BigEndian::put32(head + 8, uint32_t(n));
  iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(data), n}};
  ViStatus status = m_socket.send(parts, 2, until);
  if (status == VI_SUCCESS)
    status = m_socket.fillTo(HeaderSize, until);
  if (status != VI_SUCCESS) {
    m_socket.close(); // an answer still on its way would answer the next call
    return status;
  }
  result = int32_t(BigEndian::get32(m_socket.data()));
  flags = uint8_t(m_socket.data()[4]);
  const size_t length = BigEndian::get32(m_socket.data() + 8);
  m_socket.consume(HeaderSize);
  // An answer longer than the room would leave its rest in the stream, out of step with the next
  // call, so the link is closed instead.
  if (length > answerMax) {
    m_socket.close();
    return VI_ERROR_IO;
  }
  // take may deliver less than asked, so it is called until the whole answer is in.
  while (answerSize < length) {
    size_t got = 0;
    status = m_socket.take(answer + answerSize, length - answerSize, got, until);
    if (status != VI_SUCCESS) {
      m_socket.close();
      return status;
    }
    answerSize += got;
  }
  return VI_SUCCESS;
}

ViStatus UsbTmcSimNode::simple(Operation op, uint32_t argument, int32_t& result)
{
  uint8_t flags = 0;
  size_t none = 0;
  const ViStatus status = call(op, argument, nullptr, 0, result, flags, nullptr, 0, none);
  if (status != VI_SUCCESS)
    return status;
  return result < 0 ? fromResult(result) : VI_SUCCESS;
}

ViStatus UsbTmcSimNode::setTimeout(ViUInt32 ms)
{
  // Stored before the call, so that call's own deadline already uses the new time-out.
  m_timeout = ms;
  int32_t result = 0;
  return simple(SetTimeout, ms, result);
}

ViStatus UsbTmcSimNode::write(const char* data, size_t n, bool end)
{
  int32_t result = 0;
  uint8_t flags = 0;
  size_t none = 0;
  const ViStatus status = call(Write, end ? EndFlag : 0, data, n, result, flags, nullptr, 0, none);
  if (status != VI_SUCCESS)
    return status;
  return result < 0 ? fromResult(result) : VI_SUCCESS;
}

ViStatus UsbTmcSimNode::read(char* to, size_t n, size_t& got, bool& end)
{
  int32_t result = 0;
  uint8_t flags = 0;
  end = false;
  const ViStatus status = call(Read, uint32_t(n), nullptr, 0, result, flags, to, n, got);
  if (status != VI_SUCCESS)
    return status;
  if (result < 0)
    return fromResult(result);
  end = flags & EndFlag;
  return VI_SUCCESS;
}

ViStatus UsbTmcSimNode::clear()
{
  int32_t result = 0;
  return simple(Clear, 0, result);
}

ViStatus UsbTmcSimNode::readStatusByte(ViUInt8& stb)
{
  int32_t result = 0;
  const ViStatus status = simple(ReadStb, 0, result);
  // The status byte is the low byte of a result that is not negative.
  if (status == VI_SUCCESS)
    stb = ViUInt8(result);
  return status;
}

void UsbTmcSimNode::abortRead()
{
  int32_t result = 0;
  simple(AbortRead, 0, result);
}

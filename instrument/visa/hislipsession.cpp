#include "instrument/visa/hislipsession.h"

#include "instrument/visa/bigendian.h"

#include <algorithm>
#include <sys/uio.h>

namespace {

const uint32_t ClientVersion = 0x0200; // HiSLIP 2.0
const uint32_t VendorId = ('Z' << 8) | 'V';
const uint32_t FirstMessageId = 0xFFFFFF00u;
// The largest message we take: payloads stream through, so this bounds no
// memory, only what a sane peer sends.
const uint64_t ReceiveLimit = 16 * 1024 * 1024;
const size_t MaxText = 1024;
const size_t SizeFieldBytes = 8;
const long long FarewellMs = 100;
const uint8_t RmtDelivered = 1;
const uint8_t Overlapped = 1;
const uint8_t Synchronized = 0;
// Bytes sent and not taken in yet beyond which a clear starts a new session.
const int QueuedForReset = 64 * 1024;
// A clear whose acknowledgement takes longer starts a new session instead:
// the instrument may still be working through what came before it.
const long long ClearGraceMs = 500;

std::string sizeField(uint64_t v)
{
  std::string out(SizeFieldBytes, '\0');
  BigEndian::put64(&out[0], v);
  return out;
}

} // namespace

void HislipSession::resetMessages()
{
  m_messageId = FirstMessageId;
  m_replyId = FirstMessageId - 2;
  m_delivered = false;
  m_inMessage = false;
  m_messageEnds = false;
  m_stale = false;
  m_replyStarted = false;
  m_payloadLeft = 0;
}

ViStatus HislipSession::lost(StreamSocket& channel, ViStatus status)
{
  if (status != VI_ERROR_CONN_LOST)
    return status;
  m_sync.close();
  m_async.close();
  return fail(status, std::string("the instrument closed the HiSLIP ") +
                          (&channel == &m_sync ? "synchronous" : "asynchronous") + " channel");
}

// A peer that breaks the protocol is told so, as far as it listens, and
// the session closes: nothing that follows can be trusted to line up.
ViStatus HislipSession::fatal(const std::string& why)
{
  if (m_sync.isOpen()) {
    HislipHeader h;
    h.type = HislipHeader::FatalError;
    h.control = HislipHeader::PoorlyFormedHeader;
    h.length = why.size();
    char head[HislipHeader::Size];
    h.encode(head);
    iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(why.data()), why.size()}};
    m_sync.send(parts, 2, StreamSocket::now() + FarewellMs);
  }
  m_sync.close();
  m_async.close();
  return fail(VI_ERROR_IO, why + ": the session was closed");
}

ViStatus HislipSession::send(StreamSocket& channel, uint8_t type, uint8_t control,
                             uint32_t parameter, const char* payload, uint64_t n, long long until)
{
  HislipHeader h;
  h.type = type;
  h.control = control;
  h.parameter = parameter;
  h.length = n;
  char head[HislipHeader::Size];
  h.encode(head);
  iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(payload), size_t(n)}};
  const ViStatus status = channel.send(parts, 2, until);
  if (status == VI_ERROR_TMO && !channel.isOpen()) {
    m_sync.close();
    m_async.close();
    m_resetWhy = channel.interrupted()
                     ? "the program ended a HiSLIP message before the instrument had taken it "
                       "whole: the link was reset"
                     : "the instrument took only part of a HiSLIP message within the time-out: "
                       "the link was reset";
    return fail(status, m_resetWhy);
  }
  return lost(channel, status);
}

// A link reset after a message cut short says so on every call until a
// device clear opens it again.
ViStatus HislipSession::notOpen()
{
  return m_resetWhy.empty() ? VI_ERROR_CONN_LOST : fail(VI_ERROR_CONN_LOST, m_resetWhy);
}

ViStatus HislipSession::receiveHeader(StreamSocket& channel, HislipHeader& header, long long until,
                                      bool moving)
{
  while (channel.buffered() < HislipHeader::Size) {
    const size_t before = channel.buffered();
    const ViStatus status = channel.fillTo(before + 1, until);
    if (status != VI_SUCCESS)
      return lost(channel, status);
    // A reply's header that comes a few bytes at a time is a moving reply
    // too: the time-out counts from its last byte.
    if (moving)
      until = deadline();
  }
  switch (HislipHeader::parse(channel.data(), ReceiveLimit, header)) {
  case HislipHeader::NoPrologue:
    return fatal("a HiSLIP message header without the prologue 'HS'");
  case HislipHeader::TooLarge:
    return fatal("a HiSLIP message of " + std::to_string(header.length) + " bytes exceeds the " +
                 std::to_string(ReceiveLimit) + " bytes announced");
  case HislipHeader::Valid:
    break;
  }
  channel.consume(HislipHeader::Size);
  return VI_SUCCESS;
}

ViStatus HislipSession::receivePayload(StreamSocket& channel, uint64_t n, std::string& text,
                                       long long until)
{
  text.clear();
  while (n > 0) {
    if (channel.buffered() == 0) {
      const ViStatus status = channel.fill(until);
      if (status != VI_SUCCESS)
        return lost(channel, status);
    }
    const size_t k = size_t(std::min<uint64_t>(n, channel.buffered()));
    text.append(channel.data(), std::min(k, MaxText - std::min(MaxText, text.size())));
    channel.consume(k);
    n -= k;
  }
  return VI_SUCCESS;
}

ViStatus HislipSession::serverError(StreamSocket& channel, const HislipHeader& header,
                                    long long until)
{
  std::string text;
  const ViStatus status = receivePayload(channel, header.length, text, until);
  if (status != VI_SUCCESS)
    return status;
  if (header.type == HislipHeader::FatalError) {
    m_sync.close();
    m_async.close();
    return fail(VI_ERROR_CONN_LOST, "the instrument ended the HiSLIP session with " +
                                        HislipHeader::fatalText(header.control) +
                                        (text.empty() ? "" : ": " + text));
  }
  return fail(VI_ERROR_IO, "the instrument reports HiSLIP " +
                               HislipHeader::errorText(header.control) +
                               (text.empty() ? "" : ": " + text));
}

// The asynchronous answers carry no message id: one that comes after the
// wait for it ran out is known only by count. It is passed over, never
// taken for the answer to a later request of its kind: a device clear
// completed on an earlier clear's acknowledgement can reach the instrument
// before the clear it completes, and leave it clearing for good.
bool HislipSession::passLateAnswer(uint8_t type)
{
  if (m_lateAnswers[type] == 0)
    return false;
  --m_lateAnswers[type];
  return true;
}

ViStatus HislipSession::awaitAsync(uint8_t type, HislipHeader& header, std::string& payload,
                                   long long until)
{
  for (;;) {
    ViStatus status = receiveHeader(m_async, header, until);
    if (status == VI_ERROR_TMO)
      ++m_lateAnswers[type];
    if (status != VI_SUCCESS)
      return status;
    if (header.type == HislipHeader::FatalError || header.type == HislipHeader::Error)
      return serverError(m_async, header, until);
    status = receivePayload(m_async, header.length, payload, until);
    if (status != VI_SUCCESS || (!passLateAnswer(header.type) && header.type == type))
      return status;
    // Service requests and interruption notices need no answer here.
  }
}

ViStatus HislipSession::connect()
{
  const long long until = StreamSocket::deadlineAfter(StreamSocket::ConnectTimeoutMs);
  m_sync.close();
  m_async.close();
  m_resetWhy.clear();
  m_lateAnswers.fill(0); // owed on channels now closed
  resetMessages();
  const std::string where = "port " + std::to_string(m_resource.port) + " of " + m_resource.host;
  ViStatus status = m_sync.connectTcp(m_resource.host, m_resource.port, until);
  if (status != VI_SUCCESS)
    return fail(status == VI_ERROR_TMO ? status : VI_ERROR_RSRC_NFOUND,
                "no HiSLIP server answers at " + where);
  status = initialize(until);
  // A session that did not open whole takes no message: the next clear
  // starts anew.
  if (status != VI_SUCCESS) {
    m_sync.abort();
    m_async.close();
  }
  return status == VI_ERROR_IO || status == VI_ERROR_CONN_LOST
             ? fail(VI_ERROR_RSRC_NFOUND, failureDetail(status))
             : status;
}

ViStatus HislipSession::initialize(long long until)
{
  const std::string& subAddress = m_resource.device;
  ViStatus status = send(m_sync, HislipHeader::Initialize, 0, ClientVersion << 16 | VendorId,
                         subAddress.data(), subAddress.size(), until);
  HislipHeader h;
  if (status == VI_SUCCESS)
    status = receiveHeader(m_sync, h, until);
  if (status != VI_SUCCESS)
    return status;
  if (h.type == HislipHeader::FatalError || h.type == HislipHeader::Error)
    return serverError(m_sync, h, until);
  if (h.type != HislipHeader::InitializeResponse)
    return fatal("the instrument answers Initialize with HiSLIP message type " +
                 std::to_string(h.type));
  std::string payload;
  status = receivePayload(m_sync, h.length, payload, until);
  const bool overlapped = h.control & Overlapped;
  const uint32_t sessionId = h.parameter & 0xFFFF;
  // The asynchronous channel opens once the session has its id.
  if (status == VI_SUCCESS &&
      m_async.connectTcp(m_resource.host, m_resource.port, until) != VI_SUCCESS)
    return fatal("the HiSLIP server takes no asynchronous channel");
  if (status == VI_SUCCESS)
    status = send(m_async, HislipHeader::AsyncInitialize, 0, sessionId, nullptr, 0, until);
  if (status == VI_SUCCESS)
    status = awaitAsync(HislipHeader::AsyncInitializeResponse, h, payload, until);
  const std::string ours = sizeField(ReceiveLimit);
  if (status == VI_SUCCESS)
    status =
        send(m_async, HislipHeader::AsyncMaximumMessageSize, 0, 0, ours.data(), ours.size(), until);
  if (status == VI_SUCCESS)
    status = awaitAsync(HislipHeader::AsyncMaximumMessageSizeResponse, h, payload, until);
  if (status != VI_SUCCESS)
    return status;
  if (payload.size() != SizeFieldBytes)
    return fatal("the instrument's maximum message size has " + std::to_string(payload.size()) +
                 " bytes, not 8");
  // The size counts the header too; a peer that leaves no room gets one
  // byte a message.
  const uint64_t theirs = BigEndian::get64(payload.data());
  m_maxPayload = theirs > HislipHeader::Size ? theirs - HislipHeader::Size : 1;
  return overlapped ? clearSequence(until) : VI_SUCCESS;
}

ViStatus HislipSession::write(const char* data, size_t count, ViUInt32& returned)
{
  returned = 0;
  if (!m_sync.isOpen())
    return notOpen();
  const long long until = deadline();
  size_t at = 0;
  do {
    const size_t chunk = size_t(std::min<uint64_t>(count - at, m_maxPayload));
    const bool ends = at + chunk == count && m_sendEnd;
    const ViStatus status =
        send(m_sync, ends ? HislipHeader::DataEnd : HislipHeader::Data,
             m_delivered ? RmtDelivered : 0, m_messageId, data + at, chunk, until);
    if (status != VI_SUCCESS)
      return status;
    m_delivered = false;
    if (ends) {
      m_replyId = m_messageId;
      m_stale = m_inMessage; // what is left of an earlier reply
      m_replyStarted = false;
    }
    m_messageId += 2;
    at += chunk;
    returned = ViUInt32(at);
  } while (at < count);
  return VI_SUCCESS;
}

ViStatus HislipSession::skipPayload(long long until)
{
  std::string ignored;
  const ViStatus status = receivePayload(m_sync, m_payloadLeft, ignored, until);
  if (status == VI_SUCCESS)
    m_payloadLeft = 0;
  return status;
}

ViStatus HislipSession::nonDataMessage(const HislipHeader& header, long long until)
{
  if (header.type == HislipHeader::FatalError || header.type == HislipHeader::Error)
    return serverError(m_sync, header, until);
  std::string ignored; // an interruption notice, or a message of no use here
  return receivePayload(m_sync, header.length, ignored, until);
}

ViStatus HislipSession::nextMessage(long long until)
{
  HislipHeader h;
  const ViStatus status = receiveHeader(m_sync, h, until, true);
  if (status != VI_SUCCESS)
    return status;
  if (h.type != HislipHeader::Data && h.type != HislipHeader::DataEnd)
    return nonDataMessage(h, until);
  m_inMessage = true;
  m_messageEnds = h.type == HislipHeader::DataEnd;
  m_stale = h.parameter != m_replyId;
  m_replyStarted = m_replyStarted || !m_stale;
  m_payloadLeft = h.length;
  return VI_SUCCESS;
}

ViStatus HislipSession::read(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  returned = 0;
  if (count == 0)
    return VI_SUCCESS_MAX_CNT;
  if (!m_sync.isOpen())
    return notOpen();
  // The time-out counts from the last byte received: a slow but steady
  // instrument is no stalled one.
  long long until = deadline();
  for (;;) {
    if (m_payloadLeft > 0 && m_stale) {
      const ViStatus status = skipPayload(until);
      if (status != VI_SUCCESS)
        return status;
    }
    while (m_payloadLeft > 0 && returned < count) {
      size_t got = 0;
      const size_t want = size_t(std::min<uint64_t>(m_payloadLeft, count - returned));
      const ViStatus status =
          m_sync.take(reinterpret_cast<char*>(buf) + returned, want, got, until);
      if (status != VI_SUCCESS)
        return lost(m_sync, status);
      until = deadline();
      m_payloadLeft -= got;
      returned += ViUInt32(got);
    }
    if (m_inMessage && m_payloadLeft == 0) {
      m_inMessage = false;
      if (m_messageEnds && !m_stale) {
        m_delivered = true;
        m_replyStarted = false;
        return VI_SUCCESS;
      }
    }
    if (returned == count)
      return VI_SUCCESS_MAX_CNT;
    const ViStatus status = nextMessage(until);
    if (status != VI_SUCCESS)
      return status;
    until = deadline();
  }
}

ViStatus HislipSession::clearSequence(long long until)
{
  HislipHeader h;
  std::string payload;
  ViStatus status = send(m_async, HislipHeader::AsyncDeviceClear, 0, 0, nullptr, 0, until);
  if (status == VI_SUCCESS)
    status = awaitAsync(HislipHeader::AsyncDeviceClearAcknowledge, h, payload, until);
  if (status == VI_SUCCESS)
    status = send(m_sync, HislipHeader::DeviceClearComplete, Synchronized, 0, nullptr, 0, until);
  // What the synchronous channel still brings before the acknowledgement
  // belongs to the messages the clear ends.
  if (status == VI_SUCCESS)
    status = skipPayload(until);
  while (status == VI_SUCCESS) {
    status = receiveHeader(m_sync, h, until);
    if (status != VI_SUCCESS)
      break;
    if (h.type == HislipHeader::FatalError || h.type == HislipHeader::Error)
      return serverError(m_sync, h, until);
    status = receivePayload(m_sync, h.length, payload, until);
    if (h.type == HislipHeader::DeviceClearAcknowledge)
      break;
  }
  if (status == VI_SUCCESS)
    resetMessages();
  return status;
}

// Whether bytes of a message still come that the clear would have to wait
// for: the rest of the message being read, or further messages of a reply
// begun. What the instrument has sent cannot be called back; it comes at
// the link's pace, and the clear's acknowledgement only behind it.
bool HislipSession::replyUnderWay() const
{
  if (m_inMessage && m_payloadLeft > m_sync.buffered())
    return true;
  return m_replyStarted && !(m_inMessage && m_messageEnds);
}

// A clear that did not complete leaves both channels out of step: the
// instrument may still acknowledge it, or wait for its end. The next clear
// starts a new session instead. So does a clear while the instrument has
// not taken more than a receive window of what we sent (an upload's data),
// or has a reply under way: its acknowledgement would come only behind
// those bytes, at the pace they move; and one that is not acknowledged
// within a moment.
ViStatus HislipSession::clear()
{
  if (!m_sync.isOpen() || !m_async.isOpen() || m_sync.unreadBytes() > QueuedForReset ||
      replyUnderWay()) {
    m_sync.abort();
    return connect();
  }
  const long long until = deadline();
  const long long grace = StreamSocket::now() + ClearGraceMs;
  const ViStatus status = clearSequence(until < 0 ? grace : std::min(until, grace));
  if (status == VI_SUCCESS)
    return status;
  m_sync.abort();
  m_async.close();
  // A clear that was ended from outside opens no session: the next one does.
  return status == VI_ERROR_TMO && !m_interrupt.ended() ? connect() : status;
}

ViStatus HislipSession::readStatusByte(ViUInt16& stb)
{
  if (!m_async.isOpen())
    return notOpen();
  const long long until = deadline();
  HislipHeader h;
  std::string payload;
  ViStatus status = send(m_async, HislipHeader::AsyncStatusQuery, m_delivered ? RmtDelivered : 0,
                         m_messageId - 2, nullptr, 0, until);
  if (status == VI_SUCCESS)
    status = awaitAsync(HislipHeader::AsyncStatusResponse, h, payload, until);
  if (status == VI_SUCCESS) {
    m_delivered = false;
    stb = h.control;
  }
  return status;
}

#include "instrument/visa/vxi11session.h"

#include "instrument/visa/xdr.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {

const uint32_t PortMapperProgram = 100000;
const uint32_t PortMapperVersion = 2;
const uint32_t GetPort = 3;
const uint32_t ProtocolTcp = 6;
const unsigned short DefaultPortMapperPort = 111;
const uint32_t MaxPort = 65535;

const uint32_t CoreProgram = 0x0607AF;
const uint32_t AbortProgram = 0x0607B0;
const uint32_t ChannelVersion = 1;
enum Procedure : uint32_t {
  CreateLink = 10,
  DeviceWrite = 11,
  DeviceRead = 12,
  DeviceReadStb = 13,
  DeviceClear = 15,
  DestroyLink = 23,
  DeviceAbort = 1
};
const uint32_t FlagEnd = 8;
const uint32_t FlagTermChar = 128;
const uint32_t ReasonChr = 2;
const uint32_t ReasonEnd = 4;
enum DeviceError : uint32_t {
  DeviceNotAccessible = 3,
  InvalidLink = 4,
  NotSupported = 8,
  Locked = 11,
  IoTimeout = 15,
  Aborted = 23
};

// A read asks for up to ReadAhead at once and hands it out in the caller's
// pieces, while the next part is asked for; it bounds what a reply may
// make us hold. Each message's reply starts with MinRequest, which the
// slowest link the deadlines allow for brings within a time-out, and asks
// for twice as much after a whole piece came within a quarter of one: a
// slow link gets pieces that arrive within a time-out, a fast one large
// pieces at once. A write goes out from the caller's bytes in fragments of
// the link's maxRecvSize, at most MaxFragment (the record mark's 31 bits
// with room for the call).
const size_t ReadAhead = 1024 * 1024;
// A read's results before its data: the error and the reason it ended.
const size_t ReadResultWords = 2;
const size_t MinRequest = 32 * 1024;
const long long FastReplyShare = 4;
const size_t MaxFragment = 1u << 30;
const size_t ReplyOverhead = 1024;
// A peer's own time-out ends its call at about ours; only a reply that does
// not come within this much more counts as stuck.
const long long ReplyGraceMs = 250;
// What an abort, the link's farewell and the reply to an aborted read may
// take together: a Cancel must end the call well within a second.
const long long AbortWaitMs = 500;

std::string errorText(uint32_t code)
{
  static const struct
  {
    uint32_t code;
    const char* text;
  } texts[] = {{1, "syntax error"},
               {3, "device not accessible"},
               {4, "invalid link identifier"},
               {5, "parameter error"},
               {6, "channel not established"},
               {8, "operation not supported"},
               {9, "out of resources"},
               {11, "device locked by another link"},
               {12, "no lock held by this link"},
               {15, "I/O time-out"},
               {17, "I/O error"},
               {21, "invalid address"},
               {23, "abort"},
               {29, "channel already established"}};
  for (const auto& t : texts)
    if (t.code == code)
      return std::to_string(code) + " (" + t.text + ")";
  return std::to_string(code);
}

long long later(long long until, long long ms)
{
  return until < 0 ? -1 : until + ms;
}

bool expired(long long until)
{
  return until >= 0 && StreamSocket::now() >= until;
}

} // namespace

Vxi11Session::Vxi11Session(const ResourceName& resource)
    : Session(resource)
    , m_core(ReadAhead + ReplyOverhead)
    , m_abort(ReplyOverhead)
    , m_request(MinRequest)
{
  m_core.followTimeout(m_timeout);
  m_core.followInterrupt(m_interrupt);
  m_abort.followInterrupt(m_interrupt);
}

Vxi11Session::~Vxi11Session()
{
  destroyLink();
}

// A value that is no port in full (a sign, blanks, trailing letters) is
// none: the application's port check says so and looks at the same port.
unsigned short Vxi11Session::portMapperPort()
{
  const char* text = std::getenv("ZVISA_PORTMAPPER_PORT");
  const std::string digits = text ? text : "";
  const bool number = !digits.empty() && digits.size() <= 5 &&
                      digits.find_first_not_of("0123456789") == std::string::npos;
  const long port = number ? std::atol(digits.c_str()) : 0;
  return port >= 1 && port <= long(MaxPort) ? (unsigned short)port : DefaultPortMapperPort;
}

void Vxi11Session::drop()
{
  m_readPending = false;
  m_core.close();
  m_abort.close();
  discardInput();
}

// What was received stays the caller's; the next call is told why the link
// is gone.
void Vxi11Session::reset(const std::string& why)
{
  m_readPending = false;
  m_core.close();
  m_abort.close();
  m_resetWhy = why;
}

ViStatus Vxi11Session::notOpen()
{
  return m_resetWhy.empty() ? VI_ERROR_CONN_LOST : fail(VI_ERROR_CONN_LOST, m_resetWhy);
}

ViStatus Vxi11Session::broken(ViStatus status, const std::string& why)
{
  drop();
  return fail(status, why);
}

void Vxi11Session::discardInput()
{
  m_fetched.discard();
  m_reason = 0;
}

ViStatus Vxi11Session::corePort(unsigned short& port, long long until)
{
  const unsigned short mapper = portMapperPort();
  const std::string where =
      "the port mapper at port " + std::to_string(mapper) + " of " + m_resource.host;
  RpcChannel channel(ReplyOverhead);
  channel.followInterrupt(m_interrupt);
  ViStatus status = channel.connect(m_resource.host, mapper, until);
  if (status != VI_SUCCESS)
    return fail(status == VI_ERROR_TMO ? status : VI_ERROR_RSRC_NFOUND, where + " does not answer");
  std::vector<char> args, reply;
  XdrWriter(args).u32(CoreProgram).u32(ChannelVersion).u32(ProtocolTcp).u32(0);
  size_t at = 0;
  status = channel.send(PortMapperProgram, PortMapperVersion, GetPort, args, nullptr, 0, until);
  if (status == VI_SUCCESS)
    status = channel.receive(reply, at, until);
  if (status != VI_SUCCESS)
    return fail(status,
                where + (channel.detail().empty() ? " does not answer" : ": " + channel.detail()));
  XdrReader results(reply.data() + at, reply.size() - at);
  const uint32_t found = results.u32();
  if (!results.ok())
    return fail(VI_ERROR_IO, where + " sends a reply without a port");
  if (found == 0 || found > 65535)
    return fail(VI_ERROR_RSRC_NFOUND, where + " knows no VXI-11 core channel (it answers port " +
                                          std::to_string(found) + ")");
  port = (unsigned short)found;
  return VI_SUCCESS;
}

ViStatus Vxi11Session::connect()
{
  const long long until = StreamSocket::deadlineAfter(StreamSocket::ConnectTimeoutMs);
  drop();
  m_resetWhy.clear();
  unsigned short port = 0;
  ViStatus status = corePort(port, until);
  if (status != VI_SUCCESS)
    return status;
  status = m_core.connect(m_resource.host, port, until);
  if (status != VI_SUCCESS)
    return fail(status == VI_ERROR_TMO ? status : VI_ERROR_RSRC_NFOUND,
                "no VXI-11 core channel answers at port " + std::to_string(port) + " of " +
                    m_resource.host);
  return createLink(until);
}

ViStatus Vxi11Session::createLink(long long until)
{
  std::vector<char> args, reply;
  XdrWriter(args).u32(uint32_t(getpid()) & 0x7FFFFFFF).u32(0).u32(0).string(m_resource.device);
  XdrReader results;
  const ViStatus status = call(CreateLink, args, nullptr, 0, until, reply, results);
  if (status != VI_SUCCESS)
    return status == VI_ERROR_CONN_LOST ? fail(VI_ERROR_RSRC_NFOUND, failureDetail(status))
                                        : status;
  const uint32_t error = results.u32();
  m_link = results.u32();
  const uint32_t abortPort = results.u32();
  const uint32_t maxRecvSize = results.u32();
  if (!results.ok())
    return broken(VI_ERROR_IO, "the reply to create_link is cut short");
  if (error != 0)
    return broken(VI_ERROR_RSRC_NFOUND, "the instrument refuses a link to its device '" +
                                            m_resource.device + "': VXI-11 error " +
                                            errorText(error));
  m_abortPort = abortPort;
  m_fragment = std::max<size_t>(1, std::min<size_t>(maxRecvSize, MaxFragment));
  return VI_SUCCESS;
}

void Vxi11Session::destroyLink()
{
  if (!m_core.isOpen())
    return;
  const long long until = StreamSocket::now() + AbortWaitMs;
  settleRead(until);
  std::vector<char> args, reply;
  XdrWriter(args).u32(m_link);
  XdrReader results;
  call(DestroyLink, args, nullptr, 0, until, reply, results);
  m_core.close();
  m_abort.close();
}

// One call on the core channel; a reply that does not come closes the
// link, since a late one would answer the next call.
ViStatus Vxi11Session::call(uint32_t procedure, const std::vector<char>& args, const char* data,
                            size_t n, long long until, std::vector<char>& reply, XdrReader& results)
{
  const ViStatus status = send(procedure, args, data, n, until);
  return status == VI_SUCCESS ? receive(procedure, until, reply, results) : status;
}

ViStatus Vxi11Session::send(uint32_t procedure, const std::vector<char>& args, const char* data,
                            size_t n, long long until)
{
  if (!m_core.isOpen())
    return notOpen();
  const ViStatus status = m_core.send(CoreProgram, ChannelVersion, procedure, args, data, n, until);
  if (status != VI_SUCCESS)
    return broken(status, status == VI_ERROR_TMO
                              ? "the instrument takes no more data: the link was closed"
                              : m_core.detail());
  return VI_SUCCESS;
}

// A target takes a read's data straight from the link where it fits.
ViStatus Vxi11Session::receive(uint32_t procedure, long long until, std::vector<char>& reply,
                               XdrReader& results, RpcChannel::OpaqueTarget* target)
{
  size_t at = 0;
  const long long grace = later(until, ReplyGraceMs);
  ViStatus status = target ? m_core.receiveOpaque(reply, at, *target, grace)
                           : m_core.receive(reply, at, grace, true);
  if (status == VI_ERROR_TMO && procedure == DeviceRead)
    status = abortRead(reply, at);
  else if (status == VI_ERROR_TMO)
    return broken(status, "the instrument did not answer within the time-out: the link was closed");
  if (status != VI_SUCCESS)
    return m_core.isOpen()
               ? status
               : broken(status, m_core.detail().empty() ? failureDetail(status) : m_core.detail());
  results = XdrReader(reply.data() + at, reply.size() - at);
  return VI_SUCCESS;
}

// The read is stuck past its time-out, or ended from outside: the abort
// channel ends it, or the link goes. A reply already under way cannot be
// called back by an abort: it would come whole at the pace it moves, so
// the link goes at once.
ViStatus Vxi11Session::abortRead(std::vector<char>& reply, size_t& resultsAt)
{
  if (m_core.replyUnderWay())
    return broken(VI_ERROR_TMO, "a read ended while its reply was under way: the link was closed");
  if (m_abortPort < 1 || m_abortPort > MaxPort)
    return broken(VI_ERROR_TMO, "a read outlived its time-out and the instrument names no abort "
                                "channel (its port " +
                                    std::to_string(m_abortPort) + "): the link was closed");
  const long long until = StreamSocket::now() + AbortWaitMs;
  ViStatus status = m_abort.isOpen()
                        ? VI_SUCCESS
                        : m_abort.connect(m_resource.host, (unsigned short)m_abortPort, until);
  std::vector<char> args, abortReply;
  XdrWriter(args).u32(m_link);
  if (status == VI_SUCCESS)
    status = m_abort.send(AbortProgram, ChannelVersion, DeviceAbort, args, nullptr, 0, until);
  if (status != VI_SUCCESS)
    return broken(
        VI_ERROR_TMO,
        "a read outlived its time-out and the abort channel took no abort: the link was closed");
  size_t at = 0;
  // An abort left unanswered would answer the next one.
  if (m_abort.receive(abortReply, at, until) != VI_SUCCESS)
    m_abort.close();
  status = m_core.receive(reply, resultsAt, until);
  if (status == VI_ERROR_TMO)
    return broken(status, "a read outlived its time-out and its link did not end it on an abort: "
                          "the link was closed");
  return status;
}

ViStatus Vxi11Session::deviceError(uint32_t code, const char* operation)
{
  const std::string why =
      std::string("the instrument reports VXI-11 error ") + errorText(code) + " for " + operation;
  switch (code) {
  case IoTimeout:
  case Aborted:
    return fail(VI_ERROR_TMO, why);
  case InvalidLink:
    return broken(VI_ERROR_CONN_LOST, why);
  case Locked:
    return fail(VI_ERROR_RSRC_LOCKED, why);
  case NotSupported:
    return fail(VI_ERROR_NSUP_OPER, why);
  case DeviceNotAccessible:
    return fail(VI_ERROR_RSRC_NFOUND, why);
  default:
    return fail(VI_ERROR_IO, why);
  }
}

// Sends n bytes in fragments of the link's largest, END with the last one
// when end asks for it; returned counts the bytes the instrument took. The
// time-out counts from the last bytes it took: each fragment has its own.
// A fragment goes out before the reply to the one before it is awaited, so
// that the instrument takes the next while its reply comes; the write ends
// once the instrument has answered for every byte.
ViStatus Vxi11Session::deviceWrite(const char* data, size_t n, bool end, ViUInt32& returned)
{
  size_t at = 0;
  size_t sent = 0; // the fragment before, its reply still to come
  do {
    const long long until = deadline();
    const size_t chunk = std::min(n - at, m_fragment);
    const bool last = at + chunk == n;
    std::vector<char> args;
    XdrWriter(args)
        .u32(m_link)
        .u32(StreamSocket::remaining(until))
        .u32(0)
        .u32(end && last ? FlagEnd : 0)
        .opaqueLength(chunk);
    ViStatus status = send(DeviceWrite, args, data + at, chunk, until);
    if (status == VI_SUCCESS && at > 0)
      status = confirmWrite(sent, until);
    if (status != VI_SUCCESS)
      return status;
    returned = ViUInt32(at);
    sent = chunk;
    at += chunk;
  } while (at < n);
  const ViStatus status = confirmWrite(sent, deadline());
  if (status == VI_SUCCESS)
    returned = ViUInt32(n);
  return status;
}

// The reply to a fragment of chunk bytes. An instrument that took only
// part of it may have the next fragment already: the message is broken,
// and the caller is told so.
ViStatus Vxi11Session::confirmWrite(size_t chunk, long long until)
{
  std::vector<char> reply;
  XdrReader results;
  const ViStatus status = receive(DeviceWrite, until, reply, results);
  if (status != VI_SUCCESS)
    return status;
  const uint32_t error = results.u32();
  const uint32_t size = results.u32();
  if (!results.ok())
    return broken(VI_ERROR_IO, "the reply to device_write is cut short");
  if (error != 0)
    return deviceError(error, "device_write");
  if (size > chunk)
    return broken(VI_ERROR_IO, "the instrument reports more bytes written than were sent");
  if (size < chunk)
    return fail(VI_ERROR_IO, "the instrument took only " + std::to_string(size) + " of the " +
                                 std::to_string(chunk) + " bytes of a write");
  return VI_SUCCESS;
}

ViStatus Vxi11Session::write(const char* data, size_t count, ViUInt32& returned)
{
  returned = 0;
  if (!m_core.isOpen())
    return notOpen();
  const long long until = deadline();
  const ViStatus settled = settleRead(until);
  if (settled != VI_SUCCESS)
    return settled;
  discardInput(); // an instrument drops an unread reply on a new message
  m_request = MinRequest;
  // Every byte reported written has gone out: none waits to be lost at close.
  if (count == 0 && !m_sendEnd)
    return VI_SUCCESS;
  return deviceWrite(data, count, m_sendEnd, returned);
}

ViStatus Vxi11Session::sendRead(long long until, size_t ask)
{
  m_asked = ask;
  std::vector<char> args;
  XdrWriter(args)
      .u32(m_link)
      .u32(uint32_t(ask))
      .u32(StreamSocket::remaining(until))
      .u32(0)
      .u32(m_termCharEnabled ? FlagTermChar : 0)
      .u32(m_termChar);
  return m_core.send(CoreProgram, ChannelVersion, DeviceRead, args, nullptr, 0, until);
}

bool Vxi11Session::readResults(XdrReader results, uint32_t& error, uint32_t& reason,
                               const char*& data, size_t& n)
{
  return readHead(results, error, reason) && results.opaque(ReadAhead, data, n);
}

bool Vxi11Session::readHead(XdrReader& results, uint32_t& error, uint32_t& reason)
{
  error = results.u32();
  reason = results.u32();
  return results.ok();
}

// The reply to a read already sent, its data kept behind what is still
// undelivered: another call must wait for it, and no byte may be lost.
ViStatus Vxi11Session::settleRead(long long until)
{
  if (!m_readPending)
    return VI_SUCCESS;
  m_readPending = false;
  XdrReader results;
  ViStatus status = receive(DeviceRead, until, m_settled, results);
  uint32_t error = 0, reason = 0;
  const char* data = nullptr;
  size_t n = 0;
  if (status == VI_SUCCESS && !readResults(results, error, reason, data, n))
    return broken(VI_ERROR_IO,
                  "the reply to device_read is cut short or brings more than was asked for");
  if (status != VI_SUCCESS)
    return status;
  m_fetched.append(data, n);
  m_reason = reason;
  return error != 0 ? deviceError(error, "device_read") : VI_SUCCESS;
}

// A read that brings part of a message asks for the next part at once, so
// that the instrument prepares it while this one is handed out. Its data
// go straight to the caller's room where they fit (direct tells how many),
// else into the fetched bytes.
ViStatus Vxi11Session::fetch(long long until, char* room, size_t roomSize, size_t& direct)
{
  direct = 0;
  discardInput();
  if (expired(until))
    return fail(VI_ERROR_TMO, "the instrument did not end its reply within the time-out");
  ViStatus status = m_readPending ? VI_SUCCESS : sendRead(until, m_request);
  m_readPending = false;
  if (status != VI_SUCCESS)
    return broken(status, m_core.detail().empty()
                              ? "the instrument takes no request to read: the link was closed"
                              : m_core.detail());
  XdrReader results;
  const long long asked = StreamSocket::now();
  const size_t askedFor = m_asked;
  RpcChannel::OpaqueTarget target;
  target.to = room;
  target.room = roomSize;
  target.wordsBefore = ReadResultWords;
  // A reply that says the message goes on has the next part asked for
  // before its data come, so that the instrument makes that part while
  // these data move.
  bool askedAhead = false;
  target.atHead = [&](XdrReader head, size_t bytes) {
    uint32_t error = 0, reason = 0;
    if (!readHead(head, error, reason) || error != 0 || !goesOn(reason))
      return;
    askedAhead = true;
    m_readPending =
        sendRead(deadline(), nextAsk(roomSize - std::min(bytes, roomSize))) == VI_SUCCESS;
  };
  status = receive(DeviceRead, until, m_fetched.buffer(), results, &target);
  if (status != VI_SUCCESS)
    return status;
  uint32_t error = 0, reason = 0;
  const char* data = m_fetched.buffer().data() + target.restAt;
  size_t n = target.bytes + target.rest;
  if (target.taken ? !readHead(results, error, reason) || n > ReadAhead
                   : !readResults(results, error, reason, data, n))
    return broken(VI_ERROR_IO,
                  "the reply to device_read is cut short or brings more than was asked for");
  direct = target.bytes;
  const size_t at = size_t(data - m_fetched.buffer().data());
  m_fetched.hold(at, at + n - direct);
  if (n == askedFor && (StreamSocket::now() - asked) * FastReplyShare < m_timeout)
    m_request = std::min(m_request * 2, ReadAhead);
  // Bytes that came before the instrument's own time-out ended the call
  // are progress: the time-out counts from the last byte received.
  if (error != 0 && !(error == IoTimeout && n > 0))
    return deviceError(error, "device_read");
  m_reason = reason;
  if (!goesOn(reason))
    return VI_SUCCESS;
  if (!askedAhead)
    m_readPending = sendRead(deadline(), nextAsk(roomSize - direct)) == VI_SUCCESS;
  if (!m_readPending)
    reset("the instrument did not take the request for the rest of its reply: the link was reset");
  return VI_SUCCESS;
}

// A read ended from outside asks for nothing more: the rest of the reply is
// left to the clear that follows.
bool Vxi11Session::goesOn(uint32_t reason)
{
  return !(reason & (ReasonEnd | ReasonChr)) && !m_interrupt.ended();
}

// The next part ends where the caller's room does, so that the parts after
// it fill the caller's rooms whole, each straight from the link.
size_t Vxi11Session::nextAsk(size_t roomLeft) const
{
  return roomLeft > 0 ? std::min(m_request, roomLeft) : m_request;
}

ViStatus Vxi11Session::read(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  returned = 0;
  if (count == 0)
    return VI_SUCCESS_MAX_CNT;
  long long until = deadline();
  ViStatus status = VI_SUCCESS;
  while (status == VI_SUCCESS) {
    m_fetched.deliver(buf, count, returned);
    if (m_fetched.left() == 0 && (m_reason & (ReasonEnd | ReasonChr))) {
      const ViStatus ended = (m_reason & ReasonEnd) ? VI_SUCCESS : VI_SUCCESS_TERM_CHAR;
      m_reason = 0;
      return ended;
    }
    if (returned == count)
      return VI_SUCCESS_MAX_CNT;
    if (!m_core.isOpen())
      return notOpen();
    // Bytes that came with the reply to an ended read are no reason to
    // wait for more.
    if (m_interrupt.ended()) {
      status = fail(VI_ERROR_TMO, "the read was ended before its reply was complete");
      break;
    }
    size_t direct = 0;
    status = fetch(until, reinterpret_cast<char*>(buf) + returned, count - returned, direct);
    returned += ViUInt32(direct);
    // The time-out counts from the last byte received.
    if (m_fetched.left() > 0 || direct > 0)
      until = deadline();
  }
  // Data that came with a failure (a time-out's) is still the caller's.
  m_fetched.deliver(buf, count, returned);
  discardInput();
  return status;
}

// A call of the generic parameters (link, flags, lock and I/O time-outs)
// whose reply is an error code, and one word more when value asks for it.
ViStatus Vxi11Session::genericCall(uint32_t procedure, const char* operation, long long until,
                                   uint32_t* value)
{
  std::vector<char> args, reply;
  XdrWriter(args).u32(m_link).u32(0).u32(0).u32(StreamSocket::remaining(until));
  XdrReader results;
  const ViStatus status = call(procedure, args, nullptr, 0, until, reply, results);
  if (status != VI_SUCCESS)
    return status;
  const uint32_t error = results.u32();
  const uint32_t word = value ? results.u32() : 0;
  if (!results.ok())
    return broken(VI_ERROR_IO, std::string("the reply to ") + operation + " is cut short");
  if (error != 0)
    return deviceError(error, operation);
  if (value)
    *value = word;
  return VI_SUCCESS;
}

ViStatus Vxi11Session::readStatusByte(ViUInt16& stb)
{
  const long long until = deadline();
  ViStatus status = settleRead(until);
  uint32_t value = 0;
  if (status == VI_SUCCESS)
    status = genericCall(DeviceReadStb, "device_readstb", until, &value);
  // The status byte is one byte: a larger number is no status byte.
  if (status == VI_SUCCESS && value > 0xFF)
    return fail(VI_ERROR_IO,
                "the instrument sends " + std::to_string(value) + " for its status byte");
  if (status == VI_SUCCESS)
    stb = ViUInt16(value);
  return status;
}

// A read sent ahead is not waited for: its reply may come at any pace, and
// would have to come whole. The link is made anew instead.
ViStatus Vxi11Session::clear()
{
  if (m_readPending)
    drop();
  discardInput();
  if (!m_core.isOpen()) {
    const ViStatus status = connect();
    if (status != VI_SUCCESS)
      return status;
  }
  return genericCall(DeviceClear, "device_clear", deadline(), nullptr);
}

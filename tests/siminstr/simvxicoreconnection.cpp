/*
 * Serves the core channel of a simulated VXI-11 instrument over one TCP connection. create_link
 * makes a SimLink with its SimLinkReader and registers an id for it with the SimVxi11 server; each
 * later call names that id to reach its link. Writes are acknowledged before the link gets the
 * message. Reads are answered later, from the reader's callback, and m_pending lets abortRead end
 * such a read meanwhile.
 */
#include "tests/siminstr/simvxicoreconnection.h"

#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simlink.h"
#include "tests/siminstr/simlinkreader.h"
#include "tests/siminstr/simvxi11.h"

#include <QTcpSocket>

namespace {

const uint32_t CoreProgram = 0x0607AF;
enum Procedure : uint32_t {
  CreateLink = 10,
  DeviceWrite = 11,
  DeviceRead = 12,
  DeviceReadStb = 13,
  DeviceClear = 15,
  DeviceRemote = 16,
  DeviceLocal = 17,
  DestroyLink = 23
};
enum Error : uint32_t {
  NoError = 0,
  DeviceNotAccessible = 3,
  InvalidLink = 4,
  NotSupported = 8,
  IoTimeout = 15,
  Aborted = 23
};
const uint32_t FlagEnd = 8;
const uint32_t ReasonRequestCount = 1;
const uint32_t ReasonEnd = 4;
const size_t MaxDeviceName = 256;

} // namespace

SimVxiCoreConnection::SimVxiCoreConnection(QTcpSocket* socket, SimInstrument& instrument,
                                           SimVxi11& server)
    : SimRpcConnection(socket, &server)
    , m_instrument(instrument)
    , m_server(server)
{
  pace(instrument);
  ++m_instrument.connections;
}

SimVxiCoreConnection::~SimVxiCoreConnection()
{
  // Every link id this connection registered leaves the server's table, so the server no longer
  // maps any id to this connection.
  for (auto it = m_links.begin(); it != m_links.end(); ++it)
    m_server.removeLink(it.key());
}

bool SimVxiCoreConnection::abortRead()
{
  // False when no device_read waits for its reply; otherwise the result is whatever the pending
  // reader's abort returns.
  return m_pending && m_pending->abort();
}

void SimVxiCoreConnection::error(uint32_t code)
{
  std::vector<char> results;
  XdrWriter(results).u32(code);
  answer(results);
}

void SimVxiCoreConnection::drop()
{
  socket()->disconnectFromHost();
}

void SimVxiCoreConnection::handle(const Call& call)
{
  if (call.program != CoreProgram)
    return answer({}, ProgramUnavailable);
  XdrReader args = call.args;
  if (call.procedure == CreateLink)
    return createLink(args);
  const quint32 id = args.u32();
  const auto it = m_links.constFind(id);
  // Malformed arguments are reported before an unknown id, so a short call gets GarbageArgs even
  // if its id would also be invalid.
  if (!args.ok())
    return answer({}, GarbageArgs);
  if (it == m_links.constEnd())
    return error(InvalidLink);
  // A copy, so destroy_link can remove the hash entry while the link's pointers are still in use.
  const Link l = it.value();
  std::vector<char> results;
  switch (call.procedure) {
  case DeviceWrite:
    return write(l, args);
  case DeviceRead:
    return read(l, args);
  case DeviceReadStb:
    XdrWriter(results).u32(NoError).u32(l.link->statusByte());
    return answer(results);
  case DeviceClear:
    l.link->clear();
    return error(NoError);
  case DeviceRemote:
  case DeviceLocal:
    return error(NoError);
  case DestroyLink:
    m_server.removeLink(id);
    m_links.remove(id);
    l.link->deleteLater();
    return error(NoError);
  default:
    return error(NotSupported);
  }
}

void SimVxiCoreConnection::createLink(XdrReader args)
{
  args.u32(); // client id
  args.u32(); // lock device
  args.u32(); // lock time-out
  const char* name = nullptr;
  size_t n = 0;
  if (!args.opaque(MaxDeviceName, name, n))
    return answer({}, GarbageArgs);
  const QByteArray device = QByteArray(name, qsizetype(n)).toLower();
  std::vector<char> results;
  // After lowering, "INST0" and "gpib0,5" pass the check; "com1" is refused with
  // DeviceNotAccessible and a zero link id, abort port and size.
  if (!device.startsWith("inst") && !device.startsWith("gpib")) {
    XdrWriter(results).u32(DeviceNotAccessible).u32(0).u32(0).u32(0);
    return answer(results);
  }
  Link l;
  l.link = new SimLink(m_instrument, this);
  l.reader = new SimLinkReader(l.link, l.link);
  l.maxRecvSize = m_instrument.linkMaxMessage;
  connect(l.link, &SimLink::dropRequested, this, &SimVxiCoreConnection::drop);
  const quint32 id = m_server.addLink(this);
  m_links.insert(id, l);
  m_instrument.linkMessages = m_instrument.linkEnds = m_instrument.linkLargest = 0;
  // Reply fields are the error, the link id, the server's abort port, and the largest write this
  // link accepts, which write later uses as its bound.
  XdrWriter(results).u32(NoError).u32(id).u32(m_server.abortPort()).u32(uint32_t(l.maxRecvSize));
  answer(results);
}

void SimVxiCoreConnection::write(const Link& l, XdrReader args)
{
  args.u32(); // io time-out
  args.u32(); // lock time-out
  const uint32_t flags = args.u32();
  const char* data = nullptr;
  size_t n = 0;
  if (!args.opaque(size_t(l.maxRecvSize), data, n))
    return answer({}, GarbageArgs);
  const bool end = flags & FlagEnd;
  m_instrument.countMessage(qint64(n), end);
  // Taken in: the client may send on while the instrument works on it.
  std::vector<char> results;
  XdrWriter(results).u32(NoError).u32(uint32_t(n));
  answer(results);
  // The acknowledgement is pushed out before receiveMessage, so the client already holds it while
  // the link works on the message.
  socket()->flush();
  l.link->receiveMessage(data, qint64(n), end);
}

void SimVxiCoreConnection::read(const Link& l, XdrReader args)
{
  const uint32_t requestSize = args.u32();
  const uint32_t ioTimeout = args.u32();
  if (!args.ok())
    return answer({}, GarbageArgs);
  // The reply is sent from the reader's callback when the reader ends, not when read returns.
  answerLater();
  m_pending = l.reader;
  // Clamping keeps the time-out within int: a client's 0xFFFFFFFF becomes 1073741824 ms.
  l.reader->start(requestSize, int(qMin<uint32_t>(ioTimeout, 1u << 30)), true,
                  [this](QByteArrayView data, bool end, SimLinkReader::Ending ending) {
                    m_pending = nullptr;
                    const uint32_t code = ending == SimLinkReader::Complete  ? NoError
                                          : ending == SimLinkReader::Aborted ? Aborted
                                                                             : IoTimeout;
                    // Once END has been seen the reason is ReasonEnd, even on a time-out. A full
                    // request count without END gives ReasonRequestCount, and a time-out or abort
                    // without END gives 0.
                    const uint32_t reason = end                                 ? ReasonEnd
                                            : ending == SimLinkReader::Complete ? ReasonRequestCount
                                                                                : 0;
                    std::vector<char> results;
                    XdrWriter(results).u32(code).u32(reason).opaqueLength(size_t(data.size()));
                    answer(results, Success, data);
                  });
}

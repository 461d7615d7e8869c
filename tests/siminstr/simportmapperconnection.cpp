/*
 * Answers port mapper RPC calls on one connection. The null procedure gets an empty reply. GETPORT
 * gets the core port for the core program, version 1, over TCP, and 0 for any other triple. Other
 * programs or procedures get the matching RPC error.
 */
#include "tests/siminstr/simportmapperconnection.h"

namespace {

const uint32_t PortMapperProgram = 100000;
const uint32_t Null = 0;
const uint32_t GetPort = 3;
const uint32_t CoreProgram = 0x0607AF;
const uint32_t CoreVersion = 1;
const uint32_t ProtocolTcp = 6;

} // namespace

SimPortMapperConnection::SimPortMapperConnection(QTcpSocket* socket, quint16 corePort,
                                                 QObject* parent)
    : SimRpcConnection(socket, parent)
    , m_corePort(corePort)
{
}

void SimPortMapperConnection::handle(const Call& call)
{
  std::vector<char> results;
  if (call.program != PortMapperProgram)
    return answer(results, ProgramUnavailable);
  if (call.procedure == Null)
    return answer(results);
  if (call.procedure != GetPort)
    return answer(results, ProcedureUnavailable);
  XdrReader args = call.args;
  const uint32_t program = args.u32();
  const uint32_t version = args.u32();
  const uint32_t protocol = args.u32();
  // If the argument body is too short for all three words, the reply is GarbageArgs, not a port.
  if (!args.ok())
    return answer(results, GarbageArgs);
  // Any other program, version or protocol is answered with port 0.
  const bool core = program == CoreProgram && version == CoreVersion && protocol == ProtocolTcp;
  XdrWriter(results).u32(core ? m_corePort : 0);
  answer(results);
}

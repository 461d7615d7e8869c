/*
 * Serves device_abort calls on the VXI-11 abort channel by finding the link's core connection and
 * asking it to end its pending read.
 */
#include "tests/siminstr/simvxiabortconnection.h"

#include "tests/siminstr/siminstrument.h"
#include "tests/siminstr/simvxi11.h"
#include "tests/siminstr/simvxicoreconnection.h"

#include <QPointer>

namespace {

const uint32_t AbortProgram = 0x0607B0;
const uint32_t DeviceAbort = 1;
const uint32_t InvalidLink = 4;

} // namespace

SimVxiAbortConnection::SimVxiAbortConnection(QTcpSocket* socket, SimInstrument& instrument,
                                             SimVxi11& server)
    : SimRpcConnection(socket, &server)
    , m_instrument(instrument)
    , m_server(server)
{
}

void SimVxiAbortConnection::handle(const Call& call)
{
  std::vector<char> results;
  // Any other program or procedure gets its accept status and empty results.
  if (call.program != AbortProgram)
    return answer(results, ProgramUnavailable);
  if (call.procedure != DeviceAbort)
    return answer(results, ProcedureUnavailable);
  XdrReader args = call.args;
  const uint32_t link = args.u32();
  // An unpaced instrument answers at once. A paced one defers the answer to the test's next step,
  // and the QPointer skips the abort if this connection is gone by then.
  if (!m_instrument.paced)
    return abort(link);
  answerLater();
  const QPointer<SimVxiAbortConnection> self(this);
  m_instrument.awaitStep([self, link] {
    if (self)
      self->abort(link);
  });
}

void SimVxiAbortConnection::abort(uint32_t link)
{
  SimVxiCoreConnection* owner = m_server.linkOwner(link);
  // aborts counts only reads that were actually ended.
  if (owner && !m_instrument.abortsIgnored && owner->abortRead())
    ++m_instrument.aborts;
  std::vector<char> results;
  // A known link gets error 0 even when nothing was aborted; an unknown id gets 4.
  XdrWriter(results).u32(owner ? 0 : InvalidLink);
  answer(results);
}

#ifndef SIMVXIABORTCONNECTION_H
#define SIMVXIABORTCONNECTION_H

#include "tests/siminstr/simrpcconnection.h"

class SimInstrument;
class SimVxi11;

// The abort channel: device_abort ends the link's pending read. While the
// instrument is paced it does so at the test's next step, as a slow
// instrument gets to its abort channel in its own time.
class SimVxiAbortConnection : public SimRpcConnection
{
  Q_OBJECT
public:
  SimVxiAbortConnection(QTcpSocket* socket, SimInstrument& instrument, SimVxi11& server);

protected:
  void handle(const Call& call) override;

private:
  void abort(uint32_t link);

  SimInstrument& m_instrument;
  SimVxi11& m_server;
};

#endif

#ifndef SIMVXIABORTCONNECTION_H
#define SIMVXIABORTCONNECTION_H

#include "tests/siminstr/simrpcconnection.h"

class SimInstrument;
class SimVxi11;

// The abort channel: device_abort ends the link's pending read.
class SimVxiAbortConnection : public SimRpcConnection
{
  Q_OBJECT
public:
  SimVxiAbortConnection(QTcpSocket* socket, SimInstrument& instrument, SimVxi11& server);

protected:
  void handle(const Call& call) override;

private:
  SimInstrument& m_instrument;
  SimVxi11& m_server;
};

#endif

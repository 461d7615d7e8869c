#ifndef SIMPORTMAPPERCONNECTION_H
#define SIMPORTMAPPERCONNECTION_H

#include "tests/siminstr/simrpcconnection.h"

// The port mapper: GETPORT names the VXI-11 core channel's port, and no
// other program's.
class SimPortMapperConnection : public SimRpcConnection
{
  Q_OBJECT
public:
  SimPortMapperConnection(QTcpSocket* socket, quint16 corePort, QObject* parent);

protected:
  void handle(const Call& call) override;

private:
  quint16 m_corePort;
};

#endif

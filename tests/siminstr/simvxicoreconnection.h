#ifndef SIMVXICORECONNECTION_H
#define SIMVXICORECONNECTION_H

#include "tests/siminstr/simrpcconnection.h"

#include <QHash>

class SimInstrument;
class SimLink;
class SimLinkReader;
class SimVxi11;

// A core channel connection and its links: device_write hands messages to
// a link (END closes one), device_read takes its replies, device_clear
// clears it, device_readstb reads its status byte.
class SimVxiCoreConnection : public SimRpcConnection
{
  Q_OBJECT
public:
  SimVxiCoreConnection(QTcpSocket* socket, SimInstrument& instrument, SimVxi11& server);
  ~SimVxiCoreConnection() override;
  // Ends the pending read as aborted; false when none is pending.
  bool abortRead();

protected:
  void handle(const Call& call) override;

private:
  struct Link
  {
    SimLink* link = nullptr;
    SimLinkReader* reader = nullptr;
    qint64 maxRecvSize = 0; // as create_link announced it
  };

  void createLink(XdrReader args);
  void write(const Link& l, XdrReader args);
  void read(const Link& l, XdrReader args);
  void error(uint32_t code);
  void drop();

  SimInstrument& m_instrument;
  SimVxi11& m_server;
  QHash<quint32, Link> m_links;
  SimLinkReader* m_pending = nullptr;
};

#endif

/*
 * Gives each accepted TCP connection its own SimConnection on the shared instrument.
 */
#include "tests/siminstr/simserver.h"

#include "tests/siminstr/simconnection.h"

#include <QTcpSocket>

SimServer::SimServer(SimInstrument& instrument, QObject* parent)
    : QTcpServer(parent)
    , m_instrument(instrument)
{
  connect(this, &QTcpServer::newConnection, this, &SimServer::accepted);
}

void SimServer::accepted()
{
  // One newConnection signal may stand for several pending sockets.
  while (QTcpSocket* socket = nextPendingConnection())
    new SimConnection(socket, m_instrument, this);
}

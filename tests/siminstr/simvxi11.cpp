/*
 * Runs the three TCP servers of the simulated VXI-11 instrument and keeps a table from link ids to
 * the core connection that made each link. Port mapper connections are given the core's port. Core
 * and abort connections share the instrument and this object, so an abort connection can find a
 * link's owner through linkOwner.
 */
#include "tests/siminstr/simvxi11.h"

#include "tests/siminstr/simportmapperconnection.h"
#include "tests/siminstr/simvxiabortconnection.h"
#include "tests/siminstr/simvxicoreconnection.h"

SimVxi11::SimVxi11(SimInstrument& instrument, QObject* parent)
    : QObject(parent)
    , m_instrument(instrument)
{
  connect(&m_portMapper, &QTcpServer::newConnection, this, [this]() {
    while (QTcpSocket* s = m_portMapper.nextPendingConnection())
      new SimPortMapperConnection(s, m_core.serverPort(), this);
  });
  connect(&m_core, &QTcpServer::newConnection, this, [this]() {
    while (QTcpSocket* s = m_core.nextPendingConnection())
      new SimVxiCoreConnection(s, m_instrument, *this);
  });
  connect(&m_abort, &QTcpServer::newConnection, this, [this]() {
    while (QTcpSocket* s = m_abort.nextPendingConnection())
      new SimVxiAbortConnection(s, m_instrument, *this);
  });
}

bool SimVxi11::listen(const QHostAddress& address, quint16 portMapperPort)
{
  // Core and abort channels listen on any free port; only the port mapper takes the given port.
  for (QTcpServer* server : {&m_core, &m_abort})
    if (!server->listen(address, 0)) {
      m_error = server->errorString();
      return false;
    }
  if (!m_portMapper.listen(address, portMapperPort)) {
    m_error = "port mapper: " + m_portMapper.errorString();
    return false;
  }
  return true;
}

quint32 SimVxi11::addLink(SimVxiCoreConnection* owner)
{
  // Ids start at 1 and rise, so 0 never names a link.
  m_links.insert(++m_lastLink, owner);
  return m_lastLink;
}

void SimVxi11::removeLink(quint32 id)
{
  m_links.remove(id);
}

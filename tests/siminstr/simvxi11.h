#ifndef SIMVXI11_H
#define SIMVXI11_H

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class SimInstrument;
class SimVxiCoreConnection;

// The instrument's VXI-11 side: a port mapper that names the core channel,
// the core channel with its links, and the abort channel that ends a read
// which hangs.
class SimVxi11 : public QObject
{
  Q_OBJECT
public:
  explicit SimVxi11(SimInstrument& instrument, QObject* parent = nullptr);
  bool listen(const QHostAddress& address, quint16 portMapperPort);
  quint16 portMapperPort() const { return m_portMapper.serverPort(); }
  quint16 corePort() const { return m_core.serverPort(); }
  quint16 abortPort() const { return m_abort.serverPort(); }
  QString errorString() const { return m_error; }

  // Links of every core connection by their ids, for the abort channel.
  quint32 addLink(SimVxiCoreConnection* owner);
  void removeLink(quint32 id);
  SimVxiCoreConnection* linkOwner(quint32 id) const { return m_links.value(id); }

private:
  SimInstrument& m_instrument;
  QTcpServer m_portMapper;
  QTcpServer m_core;
  QTcpServer m_abort;
  QHash<quint32, SimVxiCoreConnection*> m_links;
  quint32 m_lastLink = 0;
  QString m_error;
};

#endif

#ifndef SIMHISLIP_H
#define SIMHISLIP_H

#include <QHash>
#include <QPointer>
#include <QTcpServer>

class SimHislipSession;
class SimInstrument;

// The instrument's HiSLIP server: a connection that opens with Initialize
// starts a session, one that opens with AsyncInitialize joins it as its
// asynchronous channel.
class SimHislip : public QTcpServer
{
  Q_OBJECT
public:
  explicit SimHislip(SimInstrument& instrument, QObject* parent = nullptr);

private slots:
  void accepted();

private:
  void opening(QTcpSocket* socket);

  SimInstrument& m_instrument;
  QHash<quint16, QPointer<SimHislipSession>> m_sessions;
  quint16 m_lastSession = 0;
};

#endif

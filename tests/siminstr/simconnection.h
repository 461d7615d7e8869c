#ifndef SIMCONNECTION_H
#define SIMCONNECTION_H

#include <QObject>

class QTcpSocket;
class SimInstrument;
class SimIntake;
class SimLink;
class SimOutflow;

// A raw SCPI socket: the bytes go to the link as they come, its replies go
// out as fast as the socket takes them.
class SimConnection : public QObject
{
  Q_OBJECT
public:
  SimConnection(QTcpSocket* socket, SimInstrument& instrument, QObject* parent);

private slots:
  void received();
  void pump();
  void drop();

private:
  QTcpSocket* m_socket;
  SimLink* m_link;
  SimIntake* m_intake;
  SimOutflow* m_outflow;
  QByteArray m_chunk;
};

#endif

#ifndef SIMUSBTMCCONNECTION_H
#define SIMUSBTMCCONNECTION_H

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

class QLocalSocket;
class SimInstrument;
class SimIntake;
class SimLink;
class SimLinkReader;

// One open of the simulated device node: each request is one of the
// driver's calls, answered as the driver would after the device's
// transfers (a read waits for a message until its time-out).
class SimUsbTmcConnection : public QObject
{
  Q_OBJECT
public:
  SimUsbTmcConnection(QLocalSocket* socket, SimInstrument& instrument, QObject* parent);

private slots:
  void received();

private:
  bool takeHeader();
  void answer(qint32 result, quint8 flags = 0, QByteArrayView data = {});
  void request(quint8 op, quint32 argument, const QByteArray& data);

  QLocalSocket* m_socket;
  SimInstrument& m_instrument;
  SimLink* m_link;
  SimLinkReader* m_reader;
  SimIntake* m_intake;
  // The request coming in: its operation, argument and bytes (the buffer
  // kept for the next), and how many of them are in.
  quint8 m_op = 0;
  quint32 m_argument = 0;
  QByteArray m_request;
  qint64 m_requestIn = -1; // below 0 while no request has begun
  quint32 m_timeoutMs = 5000;
  bool m_waiting = false;
};

#endif

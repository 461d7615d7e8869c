#ifndef SIMUSBTMCCONNECTION_H
#define SIMUSBTMCCONNECTION_H

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

class QLocalSocket;
class SimInstrument;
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
  void answer(qint32 result, quint8 flags = 0, QByteArrayView data = {});
  void request(quint8 op, quint32 argument, const QByteArray& data);

  QLocalSocket* m_socket;
  SimInstrument& m_instrument;
  SimLink* m_link;
  SimLinkReader* m_reader;
  QByteArray m_request; // the bytes of the request being answered, kept for the next
  quint32 m_timeoutMs = 5000;
  bool m_waiting = false;
};

#endif

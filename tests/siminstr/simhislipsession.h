#ifndef SIMHISLIPSESSION_H
#define SIMHISLIPSESSION_H

#include "instrument/visa/hislipheader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class SimInstrument;
class SimIntake;
class SimOutflow;
class SimLink;

// One HiSLIP session in synchronized mode: Data and DataEnd messages go to
// the link, its replies come back as Data messages ending in DataEnd, with
// the message id of the message answered. A new message drops a reply not
// yet sent (Interrupted); the asynchronous channel carries the device
// clear, the status query and the maximum message size.
class SimHislipSession : public QObject
{
  Q_OBJECT
public:
  SimHislipSession(QTcpSocket* sync, quint16 id, SimInstrument& instrument, QObject* parent);
  void attachAsync(QTcpSocket* async);

private slots:
  void syncReceived();
  void asyncReceived();
  void pump();
  void close();

private:
  void send(QTcpSocket* channel, uint8_t type, uint8_t control, uint32_t parameter,
            QByteArrayView payload = {});
  void fatal();
  bool header(QTcpSocket* channel, HislipHeader& h);
  void dataMessage(const HislipHeader& h);
  void asyncMessage(const HislipHeader& h, const QByteArray& payload);

  QPointer<QTcpSocket> m_sync;
  QPointer<QTcpSocket> m_async;
  SimInstrument& m_instrument;
  SimLink* m_link;
  SimIntake* m_intake;
  SimOutflow* m_outflow; // of the synchronous channel
  QByteArray m_chunk;
  uint32_t m_replyId = 0; // the message id replies carry
  qint64 m_clientMax = 1024 * 1024;
  const qint64 m_maxMessage; // ours, as the session announces it
  bool m_clearing = false;   // between AsyncDeviceClear and DeviceClearComplete
  bool m_haveHeader = false; // of the synchronous message being received:
  HislipHeader m_current;
  quint64 m_payloadLeft = 0;
  bool m_messageStarts = true; // the next data message starts a new message
};

#endif

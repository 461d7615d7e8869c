#ifndef SIMCONNECTION_H
#define SIMCONNECTION_H

#include "messageframer.h"
#include "simcommand.h"

#include <QList>
#include <QObject>

class QTcpSocket;
class SimInstrument;

// One client connection: takes messages apart (a message ends at a newline
// outside of a block), runs their commands in order and sends the replies,
// streaming large ones, with the instrument's delay and faults applied.
class SimConnection : public QObject, private SimReply
{
  Q_OBJECT
public:
  SimConnection(QTcpSocket* socket, SimInstrument& instrument, QObject* parent);

private slots:
  void received();
  void pump();

private:
  struct Part
  {
    QByteArray bytes;
    qint64 streamLeft = 0;
    SimProducer producer;
  };

  void reply(const QByteArray& text) override;
  void replyStream(const QByteArray& head, qint64 size, SimProducer producer) override;
  void processMessages();
  void execute(QByteArray message);
  void applyFault(QList<Part>& parts);
  void send(QByteArray chunk);
  void trickle(const QList<Part>& parts);

  QTcpSocket* m_socket;
  SimInstrument& m_instrument;
  MessageFramer m_framer;
  QByteArray m_in;
  QByteArray m_spare; // the buffer of the last large message, for the next
  qsizetype m_scanned = 0;
  qint64 m_parenEnd = -1; // the size of a message with a "#(size)" block
  QList<QByteArray> m_messages;
  QList<Part> m_reply; // the replies of the message being run
  QList<Part> m_out;
  bool m_busy = false;
  bool m_stalled = false;
  bool m_control = false; // a test's control connection: no faults, no history
  qint64 m_budget = -1; // bytes left before the fault strikes
  int m_budgetAction = 0;
  qint64 m_trickleBytes = 0; // the next reply goes out this many bytes at a time
};

#endif

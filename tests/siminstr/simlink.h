#ifndef SIMLINK_H
#define SIMLINK_H

#include "instrument/visa/messageframer.h"
#include "tests/siminstr/simblocksink.h"
#include "tests/siminstr/simcommand.h"

#include <QList>
#include <QObject>

#include <memory>

class SimInstrument;

// The instrument's side of one client link, whatever carries it: takes
// messages in (ended by a newline on a raw socket, by END on the other
// links), runs their commands in order, and hands the replies out as the
// link pulls them, streaming large ones, with the instrument's delay and
// faults applied. The next message runs once a reply is all out. A message
// that starts with a block command while the link is idle streams its
// block to the command's sink as it arrives.
class SimLink : public QObject, private SimReply
{
  Q_OBJECT
public:
  SimLink(SimInstrument& instrument, QObject* parent);
  ~SimLink() override;

  // Bytes of a raw socket: a message ends at a newline outside of blocks.
  void receiveStream(const char* data, qint64 n);
  // A piece of a message; end closes the message.
  void receiveMessage(const char* data, qint64 n, bool end);
  // Up to max bytes of the replies; end when the last byte of a reply is
  // among them. Nothing while none is ready (or the link is stalled).
  qint64 take(char* to, qint64 max, bool& end);
  bool hasOutput() const;
  // A device clear: what the link holds of messages and replies goes, a
  // stall ends.
  void clear();
  // The replies not taken yet go (a new message interrupts them).
  void dropReplies();
  bool isBusy() const { return m_busy; }
  bool isStalled() const { return m_stalled; }
  // IEEE 488.2 status byte: error queue (bit 2) and message available (bit 4).
  quint8 statusByte() const;
  bool isControl() const { return m_control; }

signals:
  void outputReady();
  // The link must close: a fault, or a line that overruns the input buffer.
  void dropRequested();

private:
  struct Message
  {
    QByteArray text;                    // without its block's bytes when those were streamed
    qsizetype blockAt = -1;             // where its streamed block was
    std::shared_ptr<SimBlockSink> sink; // that took the block; none when it was cut short
  };
  struct Part
  {
    QByteArray bytes;
    qint64 streamLeft = 0;
    SimProducer producer;
    bool last = false; // ends its reply
  };

  void reply(const QByteArray& text) override;
  void replyStream(const QByteArray& head, qint64 size, SimProducer producer) override;
  void endMessage(QByteArray text);
  void processMessages();
  void openStream();
  qint64 stream(const char* data, qint64 n);
  void dropStream();
  void finishStream(const Message& message);
  void execute(QByteArrayView message);
  void noticeTrigger(const QByteArray& header);
  bool strikeTrigger(int& delayMs);
  void applyFault(QList<Part>& parts);
  void trickle(const QList<Part>& parts);
  bool letOut(const QByteArray& all, qint64 piece);
  void dripOnStep(const QByteArray& all, qint64 piece, quint64 generation);
  static QByteArray wholeReply(const QList<Part>& parts);
  void setTrickling(bool on);
  bool received(qint64 n);
  void strike();
  void finishReply();

  SimInstrument& m_instrument;
  MessageFramer m_framer;
  QByteArray m_in;
  QByteArray m_spare; // the buffer of the last large message, for the next
  qsizetype m_scanned = 0;
  std::shared_ptr<SimBlockSink> m_sink; // of the message coming in, while its block streams
  qint64 m_sinkLeft = 0;
  qsizetype m_blockAt = -1;
  QList<Message> m_messages;
  QList<Part> m_reply; // the replies of the message being run
  QList<Part> m_out;
  qint64 m_headAt = 0; // bytes of m_out's first part already taken
  QByteArray m_staged; // made by the first part's source, not taken yet
  qint64 m_stagedAt = 0;
  bool m_busy = false;
  bool m_stalled = false;
  bool m_control = false; // a test's control connection: no faults, no history
  qint64 m_budget = -1;   // bytes left before the fault strikes
  int m_budgetAction = 0;
  qint64 m_trickleBytes = 0; // the next reply goes out this many bytes at a time
  bool m_trickling = false;
  qint64 m_trickled = 0;
  qint64 m_trickleSize = 0; // of the reply being trickled
  quint64 m_generation = 0; // counts clears, so that a delayed reply of before is dropped
};

#endif

#ifndef SIMCOMMAND_H
#define SIMCOMMAND_H

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

class SimInstrument;

// One command of a received message: "HEADER params". The parameters view
// the message's bytes, so a block of any size is never copied.
struct SimCommand
{
  QByteArray header; // upper case, without the leading ':'
  QByteArrayView args;

  bool isQuery() const { return header.endsWith('?'); }
  // Parameters split at commas outside quotes and blocks, trimmed.
  QList<QByteArrayView> params() const;
  // A parameter as text, its quotes removed.
  static QString text(QByteArrayView param);
  // The header of a definite-length block at the start of bytes, either
  // form: "#<digits><length>" or "#(<length>)"; false while it is not all
  // there (or is none).
  static bool blockHeader(QByteArrayView bytes, qsizetype& headerSize, qint64& length);
  // The bytes of a definite-length block parameter; false when it is none.
  static bool block(QByteArrayView param, QByteArrayView& data);
  // A command whose last parameter is a block, and nothing after it: the
  // command with the parameters before the block, and the block's bytes.
  static bool lastBlock(const SimCommand& command, SimCommand& before, QByteArrayView& data);
  // "#(<size>)" where the size has more digits than the short form holds.
  static QByteArray blockHeader(qint64 size);
  // Splits a message into its commands at ';' outside quotes and blocks.
  static QList<SimCommand> split(QByteArrayView message);
};

// Where the first command of a message still coming in reaches a block
// whose header is in: enough to take the block's bytes as they arrive.
struct SimBlockStart
{
  SimCommand command;   // its header, and the parameters before the block
  qsizetype argsAt = 0; // where its parameters start in the message
  qsizetype dataAt = 0; // where the block's bytes start
  qint64 size = 0;

  // False when the first command ends, or the bytes end, before such a
  // block, or when the block is not within the message's first few KB.
  bool find(QByteArrayView message);
};

// Produces the next bytes of a streamed reply into to (at most max).
typedef std::function<qint64(char* to, qint64 max)> SimProducer;

// Where a handler sends its reply; the parts of one message's replies are
// joined with ';' and ended with a newline.
class SimReply
{
public:
  virtual ~SimReply() = default;
  virtual void reply(const QByteArray& text) = 0;
  // A reply of size bytes made by the producer while it is sent.
  virtual void replyStream(const QByteArray& head, qint64 size, SimProducer producer) = 0;
};

typedef std::function<void(SimInstrument& instrument, const SimCommand& command, SimReply& out)>
    SimHandler;

#endif

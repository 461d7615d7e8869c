// The test control commands (":SIM:..."): they set the instrument's state
// while it runs and serve and take blocks of any size. A connection that
// sends ":SIM:CONTrol" is a control connection: its replies are never
// delayed or faulted and its commands are not kept in the history.

#include "tests/siminstr/simchecksum.h"
#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

#include <QRegularExpression>
#include <QSharedPointer>

namespace {

// Byte k of a served block is k mod 251: the period is prime so that a
// shifted or cut block never matches. Served by copying from a table, so
// that the simulator is not what limits a large transfer.
const QByteArray& patternTable()
{
  static const QByteArray table = [] {
    QByteArray t(251 * 4096, Qt::Uninitialized);
    for (int k = 0; k < t.size(); ++k)
      t[k] = char(k % 251);
    return t;
  }();
  return table;
}

void serveBlock(SimInstrument& i, const SimCommand& c, SimReply& out)
{
  bool ok = false;
  const qint64 size = SimCommand::text(c.args).toLongLong(&ok);
  if (!ok || size < 0) {
    i.pushError(-222, "Data out of range");
    return;
  }
  auto sent = QSharedPointer<qint64>::create(0);
  out.replyStream(SimCommand::blockHeader(size), size, [sent](char* to, qint64 max) {
    const QByteArray& table = patternTable();
    const qint64 n = qMin<qint64>(max, table.size() - 251);
    memcpy(to, table.constData() + *sent % 251, size_t(n));
    *sent += n;
    return n;
  });
}

// Takes a block of any size as it arrives, keeping its size and checksum.
class BlockSink : public SimBlockSink
{
public:
  BlockSink(SimInstrument& instrument, qint64 size)
      : m_instrument(instrument)
      , m_size(size)
  {
  }
  void write(const char* data, qint64 n) override { m_sum.add(data, n); }
  void finish() override
  {
    m_instrument.lastBlockSize = m_size;
    m_instrument.lastBlockSum = m_sum.value();
  }

private:
  SimInstrument& m_instrument;
  qint64 m_size;
  SimChecksum m_sum;
};

void addControlCommands(SimCommandTable& t)
{
  t.add("SIMulator:IDN",
        [](SimInstrument& i, const SimCommand& c, SimReply&) { i.idn = SimCommand::text(c.args); });
  t.add("SIMulator:OPT", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.options = SimCommand::text(c.args);
  });
  t.add("SIMulator:ERRor:ADD", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    const QList<QByteArrayView> p = c.params();
    if (p.size() == 2)
      i.pushError(SimCommand::text(p[0]).toInt(), SimCommand::text(p[1]));
  });
  t.add("SIMulator:ERRor:FLOOD", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.floodErrors = SimCommand::text(c.args) == "1";
  });
  t.add("SIMulator:ERRor:CLEar",
        [](SimInstrument& i, const SimCommand&, SimReply&) { i.clearErrors(); });
  t.add("SIMulator:DELay", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.replyDelayMs = SimCommand::text(c.args).toInt();
  });
  t.add("SIMulator:FAULt", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    SimInstrument::Fault f;
    if (SimInstrument::parseFault(SimCommand::text(c.args), f))
      i.fault = f;
  });
  // An instrument that does not know a command: ":SIM:REFUSE '*OPT?'"
  // queues an error for it (and gives a refused query an empty answer);
  // an empty list knows all again.
  t.add("SIMulator:REFuse", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.refused.clear();
    for (QByteArrayView p : c.params())
      if (!SimCommand::text(p).isEmpty())
        i.refused << SimCommand::text(p).toUpper().remove(QRegularExpression("^:"));
  });
  t.add("SIMulator:ROOT", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    if (!i.setRootFolder(SimCommand::text(c.args)))
      i.pushError(-250, "Mass storage error");
  });
  // A hostile catalogue: ":SIM:CAT '/var/user',#<block>" makes the block the
  // reply for that folder ('*' for every folder); ":SIM:CAT:CLEAR" restores
  // the real listing.
  t.add("SIMulator:CATalog", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    const QList<QByteArrayView> p = c.params();
    QByteArrayView reply;
    if (p.size() != 2 || !SimCommand::block(p[1], reply)) {
      i.pushError(-161, "Invalid block data");
      return;
    }
    i.catalogueReplies.insert(SimCommand::text(p[0]), reply.toByteArray());
  });
  t.add("SIMulator:CATalog:CLEar",
        [](SimInstrument& i, const SimCommand&, SimReply&) { i.catalogueReplies.clear(); });
  t.add("SIMulator:BLOCk?", &serveBlock);
  t.addBlock("SIMulator:BLOCk", [](SimInstrument& i, const SimCommand&, qint64 size) {
    return std::make_unique<BlockSink>(i, size);
  });
  t.add("SIMulator:BLOCk:SIZE?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.lastBlockSize));
  });
  t.add("SIMulator:BLOCk:SUM?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.lastBlockSum));
  });
  t.add("SIMulator:CONNections?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.connections));
  });
  // What the links other than raw sockets did: device clears of their own
  // protocol, reads ended on the VXI-11 abort channel, the data messages of
  // the last link ("count,with END,largest"), and the largest a new link
  // takes.
  t.add("SIMulator:CLEars?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.deviceClears));
  });
  t.add("SIMulator:ABORts?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.aborts));
  });
  // An instrument whose abort channel ends no read: ":SIM:ABORTS:IGNORE 1".
  t.add("SIMulator:ABORts:IGNore", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.abortsIgnored = SimCommand::text(c.args) == "1";
  });
  t.add("SIMulator:LINK:MESSages?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.linkMessages) + "," + QByteArray::number(i.linkEnds) + "," +
              QByteArray::number(i.linkLargest));
  });
  t.add("SIMulator:LINK:MAXimum", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    bool ok = false;
    const qint64 size = SimCommand::text(c.args).toLongLong(&ok);
    if (ok && size >= 16)
      i.linkMaxMessage = size;
    else
      i.pushError(-222, "Data out of range");
  });
  // An error-queue entry as it stands, for replies no instrument should give.
  t.add("SIMulator:ERRor:RAW", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.pushRawError(SimCommand::text(c.args));
  });
  // The history as one block: commands may hold any character.
  t.add("SIMulator:HISTory?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    const QByteArray all = i.history.join('\n').toLatin1();
    out.reply(SimCommand::blockHeader(all.size()) + all);
  });
  t.add("SIMulator:HISTory:CLEar",
        [](SimInstrument& i, const SimCommand&, SimReply&) { i.history.clear(); });
}

SimRegistrar registrar(&addControlCommands);

} // namespace

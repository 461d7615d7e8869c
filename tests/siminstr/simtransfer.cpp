// Whole-file transfers of the mass memory: ":MMEM:DATA" stores a block of
// any size as a file, written while it arrives; ":MMEM:DATA?" serves a file
// as one block, streamed from the disk while it is sent.

#include "base/blockwriter.h"
#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedPointer>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>

namespace {

void notFound(SimInstrument& i)
{
  i.pushError(-256, "File name not found");
}

// "<bytes>[,<pause in ms>]" of a slow link: false when it is no such pair.
bool pace(const SimCommand& c, qint64& bytes, int& pauseMs)
{
  const QList<QByteArrayView> p = c.params();
  bool ok = p.size() == 2;
  if (ok)
    pauseMs = SimCommand::text(p[1]).toInt(&ok);
  if (p.isEmpty() || p.size() > 2 || (p.size() == 2 && (!ok || pauseMs <= 0)))
    return false;
  bytes = qMax<qint64>(0, SimCommand::text(p[0]).toLongLong());
  return true;
}

// The block goes to a file beside the target as it arrives, written on a
// thread of its own while the next part comes in, and takes the target's
// place once it is all in: a block cut short leaves nothing. An
// instrument's own disk is its business: no sync waits for it here.
class FileSink : public SimBlockSink
{
public:
  FileSink(SimInstrument& instrument, const QString& host, qint64 size)
      : m_instrument(instrument)
      , m_host(host)
      , m_file(host + ".XXXXXX")
      , m_writer([this](const char* data, qint64 n) { return m_file.write(data, n) == n; },
                 WriteBlock)
      , m_size(size)
  {
    m_ok = m_file.open();
  }

  void write(const char* data, qint64 n) override
  {
    while (n > 0) {
      const qint64 k = qMin(n, WriteBlock - m_filled);
      memcpy(m_writer.buffer() + m_filled, data, size_t(k));
      m_filled += k;
      data += k;
      n -= k;
      if (m_filled == WriteBlock) {
        m_ok = m_writer.write(m_filled) && m_ok;
        m_filled = 0;
      }
    }
  }

  void finish() override
  {
    m_ok = m_writer.write(m_filled) && m_writer.finish() && m_ok && m_file.flush();
    m_file.close();
    const QByteArray from = QFile::encodeName(m_file.fileName());
    if (m_ok && std::rename(from.constData(), QFile::encodeName(m_host).constData()) == 0)
      m_file.setAutoRemove(false);
    else
      m_instrument.pushError(-250, "Mass storage error");
    m_instrument.lastBlockSize = m_size;
  }

private:
  static constexpr qint64 WriteBlock = 1024 * 1024;

  SimInstrument& m_instrument;
  QString m_host;
  QTemporaryFile m_file;
  BlockWriter m_writer;
  qint64 m_size;
  qint64 m_filled = 0; // bytes in the writer's buffer
  bool m_ok = false;
};

// A block that goes nowhere; its message gets the error once it has ended.
class RefusedSink : public SimBlockSink
{
public:
  RefusedSink(SimInstrument& instrument, int code, const QString& text)
      : m_instrument(instrument)
      , m_code(code)
      , m_text(text)
  {
  }
  void write(const char*, qint64) override {}
  void finish() override { m_instrument.pushError(m_code, m_text); }

private:
  SimInstrument& m_instrument;
  int m_code;
  QString m_text;
};

std::unique_ptr<SimBlockSink> storeFile(SimInstrument& i, const SimCommand& c, qint64 size)
{
  const QList<QByteArrayView> p = c.params();
  if (p.size() != 1)
    return std::make_unique<RefusedSink>(i, -161, "Invalid block data");
  const QString host = i.hostPath(SimCommand::text(p[0]));
  if (host.isEmpty() || !QFileInfo(host).dir().exists() || QFileInfo(host).isDir())
    return std::make_unique<RefusedSink>(i, -256, "File name not found");
  return std::make_unique<FileSink>(i, host, size);
}

// A file that is missing gets an empty answer, so the error queue tells why.
void serveFile(SimInstrument& i, const SimCommand& c, SimReply& out)
{
  const QString host = i.hostPath(SimCommand::text(c.args));
  auto file = QSharedPointer<QFile>::create(host);
  if (host.isEmpty() || !QFileInfo(host).isFile() || !file->open(QIODevice::ReadOnly)) {
    notFound(i);
    out.reply(QByteArray());
    return;
  }
  const qint64 size = file->size();
  out.replyStream(SimCommand::blockHeader(size), size,
                  [file](char* to, qint64 max) { return file->read(to, max); });
}

void addTransferCommands(SimCommandTable& t)
{
  t.addBlock("MMEMory:DATA", &storeFile);
  t.add("MMEMory:DATA?", &serveFile);
  // A link that breaks while a block comes in: the instrument connection
  // drops after receiving that many more bytes.
  t.add("SIMulator:FAULt:RECeive", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.receiveCut = SimCommand::text(c.args).toLongLong();
  });
  // A slow but steady instrument: ":SIM:INTAKE 65536" takes what comes in
  // pieces of that many bytes, one every 150 ms; ":SIM:INTAKE 64,10" one
  // of 64 bytes every 10 ms, a few bytes and a pause; 0 takes it as it comes.
  t.add("SIMulator:INTake", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    int pauseMs = SimInstrument::TrickleMs;
    qint64 bytes = 0;
    if (!pace(c, bytes, pauseMs)) {
      i.pushError(-224, "Illegal parameter value");
      return;
    }
    i.intakeBytes = bytes;
    i.intakePauseMs = pauseMs;
    i.intakeTaken = 0;
  });
  // A slow link that keeps moving: ":SIM:OUTFLOW 4096" lets out what the
  // instrument sends in pieces of that many bytes, one every 150 ms;
  // ":SIM:OUTFLOW 4096,10" one every 10 ms; 0 lets it out as it comes.
  t.add("SIMulator:OUTFlow", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    int pauseMs = SimInstrument::TrickleMs;
    qint64 bytes = 0;
    if (!pace(c, bytes, pauseMs)) {
      i.pushError(-224, "Illegal parameter value");
      return;
    }
    i.outflowBytes = bytes;
    i.outflowPauseMs = pauseMs;
  });
  // The bytes of replies that have not reached the client, waiting or
  // dropped since the start: a test tells by it that a road ended without
  // waiting for the rest of a reply that keeps moving.
  t.add("SIMulator:UNSent?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.outflowQueued + i.unsentBytes));
  });
  // The bytes of replies let out in pieces since the start: how far a
  // reply that keeps moving had come when a test acted.
  t.add("SIMulator:LETout?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.letOutBytes));
  });
  // What the slow intake has taken in since it was set, on all links: a
  // test tells by it how far an upload had got when it acted.
  t.add("SIMulator:INTake:TAKen?", [](SimInstrument& i, const SimCommand&, SimReply& out) {
    out.reply(QByteArray::number(i.intakeTaken));
  });
}

SimRegistrar registrar(&addTransferCommands);

} // namespace

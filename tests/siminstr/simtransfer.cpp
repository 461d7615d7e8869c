// Whole-file transfers of the mass memory: ":MMEM:DATA" stores a block of
// any size as a file, ":MMEM:DATA?" serves a file as one block, streamed
// from the disk while it is sent.

#include "simcommandtable.h"
#include "siminstrument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedPointer>

namespace {

void notFound(SimInstrument& i)
{
  i.pushError(-256, "File name not found");
}

void storeFile(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QList<QByteArrayView> p = c.params();
  QByteArrayView data;
  if (p.size() != 2 || !SimCommand::block(p[1], data)) {
    i.pushError(-161, "Invalid block data");
    return;
  }
  const QString host = i.hostPath(SimCommand::text(p[0]));
  if (host.isEmpty() || !QFileInfo(host).dir().exists() || QFileInfo(host).isDir()) {
    notFound(i);
    return;
  }
  QFile file(host);
  if (!file.open(QIODevice::WriteOnly) || file.write(data.data(), data.size()) != data.size())
    i.pushError(-250, "Mass storage error");
  i.lastBlockSize = data.size();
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
  t.add("MMEMory:DATA", &storeFile);
  t.add("MMEMory:DATA?", &serveFile);
  // A link that breaks while a block comes in: the instrument connection
  // drops after receiving that many more bytes.
  t.add("SIMulator:FAULt:RECeive", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    i.receiveCut = SimCommand::text(c.args).toLongLong();
  });
}

SimRegistrar registrar(&addTransferCommands);

} // namespace

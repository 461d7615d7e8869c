// The mass-memory commands: catalogue with wildcards, make and remove
// folders, move and delete, on the folder that holds the mass memory. Paths
// may use either separator; a drive "D:" is the folder D below the root.

#include "tests/siminstr/simcommandtable.h"
#include "tests/siminstr/siminstrument.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Every catalogue reply reports this much free space, whatever the host disk holds.
const qint64 FreeBytes = 1000000000;

void notFound(SimInstrument& i)
{
  i.pushError(-256, "File name not found");
}

// The match is an exact string compare with the host paths that SIM:PROTECT stored; on a match the
// caller leaves the file untouched.
bool isProtected(SimInstrument& i, const QString& host)
{
  if (!i.protectedFiles.contains(host))
    return false;
  i.pushError(-258, "Media protected");
  return true;
}

// A parameter that is not there gives an empty string.
QString argument(const SimCommand& c, int index)
{
  const QList<QByteArrayView> p = c.params();
  return index < p.size() ? SimCommand::text(p[index]) : QString();
}

// Each entry is appended as ,"name,type,size" after the "used,free" head, with the name in
// Latin-1.
QByteArray entry(const QString& name, const char* type, qint64 size)
{
  return ",\"" + name.toLatin1() + "," + type + "," + QByteArray::number(size) + "\"";
}

// A last path component holding '*' or '?' filters its folder; "*.*" means
// every entry, as on the instruments' drives.
void catalogue(SimInstrument& i, const SimCommand& c, SimReply& out)
{
  QString path = argument(c, 0);
  path.replace('\\', '/');
  // The fault and canned-reply lookups use backslashes turned to '/' and trailing slashes cut, so
  // "D:\x\" and "D:/x" match one key; a lone "/" stays.
  QString key = path;
  while (key.size() > 1 && key.endsWith('/'))
    key.chop(1);
  if (i.failingCatalogues.contains(key)) {
    i.pushError(-250, "Mass storage error");
    out.reply("0," + QByteArray::number(FreeBytes));
    return;
  }
  // A canned reply for this exact folder wins over one stored under "*", which answers any folder.
  for (const QString& k : {key, QStringLiteral("*")}) {
    if (i.catalogueReplies.contains(k)) {
      out.reply(i.catalogueReplies.value(k));
      return;
    }
  }
  QString pattern;
  const QString last = path.section('/', -1);
  if (last.contains('*') || last.contains('?')) {
    pattern = last == "*.*" ? QString("*") : last;
    path.chop(last.size());
  }
  const QString host = i.hostPath(path);
  // An unknown folder still gets a reply, with nothing used, besides the -256 error.
  if (host.isEmpty() || !QFileInfo(host).isDir()) {
    notFound(i);
    out.reply("0," + QByteArray::number(FreeBytes));
    return;
  }
  QDir dir(host);
  dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  dir.setSorting(QDir::DirsFirst | QDir::Name);
  const QRegularExpression filter(
      QRegularExpression::wildcardToRegularExpression(pattern.isEmpty() ? "*" : pattern));
  // "." and ".." always lead the list with size 0, though the host listing leaves them out.
  QByteArray entries = entry(".", "DIR", 0) + entry("..", "DIR", 0);
  // Only files that pass the filter add to the used total; folders count 0.
  qint64 used = 0;
  for (const QFileInfo& info : dir.entryInfoList()) {
    if (!filter.match(info.fileName()).hasMatch())
      continue;
    const qint64 size = info.isDir() ? 0 : info.size();
    entries += entry(info.fileName(), info.isDir() ? "DIR" : "BIN", size);
    used += size;
  }
  out.reply(QByteArray::number(used) + "," + QByteArray::number(FreeBytes) + entries);
}

void makeFolder(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString host = i.hostPath(argument(c, 0));
  const QFileInfo info(host);
  // The parent must exist, since mkdir makes one level only. An existing folder passes silently
  // only while existingFolderMade is set; any other existing entry, or a failing mkdir, gives
  // -257.
  if (host.isEmpty() || !info.dir().exists())
    notFound(i);
  else if (info.isDir() && i.existingFolderMade)
    return;
  else if (info.exists() || !QDir().mkdir(host))
    i.pushError(-257, "File name error");
}

void removeFolder(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString host = i.hostPath(argument(c, 0));
  // The root folder itself is reported as not found rather than removed; rmdir fails on a folder
  // that is not empty, which gives -250.
  if (host.isEmpty() || !QFileInfo(host).isDir() || host == QDir::cleanPath(i.rootFolder))
    notFound(i);
  else if (!QDir().rmdir(host))
    i.pushError(-250, "Mass storage error");
}

void move(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString from = i.hostPath(argument(c, 0));
  const QString to = i.hostPath(argument(c, 1));
  // Only the source is checked for protection; an existing target gives -257, so a move never
  // overwrites.
  if (from.isEmpty() || !QFileInfo::exists(from))
    notFound(i);
  else if (isProtected(i, from))
    return;
  else if (to.isEmpty() || QFileInfo::exists(to) || !QDir().rename(from, to))
    i.pushError(-257, "File name error");
}

void removeFile(SimInstrument& i, const SimCommand& c, SimReply&)
{
  const QString host = i.hostPath(argument(c, 0));
  // A protected file gets -258 and stays; a failing remove is reported as -256, the same as a
  // missing file.
  if (host.isEmpty() || !QFileInfo(host).isFile())
    notFound(i);
  else if (!isProtected(i, host) && !QFile::remove(host))
    notFound(i);
}

void addMassMemoryCommands(SimCommandTable& t)
{
  t.add("MMEMory:CATalog?", &catalogue);
  t.add("MMEMory:MDIRectory", &makeFolder);
  t.add("MMEMory:RDIRectory", &removeFolder);
  t.add("MMEMory:MOVE", &move);
  t.add("MMEMory:DELete", &removeFile);
  // ":SIM:PROTECT 'D:\a.wv','D:\b.wv'" protects those files; an empty
  // list none.
  t.add("SIMulator:PROTect", [](SimInstrument& i, const SimCommand& c, SimReply&) {
    // Each call replaces the whole list, and paths are mapped to host paths when stored, which is
    // what isProtected compares.
    i.protectedFiles.clear();
    for (QByteArrayView p : c.params())
      if (!SimCommand::text(p).isEmpty())
        i.protectedFiles << i.hostPath(SimCommand::text(p));
  });
}

SimRegistrar registrar(&addMassMemoryCommands);

} // namespace

/*
 * Implements the SimInstrument methods that do more than set a field. These are the error queue,
 * the bounded command history, the one-shot fault and its parsing, the mapping of instrument paths
 * onto the host root folder, the link counters, and the steps held for a paced test.
 */
#include "tests/siminstr/siminstrument.h"

#include <QDir>

void SimInstrument::pushError(int code, const QString& text)
{
  // Kept as the error query answers it: code, comma, then the quoted text.
  m_errors << QString("%1,\"%2\"").arg(code).arg(text);
}

void SimInstrument::record(const QByteArray& header, QByteArrayView args)
{
  // Example: a 1000-byte argument is kept as the header, a space and its first 256 bytes; without
  // arguments, the header alone.
  history << QString::fromLatin1(header) + (args.isEmpty() ? "" : " ") +
                 QString::fromLatin1(args.first(qMin(RecordedArgBytes, args.size())).toByteArray());
  // Keeps the last 1000 commands, dropping the oldest.
  if (history.size() > 1000)
    history.removeFirst();
}

QString SimInstrument::popError()
{
  // While floodErrors is set, nothing is taken off the queue.
  if (floodErrors)
    return "-350,\"Queue overflow\"";
  return m_errors.isEmpty() ? QString("0,\"No error\"") : m_errors.takeFirst();
}

SimInstrument::Fault SimInstrument::takeFault()
{
  const Fault f = fault;
  // Cleared as it is taken, so a fault strikes one reply only.
  fault = Fault();
  return f;
}

bool SimInstrument::parseFault(const QString& spec, Fault& f)
{
  static const struct
  {
    const char* name;
    FaultKind kind;
  } kinds[] = {{"NONE", NoFault},    {"STALL", Stall},
               {"DROP", Drop},       {"SHORT", Short},
               {"GARBAGE", Garbage}, {"BADHEADER", BadHeader},
               {"TRICKLE", Trickle}, {"PARENHEADER", ParenHeader}};
  // A kind name in any case, then an optional byte count: "trickle,8" gives Trickle with 8 bytes,
  // and "STALL" gives 0.
  const QStringList parts = spec.split(',');
  for (const auto& k : kinds) {
    if (parts[0].trimmed().compare(k.name, Qt::CaseInsensitive) != 0)
      continue;
    f.kind = k.kind;
    f.bytes = 0;
    bool ok = true;
    if (parts.size() > 1)
      f.bytes = parts[1].trimmed().toLongLong(&ok);
    // A count that is not a number, is negative, or is followed by a third field fails, even
    // though f already holds the kind and count.
    return ok && f.bytes >= 0 && parts.size() <= 2;
  }
  // An unknown name fails and leaves f as it was.
  return false;
}

QString SimInstrument::hostPath(const QString& instrumentPath) const
{
  if (rootFolder.isEmpty())
    return QString();
  QString p = instrumentPath;
  p.replace('\\', '/');
  // A drive letter becomes a folder of that name: D:/x -> <root>/D/x.
  if (p.size() >= 2 && p[1] == ':' && p[0].isLetter())
    p = p.left(1).toUpper() + "/" + p.mid(2);
  // Example: "D:\a\..\b.wv" becomes "/D/b.wv" under the root; any path that still holds ".." after
  // cleaning is refused.
  const QString clean = QDir::cleanPath("/" + p);
  if (clean.split('/').contains(".."))
    return QString();
  return QDir::cleanPath(rootFolder + clean);
}

bool SimInstrument::setRootFolder(const QString& folder)
{
  // Kept even when a root cannot be created.
  rootFolder = folder;
  if (folder.isEmpty())
    return true;
  static const char* const roots[] = {"D", "E", "F", "var/user", "hdd"};
  QDir dir(folder);
  for (const char* r : roots)
    if (!dir.mkpath(QString::fromLatin1(r)))
      return false;
  return true;
}

void SimInstrument::countMessage(qint64 n, bool end)
{
  ++linkMessages;
  linkEnds += end ? 1 : 0;
  linkLargest = qMax(linkLargest, n);
}

int SimInstrument::step()
{
  // Swapped out first, so steps queued while these run wait for the next call; the count covers
  // only those run now.
  QList<std::function<void()>> now;
  now.swap(m_steps);
  for (const std::function<void()>& s : now)
    s();
  return int(now.size());
}

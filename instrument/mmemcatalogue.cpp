#include "mmemcatalogue.h"

#include "tracer.h"

#include <QCoreApplication>

namespace {

// A listed name becomes part of a local path when its folder is copied: a
// separator or a control character in it could place a file outside the
// folder the user chose, or hide what it is. ("." and ".." never get here:
// names with a leading dot are left out.)
bool isSafeName(const QString& name)
{
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
      return false;
  return true;
}

QString shown(QString name)
{
  for (QChar& c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      c = QLatin1Char('?');
  return name;
}

// The quoted entry texts with their quotes removed; a part with fewer than
// two commas is not an entry and is dropped.
QStringList entryTexts(const QString& reply)
{
  const int firstQuote = reply.indexOf(QLatin1Char('"'));
  const QString rest = firstQuote < 0 ? reply : reply.mid(firstQuote);
  QStringList texts;
  for (QString part : rest.split(QStringLiteral("\",\""))) {
    part.remove(QLatin1Char('"'));
    if (part.count(QLatin1Char(',')) >= 2)
      texts << part;
  }
  return texts;
}

// The name keeps its own commas: type and size are the last two fields.
QString nameOf(const QString& text)
{
  return text.section(QLatin1Char(','), 0, -3);
}

} // namespace

QList<RemoteFileEntry> MmemCatalogue::entries(const QString& reply)
{
  QList<RemoteFileEntry> list;
  for (const QString& text : entryTexts(reply)) {
    if (text.startsWith(QLatin1Char('.')))
      continue;
    bool ok = false;
    RemoteFileEntry entry;
    entry.size = text.section(QLatin1Char(','), -1).toLongLong(&ok);
    entry.type = text.section(QLatin1Char(','), -2, -2);
    entry.name = nameOf(text);
    if (!ok || entry.size < 0 || entry.name.isEmpty() || entry.type.isEmpty())
      continue;
    if (!isSafeName(entry.name)) {
      trace(TraceError, QCoreApplication::translate("MmemCatalogue",
                                                    "*** The instrument lists the unsafe name '%1': it is left out.")
                          .arg(shown(entry.name)));
      continue;
    }
    list << entry;
  }
  return list;
}

QStringList MmemCatalogue::fileNames(const QString& reply)
{
  QStringList list;
  for (const QString& text : entryTexts(reply)) {
    RemoteFileEntry entry;
    entry.type = text.section(QLatin1Char(','), -2, -2);
    if (!entry.isDir())
      list << nameOf(text);
  }
  return list;
}

#include "mmemcatalogue.h"

namespace {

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
    if (ok && !entry.name.isEmpty() && !entry.type.isEmpty())
      list << entry;
  }
  return list;
}

QStringList MmemCatalogue::names(const QString& reply)
{
  QStringList list;
  for (const QString& text : entryTexts(reply))
    list << nameOf(text);
  return list;
}

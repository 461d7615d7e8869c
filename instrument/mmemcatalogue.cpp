#include "instrument/mmemcatalogue.h"

#include "base/tracer.h"

#include <QCoreApplication>

namespace {

// The folder itself and its parent, as a catalogue lists them.
bool isOwnFolderEntry(const RemoteFileEntry& entry)
{
  return entry.isDir() && (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."));
}

// A listed name becomes part of a local path when its folder is copied: a
// separator or a control character in it, or a name that is "." or ".."
// itself, could place a file outside the folder the user chose, or hide
// what it is; a double quote cannot be told from the catalogue's own. A
// name that merely begins with a dot is an ordinary name.
bool isSafeName(const QString& name)
{
  if (name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('"') ||
        c.unicode() < 0x20 || c.unicode() == 0x7f)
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

// Hands each quoted entry text, its own quotes removed, to take, in
// catalogue order, until take returns false. A quote inside the text stays:
// a name that holds one is not turned into another name. The reply is walked
// in place: a long one is never split into a list beside it.
template <typename Take> void forEachEntryText(const QString& reply, Take take)
{
  const qsizetype firstQuote = reply.indexOf(QLatin1Char('"'));
  const QStringView rest = QStringView(reply).mid(qMax<qsizetype>(firstQuote, 0)).trimmed();
  const QLatin1String separator("\",\"");
  const QLatin1Char quote('"');
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = rest.indexOf(separator, from);
    QStringView text = rest.mid(from, at < 0 ? -1 : at - from);
    if (text.startsWith(quote))
      text = text.mid(1);
    if (text.endsWith(quote))
      text.chop(1);
    if (!take(text.toString()) || at < 0)
      return;
    from = at + separator.size();
  }
}

// An entry text has a name, a type and a size: two commas at least.
bool isEntryText(const QString& text)
{
  return text.count(QLatin1Char(',')) >= 2;
}

// The name keeps its own commas: type and size are the last two fields.
QString nameOf(const QString& text)
{
  return text.section(QLatin1Char(','), 0, -3);
}

QString tr(const char* text)
{
  return QCoreApplication::translate("MmemCatalogue", text);
}

} // namespace

bool MmemCatalogue::entries(const QString& reply, int maxEntries, QList<RemoteFileEntry>& list)
{
  list.clear();
  const bool quoted = reply.contains(QLatin1Char('"'));
  int listed = 0;
  int unreadable = 0;
  forEachEntryText(reply, [&](const QString& text) {
    if (!isEntryText(text)) {
      // Only the byte counts stand before the first entry.
      if (quoted && !text.isEmpty())
        ++unreadable;
      return true;
    }
    if (++listed > maxEntries)
      return false;
    bool ok = false;
    RemoteFileEntry entry;
    entry.size = text.section(QLatin1Char(','), -1).toLongLong(&ok);
    entry.type = text.section(QLatin1Char(','), -2, -2);
    entry.name = nameOf(text);
    if (!ok || entry.size < 0 || entry.name.isEmpty() || entry.type.isEmpty()) {
      ++unreadable;
      return true;
    }
    if (isOwnFolderEntry(entry))
      return true;
    if (!isSafeName(entry.name)) {
      trace(TraceError, tr("*** The instrument lists the unsafe name '%1': it is left out.")
                            .arg(shown(entry.name)));
      return true;
    }
    list << entry;
    return true;
  });
  if (unreadable > 0)
    trace(TraceWarning,
          tr("%1 catalogue entries cannot be read: they are left out.").arg(unreadable));
  return listed <= maxEntries;
}

QStringList MmemCatalogue::fileNames(const QString& reply)
{
  QStringList list;
  forEachEntryText(reply, [&list](const QString& text) {
    RemoteFileEntry entry;
    entry.type = text.section(QLatin1Char(','), -2, -2);
    if (isEntryText(text) && !entry.isDir())
      list << nameOf(text);
    return true;
  });
  return list;
}

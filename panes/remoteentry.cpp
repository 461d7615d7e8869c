/*
 * Each RemoteEntry owns and deletes its children, builds and caches its path from its parent's,
 * and picks its icon and Type text from the catalogue type kept in the owner field. sortChildren
 * hands the column and order to entryLessThan through two file-scope variables, so the comparison
 * holds only inside a sortChildren call.
 */
#include "panes/remoteentry.h"

#include <QCoreApplication>
#include <QPixmap>
#include <algorithm>

namespace {

int g_sortColumn = 0;
Qt::SortOrder g_sortOrder = Qt::AscendingOrder;

QString nameKey(const RemoteEntry* e)
{
  // The last non-empty part of the lowercased path, so names sort without regard to case:
  // "D:/Data/" gives "data".
  return e->path().toLower().section('/', -1, -1, QString::SectionSkipEmpty);
}

qint64 sizeKey(const RemoteEntry* e)
{
  // Folders are weighed by how many children they hold once listed, files by their bytes.
  return e->info().dir ? e->childCount() : e->info().size;
}

bool isDrive(const RemoteEntryInfo& info)
{
  // Listed subfolders carry "DIR". Other folders count as drives when named like "/..." or
  // "D:...".
  if (info.owner == "DIR")
    return false;
  return info.name.startsWith('/') || (info.name.size() >= 2 && info.name.at(1) == ':');
}

QIcon iconFrom(const char* path)
{
  return QIcon(QPixmap(QString::fromLatin1(path)));
}

} // namespace

RemoteEntryInfo RemoteEntryInfo::folder(const QString& name, const QString& owner, qint64 size)
{
  return {name, owner, size, true, false, true};
}

RemoteEntryInfo RemoteEntryInfo::plainFile(const QString& name, const QString& owner, qint64 size)
{
  return {name, owner, size, false, true, true};
}

// A file is populated from the start, so only folders are ever listed.
RemoteEntry::RemoteEntry(const RemoteEntryInfo& info)
    : m_info(info)
    , m_populated(!info.dir)
    , m_icon(iconForEntry(info))
{
}

RemoteEntry::~RemoteEntry()
{
  deleteEntries(m_children);
}

int RemoteEntry::indexOfChild(const RemoteEntry* child) const
{
  return int(m_children.indexOf(const_cast<RemoteEntry*>(child)));
}

QString RemoteEntry::path() const
{
  // Computed once per entry, with the parent's cached path as prefix: a folder "DATA" under root
  // "D:/" gives "D:/DATA/", and a file "a.wv" in it gives "D:/DATA/a.wv".
  if (m_pathCache.isEmpty()) {
    QString p = m_parent ? m_parent->path() : QString();
    p += m_info.name;
    if (m_info.dir && !m_info.name.endsWith('/'))
      p += '/';
    m_pathCache = p;
  }
  return m_pathCache;
}

QString waveformTypeText(const QString& fileName)
{
  return fileName.endsWith(".wv", Qt::CaseInsensitive)
             ? QCoreApplication::translate("RemoteDirModel", "Waveform File")
             : QString();
}

QString RemoteEntry::typeText() const
{
  // A ".wv" name overrides the catalogue type, so a binary waveform reads "Waveform File".
  const QString waveform = m_info.dir ? QString() : waveformTypeText(m_info.name);
  if (!waveform.isEmpty())
    return waveform;
  static const QList<QPair<const char*, const char*>> words = {
      {"DIR", QT_TRANSLATE_NOOP("RemoteDirModel", "File Folder")},
      {"ASC", QT_TRANSLATE_NOOP("RemoteDirModel", "Text File")},
      {"BIN", QT_TRANSLATE_NOOP("RemoteDirModel", "Binary File")},
      {"SET", QT_TRANSLATE_NOOP("RemoteDirModel", "Settings File")},
      {"ROOT", QT_TRANSLATE_NOOP("RemoteDirModel", "Drive")}};
  for (const auto& word : words)
    if (m_info.owner == QLatin1String(word.first))
      return QCoreApplication::translate("RemoteDirModel", word.second);
  // An unknown catalogue type is shown as it stands.
  return m_info.owner;
}

void RemoteEntry::addChild(const RemoteEntryInfo& info)
{
  RemoteEntry* child = new RemoteEntry(info);
  child->m_parent = this;
  // Appended at the end, matching the rows the model announces after the existing children.
  m_children.append(child);
}

void RemoteEntry::sortChildren(int column, Qt::SortOrder order)
{
  g_sortColumn = column;
  g_sortOrder = order;
  // Stable, so entries with equal keys keep their listing order.
  std::stable_sort(m_children.begin(), m_children.end(), entryLessThan);
}

QIcon iconForEntry(const RemoteEntryInfo& info)
{
  if (info.dir)
    return isDrive(info) ? iconFrom(":/icons32/Resources/drive.png")
                         : iconFrom(":/icons32/Resources/folder.png");
  if (info.owner == "BIN")
    return info.name.toUpper().endsWith(".WV") ? iconFrom(":/icons32/Resources/file_waveform.png")
                                               : iconFrom(":/icons32/Resources/file_binary.png");
  if (info.owner == "ASC")
    return iconFrom(":/icons32/Resources/file_ascii.png");
  if (info.owner == "SET")
    return iconFrom(":/icons32/Resources/file_settings.png");
  return iconFrom(":/icons32/Resources/file_binary.png");
}

void deleteEntries(const QList<RemoteEntry*>& entries)
{
  // Each entry's destructor frees its own children, so whole subtrees go; the list itself still
  // holds the pointers afterwards.
  for (RemoteEntry* e : entries)
    delete e;
}

bool entryLessThan(const RemoteEntry* a, const RemoteEntry* b)
{
  const bool ascending = g_sortOrder == Qt::AscendingOrder;
  const bool aDir = a->info().dir;
  const bool bDir = b->info().dir;
  // The Type column does not put folders first, and equal types fall back to ascending name
  // whatever the order.
  if (g_sortColumn == 2) {
    const QString ta = a->typeText();
    const QString tb = b->typeText();
    if (ta == tb)
      return nameKey(a) < nameKey(b);
    return ascending ? ta < tb : tb < ta;
  }
  // For Name and Size, folders precede files in both orders.
  if (aDir != bDir)
    return aDir;
  if (g_sortColumn == 1)
    return ascending ? sizeKey(a) < sizeKey(b) : sizeKey(a) > sizeKey(b);
  return ascending ? nameKey(a) < nameKey(b) : nameKey(b) < nameKey(a);
}

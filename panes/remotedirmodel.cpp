/*
 * Presents an instrument's file tree to Qt views, with RemoteTreeReader doing the listing and
 * owning the RemoteEntry nodes that m_roots points at. A view's fetchMore asks the reader to list
 * a folder. The reader's childrenAboutToBeAdded opens the row insertion and its readingDone closes
 * it, while refresh rebuilds the roots inside a model reset. Until roots exist, one placeholder
 * row holds a status message. The m_announcing counter marks the model's own change signals,
 * during which a fetchMore is postponed, and the last sort asked for is applied to rows added
 * later.
 */
#include "panes/remotedirmodel.h"

#include "panes/remoteentry.h"
#include "panes/remotetreereader.h"

namespace {

// A path with doubled and trailing '/' folded away, ending in one '/'.
QString normalisedFolderPath(const QString& path)
{
  QString p;
  p.reserve(path.size() + 1);
  for (QChar c : path) {
    if (c == '/' && p.endsWith('/'))
      continue;
    p += c;
  }
  if (!p.endsWith('/'))
    p += '/';
  return p;
}

// Catalogue names may carry a leading or trailing '/', so names are compared without them:
// "/data/" gives "data".
QString strippedName(const RemoteEntry* entry)
{
  QString name = entry->info().name;
  while (name.endsWith('/'))
    name.chop(1);
  while (name.startsWith('/'))
    name.remove(0, 1);
  return name;
}

} // namespace

// The reader has no QObject parent and is deleted in the destructor.
RemoteDirModel::RemoteDirModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_reader(new RemoteTreeReader)
{
  connect(m_reader, &RemoteTreeReader::readingDone, this, &RemoteDirModel::slotReadingDone);
  connect(m_reader, &RemoteTreeReader::readingFailed, this, &RemoteDirModel::slotReadingFailed);
  connect(m_reader, &RemoteTreeReader::childrenAboutToBeAdded, this,
          &RemoteDirModel::slotChildrenAboutToBeAdded);
  // Signal-to-signal connections: these two reach the model's users unchanged, with no slot here.
  connect(m_reader, &RemoteTreeReader::folderListed, this, &RemoteDirModel::folderListed);
  connect(m_reader, &RemoteTreeReader::listingCancelled, this, &RemoteDirModel::listingCancelled);
}

RemoteDirModel::~RemoteDirModel()
{
  delete m_reader;
}

void RemoteDirModel::setDevice(VisaDevice* device)
{
  m_reader->setDevice(device);
}

void RemoteDirModel::setWindow(QWidget* window)
{
  m_reader->setWindow(window);
}

VisaDevice* RemoteDirModel::device() const
{
  return m_reader->device();
}

bool RemoteDirModel::outOfReach() const
{
  return m_reader->outOfReach();
}

void RemoteDirModel::setNameFilters(const QStringList& filters)
{
  m_reader->setNameFilters(filters);
}

// Real rows carry their RemoteEntry as the internal pointer. The placeholder row carries null, so
// it yields nullptr just like an invalid index.
RemoteEntry* RemoteDirModel::entryOf(const QModelIndex& index)
{
  return index.isValid() ? static_cast<RemoteEntry*>(index.internalPointer()) : nullptr;
}

QString RemoteDirModel::filePath(const QModelIndex& index) const
{
  RemoteEntry* entry = entryOf(index);
  return entry ? entry->path() : QString();
}

// Walks up to the top node, so an entry of a tree no longer in m_roots (for example one from
// before a refresh) gets an invalid index. Roots take their row from m_roots and others from their
// parent's child list; the column is always 0.
QModelIndex RemoteDirModel::indexOf(RemoteEntry* entry) const
{
  if (!entry || m_roots.isEmpty())
    return QModelIndex();
  RemoteEntry* top = entry;
  while (top->parent())
    top = top->parent();
  if (!m_roots.contains(top))
    return QModelIndex();
  const int row =
      entry->parent() ? entry->parent()->indexOfChild(entry) : int(m_roots.indexOf(entry));
  return createIndex(row, 0, entry);
}

QModelIndex RemoteDirModel::index(int row, int column, const QModelIndex& parent) const
{
  // The column limit follows columnCount: 1 while the placeholder shows, 3 otherwise.
  if (row < 0 || column < 0 || column >= columnCount(parent))
    return QModelIndex();
  if (parent.isValid()) {
    RemoteEntry* entry = entryOf(parent);
    if (!entry || row >= entry->childCount())
      return QModelIndex();
    return createIndex(row, column, entry->child(row));
  }
  // With no roots, only row 0 exists: the status placeholder, with a null internal pointer.
  if (m_roots.isEmpty())
    return row == 0 ? createIndex(0, column, nullptr) : QModelIndex();
  if (row >= m_roots.size())
    return QModelIndex();
  return createIndex(row, column, m_roots.at(row));
}

QModelIndex RemoteDirModel::parent(const QModelIndex& child) const
{
  RemoteEntry* entry = entryOf(child);
  // Roots have no parent entry, so they and the placeholder sit under the invisible root.
  if (!entry || m_roots.isEmpty() || !entry->parent())
    return QModelIndex();
  return indexOf(entry->parent());
}

int RemoteDirModel::rowCount(const QModelIndex& parent) const
{
  // Only column 0 has children, as Qt tree views expect.
  if (parent.column() > 0)
    return 0;
  if (!parent.isValid())
    return m_roots.isEmpty() ? 1 : int(m_roots.size());
  RemoteEntry* entry = entryOf(parent);
  return (entry && !m_roots.isEmpty()) ? entry->childCount() : 0;
}

int RemoteDirModel::columnCount(const QModelIndex&) const
{
  return m_roots.isEmpty() ? 1 : 3;
}

bool RemoteDirModel::hasChildren(const QModelIndex& parent) const
{
  RemoteEntry* entry = entryOf(parent);
  // A folder not yet listed reports children, so the view draws an expander and later calls
  // fetchMore. Files are marked populated when built and fall through to rowCount.
  if (entry && parent.column() == 0 && !entry->isPopulated())
    return true;
  return rowCount(parent) > 0;
}

bool RemoteDirModel::canFetchMore(const QModelIndex& parent) const
{
  RemoteEntry* entry = entryOf(parent);
  return entry && parent.column() == 0 && !entry->isPopulated();
}

void RemoteDirModel::fetchMore(const QModelIndex& parent)
{
  if (!canFetchMore(parent))
    return;
  if (m_announcing > 0) {
    // Asked from inside one of our own change announcements: list the folder
    // once that change is complete, so that changes never nest.
    const QPersistentModelIndex later(parent);
    // The persistent index follows the row through the change being completed. If the row is gone,
    // it turns invalid and the deferred call's canFetchMore check stops there.
    QMetaObject::invokeMethod(
        this, [this, later] { fetchMore(later); }, Qt::QueuedConnection);
    return;
  }
  // The reader's childrenAboutToBeAdded and readingDone signals then bracket the new rows through
  // slotChildrenAboutToBeAdded and slotReadingDone.
  m_reader->readFolder(entryOf(parent));
}

QString RemoteDirModel::sizeText(qint64 size)
{
  // Below 1024 the exact count is shown, so 512 gives "512 bytes". Negative values land here too.
  if (size < 1024)
    return QString::number(size) + " bytes";
  const bool kilo = size < 1048576;
  // The factor is 1/1024. Example: 5000 bytes is 4.8828125 KB, which six significant digits print
  // as "4.88281".
  QString number = QString::number(kilo ? size * 0.0009765625 : size / 1048576.0, 'g', 6);
  // From a million megabytes on, six digits need an exponent, whose cut
  // would read as a few megabytes: whole megabytes are shown instead.
  if (number.contains('e'))
    return QString::number(size / 1048576) + " MB";
  const int dot = int(number.indexOf('.'));
  // Cut, not rounded, to three decimals: "4.88281" becomes "4.882 KB". Whole numbers such as 2048
  // bytes print as "2", have no dot and stay "2 KB".
  if (dot >= 0)
    number.truncate(dot + 4);
  return number + (kilo ? " KB" : " MB");
}

QString RemoteDirModel::waveformType(const QString& fileName)
{
  return waveformTypeText(fileName);
}

QVariant RemoteDirModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  // If roots were read but none were found, the text is "failed reading". If roots were never read
  // (no open device), it is "no data for". Both name the reader's URL.
  if (m_roots.isEmpty()) {
    if (index.row() != 0 || index.column() != 0 || role != Qt::DisplayRole)
      return QVariant();
    const QString where = m_reader->url().toString();
    return m_reader->rootsRead() ? QString("failed reading %1").arg(where)
                                 : QString("no data for %1...").arg(where);
  }
  RemoteEntry* entry = entryOf(index);
  if (!entry)
    return QVariant();
  const RemoteEntryInfo info = entry->info();
  switch (index.column()) {
  case 0:
    if (role == Qt::DisplayRole)
      return info.name;
    if (role == Qt::DecorationRole)
      return entry->icon();
    if (role == Qt::ToolTipRole)
      return entry->path();
    break;
  case 1:
    if (role == Qt::TextAlignmentRole)
      return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DisplayRole) {
      // A failed listing replaces the size, for folders too, which otherwise leave the cell blank.
      if (entry->readFailed())
        return tr("Read Error");
      if (info.dir)
        return QVariant();
      return sizeText(info.size);
    }
    break;
  case 2:
    if (role == Qt::DisplayRole)
      return entry->typeText();
    break;
  }
  return QVariant();
}

QVariant RemoteDirModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractItemModel::headerData(section, orientation, role);
  // While the placeholder shows, its single column gets an empty header.
  if (m_roots.isEmpty())
    return QString();
  switch (section) {
  case 0:
    return tr("Name");
  case 1:
    return tr("Size");
  case 2:
    return tr("Type");
  }
  return QVariant();
}

Qt::ItemFlags RemoteDirModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  RemoteEntry* entry = entryOf(index);
  // The placeholder and entries whose catalogue info is not valid stay enabled but cannot be
  // selected.
  if (entry && entry->info().valid)
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled;
}

void RemoteDirModel::sort(int column, Qt::SortOrder order)
{
  // Kept so that slotReadingDone can order rows listed later.
  m_sortColumn = column;
  m_sortOrder = order;
  emit layoutAboutToBeChanged();
  // Persistent indexes are remapped by entry: after sorting, each is looked up again through
  // indexOf and keeps its column. An index without an entry, such as the placeholder, is passed on
  // as it was.
  const QModelIndexList before = persistentIndexList();
  for (RemoteEntry* root : m_roots)
    sortEntry(root, column, order);
  QModelIndexList after;
  for (const QModelIndex& old : before) {
    RemoteEntry* entry = entryOf(old);
    const QModelIndex moved = indexOf(entry);
    after.append(moved.isValid() ? createIndex(moved.row(), old.column(), entry) : old);
  }
  changePersistentIndexList(before, after);
  // Counted as an own announcement, so a fetchMore made by a view reacting to layoutChanged is
  // queued.
  ++m_announcing;
  emit layoutChanged();
  --m_announcing;
}

// Recurses through the whole tree, including folders not expanded, so their rows are already in
// order when opened.
void RemoteDirModel::sortEntry(RemoteEntry* entry, int column, Qt::SortOrder order)
{
  entry->sortChildren(column, order);
  const QList<RemoteEntry*> children = entry->children();
  for (RemoteEntry* child : children)
    sortEntry(child, column, order);
}

void RemoteDirModel::refresh(const QModelIndex& index)
{
  // A single folder is listed again only while it holds no children. rereadFolder leaves a folder
  // with children marked populated, so readFolder does nothing for it.
  if (index.isValid()) {
    if (RemoteEntry* entry = entryOf(index))
      m_reader->rereadFolder(entry);
    return;
  }
  beginResetModel();
  // Set across readRoots, so the readingDone(nullptr) it emits starts no reset nested in this one
  // and no insertion is announced.
  m_resetting = true;
  // Cleared before readRoots deletes the old entries, so anything reached during the reading, such
  // as indexOf, finds no roots rather than freed ones.
  m_roots.clear();
  m_reader->readRoots();
  m_roots = m_reader->roots();
  m_resetting = false;
  ++m_announcing;
  endResetModel();
  --m_announcing;
}

void RemoteDirModel::slotExpanded(const QModelIndex& index)
{
  RemoteEntry* entry = entryOf(index);
  // The expansion state kept here feeds expandedFolders. The placeholder and invalid entries are
  // ignored.
  if (entry && entry->info().valid)
    entry->setExpanded(true);
}

void RemoteDirModel::slotCollapsed(const QModelIndex& index)
{
  RemoteEntry* entry = entryOf(index);
  if (entry && entry->info().valid)
    entry->setExpanded(false);
}

void RemoteDirModel::slotChildrenAboutToBeAdded(RemoteEntry* entry, int count)
{
  const QModelIndex parent = indexOf(entry);
  // Entries outside the current roots get no announcement. During a reset nothing is announced,
  // since endResetModel shows the whole tree.
  if (!parent.isValid() || m_resetting)
    return;
  ++m_announcing;
  // New rows go after the existing children, where addChild appends them: with 2 children and
  // count 3, the rows are 2 to 4.
  beginInsertRows(parent, entry->childCount(), entry->childCount() + count - 1);
  --m_announcing;
  // Pairs this begin with the endInsertRows in slotReadingDone. A listing that adds nothing sends
  // no announcement, so slotReadingDone ends nothing.
  m_inserting = true;
}

void RemoteDirModel::slotReadingDone(RemoteEntry* entry)
{
  if (!entry) {
    // New roots: a refresh takes them over inside its own reset.
    if (!m_resetting) {
      beginResetModel();
      m_roots = m_reader->roots();
      ++m_announcing;
      endResetModel();
      --m_announcing;
    }
    return;
  }
  if (m_inserting) {
    // The new rows take the order the view last asked for.
    if (m_sortColumn >= 0)
      entry->sortChildren(m_sortColumn, m_sortOrder);
    m_inserting = false;
    ++m_announcing;
    endInsertRows();
    --m_announcing;
  }
}

void RemoteDirModel::slotReadingFailed(RemoteEntry*)
{
  // The entry's failure mark shows in its Size cell when the row is painted.
}

void RemoteDirModel::collectExpanded(const QList<RemoteEntry*>& entries, const QString& prefix,
                                     QStringList& out) const
{
  for (RemoteEntry* entry : entries) {
    const RemoteEntryInfo info = entry->info();
    // Recursion enters only expanded, valid folders, so a folder left expanded under a collapsed
    // parent is not reported.
    if (!info.dir || !info.valid || !entry->isExpanded())
      continue;
    // Paths are built from names: a root "/" with an expanded child "var" gives "/" and "/var/". A
    // name already ending in '/' gets no second one.
    QString path = prefix + info.name;
    if (!path.endsWith('/'))
      path += '/';
    out.append(path);
    collectExpanded(entry->children(), path, out);
  }
}

QStringList RemoteDirModel::expandedFolders() const
{
  QStringList out;
  collectExpanded(m_roots, QString(), out);
  return out;
}

// Roots are matched by their whole path ("D:/", "/var/user/", "/"), the
// longest that begins the given path, so roots whose names hold a '/' or are
// empty are found again; the rest is matched one name at a time.
RemoteEntry* RemoteDirModel::entryAtPath(const QString& path, bool read)
{
  if (path.isEmpty())
    return nullptr;
  const QString wanted = normalisedFolderPath(path);
  RemoteEntry* found = nullptr;
  // Example: with roots "/" and "/var/user/", the path "/var/user/data" matches both. The longer
  // root wins, leaving "data" to match below it.
  for (RemoteEntry* root : m_roots) {
    const QString rootPath = normalisedFolderPath(root->path());
    if (wanted.startsWith(rootPath) &&
        (!found || rootPath.size() > normalisedFolderPath(found->path()).size()))
      found = root;
  }
  if (!found)
    return nullptr;
  // With read set, each folder on the way is listed as it is reached, since its children must
  // exist before the next name can be found.
  if (read)
    m_reader->rereadFolder(found);
  const QStringList parts =
      wanted.mid(normalisedFolderPath(found->path()).size()).split('/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    RemoteEntry* next = nullptr;
    const QList<RemoteEntry*> children = found->children();
    for (RemoteEntry* child : children) {
      // Names compare exactly, case included, and the first child with the name wins.
      if (strippedName(child) == part) {
        next = child;
        break;
      }
    }
    if (!next)
      return nullptr;
    found = next;
    if (read)
      m_reader->rereadFolder(found);
  }
  return found;
}

QModelIndex RemoteDirModel::indexOfPath(const QString& path) const
{
  if (m_roots.isEmpty())
    return QModelIndex();
  // With read false, the lookup only walks entries already listed and sends nothing to the
  // instrument.
  return indexOf(const_cast<RemoteDirModel*>(this)->entryAtPath(path, false));
}

bool RemoteDirModel::readPath(const QString& path)
{
  // With no roots yet, a full refresh reads them first. If that still finds none, no path can be
  // reached.
  if (m_roots.isEmpty())
    refresh();
  if (m_roots.isEmpty())
    return false;
  return entryAtPath(path, true) != nullptr;
}

bool RemoteDirModel::readPaths(const QStringList& paths)
{
  bool all = true;
  for (const QString& path : paths)
    all = readPath(path) && all;
  return all;
}

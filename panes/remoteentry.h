#ifndef REMOTEENTRY_H
#define REMOTEENTRY_H

#include <QIcon>
#include <QList>
#include <QString>
#include <Qt>

// What the instrument's catalogue tells of one entry. The owner carries the
// catalogue type: "DIR" for folders, the type text for files, "ROOT" for roots.
struct RemoteEntryInfo
{
  QString name;
  QString owner;
  qint64 size = 0;
  bool dir = false;
  bool file = false;
  bool valid = false;

  static RemoteEntryInfo folder(const QString& name, const QString& owner, qint64 size);
  static RemoteEntryInfo plainFile(const QString& name, const QString& owner, qint64 size);
};

// One node of an instrument's file tree; owns its children.
class RemoteEntry
{
public:
  explicit RemoteEntry(const RemoteEntryInfo& info);
  ~RemoteEntry();
  RemoteEntry(const RemoteEntry&) = delete;
  RemoteEntry& operator=(const RemoteEntry&) = delete;

  RemoteEntryInfo info() const { return m_info; }
  QIcon icon() const { return m_icon; }
  RemoteEntry* parent() const { return m_parent; }
  QList<RemoteEntry*> children() const { return m_children; }
  int childCount() const { return int(m_children.size()); }
  int indexOfChild(const RemoteEntry* child) const;
  RemoteEntry* child(int row) const { return m_children.value(row); }
  bool isPopulated() const { return m_populated; }
  void setPopulated(bool populated) { m_populated = populated; }
  bool readFailed() const { return m_readFailed; }
  void setReadFailed() { m_readFailed = true; }
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded) { m_expanded = expanded; }

  // The Type cell's text: what the catalogue type means, in words.
  QString typeText() const;
  // Full instrument path with '/' separators; a folder's path ends with '/'.
  QString path() const;
  void addChild(const RemoteEntryInfo& info);
  // Stable sort of the direct children by Name (0), Size (1) or the Type
  // text shown (2).
  void sortChildren(int column, Qt::SortOrder order);

private:
  RemoteEntryInfo m_info;
  RemoteEntry* m_parent = nullptr;
  QList<RemoteEntry*> m_children;
  bool m_populated;
  bool m_readFailed = false;
  mutable QString m_pathCache;
  QIcon m_icon;
  bool m_expanded = false;
};

QIcon iconForEntry(const RemoteEntryInfo& info);
// "Waveform File" for a file named "*.wv"; else empty.
QString waveformTypeText(const QString& fileName);
void deleteEntries(const QList<RemoteEntry*>& entries);
// Needs the column and order of the sort in progress (set by sortChildren).
bool entryLessThan(const RemoteEntry* a, const RemoteEntry* b);

#endif

#ifndef REMOTEDIRMODEL_H
#define REMOTEDIRMODEL_H

#include <QAbstractItemModel>
#include <QList>
#include <QStringList>

class QWidget;
class RemoteEntry;
class VisaDevice;
class RemoteTreeReader;

// An instrument's mass memory as a lazily read tree of Name, Size and Type.
// A folder not yet listed has children as far as the view can tell; listing
// it (fetchMore) announces its rows before they are added.
class RemoteDirModel : public QAbstractItemModel
{
  Q_OBJECT
public:
  explicit RemoteDirModel(QObject* parent = nullptr);
  ~RemoteDirModel() override;

  void setDevice(VisaDevice* device);
  // The window a listing's progress shows over.
  void setWindow(QWidget* window);
  VisaDevice* device() const;
  void setNameFilters(const QStringList& filters);

  QString filePath(const QModelIndex& index) const;
  QModelIndex indexOf(RemoteEntry* entry) const;
  QStringList expandedFolders() const;
  QModelIndex indexOfPath(const QString& path) const;
  bool readPath(const QString& path);
  bool readPaths(const QStringList& paths);
  // Whether a listing of the tree found the instrument out of reach, so
  // that the tree lists nothing more until the next refresh.
  bool outOfReach() const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // The text of a Size cell.
  static QString sizeText(qint64 size);
  // "Waveform File" for a file named "*.wv", in either kind of pane; else empty.
  static QString waveformType(const QString& fileName);

signals:
  // A folder of the tree (its path) was listed on the instrument.
  void folderListed(QString folder);
  // The user's Cancel ended a folder's listing.
  void listingCancelled(QString folder);

public slots:
  void refresh(const QModelIndex& index);
  void refresh() { refresh(QModelIndex()); }
  void slotExpanded(const QModelIndex& index);
  void slotExpanded() { slotExpanded(QModelIndex()); }
  void slotCollapsed(const QModelIndex& index);
  void slotCollapsed() { slotCollapsed(QModelIndex()); }

private slots:
  void slotReadingDone(RemoteEntry* entry);
  void slotReadingFailed(RemoteEntry* entry);
  void slotChildrenAboutToBeAdded(RemoteEntry* entry, int count);

private:
  static RemoteEntry* entryOf(const QModelIndex& index);
  RemoteEntry* entryAtPath(const QString& path, bool read);
  void sortEntry(RemoteEntry* entry, int column, Qt::SortOrder order);
  void collectExpanded(const QList<RemoteEntry*>& entries, const QString& prefix,
                       QStringList& out) const;

  RemoteTreeReader* m_reader;
  QList<RemoteEntry*> m_roots;
  bool m_resetting = false;
  bool m_inserting = false;
  int m_announcing = 0;
  int m_sortColumn = -1;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

#endif

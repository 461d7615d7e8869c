#ifndef REMOTETREEREADER_H
#define REMOTETREEREADER_H

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class RemoteEntry;
class VisaDevice;

// Reads one pane's instrument tree: the roots from the device's root folders,
// and a folder's children on demand, one catalogue query per folder. Every
// read finishes, with its signal, before the call returns.
class RemoteTreeReader : public QObject
{
  Q_OBJECT
public:
  explicit RemoteTreeReader(QObject* parent = nullptr);
  ~RemoteTreeReader() override;

  void setDevice(VisaDevice* device) { m_device = device; }
  VisaDevice* device() const { return m_device; }
  // Takes effect at the next listing; an empty list lets every file through.
  void setNameFilters(const QStringList& filters) { m_nameFilters = filters; }

  void readRoots();
  void readFolder(RemoteEntry* entry);
  void rereadFolder(RemoteEntry* entry);

  QList<RemoteEntry*> roots() const { return m_roots; }
  bool rootsRead() const { return m_rootsRead; }
  QUrl url() const { return m_url; }
  // Whether a listing of this tree failed on a link that did not answer:
  // the tree then lists nothing more until it is read anew, so that a
  // reload waits out the time-out once, not once for each folder.
  bool outOfReach() const { return m_outOfReach; }

signals:
  void readingDone(RemoteEntry* entry);
  void readingFailed(RemoteEntry* entry);
  // Emitted just before a listing adds its children, so that a model can
  // announce the rows before they exist.
  void childrenAboutToBeAdded(RemoteEntry* entry, int count);
  // A folder (its path as the pane names it) was listed.
  void folderListed(QString folder);

private:
  void createRoots();
  bool isOwnTree(RemoteEntry* entry) const;
  bool passesFilter(const QString& name) const;
  void failListing(RemoteEntry* entry);

  VisaDevice* m_device = nullptr;
  QList<RemoteEntry*> m_roots;
  bool m_rootsRead = false;
  bool m_outOfReach = false;
  QUrl m_url;
  QStringList m_nameFilters;
};

// The folder reader under a second name.
using instrIO = RemoteTreeReader;

#endif

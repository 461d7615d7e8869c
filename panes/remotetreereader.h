#ifndef REMOTETREEREADER_H
#define REMOTETREEREADER_H

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

struct RemoteFileEntry;

class QWidget;
class RemoteEntry;
class VisaDevice;

// Reads one pane's instrument tree: the roots from the device's root folders,
// and a folder's children on demand, one catalogue query per folder. Every
// read finishes, with its signal, before the call returns. A listing that
// takes more than a moment shows a progress window over the pane's window,
// whose Cancel ends it.
class RemoteTreeReader : public QObject
{
  Q_OBJECT
public:
  explicit RemoteTreeReader(QObject* parent = nullptr);
  ~RemoteTreeReader() override;

  void setDevice(VisaDevice* device) { m_device = device; }
  // The window a listing's progress shows over; none: no progress window.
  void setWindow(QWidget* window) { m_window = window; }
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
  // The user's Cancel ended the listing of a folder; the tree then lists
  // nothing more until it is read anew.
  void listingCancelled(QString folder);

private:
  void createRoots();
  bool isOwnTree(RemoteEntry* entry) const;
  bool passesFilter(const QString& name) const;
  void failListing(RemoteEntry* entry);
  bool list(const QString& folder, QList<RemoteFileEntry>& listing);

  VisaDevice* m_device = nullptr;
  QWidget* m_window = nullptr;
  QList<RemoteEntry*> m_roots;
  bool m_rootsRead = false;
  bool m_outOfReach = false;
  QUrl m_url;
  QStringList m_nameFilters;
};

// The folder reader under a second name.
using instrIO = RemoteTreeReader;

#endif

#ifndef LOCALTREEREMOVAL_H
#define LOCALTREEREMOVAL_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <sys/stat.h>

#include <memory>

class ProgressLoop;

// A local folder removed with everything it holds, hidden entries too.
// Every entry is listed, and checked that it can be removed, before the
// first one goes: the user is asked with their count, and a tree that
// cannot be removed whole (a folder that cannot be read or changed, a file
// that may not be removed) is left as it is.
//
// Links are removed themselves, never followed: the row itself when it is
// one, and every link inside the tree. The walk goes from folder handle to
// folder handle by the names' own bytes and opens no link, so a link put in
// place of a folder after the listing stops the removal instead of leading
// it elsewhere, and a name that is no valid UTF-8 goes like any other.
//
// The listing and the removal run on the GUI thread under the progress
// loop's contract; Cancel (cancel()) ends either between two entries, and
// what was not removed by then stays.
class LocalTreeRemoval : public QObject
{
  Q_OBJECT
public:
  explicit LocalTreeRemoval(const QString& folder);
  ~LocalTreeRemoval() override;

  // False, with the reason, when the tree cannot be read or not every
  // entry of it can be removed, or the user cancelled.
  bool list(QString* reason);
  // Whether the row is a symbolic link, which alone goes, and where it leads.
  bool isLink() const { return m_link; }
  QString linkTarget() const { return m_linkTarget; }
  qint64 count() const { return m_count; }
  // Those the pane does not show: hidden by their name, in a hidden folder,
  // or with a name that is no valid UTF-8.
  qint64 hidden() const { return m_hidden; }
  // Removes what the listing found, the entries of each folder before the
  // folder, then the folder itself (or the link alone); false, with the
  // reason, at the first failure (an entry added since, or a change of the
  // tree meanwhile) or at the user's Cancel.
  bool remove(QString* reason);
  // Whether the last listing or removal ended at the user's Cancel.
  bool cancelled() const { return m_cancelled; }
  // The entries removed so far, the row itself included.
  qint64 removed() const { return m_removed; }

  // Where the link of these bytes leads, its folder put before a relative target.
  static QString leadsTo(const QByteArray& link);

signals:
  void ProgressUpdate(int iPercentage);

public slots:
  void cancel() { m_abort = true; }

private:
  struct Folder
  {
    QByteArray name;
    QString path;
    dev_t dev = 0;
    ino_t ino = 0;
    bool hidden = false;
    QList<QByteArray> files; // and links, and whatever else is no folder
    QList<Folder> folders;
  };
  bool listRoot(int parent, QString* reason);
  bool listFolder(int parent, Folder& folder, QString* reason);
  bool listEntries(int fd, Folder& folder, QString* reason);
  void beginPass();
  // Between two entries: false, with the reason, once the user cancelled.
  bool goOn(qint64 done, qint64 total, QString* reason);
  bool removable(int folder, const QString& folderPath, const QByteArray& name,
                 const struct stat& info, QString* reason) const;
  bool removeFolder(int parent, const Folder& folder, QString* reason);
  bool removeLink(int parent, QString* reason);
  int openParent(QString* reason) const;
  int openFolder(int parent, const Folder& folder, QString* reason) const;

  QString m_path;
  QString m_parent;
  Folder m_root;
  bool m_link = false;
  QString m_linkTarget;
  dev_t m_linkDev = 0;
  ino_t m_linkIno = 0;
  qint64 m_count = 0;
  qint64 m_hidden = 0;
  qint64 m_removed = 0;
  bool m_abort = false;
  bool m_cancelled = false;
  // The pass under way: the listing's or the removal's.
  std::unique_ptr<ProgressLoop> m_loop;
};

#endif

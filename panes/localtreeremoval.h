#ifndef LOCALTREEREMOVAL_H
#define LOCALTREEREMOVAL_H

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <sys/stat.h>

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
class LocalTreeRemoval
{
  Q_DECLARE_TR_FUNCTIONS(LocalTreeRemoval)
public:
  explicit LocalTreeRemoval(const QString& folder);

  // False, with the reason, when the tree cannot be read or not every
  // entry of it can be removed.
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
  // tree meanwhile).
  bool remove(QString* reason);

  // Where the link of these bytes leads, its folder put before a relative target.
  static QString leadsTo(const QByteArray& link);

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
  bool removable(int folder, const QString& folderPath, const QByteArray& name,
                 const struct stat& info, QString* reason) const;
  bool removeFolder(int parent, const Folder& folder, QString* reason) const;
  bool removeLink(int parent, QString* reason) const;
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
};

#endif

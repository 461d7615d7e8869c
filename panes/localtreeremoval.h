#ifndef LOCALTREEREMOVAL_H
#define LOCALTREEREMOVAL_H

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <sys/stat.h>

// A local folder removed with everything it holds, hidden entries too.
// Every entry is listed, and checked that it can be removed, before the
// first one goes: the user is asked with their count, and a tree that
// cannot be removed whole (a folder that cannot be read or changed, a file
// that may not be removed) is left as it is. Links are removed themselves,
// never followed.
class LocalTreeRemoval
{
  Q_DECLARE_TR_FUNCTIONS(LocalTreeRemoval)
public:
  explicit LocalTreeRemoval(const QString& folder);

  // False, with the reason, when the tree cannot be read or not every
  // entry of it can be removed.
  bool list(QString* reason);
  int count() const { return int(m_entries.size()); }
  // Those hidden by their name or in a hidden folder, which a pane does not show.
  int hidden() const { return m_hidden; }
  // Removes what the listing found, the entries of each folder before the
  // folder, then the folder itself; false, with the reason, at the first
  // failure (an entry added since, or a change of the tree meanwhile).
  bool remove(QString* reason);

private:
  struct Entry
  {
    QString path;
    bool folder;
    bool hidden;
  };
  bool listFolder(const QString& folder, bool hidden, QString* reason);
  bool removable(const QString& path, const QString& folder, const struct stat& info,
                 QString* reason) const;

  QString m_folder;
  QList<Entry> m_entries; // each folder after its entries
  int m_hidden = 0;
};

#endif

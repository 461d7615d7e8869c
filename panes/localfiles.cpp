/*
 * Walks a folder tree depth-first in name order, gathering its regular files and summing their
 * sizes. Each sub-folder's files are placed ahead of the folder's own, links and other non-files
 * go to leftOut, and every folder visited adds its count to unlisted.
 */
#include "panes/localfiles.h"

#include "base/undecodablename.h"

#include <QDir>

bool listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder,
                    QStringList* leftOut, qint64* unlisted)
{
  *totalBytes = 0;
  if (unlisted)
    *unlisted += UndecodableName::count(folder);
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  // Held back until all sub-folders are merged, so their files come first.
  QStringList own;
  for (const QFileInfo& entry : entries) {
    const QString path = folder + "/" + entry.fileName();
    if (entry.isSymLink() || !(entry.isDir() || entry.isFile())) {
      leftOut->append(path);
    } else if (entry.isDir()) {
      QStringList subFiles;
      qint64 subBytes = 0;
      if (!listLocalFiles(&subFiles, &subBytes, path, leftOut, unlisted))
        return false;
      *totalBytes += subBytes;
      *files += subFiles;
    } else {
      *totalBytes += entry.size();
      own.append(path);
    }
  }
  *files += own;
  return true;
}

#include "panes/localfiles.h"

#include "base/undecodablename.h"

#include <QDir>

bool listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder, qint64* unlisted)
{
  *totalBytes = 0;
  if (unlisted)
    *unlisted += UndecodableName::count(folder);
  const QDir dir(folder);
  const QFileInfoList subFolders = dir.entryInfoList(
      QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
  for (const QFileInfo& sub : subFolders) {
    QStringList subFiles;
    qint64 subBytes = 0;
    if (!listLocalFiles(&subFiles, &subBytes, sub.filePath(), unlisted))
      return false;
    *totalBytes += subBytes;
    *files += subFiles;
  }
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
  for (const QFileInfo& file : entries) {
    *totalBytes += file.size();
    files->append(folder + "/" + file.fileName());
  }
  return true;
}

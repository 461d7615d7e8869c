#ifndef LOCALFILES_H
#define LOCALFILES_H

#include <QString>
#include <QStringList>

// Every file below folder, those of sub-folders first, with their total size:
// what a folder copy from the local pane sends. Links are not followed.
bool listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder);

#endif

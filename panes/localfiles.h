#ifndef LOCALFILES_H
#define LOCALFILES_H

#include <QString>
#include <QStringList>

// Every file below folder, those of sub-folders first, with their total size:
// what a folder copy from the local pane sends. Links are not followed.
// Names that are no valid UTF-8 cannot be listed: unlisted, when given,
// counts them.
bool listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder,
                    qint64* unlisted = nullptr);

#endif

#ifndef LOCALFILES_H
#define LOCALFILES_H

#include <QString>
#include <QStringList>

// Every file below folder, those of sub-folders first, with their total size:
// what a folder copy from the local pane sends. Links are not followed, and
// what is neither a file nor a folder (a FIFO, a socket, a device) is not
// read: each such entry is named in leftOut, so that the copy can tell.
// Names that are no valid UTF-8 cannot be listed: unlisted, when given,
// counts them.
bool listLocalFiles(QStringList* files, qint64* totalBytes, const QString& folder,
                    QStringList* leftOut, qint64* unlisted = nullptr);

#endif

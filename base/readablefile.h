#ifndef READABLEFILE_H
#define READABLEFILE_H

#include <QCoreApplication>
#include <QIODevice>
#include <QString>

#include <sys/types.h>

class QFile;

// A file the user names, or a setting points at, opened for reading. What
// the name leads to may be no file at all: a FIFO would hold the program
// until some other program writes to it, a device such as /dev/zero never
// ends, a folder holds no bytes and a link loop leads nowhere. Such a name
// is refused at the open, which never waits, with the cause; so is a file
// that cannot be read, with the system's reason. Every reader of a named
// file opens it here.
class ReadableFile
{
  Q_DECLARE_TR_FUNCTIONS(ReadableFile)
public:
  // A descriptor of the regular file path leads to, opened for reading
  // (the caller closes it); -1 with the reason.
  static int open(const QString& path, QString* reason);
  // The same as a QFile of that name.
  static bool open(QFile& file, const QString& path, QString* reason,
                   QIODevice::OpenMode mode = QIODevice::ReadOnly);
  // Why path leads to no regular file that can be read; empty when it does.
  static QString reason(const QString& path);
  // "it is a folder", "it is a FIFO or a device, not a file"; empty for a
  // regular file.
  static QString kindReason(mode_t mode);
  // "Cannot read <path>: <reason>."
  static QString failureText(const QString& path, const QString& reason);
  // The same where something stands at path; where nothing does, the
  // reader's own text for a missing file (or why a name that is no valid
  // UTF-8 cannot be opened).
  static QString failureText(const QString& path, const QString& reason, const QString& missing);
};

#endif

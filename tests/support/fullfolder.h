#ifndef FULLFOLDER_H
#define FULLFOLDER_H

#include "tests/support/iofault.h"

#include <QDir>
#include <QFile>

// A folder that takes no more bytes while this lives, as on a full disk: a
// file can still be made there, so a tool's output check passes and its
// writer's first write fails.
class FullFolder
{
public:
  explicit FullFolder(const QString& folder)
  {
    QDir().mkpath(folder);
    IoFault::arm(QFile::encodeName(QDir(folder).absolutePath()).constData(), 1,
                 IoFault::Kind::Full);
  }
  ~FullFolder() { IoFault::disarm(); }
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;
};

#endif

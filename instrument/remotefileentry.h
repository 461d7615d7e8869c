#ifndef REMOTEFILEENTRY_H
#define REMOTEFILEENTRY_H

#include <QString>
#include <QtGlobal>

// One entry of an instrument folder listing. Sizes are 64-bit: waveforms of
// 2 GiB and more are common on large ARB memories.
struct RemoteFileEntry
{
  QString name; // as listed, without folder part; may hold commas
  QString type; // "DIR" marks a folder, every other token a file
  qint64 size = 0;

  bool isDir() const { return type == QLatin1String("DIR"); }
};

#endif

#ifndef TST_IMPORTWIZARDTESTING_H
#define TST_IMPORTWIZARDTESTING_H

#include "tracer.h"

#include <QFile>
#include <QStringList>

// The error lines logged since the last call, without their time stamps.
inline QStringList loggedErrors(Tracer& tracer)
{
  QStringList out;
  for (const TraceLine& line : tracer.takeLines())
    if (line.second == 4)
      out << line.first.section("  ", 1);
  return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif

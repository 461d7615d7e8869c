#ifndef FILEFIXTURE_H
#define FILEFIXTURE_H

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Whole small files for the transfer tests; a missing file reads as a text
// that no test writes.
inline bool writeFile(const QString& path, const QByteArray& data)
{
  QFile f(path);
  return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly) &&
         f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

#endif

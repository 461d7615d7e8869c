/*
 * Derives output names from a source path and tells whether two paths name one file.
 */
#include "outputname.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString OutputName::withSuffix(const QString& path, const QString& suffix)
{
  const int nameStart = std::max(path.lastIndexOf('/'), path.lastIndexOf(QDir::separator())) + 1;
  const int dot = path.lastIndexOf('.');
  // With no dot, a dot only in a folder, or a dot first in the name, the suffix goes at the end:
  // "/a/.rc" with "_x" gives "/a/.rc_x".
  if (dot <= nameStart)
    return path + suffix;
  return path.left(dot) + suffix + path.mid(dot);
}

QString OutputName::withWvEnding(const QString& path, const QString& ending)
{
  const QString wv = ".WV";
  const bool isWv = path.toUpper().endsWith(wv);
  return (isWv ? path.left(path.size() - wv.size()) : path) + ending;
}

bool OutputName::sameFile(const QString& a, const QString& b)
{
  const QFileInfo fa(a);
  const QFileInfo fb(b);
  // Canonical paths resolve links but need both files to exist; otherwise cleaned absolute paths
  // are compared.
  if (fa.exists() && fb.exists())
    return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

/*
 * Derives output file names from a source path by text alone, except sameFile and waveformFile,
 * which look at the file system.
 */
#include "base/outputname.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const char* const WaveformEnding = ".wv";

// Where the extension's dot stands, or -1 when the file-name part has none.
int extensionDot(const QString& path)
{
  // Both '/' and the native separator end a folder; with neither, nameStart is 0. For "/a.b/c",
  // nameStart is 5 and the dot at 2 gives -1; for "/x/.cfg" the dot at 3 equals nameStart, so a
  // hidden file's leading dot is no extension.
  const int nameStart = std::max(path.lastIndexOf('/'), path.lastIndexOf(QDir::separator())) + 1;
  const int dot = path.lastIndexOf('.');
  return dot > nameStart ? dot : -1;
}

} // namespace

QString OutputName::withSuffix(const QString& path, const QString& suffix)
{
  const int dot = extensionDot(path);
  if (dot < 0)
    return path + suffix;
  // "in.dat" with "_out" gives "in_out.dat".
  return path.left(dot) + suffix + path.mid(dot);
}

QString OutputName::withWvEnding(const QString& path, const QString& ending)
{
  const QString wv = ".WV";
  const bool isWv = path.toUpper().endsWith(wv);
  // The check is on the upper-cased path, so ".wv" and ".Wv" match too, and only those three
  // characters are dropped.
  return (isWv ? path.left(path.size() - wv.size()) : path) + ending;
}

QString OutputName::withExtension(const QString& path, const QString& extension)
{
  const int dot = extensionDot(path);
  return (dot < 0 ? path : path.left(dot)) + extension;
}

bool OutputName::sameFile(const QString& a, const QString& b)
{
  const QFileInfo fa(a);
  const QFileInfo fb(b);
  if (fa.exists() && fb.exists())
    return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString OutputName::waveformFile(const QString& given, const QString& folder)
{
  QString file = given.trimmed();
  if (file.isEmpty())
    return file;
  if (QDir::isRelativePath(file) && !folder.isEmpty())
    file = QDir::cleanPath(QDir(folder).absoluteFilePath(file));
  const QFileInfo named(file);
  // A dangling link, which exists() reports as missing, counts as present and keeps its name.
  if (!file.endsWith(WaveformEnding, Qt::CaseInsensitive) && !named.exists() && !named.isSymLink())
    file += WaveformEnding;
  return QDir::toNativeSeparators(file);
}

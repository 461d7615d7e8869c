/*
 * Checks and reshapes instrument paths before they go into SCPI commands. A path is refused when
 * it holds any forbidden character. Otherwise its separators become the instrument's own, a folder
 * and a name are joined at one separator, and a path is cut into drive, folder, name, base name
 * and extension. convert checks before it converts, so a refused path leaves its output untouched,
 * and refusals are logged with control characters masked.
 */
#include "instrument/scpipath.h"

#include "base/tracer.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

bool isControl(QChar c)
{
  // Below 0x20, DEL and the C1 range 0x80 to 0x9F, so every unprintable Latin-1 character counts.
  return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

// Commands go out as Latin-1: a character beyond it would arrive as '?',
// which the instrument takes as a wildcard, as it takes '*' and '?'
// themselves: a delete or a rename could then reach other files than the
// one named.
bool isForbidden(QChar c)
{
  return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('*') ||
         c == QLatin1Char('?') || isControl(c) || c.unicode() > 0xFF;
}

QString withSeparator(QString path, QChar separator)
{
  path.replace(QLatin1Char('/'), separator);
  path.replace(QLatin1Char('\\'), separator);
  return path;
}

// A path as a log line shows it: a control character would break the line.
QString shown(QString path)
{
  for (QChar& c : path)
    if (isControl(c))
      c = QLatin1Char('?');
  return path;
}

} // namespace

bool ScpiPath::convert(const QString& path, QChar separator, QString& converted)
{
  if (!isSendable(path))
    return false;
  converted = withSeparator(path, separator);
  return true;
}

bool ScpiPath::isSendable(const QString& path)
{
  if (std::none_of(path.cbegin(), path.cend(), isForbidden))
    return true;
  trace(TraceError,
        QCoreApplication::translate(
            "ScpiPath", "*** The path '%1' holds a quote, a wildcard, a control character or a "
                        "character outside Latin-1 and cannot be sent to the instrument.")
            .arg(shown(path)));
  return false;
}

bool ScpiPath::keepsNames(const QString& path)
{
  // Only '/' divides the names here, so any '\' that is left lies inside a name.
  for (const QString& name : path.split(QLatin1Char('/'))) {
    if (name.contains(QLatin1Char('\\'))) {
      trace(TraceError, QCoreApplication::translate(
                            "ScpiPath", "*** The name '%1' holds a '\\', which the instrument "
                                        "takes as a separator: '%2' is not sent to the instrument.")
                            .arg(shown(name), shown(path)));
      return false;
    }
  }
  return true;
}

QString ScpiPath::join(const QString& folder, const QString& name, QChar separator)
{
  QString head = withSeparator(folder, separator);
  // Trailing and leading separators are cut on both sides: join("D:/a//", "/b.wv", '\\') gives
  // "D:\a\b.wv", and an empty folder gives "\b.wv".
  while (head.endsWith(separator))
    head.chop(1);
  QString tail = withSeparator(name, separator);
  while (tail.startsWith(separator))
    tail.remove(0, 1);
  return head + separator + tail;
}

void ScpiPath::split(QString path, QString& drive, QString& dir, QString& fileName,
                     QString& baseName, QString& extension)
{
  drive.clear();
  dir.clear();
  // A drive is taken only from a ':' in the second place, so "D:/x" gives "D:" and a one-character
  // path has none.
  if (path.size() > 1 && path.at(1) == QLatin1Char(':')) {
    drive = path.left(2);
    path.remove(0, 2);
  }
  int cut = path.lastIndexOf(QLatin1Char('/'));
  // A '\' counts only when no '/' is present: "a\b/c" is cut after the '/'.
  if (cut < 0)
    cut = path.lastIndexOf(QLatin1Char('\\'));
  if (cut >= 0) {
    dir = path.left(cut + 1);
    path.remove(0, cut + 1);
  }
  fileName = path;
  splitName(fileName, baseName, extension);
}

void ScpiPath::splitName(const QString& fileName, QString& baseName, QString& extension)
{
  baseName = fileName;
  extension.clear();
  const int dot = baseName.lastIndexOf(QLatin1Char('.'));
  // "a.b.wv" gives base "a.b" and extension "wv"; ".cfg" keeps its whole name as base.
  if (dot > 0) {
    extension = baseName.mid(dot + 1);
    baseName.truncate(dot);
  }
}

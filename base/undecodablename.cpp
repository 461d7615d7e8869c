/*
 * Finds folder entries whose byte names are not valid UTF-8, and explains why a path that shows
 * U+FFFD cannot be opened. Entries are read as raw bytes through opendir and lstat, so Qt's
 * decoding never touches them. isValid is the one test; count and readingAs apply it to a single
 * folder. find walks a path name by name and replaces each unmatched name with the one undecodable
 * entry that reads as it, and reason and failureText turn what it finds into a message.
 */
#include "base/undecodablename.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool present(const QByteArray& path)
{
  struct stat info;
  // lstat does not follow links, so a dangling link still counts as present.
  return ::lstat(path.constData(), &info) == 0;
}

// Calls visit with each entry of folder but "." and "..".
template <class Visit> void eachEntry(const QByteArray& folder, Visit visit)
{
  DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
  // A folder that cannot be opened yields no entries, so count gives 0 and readingAs gives an
  // empty list.
  if (!dir)
    return;
  while (const dirent* item = ::readdir(dir)) {
    const QByteArray entry(item->d_name);
    if (entry != "." && entry != "..")
      visit(entry);
  }
  ::closedir(dir);
}

} // namespace

bool UndecodableName::isValid(const QByteArray& name)
{
  // A round trip keeps valid UTF-8 unchanged. A lone byte 0xE9 decodes to U+FFFD and comes back as
  // the three bytes of U+FFFD, so it fails the test.
  return QString::fromUtf8(name).toUtf8() == name;
}

qint64 UndecodableName::count(const QString& folder)
{
  qint64 found = 0;
  eachEntry(QFile::encodeName(folder),
            [&found](const QByteArray& entry) { found += isValid(entry) ? 0 : 1; });
  return found;
}

QString UndecodableName::folderNotice(const QString& folder, qint64 count)
{
  return tr("The folder %1 holds names that are not valid UTF-8 (%2), which can be neither "
            "shown nor opened here: rename them.")
      .arg(QDir::toNativeSeparators(folder))
      .arg(count);
}

QList<QByteArray> UndecodableName::readingAs(const QByteArray& folder, const QString& name)
{
  QList<QByteArray> found;
  eachEntry(folder, [&](const QByteArray& entry) {
    // Several byte names can decode to the same text, because each bad byte becomes U+FFFD, so
    // every match is kept.
    if (!isValid(entry) && QFile::decodeName(entry) == name)
      found << entry;
  });
  return found;
}

// Name by name: one that is there as written is taken as written.
UndecodableName::Found UndecodableName::find(const QString& path)
{
  const QStringList names = path.split('/');
  QByteArray bytes;
  Found first;
  for (int i = 0; i < names.size(); ++i) {
    // For "/a/b" the first name is empty, so the folder of "a" is the root. For "a/b" the first
    // folder is empty, which eachEntry reads as ".".
    const QByteArray folder = i == 1 && bytes.isEmpty() ? QByteArray("/") : bytes;
    if (i > 0)
      bytes += '/';
    const QByteArray written = QFile::encodeName(names[i]);
    // A name without U+FFFD is kept as written, and so is one whose literal U+FFFD bytes exist on
    // disk.
    if (!names[i].contains(QChar::ReplacementCharacter) || present(bytes + written)) {
      bytes += written;
      continue;
    }
    const QList<QByteArray> found = readingAs(folder, names[i]);
    if (found.size() != 1)
      return first.readings > 0 ? first : Found{names[i], folder, int(found.size())};
    if (first.readings == 0)
      first = {names[i], folder, 1};
    // The real bytes go into the path, so the folders further on are listed where they truly lie.
    bytes += found.first();
  }
  return first;
}

QString UndecodableName::reason(const QString& path)
{
  if (!path.contains(QChar::ReplacementCharacter) || present(QFile::encodeName(path)))
    return QString();
  // cleanPath collapses doubled and trailing separators, so only an absolute path's first name is
  // empty.
  const Found found = find(QDir::cleanPath(path));
  const QString folder = QDir::toNativeSeparators(QFile::decodeName(found.folder));
  if (found.readings == 1)
    return tr("the name '%1' in the folder %2 is not valid UTF-8, so it cannot be opened: "
              "rename it")
        .arg(found.name, folder);
  if (found.readings > 1)
    return tr("%1 names in the folder %2 read '%3', none of them valid UTF-8, so none can be "
              "opened: rename them")
        .arg(found.readings)
        .arg(folder, found.name);
  // With readings 0, no undecodable entry reads as any name of the path.
  return QString();
}

QString UndecodableName::failureText(const QString& path, const QString& otherwise)
{
  const QString why = reason(path);
  return why.isEmpty() ? otherwise
                       : tr("Cannot open %1: %2.").arg(QDir::toNativeSeparators(path), why);
}

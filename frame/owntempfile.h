#ifndef OWNTEMPFILE_H
#define OWNTEMPFILE_H

#include <QString>
#include <QStringList>

// The names this program gives a file for a moment only: a file written
// beside its target until it takes the target's place, or a temporary store
// on a file system without unnamed files. Each name is a prefix, the mark
// "zintara-", the number of the process and six random letters or digits,
// so that what a killed run left behind is found again by its exact form
// and told apart from every other file in the folder, and from the files
// of a run that still works.
class OwnTempFile
{
public:
  // Creates prefix + "zintara-<pid>-XXXXXX" in folder, open for reading and
  // writing with mode (less the umask); its path in *path. -1 with errno
  // when no such file can be made.
  static int create(const QString& folder, const QString& prefix, int mode, QString* path);
  // Gives the file at path (an unnamed file's "/proc/self/fd/N" too) a
  // second name of that form in folder; that name, or empty with errno.
  static QString link(const QString& path, const QString& folder, const QString& prefix);
  // Removes the files in folder that have one of these prefixes and that
  // form, and whose process has ended.
  static void removeLeftovers(const QString& folder, const QStringList& prefixes);
  // Removes one such file; a failure is told as a warning, and the file
  // stays for the next removal of leftovers.
  static bool remove(const QString& path);
};

#endif

#ifndef OWNTEMPFILE_H
#define OWNTEMPFILE_H

#include <QString>

// The names this program gives a file for a moment only: a file written
// beside its target until it takes the target's place, a temporary store
// on a file system without unnamed files, and the marks of a write of two
// files together. Each name is a prefix (empty, or a target's name and a
// '.'), the mark "zintara-", a kind for the marks of a pair, the number of
// the process and six random letters or digits, so that what a killed run
// left behind is found again by its exact form and told apart from every
// other file in the folder, and from the files of a run that still works.
class OwnTempFile
{
public:
  enum class Kind {
    Plain,   // a file on its way to its target, or a store: "zintara-<pid>-<tail>"
    OldFile, // the first target's old file while a pair is put in place: "zintara-old-..."
    NewFile, // the new first file of a pair whose first target had none: "zintara-new-..."
    Partner, // a link to the second file of that pair, still waiting: "zintara-with-..."
    Record   // in the temporary folder, a link to the mark of such a pair: "zintara-pair-..."
  };
  // What a name of this form says; parse() gives false for any other name.
  struct Name
  {
    Kind kind = Kind::Plain;
    QString prefix;
    qint64 pid = 0;
    QString tail;
  };
  static bool parse(const QString& fileName, Name* name);
  // The name of that form in folder.
  static QString path(const QString& folder, const Name& name);

  // Creates prefix + "zintara-<pid>-XXXXXX" in folder, open for reading and
  // writing with mode (less the umask); its path in *path. -1 with errno
  // when no such file can be made.
  static int create(const QString& folder, const QString& prefix, int mode, QString* path);
  // Gives the file at path (an unnamed file's "/proc/self/fd/N" too) a
  // second name of that form in folder; that name, or empty with errno.
  static QString link(const QString& path, const QString& folder, const QString& prefix);

  // Before the first of two files written together takes its target's
  // place, marks the pair beside that target: a link to partner (the second
  // file's plain name) and a second name of the file at path (the old
  // target, kind OldFile, or the new first file when there is none,
  // NewFile), both with partner's number and tail. So what a run killed
  // between the two renames left can be undone. The mark's path, or empty
  // with errno and nothing made.
  static QString markPair(const QString& path, const QString& folder, const QString& prefix,
                          Kind kind, const QString& partner);
  // Removes a pair's mark and its link to the partner; false, told, when
  // one of them stays.
  static bool unmarkPair(const QString& mark);
  // A link in the temporary folder to a pair's mark, by which the next
  // start finds the folder of a pair whose write was cut short; empty when
  // none can be made.
  static QString record(const QString& mark);
  // Removes one such file; a failure is told as a warning, and the file
  // stays for the next removal of leftovers.
  static bool remove(const QString& path);
};

#endif

#ifndef OWNTEMPFILE_H
#define OWNTEMPFILE_H

#include <QString>

// The names this program gives a file for a moment only: a file written
// beside its target until it takes the target's place, a temporary store
// on a file system without unnamed files, and the marks of a write of two
// files together. A name is hidden and proves that this program made it,
// and where: ".", a prefix (empty, or a target's name and a '.'), the mark
// "zintara-", a kind for the marks of a pair, the marks of the machine, of
// its boot and of the space of process numbers the process ran in, its
// number there, twelve random letters or digits, a check over all of these
// and ".tmp". So what a killed run left behind is found again by its exact
// form, never taken for a file a user named, and told apart from the files
// of a run that still works, here or on another machine that shares the
// folder.
class OwnTempFile
{
public:
  enum class Kind {
    Plain,   // a file on its way to its target, or a store: ".zintara-<origin>-<tail>..."
    OldFile, // the first target's old file while a pair is put in place: "zintara-old-..."
    NewFile, // the new first file of that pair: "zintara-new-..."
    Partner, // a link to the second file of that pair, still waiting: "zintara-with-..."
    Record   // in the temporary folder, a link to the mark of such a pair: "zintara-pair-..."
  };
  // Where a name was made: hashes of the machine, of its boot and of the
  // process's space of process numbers; complete only when this process
  // could read all three.
  struct Origin
  {
    QString host;
    QString boot;
    QString space;
    bool complete = false;
  };
  // What a name of this form says; parse() gives false for any other name,
  // and for one whose check does not match.
  struct Name
  {
    Kind kind = Kind::Plain;
    QString prefix;
    Origin origin;
    qint64 pid = 0;
    QString tail;
  };
  static bool parse(const QString& fileName, Name* name);
  // The name of that form in folder.
  static QString path(const QString& folder, const Name& name);
  // This process's origin.
  static const Origin& here();

  // Creates a plain name with prefix in folder, open for reading and
  // writing with mode (less the umask); its path in *path. A prefix too
  // long for the name is shortened. -1 with errno when no such file can be
  // made.
  static int create(const QString& folder, const QString& prefix, int mode, QString* path);
  // Gives the file at path (an unnamed file's "/proc/self/fd/N" too) a
  // second, plain name of that form in folder; that name, or empty with errno.
  static QString link(const QString& path, const QString& folder, const QString& prefix);

  // The marks of two files written together, beside the first target: a
  // link to the partner (the second file's plain name), a second name of
  // the new first file and, when the first target had a file, one of that
  // old file, all with the partner's tail. So what a run killed between the
  // two renames left can be undone, and only while the first target is
  // still the file the run put there.
  struct PairMark
  {
    QString partnerLink;
    QString newFile;
    QString oldFile; // empty when the first target had no file
  };
  // Marks a pair before its first file takes its target's place; oldFile
  // is the first target, or empty when there is none. False with errno and
  // nothing made when a mark cannot be made.
  static bool markPair(const QString& oldFile, const QString& newFile, const QString& folder,
                       const QString& prefix, const QString& partner, PairMark* mark);
  // Removes a pair's marks; false, told, when one of them stays.
  static bool unmarkPair(const PairMark& mark);
  // A link in the temporary folder to a pair's mark, by which the next
  // start finds the folder of a pair whose write was cut short; empty when
  // none can be made.
  static QString record(const QString& mark);
  // Removes one such file; a failure is told as a warning, and the file
  // stays for the next removal of leftovers. *removed tells whether this
  // call removed it (false when it had gone already).
  static bool remove(const QString& path, bool* removed = nullptr);
};

#endif

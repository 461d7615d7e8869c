#ifndef WRITEPROTECTION_H
#define WRITEPROTECTION_H

#include <QString>

// Whether the user has protected a file from being replaced, or a folder
// from taking new files, by its mode: its owner's write bit is off, or the
// user running the program may not write it. A write goes beside its target
// and is renamed over it, which the folder allows whatever the file's mode,
// and the superuser's writes pass over every mode: so the mode is asked
// here, before anything is written, and not left to the system.
class WriteProtection
{
public:
  enum Kind { None, File, Folder };

  // Of the file a write goes to (its links followed) and of its folder; a
  // file that does not exist protects nothing.
  static Kind of(const QString& file);
  // "the file is write-protected", "the folder is write-protected"; empty for None.
  static QString reason(Kind kind);
};

#endif

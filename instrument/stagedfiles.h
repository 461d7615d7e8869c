#ifndef STAGEDFILES_H
#define STAGEDFILES_H

#include "instrument/remotefileentry.h"
#include "instrument/targetpath.h"

#include <QList>
#include <QString>

class VisaDevice;

// The files an upload wrote under a temporary name and had to leave on an
// instrument, as the log told, for this run of the program. A later upload
// to the same target takes such a name again rather than adding one more,
// but only while a listing shows the file as it was left: a file of that
// name that a listing shows otherwise, or not at all, is no longer taken
// for the program's own. A target is named as the instrument writes it, so
// that two spellings of one path share a record. Used on the GUI thread
// only, as the transfers are.
class StagedFiles
{
public:
  // What was left for a target: its name in the target's folder and its
  // size, exact for a whole file, an upper bound for a partial one.
  struct Left
  {
    QString name;
    qint64 size = 0;
    bool whole = false;
  };
  static void remember(const VisaDevice& device, const TargetPath& target, const Left& left);
  static void forget(const VisaDevice& device, const TargetPath& target);
  static bool isRemembered(const VisaDevice& device, const TargetPath& target);
  // The name left for target, when the listing of its folder shows that
  // file as it was left; else empty, and the record is forgotten.
  static QString reusable(const VisaDevice& device, const TargetPath& target,
                          const QList<RemoteFileEntry>& entries);
};

#endif

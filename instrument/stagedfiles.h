#ifndef STAGEDFILES_H
#define STAGEDFILES_H

#include "instrument/remotefileentry.h"
#include "instrument/targetpath.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class VisaDevice;

// The files uploads write under a temporary name beside their target, kept
// in the user's settings from before an upload's data go out until the
// new file has taken its place or the temporary one is gone. So a run that
// ends midway (killed, or the power fails) leaves a record that a later
// run finds and tells the user of; and a file that an upload had to leave,
// as the log told, is taken again by a later upload of the same target
// rather than one more being added, but only while a listing shows the
// file as it was left. Each record names the run that made it: the records
// of a run that may still be at work (another program window) are never
// taken for lost. A target is named as the instrument writes it, so that
// two spellings of one path share a record. Used on the GUI thread only,
// as the transfers are.
class StagedFiles
{
public:
  // Why a record outlives its upload: the run ended in its midst (the
  // record as the upload keeps it), or the upload ended and had to leave
  // its file, the instrument not answering or not taking a step.
  enum class Cause { RunEnded, NoAnswer, Unsettled };
  // What an upload wrote, or may have, for a target: its name in the
  // target's folder and the size of the whole file; whether the instrument
  // took the whole file without an error (from then on the new file takes
  // the target's place), and whether the target held an older file.
  struct Left
  {
    QString name;
    qint64 size = 0;
    bool whole = false;
    bool replaces = false;
    Cause cause = Cause::RunEnded;
  };
  // A record that a run which has ended left.
  struct Record
  {
    QString key;
    TargetPath target;
    Left left;
    QDateTime started;
  };

  // This run's records.
  static void remember(const VisaDevice& device, const TargetPath& target, const Left& left);
  // Removes the record of the file staged (one of the target's folder),
  // whichever run made it.
  static void forget(const VisaDevice& device, const TargetPath& staged);
  static bool isRemembered(const VisaDevice& device, const TargetPath& target);
  // What this run left for target, when the listing of its folder shows
  // that file as it was left; else nothing, and the record is forgotten.
  static std::optional<Left> reusable(const VisaDevice& device, const TargetPath& target,
                                      const QList<RemoteFileEntry>& entries);

  // The records that runs which have ended left for the instrument's
  // folder (as the instrument writes it), but those put off in this run.
  static QList<Record> ofEndedRuns(const VisaDevice& device, const QString& folder);
  // Not offered again in this run; the next run finds it again.
  static void putOff(const Record& record);
  static void drop(const Record& record);
};

#endif

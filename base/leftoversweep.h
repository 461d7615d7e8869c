#ifndef LEFTOVERSWEEP_H
#define LEFTOVERSWEEP_H

#include "base/owntempfile.h"

#include <QList>
#include <QSet>
#include <QString>

// Clears a folder of what runs of this program that have ended left there
// under the names of OwnTempFile, whatever their target: a pair whose write
// was cut short between its two renames is first put back as it was, while
// its first target is still the file that write left there, or told not to
// match. Only files of this user whose names prove them ours
// are touched, and of those only the ones whose run has provably ended;
// every other file is passed by in silence. Each removal is logged.
class LeftoverSweep
{
public:
  // The temporary folder's sweep also follows its records of cut pairs
  // into their folders.
  static void sweep(const QString& folder);

private:
  struct Entry
  {
    QString path;
    OwnTempFile::Name name;
  };

  // The marks of one pair that the sweep found, each empty when missing.
  struct Marks
  {
    QString newFile;
    QString oldFile;
    QString partnerLink;
  };

  explicit LeftoverSweep(const QString& folder);
  void run(bool followRecords);
  void resolvePairs();
  Marks marksOf(const Entry& mark) const;
  bool undoPair(const Marks& marks, const QString& first, const QString& partner);
  QString waitingPartner(const Entry& mark, const QString& with) const;
  void removeRest();
  void followRecords();
  void removeLeftover(const QString& path);

  QString m_folder;
  QList<Entry> m_entries;
  QSet<QString> m_found;  // the paths of the entries
  QSet<QString> m_passed; // dealt with by their pair, or kept for a later sweep
};

#endif

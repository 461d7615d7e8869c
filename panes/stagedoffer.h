#ifndef STAGEDOFFER_H
#define STAGEDOFFER_H

#include "instrument/remotefileentry.h"
#include "instrument/stagedfiles.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

class QWidget;
class VisaDevice;

// What uploads that a run of the program did not finish (it was killed, or
// the power failed) left in an instrument folder, told to the user when
// the folder is next listed or uploaded to. For a new file that arrived
// whole the user decides whether it takes its target's place, goes, or
// stays for later; a part of one goes or stays. A record whose file the
// listing does not show, or shows otherwise than the upload left it, is
// told and dropped, and that file stays as it is. Nothing is removed or
// replaced unasked, and the records of a run still at work are not shown.
class StagedOffer
{
  Q_DECLARE_TR_FUNCTIONS(StagedOffer)
public:
  StagedOffer(QWidget* parent, VisaDevice& device)
      : m_parent(parent)
      , m_device(device)
  {
  }

  // Whether a folder (as a pane names it) has records to offer.
  static bool pending(VisaDevice& device, const QString& folder);
  // Lists the folder and offers each record; true when the instrument was
  // asked to change the folder.
  bool run(const QString& folder);

private:
  enum class Found { Whole, Part, Changed, Gone };
  struct Shown
  {
    Found found = Found::Gone;
    qint64 size = 0; // of the staged file as listed
    bool target = false;
    qint64 targetSize = -1;
  };
  static Shown look(const StagedFiles::Record& record, const QList<RemoteFileEntry>& entries);
  bool offer(const StagedFiles::Record& record, const Shown& shown);
  void tell(const StagedFiles::Record& record, const Shown& shown);
  static bool arrived(const StagedFiles::Record& record, const Shown& shown);
  QString targetWithoutStaged(const StagedFiles::Record& record, const Shown& shown) const;
  QString story(const StagedFiles::Record& record) const;

  QWidget* m_parent;
  VisaDevice& m_device;
};

#endif

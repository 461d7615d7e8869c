#ifndef COPYJOB_H
#define COPYJOB_H

#include "instrument/filetransfer.h"
#include "instrument/remotefileentry.h"
#include "instrument/targetpath.h"
#include "panes/copyrequest.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QtProgressDialog;
class QWidget;

// Carries out one copy request between the panes, a file or a whole folder
// tree, in any direction but local to local, under one progress dialog
// whose Cancel reaches the instruments. It asks before it replaces a file,
// lists each instrument folder it writes to once (and sends nothing into
// one that cannot be listed), and refuses an instrument that a transfer
// holds already.
class CopyJob : public QObject
{
  Q_OBJECT
public:
  CopyJob(const CopyRequest& request, QWidget* parent);
  ~CopyJob() override;

  // False when nothing was copied or the copy stopped before its last file;
  // every failure has been told.
  bool run();
  // Whether the copy got past its checks, so that the panes changed.
  bool started() const { return m_started; }

signals:
  // A failure for the status bar: its text, or the instrument's messages.
  void errMsg(QString sTxt);

private:
  bool startable();
  bool copyFile(const QString& src, const QString& dst);
  bool copyFolder(const QString& src, const QString& dst);
  bool keepsNames(const QString& relative) const;
  bool copiesWithout(const QString& src, qint64 unlisted);
  bool listSource(const QString& src, QStringList& files, qint64& total);
  // What becomes of a file's target: written, kept as it is (the user's
  // answer), or not reached (told already). On an instrument, what its
  // folder holds there goes down to the upload with the answer.
  enum class Placing { Write, Keep, Fail };
  using Destination = FileTransfer::Destination;
  Placing placing(const TargetPath& target, Destination& destination);
  bool transfer(const QString& srcPath, const TargetPath& target, const Destination& destination);
  bool sendFile(const QString& localPath, const TargetPath& target, const Destination& destination);
  bool receiveFile(const QString& instrumentPath, const QString& localPath);
  bool betweenInstruments(const QString& srcPath, const TargetPath& target,
                          const Destination& destination);
  bool openStore();
  bool listing(const QString& folder, QList<RemoteFileEntry>& entries);
  bool settleStaged(const QString& folder, QList<RemoteFileEntry>& entries);
  bool makeRemoteFolder(const QString& folder, QString& inTheWay);
  static QString fileInTheWay(const QString& path);
  bool isRemoteRoot(const QString& folder) const;
  void noteRemoteEntry(const TargetPath& entry, const QString& type);
  bool failed(VisaDevice* device, const QString& text);
  bool askYes(const QString& text, QMessageBox::StandardButton preferred);

  CopyRequest m_request;
  QWidget* m_parent;
  QtProgressDialog* m_progress;
  QList<QMetaObject::Connection> m_wiring;
  // The target instrument's folders as listed or made during this copy.
  QHash<QString, QList<RemoteFileEntry>> m_listings;
  // The target folders whose unfinished uploads were put to the user.
  QSet<QString> m_settled;
  // The overwrite answer that holds for the rest of the copy, if any.
  QMessageBox::StandardButton m_forAll = QMessageBox::NoButton;
  bool m_several = false;
  bool m_started = false;
  // The last file's failure was the user's Cancel.
  bool m_cancelled = false;
  // Between two instruments: a store without a name, reused for each file.
  QFile m_store;
};

#endif

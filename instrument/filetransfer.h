#ifndef FILETRANSFER_H
#define FILETRANSFER_H

#include "base/filemark.h"
#include "instrument/remotefileentry.h"
#include "instrument/stagedfiles.h"
#include "instrument/targetpath.h"
#include "instrument/transferblock.h"
#include "instrument/visadevice.h"

#include <QList>
#include <QString>

#include <functional>
#include <future>
#include <optional>

class BlockWriter;
class QFile;

// Whole files between the local file system and an instrument's mass
// memory, as ":MMEM:DATA" definite-length blocks over the device's open
// session; progress and cancel are the device's. The block's data goes
// through a TransferBlock, so nothing else reaches the link meanwhile.
class FileTransfer
{
public:
  explicit FileTransfer(VisaDevice& device)
      : m_device(device)
  {
  }

  // What the copy between the panes uses.
  // Into a local file, written beside it and put in its place only when
  // complete, so that a failed or cancelled copy leaves an older file as it was.
  bool copyFromInstrument(const QString& localFile, const QString& remoteFile);
  // Into an open store (a file without a name), from its start.
  bool copyFromInstrument(QFile& store, const QString& remoteFile);
  // To the target, its folder and name, that the caller has.
  bool copyToInstrument(const QString& localFile, const TargetPath& remoteFile);
  // From an open store, from its start.
  bool copyToInstrument(QFile& store, const TargetPath& remoteFile);
  // What an upload finds in its target's folder, from a listing of it: a
  // file of the target's name (in any case, as the instrument may read
  // it), which the upload replaces, or a folder of that name, which it
  // never does; and the name the data go to until they are whole, which
  // the folder holds in no case.
  struct Destination
  {
    QString name;
    bool replaces = false;
    bool folder = false;
    QString temporary;
    QString existing; // the entry of the name as listed; empty: the name itself
    const QString& listedName() const { return existing.isEmpty() ? name : existing; }
  };
  static Destination destination(const QString& name, const QList<RemoteFileEntry>& entries);
  // The caller's answer for the target, from its own listing of the folder:
  // replace the file there, or there is none. The upload then asks the
  // instrument nothing before its data.
  void knowDestination(const Destination& destination) { m_known = destination; }

  // Puts the file that an upload cut short left under a temporary name in
  // its target's place, as that upload would have: a file of the target's
  // name goes first. The folder is listed for it; what stays of an unclear
  // step is decided and told as for an upload.
  bool finishStaged(const TargetPath& target, const StagedFiles::Left& left);

  // The uploads to a remote path, which is split once into its folder and
  // name, and the command an upload sends: for the tests and the benchmark.
  bool copyToInstrument(const QString& localFile, const QString& remoteFile);
  bool copyToInstrument(QFile& store, const QString& remoteFile);
  // The upload's command up to its data: a definite-length block header, or
  // the "#(size)" form for sizes of ten digits and more.
  static QByteArray dataCommand(const QString& remoteFile, qint64 size);

private:
  using WriteFunction = std::function<bool(const char* data, qint64 n)>;
  struct LocalTarget;
  struct Placement;
  // An upload's open block, the file its data go to and the mark of the
  // local file they come from.
  struct Upload
  {
    TransferBlock& block;
    const Placement& place;
    const FileMark& source;
  };
  // What a listing shows of a swap's two names.
  struct SwapListing
  {
    bool target = false;
    bool staging = false;
  };
  bool pathsUsable(const QString& localName, const QString& remoteFile);
  bool downloadUsable(const QString& localName, const QString& remoteFile, QString& target);
  bool download(const QString& remoteFile, const QString& target, const LocalTarget& to);
  bool readBlockData(TransferBlock& block, const LocalTarget& to, qint64 length, qint64& elapsedMs);
  bool finishDownload(TransferBlock& block, const LocalTarget& to);
  bool abortDownload(TransferBlock& block);
  bool startUpload(const QString& localName, const TargetPath& remoteFile, qint64 size,
                   TargetPath& target);
  bool upload(QFile& file, const TargetPath& target);
  void restoreRecord(const Placement& place);
  bool sendFileData(const Upload& up, QFile& file, qint64 size);
  bool abandonUpload(const Upload& up);
  bool abortUpload(const Upload& up);
  bool refuseChanged(const Upload& up, const QFile& file);
  bool placeUpload(const TargetPath& target, qint64 size, Placement& place);
  static bool isFolder(const Placement& place);
  void takeLeftStaging(Placement& place, bool listNow, QList<RemoteFileEntry> entries);
  bool putInPlace(const Placement& place);
  bool listSwap(const Placement& place, SwapListing& listed);
  bool settleDelete(const Placement& place);
  bool settleMove(const Placement& place);
  bool keepTarget(const Placement& place);
  bool lostBoth(const Placement& place);
  bool leaveStaging(const Placement& place);
  bool settled(const Placement& place, bool inPlace);
  void traceAborted();
  bool told(bool done);
  template <typename T> T whileEventsRun(std::future<T>& step);
  void awaitWriter(BlockWriter& writer);

  VisaDevice& m_device;
  std::optional<Destination> m_known;
  bool m_abortTold = false;
};

#endif

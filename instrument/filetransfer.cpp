#include "instrument/filetransfer.h"

#include "base/blockwriter.h"
#include "base/checkedsavefile.h"
#include "base/perftimer.h"
#include "base/progressloop.h"
#include "base/tracer.h"
#include "base/undecodablename.h"
#include "instrument/massmemory.h"
#include "instrument/scpipath.h"
#include "instrument/stagedfiles.h"
#include "instrument/visadevice.h"
#include "instrument/visalink.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/statvfs.h>

#include <future>
#include <memory>
#include <vector>

// An upload's data go to a file of a temporary name in the target's folder,
// which takes the target's place only once they are whole: a cancel or a
// broken link leaves an older file of the name as it was.
struct FileTransfer::Placement
{
  TargetPath target; // as the instrument writes it
  Destination in;
  qint64 size = 0; // of the new file, once whole
  // What an earlier upload left under the temporary name, when it is taken again.
  std::optional<StagedFiles::Left> earlier;
  TargetPath staging() const { return target.withName(in.temporary); }
  StagedFiles::Left left(bool whole, StagedFiles::Cause cause = StagedFiles::Cause::RunEnded) const
  {
    return {in.temporary, size, whole, in.replaces, cause};
  }
};

// Where a download's data goes: a file that takes the place of its target
// once complete, or an open store.
struct FileTransfer::LocalTarget
{
  QString name;
  int handle;
  WriteFunction write;
  std::function<bool()> finish;
  std::function<QString()> failureText;
};

namespace {

// Blocks this large keep every link at the speed of its wire; each link
// cuts them to its own largest message. A transfer's blocks start small and
// grow up to the largest of their direction while each moves well within a
// progress interval: a link that cuts them into several messages then
// sends each while the instrument answers the one before; after one that
// takes longer than an interval they start small again, so that the
// progress of a slow instrument or link still moves.
const qint64 FirstChunk = 64 * 1024;
const qint64 DownloadChunk = 1024 * 1024;
const qint64 LargestUploadChunk = 8 * 1024 * 1024;
const qint64 QuickChunkShare = 4;
// A local step that the GUI thread awaits (a read from the disk, a write,
// a file's sync) lets events run this often.
const int LocalStepSliceMs = 25;
const int MaxShortReads = 3;
const qint64 LargestShortBlock = 999999999;
const int LastBytesShown = 6;
const char* const TransferAbortedText =
    QT_TRANSLATE_NOOP("VisaDevice", "*** Transfer aborted by user.");
const char* const StoreName = QT_TRANSLATE_NOOP("VisaDevice", "temporary store");
const QLatin1String TemporarySuffix(".part");
// The size an upload is given for a local file that is not there.
const qint64 MissingFile = -1;

QString tr(const char* text)
{
  return VisaDevice::tr(text);
}

// A name of our own beside the file that no entry of its folder has, in
// any case: an instrument's names may not tell case apart.
QString temporaryName(const QString& name, const QList<RemoteFileEntry>& entries)
{
  QSet<QString> taken;
  for (const RemoteFileEntry& entry : entries)
    taken.insert(entry.name.toLower());
  QString candidate = name + TemporarySuffix;
  for (int n = 1; taken.contains(candidate.toLower()); ++n)
    candidate = name + TemporarySuffix + QString::number(n);
  return candidate;
}

// Why an upload that ends now leaves its file for a later run to tell.
StagedFiles::Cause causeOfLeaving(const VisaDevice& device)
{
  return device.linkInDoubt() ? StagedFiles::Cause::NoAnswer : StagedFiles::Cause::Unsettled;
}

// An upload as the log names it.
QString uploadTo(const TargetPath& target)
{
  return tr("the upload to '%1'").arg(target.path());
}

// Both directions tell their rate in one unit.
void traceRate(qint64 bytes, qint64 elapsedMs)
{
  if (elapsedMs > 0)
    trace(TraceInfo, tr("Transfer rate was ") +
                         QString::asprintf("%3.1f", bytes / 1024.0 / (elapsedMs / 1000.0)) +
                         tr(" kB/s."));
}

// An upload's data are out once the operating system has them, which for
// a slow instrument may be long before it has taken them in: the progress
// stays short of its end, and the Cancel in sight, until it answers.
const int LastPercentBeforeAnswer = 99;

int percentDone(qint64 remaining, qint64 total)
{
  return int((1.0 - double(remaining) / double(total)) * 100.0);
}

qint64 nextChunk(qint64 chunk, qint64 tookMs, qint64 largest)
{
  if (tookMs * QuickChunkShare < ProgressLoop::IntervalMs)
    return qMin(chunk * 2, largest);
  return tookMs > ProgressLoop::IntervalMs ? FirstChunk : chunk;
}

// The room left on the disk that holds the open file; -1 when unknown.
qint64 freeBytes(int handle)
{
  struct statvfs disk;
  if (handle < 0 || ::fstatvfs(handle, &disk) != 0)
    return -1;
  return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

// The block header, each fault worded as a download words it. A read that
// the user's Cancel ended leaves the block held, for the caller's abort.
bool readBlockLength(TransferBlock& block, qint64& length)
{
  using Header = TransferBlock::Header;
  const TransferBlock::HeaderRead header = block.readHeader();
  length = header.length;
  if (VisaDevice::cancelledCall(header.status))
    return false;
  switch (header.result) {
  case Header::Read:
    break;
  case Header::ReadFailed:
    return block.abandon(tr("Reading start character failed."), header.status);
  case Header::NoStart:
  case Header::NoHash:
    return block.abandon(
        tr("Invalid or no character received from instrument. Expected character was '#'."));
  case Header::LengthReadFailed:
    return block.abandon(tr("Reading length information failed."), header.status);
  case Header::ShortLength:
    return block.abandon(tr("Invalid length data received from instrument."));
  case Header::BadCount:
  case Header::Indefinite:
  case Header::BadLength:
    return block.abandon(tr("Invalid length information received from instrument."));
  }
  return true;
}

// A read that came back short too often: the block is given up.
bool failIncomplete(VisaDevice& device, TransferBlock& block, const char* buffer, qint64 got,
                    qint64 chunk, int status)
{
  block.abandon(tr("viRead(): Binary data transfer incomplete."));
  trace(TraceError,
        VisaDevice::tr("viRead(): Received %1 bytes but expected %2 bytes.").arg(got).arg(chunk));
  trace(TraceError, VisaDevice::tr("%1 bytes received.").arg(got));
  if (got >= LastBytesShown) {
    QString last;
    for (qint64 k = got - LastBytesShown; k < got; ++k)
      last += QString::asprintf("%02X ", uchar(buffer[k]));
    trace(TraceError, tr("Last received data: ") + last);
  }
  device.logStatus(status);
  return false;
}

} // namespace

// The checks both directions share, before the remote path takes the
// instrument's form.
bool FileTransfer::pathsUsable(const QString& localName, const QString& remoteFile)
{
  if (localName.isEmpty()) {
    trace(TraceError, tr("Local file name cannot be empty."));
    return false;
  }
  if (remoteFile.isEmpty()) {
    trace(TraceError, tr("Remote file name cannot be empty."));
    return false;
  }
  if (!m_device.isOpen()) {
    trace(TraceError, tr("Device is not open."));
    return false;
  }
  return true;
}

// target is the remote path as the instrument writes it, refused when it
// cannot go inside a quoted argument.
bool FileTransfer::downloadUsable(const QString& localName, const QString& remoteFile,
                                  QString& target)
{
  return pathsUsable(localName, remoteFile) &&
         ScpiPath::convert(remoteFile, m_device.pathSeparator(), target);
}

QByteArray FileTransfer::dataCommand(const QString& remoteFile, qint64 size)
{
  const QByteArray count = QByteArray::number(size);
  const QByteArray block = size <= LargestShortBlock
                               ? "#" + QByteArray::number(count.size()) + count
                               : "#(" + count + ")";
  return ":MMEM:DATA '" + remoteFile.toLatin1() + "'," + block;
}

bool FileTransfer::copyFromInstrument(const QString& localFile, const QString& remoteFile)
{
  const VisaDevice::Operation operation(m_device);
  QString target;
  if (!downloadUsable(localFile, remoteFile, target))
    return false;
  CheckedSaveFile file(localFile);
  if (!file.open()) {
    trace(TraceError, tr("Cannot open local file for writing."));
    return traceFailure(file.failureText());
  }
  const LocalTarget to{
      localFile, file.handle(),
      [&file](const char* data, qint64 n) { return file.write(data, n) && file.writeBehind(); },
      [&file] { return file.commit(); }, [&file] { return file.failureText(); }};
  return told(download(remoteFile, target, to));
}

bool FileTransfer::copyFromInstrument(QFile& store, const QString& remoteFile)
{
  const VisaDevice::Operation operation(m_device);
  const QString name = tr(StoreName);
  QString target;
  if (!downloadUsable(name, remoteFile, target))
    return false;
  if (!store.resize(0) || !store.seek(0)) {
    trace(TraceError, tr("Cannot open local file for writing."));
    return false;
  }
  const LocalTarget to{
      name, store.handle(),
      [&store](const char* data, qint64 n) { return store.write(data, n) == n; },
      [&store] { return store.flush(); },
      [&store] { return tr("Cannot write the temporary store: %1.").arg(store.errorString()); }};
  return told(download(remoteFile, target, to));
}

bool FileTransfer::download(const QString& remoteFile, const QString& target, const LocalTarget& to)
{
  trace(TraceInfo, tr("Copying file from instrument to local file system."));
  trace(TraceInfo, tr("Source   \t: ") + remoteFile);
  trace(TraceInfo, tr("Destination \t: ") + to.name);
  trace(TraceInfo, tr("R/W Timeout \t: ") + QString("%1 ms").arg(m_device.timeout()));
  if (!m_device.clearStaleErrors(tr("the download of '%1'").arg(target)))
    return false;
  // From the query to the block's last byte nothing else may reach the link.
  TransferBlock block(m_device);
  if (!block.isHeld())
    return false;
  m_device.reportProgress(0);
  const QByteArray query = ":MMEM:DATA? '" + target.toLatin1() + "'";
  trace(TraceInfo, "VISA >> '" + QString::fromLatin1(query) + "'");
  qint64 sent = 0;
  const int status = block.write(query.constData(), query.size(), sent);
  if (VisaDevice::cancelledCall(status))
    return abortDownload(block);
  if (VisaDevice::failed(status))
    return block.abandon(tr("Cannot query file from instrument."), status);
  block.setTermChar(false);

  qint64 length = 0;
  if (!readBlockLength(block, length))
    return block.isHeld() && abortDownload(block);
  // An empty file comes as an empty block, which no download takes.
  if (length == 0)
    return block.abandon(
        tr("The file '%1' on the instrument is empty: there is nothing to copy.").arg(remoteFile));
  // The instrument's size is not trusted with the disk: a block that cannot
  // fit is refused before a byte of it is written.
  const qint64 room = freeBytes(to.handle);
  if (room >= 0 && length > room)
    return block.abandon(
        tr("The instrument sends %1 bytes, more than the %2 bytes free on the local disk.")
            .arg(length)
            .arg(room));
  qint64 elapsedMs = 0;
  if (!readBlockData(block, to, length, elapsedMs))
    return false;
  if (!finishDownload(block, to))
    return false;
  traceRate(length, elapsedMs);
  return true;
}

// The terminator, the error queue and the local file's completion.
bool FileTransfer::finishDownload(TransferBlock& block, const LocalTarget& to)
{
  char terminator = 0;
  qint64 got = 0;
  const int status = block.read(&terminator, 1, got);
  if (VisaDevice::cancelledCall(status))
    return abortDownload(block);
  if (!VisaDevice::acceptedRead(status)) {
    // The data are whole: a missing terminator is worth a word, no more.
    trace(TraceWarning, tr("No terminating character received."));
    block.abandon();
  }
  block.release();
  m_device.reportProgress(100);
  if (!m_device.checkError())
    return false;
  std::future<bool> sync = std::async(std::launch::async | std::launch::deferred, to.finish);
  if (!whileEventsRun(sync)) {
    trace(TraceError, tr("Writing data to local file failed."));
    return traceFailure(to.failureText());
  }
  return true;
}

// The disk may take longer than the event slice: the step runs on a
// thread of its own (or, where none can be had, when it is awaited) while
// the window's events run, the session taking no command meanwhile.
template <typename T> T FileTransfer::whileEventsRun(std::future<T>& step)
{
  while (step.wait_for(std::chrono::milliseconds(LocalStepSliceMs)) == std::future_status::timeout)
    m_device.link().runEvents();
  return step.get();
}

void FileTransfer::awaitWriter(BlockWriter& writer)
{
  while (!writer.waitWritten(LocalStepSliceMs))
    m_device.link().runEvents();
}

// The data of the block, straight from the link to the file, which is
// written on a thread while the next block comes in.
bool FileTransfer::readBlockData(TransferBlock& block, const LocalTarget& to, qint64 length,
                                 qint64& elapsedMs)
{
  trace(TraceInfo, tr("Reading ") + QString::number(length) + tr(" bytes."));
  const PerfTimer rateClock;
  trace(TraceInfo, VisaDevice::tr("Read block size is %1 bytes.").arg(DownloadChunk));
  ProgressLoop loop = m_device.progressLoop(QString());
  BlockWriter writer(to.write, DownloadChunk);
  const auto failLocalWrite = [&] {
    writer.finish();
    block.abandon(tr("Writing data to local file failed."));
    return traceFailure(to.failureText());
  };
  qint64 received = 0;
  qint64 remaining = length;
  int shortReads = 0;
  qint64 piece = FirstChunk;
  PerfTimer chunkClock;
  while (remaining > 0) {
    const qint64 chunk = qMin(remaining, piece);
    char* const buffer = writer.buffer();
    qint64 got = 0;
    chunkClock.restart();
    const int status = block.read(buffer, chunk, got);
    piece = nextChunk(piece, chunkClock.elapsedMs(), DownloadChunk);
    if (VisaDevice::cancelledCall(status)) {
      writer.finish();
      return abortDownload(block);
    }
    if (!VisaDevice::acceptedRead(status)) {
      // What this read brought before it failed has arrived too.
      block.abandon(tr("Reading binary data block failed."));
      trace(TraceError, QString::number(received + got) + tr(" bytes already received."));
      trace(TraceError, QString::number(remaining - got) + tr(" bytes remaining."));
      m_device.logStatus(status);
      return false;
    }
    if (got < chunk) {
      if (shortReads >= MaxShortReads)
        return failIncomplete(m_device, block, buffer, got, chunk, status);
      trace(TraceDebug, tr("viRead() has returned less bytes than expected. Retrying..."));
      ++shortReads;
    } else {
      shortReads = 0;
    }
    awaitWriter(writer);
    if (!writer.write(got))
      return failLocalWrite();
    remaining -= got;
    received += got;
    if (!loop.poll(percentDone(remaining, length))) {
      writer.finish();
      return abortDownload(block);
    }
  }
  awaitWriter(writer);
  if (!writer.finish())
    return failLocalWrite();
  elapsedMs = rateClock.elapsedMs();
  return true;
}

// The user's Cancel, between the block's pieces or while one was awaited.
bool FileTransfer::abortDownload(TransferBlock& block)
{
  block.abandon();
  // Tidying the instrument's queue changes nothing of the outcome: a link
  // that fails it has logged why, and the transfer is told as aborted.
  m_device.checkError();
  (void)m_device.write("*CLS");
  traceAborted();
  return false;
}

// An entry of the name itself, else the one entry of the name in another
// case: an instrument whose names are blind to case takes that one for
// the name. Where the folder lists several such entries its names tell
// case apart, and none of them is the name.
FileTransfer::Destination FileTransfer::destination(const QString& name,
                                                    const QList<RemoteFileEntry>& entries)
{
  Destination d;
  d.name = name;
  const RemoteFileEntry* exact = nullptr;
  QList<const RemoteFileEntry*> otherCase;
  for (const RemoteFileEntry& entry : entries) {
    if (entry.name == name)
      exact = &entry;
    else if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
      otherCase << &entry;
  }
  const RemoteFileEntry* same = exact ? exact : otherCase.size() == 1 ? otherCase.first() : nullptr;
  if (same) {
    (same->isDir() ? d.folder : d.replaces) = true;
    d.existing = same->name;
  }
  d.temporary = temporaryName(name, entries);
  return d;
}

// What the target's folder holds, as the caller answered for the name or
// as a listing tells; a folder of that name is never replaced, nor one that
// cannot be listed.
bool FileTransfer::placeUpload(const TargetPath& target, qint64 size, Placement& place)
{
  place.target = target;
  place.size = size;
  const bool known = m_known && m_known->name == target.name();
  QList<RemoteFileEntry> entries;
  if (known)
    place.in = *m_known;
  else if (!MassMemory(m_device).listDirectory(entries, target.folder()))
    return false;
  else
    place.in = destination(target.name(), entries);
  if (isFolder(place))
    return false;
  takeLeftStaging(place, known, entries);
  return true;
}

bool FileTransfer::isFolder(const Placement& place)
{
  if (place.in.folder)
    trace(TraceError, tr("*** '%1' is a folder on the instrument: no file takes its place.")
                          .arg(place.target.path()));
  return place.in.folder;
}

// A file an earlier upload to this target had to leave under a temporary
// name is this program's own: its name is taken again, so that retries do
// not leave one more file each. It takes a listing that shows the file as
// it was left; an upload that lists nothing else lists the folder for it.
void FileTransfer::takeLeftStaging(Placement& place, bool listNow, QList<RemoteFileEntry> entries)
{
  if (!StagedFiles::isRemembered(m_device, place.target))
    return;
  if (listNow && !MassMemory(m_device).listDirectory(entries, place.target.folder()))
    return;
  place.earlier = StagedFiles::reusable(m_device, place.target, entries);
  if (!place.earlier)
    return;
  trace(TraceInfo,
        tr("The file '%1', left by an earlier upload of '%2', is written over.")
            .arg(place.target.withName(place.earlier->name).path(), place.target.path()));
  place.in.temporary = place.earlier->name;
}

// The whole new file takes the old one's place: the old one goes, then the
// new one is renamed to its name. A step whose exchange does not end well
// may still have been done (a reply lost, late or garbled, an error entry
// of something else): what stays is decided on a listing of the folder,
// never on the exchange.
bool FileTransfer::putInPlace(const Placement& place)
{
  const QString old = place.target.withName(place.in.listedName()).path();
  if (place.in.replaces &&
      !(m_device.write(":MMEM:DEL '" + old + "'; *OPC?") && m_device.checkError()))
    return settleDelete(place);
  if (MassMemory(m_device).renameEntry(place.target.folder(), place.in.temporary, place.in.name))
    return settled(place, true);
  return settleMove(place);
}

// What a listing of the target's folder shows of the swap's two files;
// false when the folder cannot be listed. What the unclear step left in the
// error queue is read first (and logged), so that it does not fail the
// listing.
bool FileTransfer::listSwap(const Placement& place, SwapListing& listed)
{
  m_device.checkError();
  QList<RemoteFileEntry> entries;
  if (!MassMemory(m_device).listDirectory(entries, place.target.folder()))
    return false;
  for (const RemoteFileEntry& entry : entries) {
    if (entry.isDir())
      continue;
    listed.target = listed.target || entry.name == place.in.name ||
                    (place.in.replaces && entry.name == place.in.listedName());
    listed.staging = listed.staging || entry.name == place.in.temporary;
  }
  return true;
}

// After a delete that may or may not have been done: the new file goes
// only when the old one is listed; when the old one is gone, the rename
// finishes the swap.
bool FileTransfer::settleDelete(const Placement& place)
{
  SwapListing listed;
  if (!listSwap(place, listed)) {
    trace(TraceError, tr("*** The folder cannot be listed: the new file stays on the instrument "
                         "as '%1'; '%2' may be gone.")
                          .arg(place.staging().path(), place.target.path()));
    return leaveStaging(place);
  }
  if (listed.target)
    return keepTarget(place);
  if (!listed.staging)
    return lostBoth(place);
  trace(TraceInfo,
        tr("The listing shows '%1' gone: the new file takes its name.").arg(place.target.path()));
  if (MassMemory(m_device).renameEntry(place.target.folder(), place.in.temporary, place.in.name))
    return settled(place, true);
  return settleMove(place);
}

// After a rename that may or may not have been done.
bool FileTransfer::settleMove(const Placement& place)
{
  SwapListing listed;
  if (!listSwap(place, listed)) {
    trace(
        TraceError,
        tr("*** The folder cannot be listed: the new file is on the instrument as '%1' or as '%2'.")
            .arg(place.target.path(), place.staging().path()));
    return leaveStaging(place);
  }
  if (listed.target && !listed.staging) {
    trace(TraceInfo,
          tr("The listing shows the new file in place as '%1'.").arg(place.target.path()));
    return settled(place, true);
  }
  if (listed.target)
    return keepTarget(place);
  if (!listed.staging)
    return lostBoth(place);
  // With no older file the user loses nothing when the new one goes.
  if (!place.in.replaces && MassMemory(m_device).deleteFileIfPresent(place.staging()))
    return settled(place, false);
  trace(TraceError,
        tr("*** The new file stays on the instrument as '%1'.").arg(place.staging().path()));
  return leaveStaging(place);
}

// The file of the target's name is whole and stays; the new one goes.
bool FileTransfer::keepTarget(const Placement& place)
{
  trace(TraceError, tr("*** '%1' stays on the instrument as it was.").arg(place.target.path()));
  if (MassMemory(m_device).deleteFileIfPresent(place.staging()))
    return settled(place, false);
  trace(TraceError,
        tr("*** The new file stays on the instrument as '%1'.").arg(place.staging().path()));
  return leaveStaging(place);
}

bool FileTransfer::lostBoth(const Placement& place)
{
  trace(TraceError, tr("*** The instrument lists neither '%1' nor '%2'.")
                        .arg(place.target.path(), place.staging().path()));
  return settled(place, false);
}

bool FileTransfer::leaveStaging(const Placement& place)
{
  StagedFiles::remember(m_device, place.target, place.left(true, causeOfLeaving(m_device)));
  return false;
}

// Nothing of the upload stays under a temporary name; inPlace tells
// whether the new file took the target's name.
bool FileTransfer::settled(const Placement& place, bool inPlace)
{
  StagedFiles::forget(m_device, place.staging());
  return inPlace;
}

// An upload that sent no data leaves the record of its temporary name as
// it found it.
void FileTransfer::restoreRecord(const Placement& place)
{
  if (place.earlier)
    StagedFiles::remember(m_device, place.target, *place.earlier);
  else
    StagedFiles::forget(m_device, place.staging());
}

bool FileTransfer::finishStaged(const TargetPath& target, const StagedFiles::Left& left)
{
  const VisaDevice::Operation operation(m_device);
  Placement place;
  QList<RemoteFileEntry> entries;
  if (!target.onInstrument(m_device.pathSeparator(), place.target) ||
      !m_device.clearStaleErrors(uploadTo(place.target)) ||
      !MassMemory(m_device).listDirectory(entries, place.target.folder()))
    return false;
  place.size = left.size;
  place.in = destination(place.target.name(), entries);
  if (isFolder(place))
    return false;
  place.in.temporary = left.name;
  return told(putInPlace(place));
}

// A Cancel may end a transfer at any stage: a listing, the data, the error
// query after them. Once it has, the transfer says so once, after what its
// recovery removed or left.
void FileTransfer::traceAborted()
{
  trace(TraceInfo, tr(TransferAbortedText));
  m_abortTold = true;
}

bool FileTransfer::told(bool done)
{
  if (!done && m_device.cancelTaken() && !m_abortTold)
    traceAborted();
  return done;
}

bool FileTransfer::copyToInstrument(const QString& localFile, const QString& remoteFile)
{
  return copyToInstrument(localFile, TargetPath::fromPath(remoteFile));
}

bool FileTransfer::copyToInstrument(const QString& localFile, const TargetPath& remoteFile)
{
  const VisaDevice::Operation operation(m_device);
  TargetPath target;
  const QFileInfo info(localFile);
  if (!startUpload(localFile, remoteFile, info.exists() ? info.size() : MissingFile, target))
    return false;
  QFile file(localFile);
  if (!file.open(QIODevice::ReadOnly)) {
    trace(TraceError, tr("Error opening local input file."));
    return false;
  }
  return told(upload(file, target));
}

bool FileTransfer::copyToInstrument(QFile& store, const QString& remoteFile)
{
  return copyToInstrument(store, TargetPath::fromPath(remoteFile));
}

bool FileTransfer::copyToInstrument(QFile& store, const TargetPath& remoteFile)
{
  const VisaDevice::Operation operation(m_device);
  TargetPath target;
  if (!startUpload(tr(StoreName), remoteFile, store.size(), target))
    return false;
  if (!store.seek(0)) {
    trace(TraceError, tr("Error opening local input file."));
    return false;
  }
  return told(upload(store, target));
}

bool FileTransfer::startUpload(const QString& localName, const TargetPath& remoteFile, qint64 size,
                               TargetPath& target)
{
  trace(TraceInfo, tr("Copy file from local file system to instrument."));
  trace(TraceInfo, tr("Source : ") + localName);
  trace(TraceInfo, tr("Dest   : ") + remoteFile.path());
  if (!pathsUsable(localName, remoteFile.path()) ||
      !remoteFile.onInstrument(m_device.pathSeparator(), target))
    return false;
  if (size == MissingFile) {
    trace(TraceError, UndecodableName::failureText(
                          localName, tr("The local file '%1' does not exist.").arg(localName)));
    return false;
  }
  if (size <= 0) {
    trace(TraceError, tr("Local file has zero size."));
    return false;
  }
  return true;
}

bool FileTransfer::upload(QFile& file, const TargetPath& target)
{
  // Marked before its size is taken: the instrument gets one file whole,
  // never the start of one and the rest of what another program wrote over it.
  FileMark source;
  source.take(file.handle());
  const qint64 size = file.size();
  Placement place;
  if (!m_device.clearStaleErrors(uploadTo(target)) || !placeUpload(target, size, place))
    return false;
  // From the header to the last data byte nothing else may reach the link;
  // the block sets the link for the data and puts it back.
  TransferBlock block(m_device, TransferBlock::Sending);
  if (!block.isHeld())
    return false;
  // Recorded before any data goes out, so that a run that ends midway
  // leaves word of the file for the next one.
  StagedFiles::remember(m_device, place.target, place.left(false));
  m_device.reportProgress(0);
  const Upload up{block, place, source};
  trace(TraceInfo, tr("Sending ") + QString::number(size) + tr(" bytes of binary data..."));
  const QByteArray command = dataCommand(place.staging().path(), size);
  trace(TraceInfo, "VISA >> '" + QString::fromLatin1(command) + "...'");
  qint64 sent = 0;
  const int status = block.write(command.constData(), command.size(), sent);
  if (VisaDevice::cancelledCall(status)) {
    // No data has gone yet: there is no file to remove.
    block.abandon();
    restoreRecord(place);
    traceAborted();
    return false;
  }
  if (!VisaDevice::succeeded(status)) {
    restoreRecord(place);
    return block.abandon(QString(), status);
  }
  // The rate counts until the instrument has answered for the data: a link
  // may hand it what it has not taken in yet.
  const PerfTimer rateClock;
  if (!sendFileData(up, file, size))
    return false;
  if (!block.release())
    return abandonUpload(up);
  // The last sends may sit in the socket's buffers when the link breaks, so
  // a failure of the closing check can still leave a partial file behind.
  // Megabytes of them may wait there for a slow instrument: the transfer is
  // done only once it has answered.
  if (!m_device.checkError())
    return abandonUpload(up);
  const qint64 elapsedMs = rateClock.elapsedMs();
  // The instrument holds the whole new file: a run that ends from here on
  // leaves it whole, or in the target's place already.
  StagedFiles::remember(m_device, place.target, place.left(true));
  m_device.reportProgress(100);
  const VisaDevice::PastCancel swap(m_device);
  if (!putInPlace(place))
    return false;
  traceRate(size, elapsedMs);
  return true;
}

// Ends what is open on the link and removes what the instrument has of the
// temporary file, if anything: a block cut short may have made none. An
// instrument that the recovery could not reach is not asked again. What
// may stay is told, and a later upload of the target takes its name again.
bool FileTransfer::abandonUpload(const Upload& up)
{
  up.block.abandon();
  const Placement& place = up.place;
  if (m_device.linkInDoubt())
    trace(TraceError,
          tr("*** The instrument does not answer: the partial file '%1' may stay on it.")
              .arg(place.staging().path()));
  else if (MassMemory(m_device).deleteFileIfPresent(place.staging()))
    return settled(place, false);
  else
    trace(TraceError,
          tr("*** The partial file '%1' may stay on the instrument.").arg(place.staging().path()));
  StagedFiles::remember(m_device, place.target, place.left(false, causeOfLeaving(m_device)));
  return false;
}

// The user's Cancel, between the block's pieces or while the instrument
// took one in: told after what the abandon removed or left.
bool FileTransfer::abortUpload(const Upload& up)
{
  abandonUpload(up);
  traceAborted();
  return false;
}

// Another program wrote the local file while its data went out: what the
// instrument has may be parts of two files. It goes, and the instrument's
// older file of the name stays.
bool FileTransfer::refuseChanged(const Upload& up, const QFile& file)
{
  const QString name = file.fileName().isEmpty() ? tr(StoreName) : file.fileName();
  trace(TraceError, tr("*** The local file '%1' changed while it was sent: the instrument does not "
                       "keep what it got. Send it again once it is written.")
                        .arg(name));
  abandonUpload(up);
  if (up.place.in.replaces)
    trace(TraceError,
          tr("*** '%1' stays on the instrument as it was.").arg(up.place.target.path()));
  return false;
}

// The block's data in upload chunks, END with the last byte. The next
// chunk is read from the file beside the write of this one: the
// instrument does not wait for the disk between them.
bool FileTransfer::sendFileData(const Upload& up, QFile& file, qint64 size)
{
  trace(TraceDebug, "VISA >> Sending data");
  ProgressLoop loop = m_device.progressLoop(QString());
  const size_t room = size_t(qMin(size, LargestUploadChunk));
  // Left unset: the file's bytes fill them.
  const std::unique_ptr<char[]> buffers[2] = {std::unique_ptr<char[]>(new char[room]),
                                              std::unique_ptr<char[]>(new char[room])};
  // Where no thread can be had, the read runs when it is awaited.
  const auto readAhead = [&file, &buffers](int into, qint64 n) {
    return std::async(std::launch::async | std::launch::deferred,
                      [&file, &buffers, into, n] { return file.read(buffers[into].get(), n); });
  };
  qint64 piece = FirstChunk;
  qint64 chunk = qMin(size, piece);
  int current = 0;
  std::future<qint64> reading = readAhead(current, chunk);
  PerfTimer chunkClock;
  qint64 remaining = size;
  while (remaining > 0) {
    const bool last = remaining == chunk;
    if (last)
      trace(TraceDebug, tr("VISA >> Sending last data block."));
    const qint64 read = whileEventsRun(reading);
    if (!up.source.unwritten(file.handle()))
      return refuseChanged(up, file);
    if (read != chunk) {
      trace(TraceError,
            tr("Error: ") + QString::number(chunk) + tr(" bytes required from input file."));
      trace(TraceError, tr("Error: ") + QString::number(read) + tr(" bytes read from file."));
      trace(TraceError,
            tr("Error: ") + QString::number(remaining) + tr(" bytes remaining for transfer."));
      return abandonUpload(up);
    }
    const qint64 next = qMin(remaining - chunk, piece);
    if (next > 0)
      reading = readAhead(1 - current, next);
    qint64 sent = 0;
    const char* data = buffers[current].get();
    chunkClock.restart();
    const int status =
        last ? up.block.writeLast(data, chunk, sent) : up.block.write(data, chunk, sent);
    piece = nextChunk(piece, chunkClock.elapsedMs(), LargestUploadChunk);
    if (VisaDevice::cancelledCall(status))
      return abortUpload(up);
    if (!VisaDevice::succeeded(status)) {
      m_device.logStatus(status);
      return abandonUpload(up);
    }
    if (sent < chunk) {
      trace(TraceError, tr("The number of bytes to send disagrees with the number of bytes sent."));
      return abandonUpload(up);
    }
    remaining -= chunk;
    chunk = next;
    current = 1 - current;
    if (!loop.poll(qMin(percentDone(remaining, size), LastPercentBeforeAnswer)))
      return abortUpload(up);
  }
  return true;
}

/*
 * Copies whole files between the local disk and the instrument's mass memory as IEEE 488.2
 * definite-length blocks of :MMEM:DATA. A download sends the query, turns the termination
 * character off, reads the '#' header and its length digits, then streams the block through
 * readBlockData into a QSaveFile that replaces the local file only once the error queue is clear.
 * An upload opens the local file, deletes an older remote file of that name, turns END off, writes
 * the command header and hands the data to sendFileData, which turns END on for the last chunk.
 * Both directions share transferPathsUsable for their checks and transferProgress, whose loop
 * watches bAbort.
 */
#include "visadevice.h"

#include "progressloop.h"
#include "scpipath.h"
#include "tracer.h"
#include "visa/zvisa.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace {

// Each download read asks for at most this many bytes.
const qint64 DownloadChunk = 32768;
// Each upload write sends this many bytes, so a 10000-byte file takes ten writes, the last of 784
// bytes carrying END.
const qint64 UploadChunk = 1024;
const int HeaderBuffer = 255;
// Consecutive short reads allowed before a download gives up; a full read resets the count.
const int MaxShortReads = 3;
// Largest count sent in the '#<digits><count>' form; above it the '#(count)' form is used.
const qint64 LargestShortBlock = 999999999;
const char* const TransferAbortedText = QT_TRANSLATE_NOOP("VisaDevice", "*** Transfer aborted by user.");

int percentDone(qint64 remaining, qint64 total)
{
  // With 100000 of 400000 bytes left this gives 75; truncation shows 0.5 percent as 0.
  return int((1.0 - double(remaining) / double(total)) * 100.0);
}

} // namespace

// The checks both directions share; target is the remote path as the
// instrument writes it, refused when it cannot go inside a quoted argument.
bool VisaDevice::transferPathsUsable(const QString& localFile, const QString& remoteFile, QString& target)
{
  // Clears a Cancel left over from an earlier transfer before this one starts.
  bAbort = false;
  if (localFile.isEmpty()) {
    trace(TraceError, tr("Local file name cannot be empty."));
    return false;
  }
  if (remoteFile.isEmpty()) {
    trace(TraceError, tr("Remote file name cannot be empty."));
    return false;
  }
  if (notOpen() || notLoaded())
    return false;
  return ScpiPath::convert(remoteFile, pathSeparator(), target);
}

// A transfer's cleanup comes before its abort message, so the loop itself
// logs none.
ProgressLoop VisaDevice::transferProgress()
{
  return ProgressLoop(bAbort, [this](int percent) { emit ProgressUpdate(percent); }, QString());
}

QByteArray VisaDevice::dataCommand(const QString& remoteFile, qint64 size)
{
  const QByteArray count = QByteArray::number(size);
  // A size of 1500 gives '#41500', one digit saying the count has four digits followed by the
  // count, while 1000000000 gives '#(1000000000)'.
  const QByteArray block =
      size <= LargestShortBlock ? "#" + QByteArray::number(count.size()) + count : "#(" + count + ")";
  return ":MMEM:DATA '" + remoteFile.toLatin1() + "'," + block;
}

bool VisaDevice::failDownload(const QString& message)
{
  return failBlock(message, 0, false);
}

bool VisaDevice::copyFromInstrument(const QString& localFile, const QString& remoteFile)
{
  QString target;
  if (!transferPathsUsable(localFile, remoteFile, target))
    return false;
  const auto viRead_ = resolve<decltype(&viRead)>("viRead");
  const auto setAttr = resolve<decltype(&viSetAttribute)>("viSetAttribute");
  if (!viRead_ || !setAttr || !resolve<decltype(&viClear)>("viClear"))
    return unresolved();
  trace(TraceInfo, tr("Copying file from instrument to local file system."));
  trace(TraceInfo, tr("Source   \t: ") + remoteFile);
  trace(TraceInfo, tr("Destination \t: ") + localFile);
  trace(TraceInfo, tr("R/W Timeout \t: ") + QString("%1 ms").arg(timeout()));

  // Written beside the local file and put in its place only when complete,
  // so a failed or cancelled download leaves an older file as it was.
  QSaveFile file(localFile);
  if (!file.open(QIODevice::WriteOnly)) {
    trace(TraceError, tr("Cannot open local file for writing."));
    return false;
  }
  emit ProgressUpdate(0);
  if (!write(":MMEM:DATA? '" + target + "'"))
    return failDownload(tr("Cannot query file from instrument."));
  // The block's data may hold the termination byte, which must not end a read early.
  setAttr(viSession, VI_ATTR_TERMCHAR_EN, VI_FALSE);

  std::vector<char> header(HeaderBuffer, '\0');
  ViUInt32 got = 0;
  // The first two bytes are '#' and the number of length digits, as in '#6' announcing six digits.
  ViStatus status = viRead_(viSession, reinterpret_cast<ViBuf>(header.data()), 2, &got);
  if (!acceptedRead(status))
    return failBlock(tr("Reading start character failed."), status, true);
  if (got < 2 || header[0] != '#' || header[1] < '0' || header[1] > '9')
    return failDownload(tr("Invalid or no character received from instrument. Expected character was '#'."));
  // A '#0' header leaves digits at 0; no length is read, the empty text fails to parse and the
  // download is refused.
  const int digits = header[1] - '0';
  std::fill(header.begin(), header.end(), '\0');
  if (digits > 0) {
    status = viRead_(viSession, reinterpret_cast<ViBuf>(header.data()), ViUInt32(digits), &got);
    if (!acceptedRead(status))
      return failBlock(tr("Reading length information failed."), status, true);
    if (int(got) < digits)
      return failDownload(tr("Invalid length data received from instrument."));
  }
  bool ok = false;
  // For '#6012345' the digits are '012345', which gives a length of 12345.
  const qint64 length = QByteArray(header.data(), digits).toLongLong(&ok);
  if (!ok || length <= 0)
    return failDownload(tr("Invalid length information received from instrument."));
  qint64 elapsedMs = 0;
  if (!readBlockData(file, length, elapsedMs))
    return false;

  char terminator = 0;
  // The byte after the block is read so that the next command does not find it waiting.
  status = viRead_(viSession, reinterpret_cast<ViBuf>(&terminator), 1, &got);
  if (!acceptedRead(status))
    failBlock(tr("No terminating character received."), status, true);
  emit ProgressUpdate(100);
  // The local file is committed only after the error queue is clear; any return before commit
  // leaves an older file as it was.
  if (!checkError())
    return false;
  if (!file.commit()) {
    trace(TraceError, tr("Writing data to local file failed."));
    return false;
  }
  if (elapsedMs > 0)
    trace(TraceInfo, tr("Transfer rate was ") + QString::asprintf("%3.1f", length / 1024.0 / (elapsedMs / 1000.0))
                 + tr(" kB/s."));
  return true;
}

// The data of the block, straight from the link to the file.
bool VisaDevice::readBlockData(QFileDevice& file, qint64 length, qint64& elapsedMs)
{
  const auto viRead_ = resolve<decltype(&viRead)>("viRead");
  trace(TraceInfo, tr("Reading ") + QString::number(length) + tr(" bytes."));
  QElapsedTimer rateClock;
  rateClock.start();
  trace(TraceInfo, tr("Read block size is %1 bytes.").arg(DownloadChunk));
  ProgressLoop progress = transferProgress();
  std::vector<char> buffer(DownloadChunk);
  qint64 received = 0;
  qint64 remaining = length;
  int shortReads = 0;
  while (remaining > 0) {
    // The last chunk asks only for what is left, so no read reaches past the block into its
    // terminator.
    const qint64 chunk = qMin(remaining, DownloadChunk);
    ViUInt32 got = 0;
    const ViStatus status = viRead_(viSession, reinterpret_cast<ViBuf>(buffer.data()), ViUInt32(chunk), &got);
    if (!acceptedRead(status)) {
      failDownload(tr("Reading binary data block failed."));
      trace(TraceError, QString::number(received) + tr(" bytes already received."));
      trace(TraceError, QString::number(remaining) + tr(" bytes remaining."));
      logStatus(status);
      return false;
    }
    // Up to three short reads in a row are accepted and written; the fourth fails the download.
    if (qint64(got) < chunk) {
      if (shortReads >= MaxShortReads) {
        failDownload(tr("viRead(): Binary data transfer incomplete."));
        trace(TraceError, tr("viRead(): Received %1 bytes but expected %2 bytes.").arg(got).arg(chunk));
        trace(TraceError, tr("%1 bytes received.").arg(got));
        // The last six bytes received are logged as hex to show where the stream ended.
        if (got >= 6) {
          QString last;
          for (ViUInt32 k = got - 6; k < got; ++k)
            last += QString::asprintf("%02X ", uchar(buffer[k]));
          trace(TraceError, tr("Last received data: ") + last);
        }
        logStatus(status);
        return false;
      }
      trace(TraceDebug, tr("viRead() has returned less bytes than expected. Retrying..."));
      ++shortReads;
    } else {
      shortReads = 0;
    }
    // Only the bytes actually received are written, and remaining drops by that many, so later
    // reads make up for a short one.
    if (file.write(buffer.data(), got) != qint64(got))
      return failDownload(tr("Writing data to local file failed."));
    remaining -= got;
    received += got;
    // On Cancel the block is failed, the queue is read and *CLS is sent before the abort line, the
    // cleanup first as transferProgress expects.
    if (!progress.poll(percentDone(remaining, length))) {
      failDownload(QString());
      checkError();
      write("*CLS");
      trace(TraceInfo, tr(TransferAbortedText));
      return false;
    }
  }
  elapsedMs = rateClock.elapsed();
  return true;
}

// An older file of the same name goes first; a folder of that name stays.
bool VisaDevice::deleteSameNamedFile(const QString& target)
{
  QString drive, dir, fileName, baseName, extension;
  splitPath(target, drive, dir, fileName, baseName, extension);
  const QString folder = drive + dir;
  QList<RemoteFileEntry> entries;
  if (!listDirectory(entries, folder))
    return false;
  for (const RemoteFileEntry& entry : qAsConst(entries))
    if (!entry.isDir() && entry.name == fileName && !write(":MMEM:DEL '" + folder + entry.name + "'; *OPC?"))
      return false;
  return true;
}

bool VisaDevice::copyToInstrument(const QString& localFile, const QString& remoteFile)
{
  trace(TraceInfo, tr("Copy file from local file system to instrument."));
  trace(TraceInfo, tr("Source : ") + localFile);
  trace(TraceInfo, tr("Dest   : ") + remoteFile);
  QString target;
  if (!transferPathsUsable(localFile, remoteFile, target))
    return false;
  const auto getAttr = resolve<decltype(&viGetAttribute)>("viGetAttribute");
  const auto setAttr = resolve<decltype(&viSetAttribute)>("viSetAttribute");
  const auto viWrite_ = resolve<decltype(&viWrite)>("viWrite");
  if (!getAttr || !setAttr || !viWrite_)
    return unresolved();
  // A missing file reads as size 0 and is refused here along with an empty one.
  const qint64 size = QFileInfo(localFile).size();
  if (size <= 0) {
    trace(TraceError, tr("Local file has zero size."));
    return false;
  }
  // Opened before anything is deleted: an unreadable file must not cost the
  // instrument its copy.
  QFile file(localFile);
  if (!file.open(QIODevice::ReadOnly)) {
    trace(TraceError, tr("Error opening local input file."));
    return false;
  }
  // Only a file, not a folder, of the same name is deleted; if the listing fails, nothing is sent.
  if (!deleteSameNamedFile(target))
    return false;
  emit ProgressUpdate(0);

  ushort interface = 0;
  // interface keeps the GPIB type only on GPIB; elsewhere it is 0 when passed to the recovery
  // calls.
  const bool gpib = interfaceType(interface) && interface == VI_INTF_GPIB;
  if (!gpib)
    interface = 0;
  // On GPIB the instrument is switched to EOI line termination for the block, and the standard
  // mode is set again after a successful transfer.
  if (gpib && !write(":SYST:COMM:GPIB:LTER EOI; *OPC?")) {
    trace(TraceError, tr("Cannot set instrument EOI mode."));
    return false;
  }
  ViBoolean sendEnd = VI_TRUE;
  // The current END setting is saved for restoring, then END is turned off so that the header and
  // the chunks go out as one message.
  ViStatus status = getAttr(viSession, VI_ATTR_SEND_END_EN, &sendEnd);
  if (status == VI_SUCCESS)
    status = setAttr(viSession, VI_ATTR_SEND_END_EN, VI_FALSE);
  if (status != VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  trace(TraceInfo, tr("Sending ") + QString::number(size) + tr(" bytes of binary data..."));
  const QByteArray command = dataCommand(target, size);
  trace(TraceInfo, "VISA >> '" + QString::fromLatin1(command) + "...'");
  ViUInt32 sent = 0;
  status = viWrite_(viSession, reinterpret_cast<ViConstBuf>(command.constData()), ViUInt32(command.size()), &sent);
  // A failed header write goes straight to recovery; no file data has been sent, so nothing is
  // deleted.
  if (status != VI_SUCCESS) {
    recoverTransfer(sendEnd, interface);
    return false;
  }
  qint64 elapsedMs = 0;
  if (!sendFileData(file, size, sendEnd, interface, target, elapsedMs))
    return false;
  trace(TraceDebug, "VISA >> Setting back VI_ATTR_SEND_END_EN attribute.");
  // Restored only after all the data went out; on a failure, sendFileData's recovery receives the
  // saved value instead.
  status = setAttr(viSession, VI_ATTR_SEND_END_EN, sendEnd);
  if (status != VI_SUCCESS) {
    logStatus(status);
    return false;
  }
  emit ProgressUpdate(100);
  if (gpib && !write(":SYST:COMM:GPIB:LTER STAN; *OPC?"))
    return false;
  if (!checkError())
    return false;
  if (elapsedMs > 0)
    trace(TraceInfo, tr("Transfer rate was ") + QString::number(qint64(size / (elapsedMs / 1000.0))) + tr(" bytes/s."));
  return true;
}

// The block's data in upload chunks, END with the last byte; a failure
// clears the link and removes what the instrument has of the file.
bool VisaDevice::sendFileData(QFile& file, qint64 size, bool savedSendEnd, ushort interface, const QString& target,
                              qint64& elapsedMs)
{
  const auto setAttr = resolve<decltype(&viSetAttribute)>("viSetAttribute");
  const auto viWrite_ = resolve<decltype(&viWrite)>("viWrite");
  // Every failure after the header recovers the link and deletes what the instrument holds of the
  // file, so no partial copy stays under the target name.
  const auto fail = [&]() {
    recoverTransfer(savedSendEnd, interface);
    deleteFile(target);
    return false;
  };
  trace(TraceDebug, "VISA >> Sending data");
  QElapsedTimer rateClock;
  rateClock.start();
  ProgressLoop progress = transferProgress();
  std::vector<char> buffer(UploadChunk);
  qint64 remaining = size;
  while (remaining > 0) {
    const qint64 chunk = qMin(remaining, UploadChunk);
    // The chunk that finishes the file turns END on, so that its last byte closes the message.
    if (remaining <= UploadChunk) {
      trace(TraceDebug, tr("VISA >> Sending last data block."));
      setAttr(viSession, VI_ATTR_SEND_END_EN, VI_TRUE);
    }
    const qint64 read = file.read(buffer.data(), chunk);
    // A file that yields fewer bytes than its size promised ends the upload here.
    if (read != chunk) {
      trace(TraceError, tr("Error: ") + QString::number(chunk) + tr(" bytes required from input file."));
      trace(TraceError, tr("Error: ") + QString::number(read) + tr(" bytes read from file."));
      trace(TraceError, tr("Error: ") + QString::number(remaining) + tr(" bytes remaining for transfer."));
      return fail();
    }
    ViUInt32 sent = 0;
    const ViStatus status = viWrite_(viSession, reinterpret_cast<ViConstBuf>(buffer.data()), ViUInt32(chunk), &sent);
    if (status != VI_SUCCESS) {
      logStatus(status);
      return fail();
    }
    if (qint64(sent) < chunk) {
      trace(TraceError, tr("The number of bytes to send disagrees with the number of bytes sent."));
      return fail();
    }
    remaining -= chunk;
    // A Cancel recovers the link and deletes the partial file first; the abort line is logged
    // after.
    if (!progress.poll(percentDone(remaining, size))) {
      fail();
      trace(TraceInfo, tr(TransferAbortedText));
      return false;
    }
  }
  elapsedMs = rateClock.elapsed();
  return true;
}

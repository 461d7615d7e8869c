#include "filetransfer.h"

#include "blockwriter.h"
#include "checkedsavefile.h"
#include "massmemory.h"
#include "progressloop.h"
#include "scpipath.h"
#include "tracer.h"
#include "visa/zvisa.h"
#include "visadevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <vector>

namespace {

// Blocks this large keep every link at the speed of its wire; each link
// cuts them to its own largest message.
const qint64 DownloadChunk = 1024 * 1024;
const qint64 UploadChunk = 1024 * 1024;
const int HeaderBuffer = 255;
const int MaxShortReads = 3;
const qint64 LargestShortBlock = 999999999;
// The digits of "#(size)" for any 64-bit size.
const int MaxParenDigits = 19;
const char* const TransferAbortedText = QT_TRANSLATE_NOOP("VisaDevice", "*** Transfer aborted by user.");

QString tr(const char* text)
{
  return VisaDevice::tr(text);
}

int percentDone(qint64 remaining, qint64 total)
{
  return int((1.0 - double(remaining) / double(total)) * 100.0);
}

} // namespace

// The checks both directions share; target is the remote path as the
// instrument writes it, refused when it cannot go inside a quoted argument.
bool FileTransfer::pathsUsable(const QString& localFile, const QString& remoteFile, QString& target)
{
  m_device.bAbort = false;
  if (localFile.isEmpty()) {
    trace(TraceError, tr("Local file name cannot be empty."));
    return false;
  }
  if (remoteFile.isEmpty()) {
    trace(TraceError, tr("Remote file name cannot be empty."));
    return false;
  }
  if (m_device.notOpen() || m_device.notLoaded())
    return false;
  return ScpiPath::convert(remoteFile, m_device.pathSeparator(), target);
}

// A transfer's cleanup comes before its abort message, so the loop itself
// logs none.
ProgressLoop FileTransfer::progress()
{
  VisaDevice* device = &m_device;
  return ProgressLoop(m_device.bAbort, [device](int percent) { emit device->ProgressUpdate(percent); }, QString());
}

QByteArray FileTransfer::dataCommand(const QString& remoteFile, qint64 size)
{
  const QByteArray count = QByteArray::number(size);
  const QByteArray block =
      size <= LargestShortBlock ? "#" + QByteArray::number(count.size()) + count : "#(" + count + ")";
  return ":MMEM:DATA '" + remoteFile.toLatin1() + "'," + block;
}

bool FileTransfer::failDownload(const QString& message)
{
  return m_device.failBlock(message, 0);
}

// "(digits)" after the '#': the form an instrument uses for a block of ten
// digits and more.
bool FileTransfer::readParenLength(qint64& length)
{
  const auto viRead_ = VisaDevice::resolve<decltype(&viRead)>("viRead");
  QByteArray digits;
  for (;;) {
    char c = 0;
    ViUInt32 got = 0;
    const ViStatus status = viRead_(m_device.viSession, reinterpret_cast<ViBuf>(&c), 1, &got);
    if (!VisaDevice::acceptedRead(status))
      return m_device.failBlock(tr("Reading length information failed."), status);
    if (got == 1 && c == ')')
      break;
    if (got != 1 || digits.size() == MaxParenDigits)
      return failDownload(tr("Invalid length data received from instrument."));
    digits += c;
  }
  bool ok = false;
  length = digits.toLongLong(&ok);
  return ok || failDownload(tr("Invalid length information received from instrument."));
}

// The block header: '#', then a digit and that many digits of length, or
// "(length)".
bool FileTransfer::readBlockLength(qint64& length)
{
  const auto viRead_ = VisaDevice::resolve<decltype(&viRead)>("viRead");
  std::vector<char> header(HeaderBuffer, '\0');
  ViUInt32 got = 0;
  ViStatus status = viRead_(m_device.viSession, reinterpret_cast<ViBuf>(header.data()), 2, &got);
  if (!VisaDevice::acceptedRead(status))
    return m_device.failBlock(tr("Reading start character failed."), status);
  if (got < 1 || header[0] != '#')
    return failDownload(tr("Invalid or no character received from instrument. Expected character was '#'."));
  if (got == 2 && header[1] == '(') {
    if (!readParenLength(length))
      return false;
  } else {
    if (got < 2 || header[1] < '0' || header[1] > '9')
      return failDownload(tr("Invalid length information received from instrument."));
    const int digits = header[1] - '0';
    std::fill(header.begin(), header.end(), '\0');
    if (digits > 0) {
      status = viRead_(m_device.viSession, reinterpret_cast<ViBuf>(header.data()), ViUInt32(digits), &got);
      if (!VisaDevice::acceptedRead(status))
        return m_device.failBlock(tr("Reading length information failed."), status);
      if (int(got) < digits)
        return failDownload(tr("Invalid length data received from instrument."));
    }
    bool ok = false;
    length = QByteArray(header.data(), digits).toLongLong(&ok);
    if (!ok)
      length = 0;
  }
  if (length <= 0)
    return failDownload(tr("Invalid length information received from instrument."));
  return true;
}

bool FileTransfer::copyFromInstrument(const QString& localFile, const QString& remoteFile)
{
  QString target;
  if (!pathsUsable(localFile, remoteFile, target))
    return false;
  const auto viRead_ = VisaDevice::resolve<decltype(&viRead)>("viRead");
  const auto setAttr = VisaDevice::resolve<decltype(&viSetAttribute)>("viSetAttribute");
  if (!viRead_ || !setAttr || !VisaDevice::resolve<decltype(&viClear)>("viClear"))
    return m_device.unresolved();
  trace(TraceInfo, tr("Copying file from instrument to local file system."));
  trace(TraceInfo, tr("Source   \t: ") + remoteFile);
  trace(TraceInfo, tr("Destination \t: ") + localFile);
  trace(TraceInfo, tr("R/W Timeout \t: ") + QString("%1 ms").arg(m_device.timeout()));

  // Written beside the local file and put in its place only when complete,
  // so a failed or cancelled download leaves an older file as it was.
  CheckedSaveFile file(localFile);
  if (!file.open()) {
    trace(TraceError, tr("Cannot open local file for writing."));
    return traceFailure(file.failureText());
  }
  emit m_device.ProgressUpdate(0);
  if (!m_device.write(":MMEM:DATA? '" + target + "'"))
    return failDownload(tr("Cannot query file from instrument."));
  setAttr(m_device.viSession, VI_ATTR_TERMCHAR_EN, VI_FALSE);

  qint64 length = 0;
  if (!readBlockLength(length))
    return false;
  // The instrument's size is not trusted with the disk: a block that cannot
  // fit is refused before a byte of it is written.
  const qint64 room = QStorageInfo(QFileInfo(localFile).absolutePath()).bytesAvailable();
  if (room >= 0 && length > room)
    return failDownload(tr("The instrument sends %1 bytes, more than the %2 bytes free on the local disk.")
                            .arg(length)
                            .arg(room));
  qint64 elapsedMs = 0;
  if (!readBlockData(file, length, elapsedMs))
    return false;

  char terminator = 0;
  ViUInt32 got = 0;
  const ViStatus status = viRead_(m_device.viSession, reinterpret_cast<ViBuf>(&terminator), 1, &got);
  if (!VisaDevice::acceptedRead(status))
    m_device.failBlock(tr("No terminating character received."), status);
  emit m_device.ProgressUpdate(100);
  if (!m_device.checkError())
    return false;
  if (!file.commit()) {
    trace(TraceError, tr("Writing data to local file failed."));
    return traceFailure(file.failureText());
  }
  if (elapsedMs > 0)
    trace(TraceInfo, tr("Transfer rate was ") + QString::asprintf("%3.1f", length / 1024.0 / (elapsedMs / 1000.0))
                         + tr(" kB/s."));
  return true;
}

// The data of the block, straight from the link to the file.
bool FileTransfer::readBlockData(CheckedSaveFile& file, qint64 length, qint64& elapsedMs)
{
  const auto viRead_ = VisaDevice::resolve<decltype(&viRead)>("viRead");
  trace(TraceInfo, tr("Reading ") + QString::number(length) + tr(" bytes."));
  QElapsedTimer rateClock;
  rateClock.start();
  trace(TraceInfo, VisaDevice::tr("Read block size is %1 bytes.").arg(DownloadChunk));
  ProgressLoop loop = progress();
  // The file is written on a thread while the next block comes in.
  BlockWriter writer([&file](const char* data, qint64 n) { return file.write(data, n) && file.writeBehind(); },
                     DownloadChunk);
  qint64 received = 0;
  qint64 remaining = length;
  int shortReads = 0;
  while (remaining > 0) {
    const qint64 chunk = qMin(remaining, DownloadChunk);
    char* const buffer = writer.buffer();
    ViUInt32 got = 0;
    const ViStatus status =
        viRead_(m_device.viSession, reinterpret_cast<ViBuf>(buffer), ViUInt32(chunk), &got);
    if (!VisaDevice::acceptedRead(status)) {
      failDownload(tr("Reading binary data block failed."));
      trace(TraceError, QString::number(received) + tr(" bytes already received."));
      trace(TraceError, QString::number(remaining) + tr(" bytes remaining."));
      m_device.logStatus(status);
      return false;
    }
    if (qint64(got) < chunk) {
      if (shortReads >= MaxShortReads) {
        failDownload(tr("viRead(): Binary data transfer incomplete."));
        trace(TraceError, VisaDevice::tr("viRead(): Received %1 bytes but expected %2 bytes.").arg(got).arg(chunk));
        trace(TraceError, VisaDevice::tr("%1 bytes received.").arg(got));
        if (got >= 6) {
          QString last;
          for (ViUInt32 k = got - 6; k < got; ++k)
            last += QString::asprintf("%02X ", uchar(buffer[k]));
          trace(TraceError, tr("Last received data: ") + last);
        }
        return false;
      }
      trace(TraceDebug, tr("viRead() has returned less bytes than expected. Retrying..."));
      ++shortReads;
    } else {
      shortReads = 0;
    }
    if (!writer.write(got))
      return failLocalWrite(writer, file);
    remaining -= got;
    received += got;
    if (!loop.poll(percentDone(remaining, length))) {
      failDownload(QString());
      m_device.checkError();
      m_device.write("*CLS");
      trace(TraceInfo, tr(TransferAbortedText));
      return false;
    }
  }
  if (!writer.finish())
    return failLocalWrite(writer, file);
  elapsedMs = rateClock.elapsed();
  return true;
}

bool FileTransfer::failLocalWrite(BlockWriter& writer, const CheckedSaveFile& file)
{
  writer.finish();
  failDownload(tr("Writing data to local file failed."));
  return traceFailure(file.failureText());
}

// An older file of the same name goes first; a folder of that name stays.
bool FileTransfer::deleteSameNamedFile(const QString& target)
{
  QString drive, dir, fileName, baseName, extension;
  MassMemory::splitPath(target, drive, dir, fileName, baseName, extension);
  const QString folder = drive + dir;
  QList<RemoteFileEntry> entries;
  if (!MassMemory(m_device).listDirectory(entries, folder))
    return false;
  for (const RemoteFileEntry& entry : qAsConst(entries))
    if (!entry.isDir() && entry.name == fileName
        && !m_device.write(":MMEM:DEL '" + folder + entry.name + "'; *OPC?"))
      return false;
  return true;
}

bool FileTransfer::copyToInstrument(const QString& localFile, const QString& remoteFile)
{
  trace(TraceInfo, tr("Copy file from local file system to instrument."));
  trace(TraceInfo, tr("Source : ") + localFile);
  trace(TraceInfo, tr("Dest   : ") + remoteFile);
  QString target;
  if (!pathsUsable(localFile, remoteFile, target))
    return false;
  const auto getAttr = VisaDevice::resolve<decltype(&viGetAttribute)>("viGetAttribute");
  const auto setAttr = VisaDevice::resolve<decltype(&viSetAttribute)>("viSetAttribute");
  const auto viWrite_ = VisaDevice::resolve<decltype(&viWrite)>("viWrite");
  if (!getAttr || !setAttr || !viWrite_)
    return m_device.unresolved();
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
  if (!deleteSameNamedFile(target))
    return false;
  emit m_device.ProgressUpdate(0);

  ushort interface = 0;
  const bool gpib = m_device.interfaceType(interface) && interface == VI_INTF_GPIB;
  if (!gpib)
    interface = 0;
  if (gpib && !m_device.write(":SYST:COMM:GPIB:LTER EOI; *OPC?")) {
    trace(TraceError, tr("Cannot set instrument EOI mode."));
    return false;
  }
  const ViSession vi = m_device.viSession;
  ViBoolean sendEnd = VI_TRUE;
  ViStatus status = getAttr(vi, VI_ATTR_SEND_END_EN, &sendEnd);
  if (status == VI_SUCCESS)
    status = setAttr(vi, VI_ATTR_SEND_END_EN, VI_FALSE);
  if (status != VI_SUCCESS) {
    m_device.logStatus(status);
    return false;
  }
  trace(TraceInfo, tr("Sending ") + QString::number(size) + tr(" bytes of binary data..."));
  const QByteArray command = dataCommand(target, size);
  trace(TraceInfo, "VISA >> '" + QString::fromLatin1(command) + "...'");
  ViUInt32 sent = 0;
  status = viWrite_(vi, reinterpret_cast<ViConstBuf>(command.constData()), ViUInt32(command.size()), &sent);
  if (status != VI_SUCCESS) {
    m_device.recoverTransfer(sendEnd, interface);
    return false;
  }
  qint64 elapsedMs = 0;
  if (!sendFileData(file, size, sendEnd, interface, target, elapsedMs))
    return false;
  trace(TraceDebug, "VISA >> Setting back VI_ATTR_SEND_END_EN attribute.");
  status = setAttr(vi, VI_ATTR_SEND_END_EN, sendEnd);
  if (status != VI_SUCCESS) {
    m_device.logStatus(status);
    return abandonUpload(sendEnd, interface, target);
  }
  emit m_device.ProgressUpdate(100);
  // The last sends may sit in the socket's buffers when the link breaks, so
  // a failure of the closing check can still leave a partial file behind.
  if (gpib && !m_device.write(":SYST:COMM:GPIB:LTER STAN; *OPC?"))
    return abandonUpload(sendEnd, interface, target);
  if (!m_device.checkError())
    return abandonUpload(sendEnd, interface, target);
  if (elapsedMs > 0)
    trace(TraceInfo,
          tr("Transfer rate was ") + QString::number(qint64(size / (elapsedMs / 1000.0))) + tr(" bytes/s."));
  return true;
}

// Clears the link and removes what the instrument has of the file.
bool FileTransfer::abandonUpload(bool savedSendEnd, ushort interface, const QString& target)
{
  m_device.recoverTransfer(savedSendEnd, interface);
  MassMemory(m_device).deleteFile(target);
  return false;
}

// The block's data in upload chunks, END with the last byte.
bool FileTransfer::sendFileData(QFile& file, qint64 size, bool savedSendEnd, ushort interface, const QString& target,
                                qint64& elapsedMs)
{
  const auto setAttr = VisaDevice::resolve<decltype(&viSetAttribute)>("viSetAttribute");
  const auto viWrite_ = VisaDevice::resolve<decltype(&viWrite)>("viWrite");
  const ViSession vi = m_device.viSession;
  const auto fail = [&]() { return abandonUpload(savedSendEnd, interface, target); };
  trace(TraceDebug, "VISA >> Sending data");
  QElapsedTimer rateClock;
  rateClock.start();
  ProgressLoop loop = progress();
  std::vector<char> buffer(UploadChunk);
  qint64 remaining = size;
  while (remaining > 0) {
    const qint64 chunk = qMin(remaining, UploadChunk);
    if (remaining <= UploadChunk) {
      trace(TraceDebug, tr("VISA >> Sending last data block."));
      setAttr(vi, VI_ATTR_SEND_END_EN, VI_TRUE);
    }
    const qint64 read = file.read(buffer.data(), chunk);
    if (read != chunk) {
      trace(TraceError, tr("Error: ") + QString::number(chunk) + tr(" bytes required from input file."));
      trace(TraceError, tr("Error: ") + QString::number(read) + tr(" bytes read from file."));
      trace(TraceError, tr("Error: ") + QString::number(remaining) + tr(" bytes remaining for transfer."));
      return fail();
    }
    ViUInt32 sent = 0;
    const ViStatus status = viWrite_(vi, reinterpret_cast<ViConstBuf>(buffer.data()), ViUInt32(chunk), &sent);
    if (status != VI_SUCCESS) {
      m_device.logStatus(status);
      return fail();
    }
    if (qint64(sent) < chunk) {
      trace(TraceError, tr("The number of bytes to send disagrees with the number of bytes sent."));
      return fail();
    }
    remaining -= chunk;
    if (!loop.poll(percentDone(remaining, size))) {
      fail();
      trace(TraceInfo, tr(TransferAbortedText));
      return false;
    }
  }
  elapsedMs = rateClock.elapsed();
  return true;
}

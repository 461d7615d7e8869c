/*
 * Lists a .riq recording as packets and copies one packet's samples into the I/Q stream. walk()
 * reads each block's common header (always big-endian) and its optional header (byte order taken
 * from a flag bit), checks both, and merges consecutive blocks with equal signal parameters into
 * one heap-allocated RiqPacket owned by directory. readDirectory() seals the source stamp only
 * after a walk that succeeds. readData() later seeks block by block from the packet's start,
 * checks each block again, and copies 4-byte sample pairs, so readDirectory() must come first.
 */
#include "import/riqfileaccess.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/samplestore.h"
#include "core/sourcestamp.h"

#include <QtEndian>

namespace {

const int CommonHeaderSize = 28;
// Only the first 56 bytes of the optional header are read; checkCommon refuses a stated length
// below this, and samples start behind the full stated length.
const int OptHeaderRead = 56;
const quint32 Magic = 0x000EB200;
const quint16 IfDataTag = 901;
// Flag bits of the common header's flags word: bit 31 marks an optional header, bit 29 a
// little-endian optional header and samples.
const quint32 OptHeaderPresent = 0x80000000u;
const quint32 LittleEndianFlag = 0x20000000u;

// Upper-case hexadecimal, at least 8 digits.
QString hex8(qint64 v)
{
  return QString::number(v, 16).toUpper().rightJustified(8, '0');
}

// Reads a T at offset in block in the given byte order; block must hold offset + sizeof(T) bytes.
template <typename T> T field(const char* block, int offset, bool littleEndian)
{
  return littleEndian ? qFromLittleEndian<T>(block + offset) : qFromBigEndian<T>(block + offset);
}

// A block joins the packet before it only with the same signal parameters.
bool sameSignal(const RiqPacket& a, const RiqPacket& b)
{
  return a.dIfFrequency == b.dIfFrequency && a.iSampleRate == b.iSampleRate &&
         a.usBytesPerSample == b.usBytesPerSample && a.uiFlags == b.uiFlags &&
         a.uiBandwidth == b.uiBandwidth && a.cOptHeaderLen == b.cOptHeaderLen;
}

// The common header is always read big-endian; only the flag it holds decides the optional
// header's byte order.
void fillCommon(RiqPacket* p, const char* h)
{
  p->uiMagic = field<quint32>(h, 0, false);
  p->usVersion1 = field<quint16>(h, 4, false);
  p->usVersion2 = field<quint16>(h, 6, false);
  p->usAttributeTag = field<quint16>(h, 16, false);
  p->sTraceLength = field<qint16>(h, 20, false);
  p->cOptHeaderLen = qint8(h[23]);
  p->uiFlags = field<quint32>(h, 24, false);
  p->bLittleEndian = p->uiFlags & LittleEndianFlag;
}

void fillOptional(RiqPacket* p, const char* h)
{
  // Needs bLittleEndian, so fillCommon must run on p first.
  const bool le = p->bLittleEndian;
  p->usBytesPerSample = field<quint16>(h, 2, le);
  p->iSampleRate = field<qint32>(h, 4, le);
  const quint32 ifLow = field<quint32>(h, 8, le);
  p->uiBandwidth = field<quint32>(h, 12, le);
  p->llOptCount = field<qint64>(h, 32, le);
  const quint32 ifHigh = field<quint32>(h, 40, le);
  // The IF frequency joins two 32-bit words, the high one scaled by 65536: ifHigh 1 and ifLow 5
  // give 65541 Hz.
  p->dIfFrequency = double(ifHigh) * 65536.0 + double(ifLow);
  const qint64 stamp = field<qint64>(h, 48, le);
  // The stamp is divided by 1,000,000 and the quotient added as milliseconds to a local-time
  // epoch.
  p->dtTimeStamp =
      QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0), Qt::LocalTime).addMSecs(stamp / 1000000);
}

bool checkCommon(const RiqPacket& p, qint64 pos)
{
  const QString at = QString::number(pos);
  // Checks run in this order and the first failure is reported through traceFailure; magic and tag
  // failures also trace an error line first.
  if (p.uiMagic != Magic) {
    trace(TraceError, RiqFileAccess::tr("Invalid magic number in common header."));
    return traceFailure(
        RiqFileAccess::tr("Found pattern 0x%1 at position %2.").arg(hex8(p.uiMagic)).arg(pos));
  }
  if (p.usAttributeTag != IfDataTag) {
    trace(TraceError, RiqFileAccess::tr("Invalid attribute tag in common header."));
    return traceFailure(
        RiqFileAccess::tr("Found: %1     Expected: 901 (IF)").arg(p.usAttributeTag));
  }
  if (p.usVersion1 == 0 && p.usVersion2 == 0)
    return traceFailure(
        RiqFileAccess::tr("Invalid version numbers in data block starting at positon %1.").arg(at));
  if (!(p.uiFlags & OptHeaderPresent))
    return traceFailure(
        RiqFileAccess::tr("No optional header in data block starting at positon %1.").arg(at));
  if (p.sTraceLength <= 0)
    return traceFailure(
        RiqFileAccess::tr("Invalid trace length set in data block starting at positon %1.")
            .arg(at));
  if (p.cOptHeaderLen < OptHeaderRead)
    return traceFailure(
        RiqFileAccess::tr(
            "Invalid opt. data block length found in data block starting at positon %1.")
            .arg(at));
  return true;
}

bool checkOptional(const RiqPacket& p, qint64 pos)
{
  const QString at = QString::number(pos);
  if (p.usBytesPerSample != 4)
    return traceFailure(
        RiqFileAccess::tr(
            "Invalid number of bytes/sample set in data block starting at positon %1.")
            .arg(at));
  if (p.iSampleRate <= 0)
    return traceFailure(
        RiqFileAccess::tr("Invalid sample rate set in data block starting at positon %1.").arg(at));
  if (p.uiBandwidth == 0)
    return traceFailure(
        RiqFileAccess::tr("Invalid IF bandwidth set in data block starting at positon %1.")
            .arg(at));
  return true;
}

void traceNewPacket(const RiqPacket& p)
{
  trace(
      TraceInfo,
      RiqFileAccess::tr("Packet at position %1 (0x%2)").arg(p.llStartPos).arg(hex8(p.llStartPos)));
  if (p.bLittleEndian)
    trace(TraceDebug, RiqFileAccess::tr("  Optional header is Little-Endian."));
  trace(TraceDebug, RiqFileAccess::tr("  Opt. Header Len : %1 Bytes").arg(p.cOptHeaderLen));
  trace(TraceDebug,
        RiqFileAccess::tr("  Time Stamp : %1").arg(p.dtTimeStamp.toString("dd.MM.yyyy hh:mm:ss")));
  trace(TraceDebug, RiqFileAccess::tr("  IF Frequency : %1 MHz")
                        .arg(QString::asprintf("%g", p.dIfFrequency / 1e6)));
  trace(TraceDebug, RiqFileAccess::tr("  Samples : %1").arg(p.sTraceLength));
  trace(TraceDebug, RiqFileAccess::tr("  Sample Rate : %1 Hz").arg(p.iSampleRate));
}

const RiqPacket& emptyPacket()
{
  // Built once, never changed; bValid stays false, so readData refuses it.
  static const RiqPacket empty;
  return empty;
}

} // namespace

RiqFileAccess::RiqFileAccess() = default;

RiqFileAccess::~RiqFileAccess()
{
  clearDirectory();
}

void RiqFileAccess::clearDirectory()
{
  // The directory owns its entries; they are deleted here and by the destructor.
  qDeleteAll(directory);
  directory.clear();
}

bool RiqFileAccess::open(const QString& name)
{
  // With an empty name directoryValid is kept, so the old listing still serves a reopened file.
  if (!name.isEmpty())
    directoryValid = false;
  return openFile(name);
}

const RiqPacket& RiqFileAccess::packet(int index) const
{
  if (!directoryValid || index < 0 || index >= directory.size())
    return emptyPacket();
  return *directory.at(index);
}

bool RiqFileAccess::readDirectory()
{
  clearDirectory();
  directoryValid = false;
  trace(TraceInfo, tr("Reading directory structure of file ") + file.fileName());
  if (!file.isOpen() || !walk())
    return false;
  // The first block's headers; the others are read again with their samples.
  const qint64 headBytes =
      directory.isEmpty() ? 0 : CommonHeaderSize + directory.first()->cOptHeaderLen;
  directoryValid = sealStamp(headBytes);
  return directoryValid;
}

bool RiqFileAccess::walk()
{
  abort = false;
  const qint64 total = file.size();
  // A recording that holds not one block has nothing to list.
  if (total == 0)
    return traceFailure(tr("The file is empty: it holds no recording."));
  qint64 pos = 0;
  RiqPacket* current = nullptr;
  // A failed seek ends the walk as successful with whatever is listed so far.
  if (!file.seek(0))
    return true;
  ProgressLoop progress = progressLoop();
  char head[CommonHeaderSize];
  char opt[OptHeaderRead];
  while (true) {
    // Polled before each block; a false result (cancel) abandons the walk.
    if (!progress.poll(pos, total))
      return false;
    if (pos >= total)
      return true;
    RiqPacket block;
    const bool headRead = file.read(head, CommonHeaderSize) == CommonHeaderSize;
    if (headRead) {
      fillCommon(&block, head);
      // The common header is checked before the optional header is read, so a bad magic fails even
      // when the optional header is missing.
      if (!checkCommon(block, pos))
        return false;
    }
    // A short read of either header is a recording cut inside its headers, not a format error.
    if (!headRead || file.read(opt, OptHeaderRead) != OptHeaderRead)
      return endsInHeader(pos);
    fillOptional(&block, opt);
    if (!checkOptional(block, pos))
      return false;
    // Samples start behind the optional header's stated length, which can exceed the 56 bytes
    // read.
    const qint64 samplesPos = pos + CommonHeaderSize + block.cOptHeaderLen;
    qint64 samples = block.sTraceLength;
    // A recording cut inside a block's samples: the whole samples it holds
    // are listed, and the cut is told.
    if (samplesPos + 4 * samples > total) {
      // Example: total 1000, samplesPos 900, trace length 50 needs 200 bytes; 100 are there, so 25
      // samples are kept.
      samples = qMax<qint64>(total - samplesPos, 0) / 4;
      trace(TraceWarning, tr("The recording ends inside its block at position %1, which holds "
                             "%2 samples: it was cut short, and the %3 samples of that block "
                             "the file holds are taken.")
                              .arg(pos)
                              .arg(block.sTraceLength)
                              .arg(samples));
      if (samples == 0)
        return !directory.isEmpty() || traceFailure(tr("The recording holds no sample."));
    }
    if (current && sameSignal(*current, block)) {
      current->iUdpBlocks += 1;
      current->llSamples += samples;
    } else {
      current = new RiqPacket(block);
      current->bValid = true;
      current->llStartPos = pos;
      current->iUdpBlocks = 1;
      current->llSamples = samples;
      directory.append(current);
      traceNewPacket(*current);
    }
    // Advances by the stated length even for a cut block; pos then lies past total and the next
    // turn ends the walk.
    pos = samplesPos + 4 * qint64(block.sTraceLength);
    if (!file.seek(qMin(pos, total)))
      return true;
  }
}

bool RiqFileAccess::endsInHeader(qint64 pos)
{
  const QString cut =
      tr("The recording ends inside the headers of its block at position %1: it was cut short")
          .arg(pos);
  if (directory.isEmpty())
    return traceFailure(cut + tr(", and holds no sample."));
  trace(TraceWarning, cut + tr("; the blocks before it are listed."));
  return true;
}

bool RiqFileAccess::readPacket(SampleStore* out, int index, qint64 maxSamples)
{
  if (!directoryValid)
    return traceFailure(tr("Directory structure is invalid."));
  if (!file.isOpen())
    return traceFailure(tr("File is not open."));
  if (index < 0 || index >= directory.size())
    return traceFailure(tr("Invalid data block."));
  // A copy of the entry, so the directory can be cleared while the read runs.
  const RiqPacket p = *directory.at(index);
  return readData(p, out, maxSamples);
}

bool RiqFileAccess::readData(const RiqPacket& p, SampleStore* out, qint64 maxSamples)
{
  trace(TraceInfo, tr("Reading data from RIQ file."));
  abort = false;
  if (!p.bValid)
    return traceFailure(tr("Directory entry is invalid."));
  if (!file.isOpen())
    return traceFailure(tr("File is not open."));
  // A file changed since its directory was sealed is refused before the stream is started.
  if (!unchanged() || !startIqStream(out))
    return false;
  trace(TraceInfo, tr("  Start position : %1").arg(p.llStartPos));
  trace(TraceInfo, tr("  UDP Blocks to process : %1").arg(p.iUdpBlocks));
  trace(TraceInfo, tr("  Samples to read : %1").arg(p.llSamples));

  ProgressLoop progress = progressLoop();
  const qint64 headerLen = CommonHeaderSize + p.cOptHeaderLen;
  qint64 blockPos = p.llStartPos;
  qint64 written = 0;
  int blocks = 0;
  while (blocks < p.iUdpBlocks) {
    const int number = blocks + 1;
    if (!file.seek(blockPos))
      return traceFailure(tr("Cannot set start position of UDP block."));
    char head[CommonHeaderSize];
    // The trace length is read big-endian at offset 20, as in the common header; a negative one is
    // refused.
    if (file.read(head, CommonHeaderSize) != CommonHeaderSize ||
        qFromBigEndian<qint16>(head + 20) < 0)
      return traceFailure(tr("Invalid trace length in UDP block %1.").arg(number));
    const qint16 traceLength = qFromBigEndian<qint16>(head + 20);
    // A zero-length block ends the read early with the samples written so far.
    if (traceLength == 0) {
      trace(TraceInfo, tr("UDP block %1 does not contain data. Aborting.").arg(number));
      break;
    }
    if (!blockOfPacket(p, head))
      return traceFailure(SourceStamp::changedText(file.fileName()));
    if (!file.seek(blockPos + headerLen))
      return traceFailure(tr("Cannot set start position of UDP data block."));
    // The last block of a cut recording holds fewer samples than it states.
    const qint64 limit = maxSamples > 0 ? qMin(maxSamples, p.llSamples) : p.llSamples;
    const qint64 take = qMin<qint64>(traceLength, limit - written);
    const CopyResult r = copyInt16Pairs(take, p.bLittleEndian, out);
    if (r == WriteFailed)
      return traceFailure(tr("Cannot write to temporary file."));
    if (r == ReadShort)
      return traceFailure(tr("Cannot read data from .riq file."));
    written += take;
    // Stops as soon as maxSamples are out, mid-packet if need be, still checking the file is
    // unchanged.
    if (maxSamples > 0 && written >= maxSamples)
      return unchanged();
    blockPos += headerLen + 4 * qint64(traceLength);
    ++blocks;
    // Progress counts samples, not blocks; a false poll cancels.
    if (!progress.poll(written, p.llSamples))
      return false;
  }
  trace(TraceInfo, tr("%1 UDP blocks (%2 samples) processed.").arg(blocks).arg(written));
  // A rewrite while the samples were read would mix two recordings.
  return unchanged();
}

bool RiqFileAccess::blockOfPacket(const RiqPacket& p, const char* head)
{
  // A block rewritten within the time's granularity keeps the file's time:
  // its headers still tell whether it carries the packet's signal.
  char opt[OptHeaderRead];
  // The optional header follows the common header just read, so no seek is needed; the file is
  // left behind it, and readData seeks to the samples.
  if (file.read(opt, OptHeaderRead) != OptHeaderRead)
    return false;
  RiqPacket block;
  fillCommon(&block, head);
  fillOptional(&block, opt);
  return block.uiMagic == Magic && block.usAttributeTag == IfDataTag && sameSignal(p, block);
}

#include "import/wavfileaccess.h"

#include "base/progressloop.h"
#include "base/tracer.h"
#include "core/samplestore.h"

#include <QDataStream>
#include <QtEndian>

namespace {

const quint16 FormatPcm = 1;
const quint16 FormatFloat = 3;
const quint16 FormatExtensible = 0xFFFE;
// The fields every format chunk begins with, and the size of the
// extensible one that names its format by a sub-format GUID.
const quint32 BasicFormatBytes = 16;
const quint32 ExtensibleFormatBytes = 40;
const int GuidBytes = 16;
// The length a streaming writer leaves in the RIFF and data chunk headers.
const quint32 StreamedLength = 0xFFFFFFFFu;
// The most data bytes the header's 32-bit length can state, in whole frames.
const qint64 MaxDataBytes = 0xFFFFFFFCLL;
// The sub-format GUIDs of the standard formats differ only in their first
// two bytes, which hold the format code.
const char GuidTail[GuidBytes - 2] = {0x00, 0x00, 0x00,       0x00, 0x10, 0x00,       char(0x80),
                                      0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};

bool readId(QDataStream& s, char* id)
{
  return s.readRawData(id, 4) == 4;
}

QString channelLayout(quint16 channels)
{
  if (channels == 1)
    return WavFileAccess::tr("mono");
  if (channels == 2)
    return WavFileAccess::tr("stereo");
  return WavFileAccess::tr("%1-channel").arg(channels);
}

// What a file of another sample format holds, and what can be imported.
bool refuseSampleFormat(quint16 bits, quint16 channels, bool floating)
{
  return traceFailure(
      WavFileAccess::tr(
          "The file holds %1-bit %2 %3 samples; only 16-bit stereo PCM can be imported.")
          .arg(bits)
          .arg(channelLayout(channels), floating ? WavFileAccess::tr("floating-point") : "PCM"));
}

// A chunk id is four printable ASCII characters; sample bytes seldom are.
bool isChunkId(const char* id)
{
  for (int k = 0; k < 4; ++k)
    if (uchar(id[k]) < 0x20 || uchar(id[k]) > 0x7E)
      return false;
  return true;
}

QString idText(const char* id)
{
  QString text;
  for (int k = 0; k < 4; ++k)
    text += uchar(id[k]) >= 0x20 && uchar(id[k]) <= 0x7E ? QChar::fromLatin1(id[k]) : QChar('.');
  return text;
}

} // namespace

WavFileAccess::WavFileAccess() = default;

bool WavFileAccess::open(const QString& name)
{
  if (!name.isEmpty())
    head.valid = false;
  return openFile(name);
}

WavHeader* WavFileAccess::header(WavHeader* out) const
{
  *out = head;
  return out;
}

bool WavFileAccess::readHeader()
{
  // No field of an earlier file may stand in for a chunk this one lacks.
  head = WavHeader();
  trace(TraceInfo, tr("Reading header data from file ") + file.fileName());
  if (!file.isOpen())
    return false;
  QDataStream s(&file);
  s.setByteOrder(QDataStream::LittleEndian);
  bool formatSeen = false;
  head.valid = walkChunks(s, &formatSeen);
  if (head.valid && !formatSeen)
    head.valid =
        traceFailure(tr("The file has no format chunk, so the form of its samples is unknown."));
  // A header that leads to no sample frame has nothing to import.
  if (head.valid && head.dataLength / 4 == 0)
    head.valid = traceFailure(tr("The file holds no samples."));
  // Samples without a rate have no clock a waveform could be given.
  if (head.valid && head.sampleRate == 0)
    head.valid = traceFailure(tr("The file gives a sample rate of 0 Hz."));
  // The data are read later at dataPos, with this header's rate and length.
  if (head.valid)
    head.valid = sealStamp(head.dataPos);
  return head.valid;
}

bool WavFileAccess::walkChunks(QDataStream& s, bool* formatSeen)
{
  if (!file.seek(0) || s.status() != QDataStream::Ok)
    return false;
  trace(TraceDebug, tr("Checking .wav file header."));
  char id[4];
  if (!readId(s, id) || memcmp(id, "RIFF", 4) != 0)
    return traceFailure(tr("This is not a valid RIFF waveform file."));
  quint32 riffLength = 0;
  s >> riffLength;
  // A writer that streams its output (to a pipe) cannot go back to state
  // the lengths: it leaves the largest, and the chunks tell the rest.
  head.fileSize = riffLength == StreamedLength ? 0 : riffLength + 8;
  if (s.status() != QDataStream::Ok || (riffLength != StreamedLength && head.fileSize < 8))
    return traceFailure(tr("The file size seems to be invalid."));
  if (!readId(s, id) || memcmp(id, "WAVE", 4) != 0)
    return traceFailure(tr("This is not a valid WAVE waveform file."));
  trace(TraceDebug, tr("Evaluating chunks..."));

  qint64 dataChunkPos = -1;
  while (true) {
    const qint64 chunkPos = file.pos();
    if (!readId(s, id)) {
      trace(TraceDebug, tr("No more header signatures available in .wav file."));
      return true;
    }
    quint32 length = 0;
    s >> length;
    if (s.status() != QDataStream::Ok)
      return traceFailure(tr("No chunk length available in .wav file."));
    const qint64 end = file.pos() + length;
    if (memcmp(id, "fmt ", 4) == 0) {
      trace(TraceDebug, tr("  Found 'fmt' chunk at position %1.").arg(chunkPos));
      if (!readFormatChunk(s, length))
        return false;
      *formatSeen = true;
    } else if (memcmp(id, "data", 4) == 0) {
      trace(TraceDebug, tr("  Found 'data' chunk at position %1.").arg(chunkPos));
      // Importing one of them alone would drop the others without a word.
      if (dataChunkPos >= 0)
        return traceFailure(tr("The file holds a second 'data' chunk at position %1, after the "
                               "one at %2: a WAVE file holds its samples in one, so which of "
                               "them to import is not known.")
                                .arg(chunkPos)
                                .arg(dataChunkPos));
      dataChunkPos = chunkPos;
      head.dataPos = quint32(file.pos());
      if (samplesRunOn(end, length)) {
        head.dataLength = unstatedDataBytes(length);
        return true;
      }
      head.dataLength = presentDataBytes(length);
    } else {
      trace(TraceDebug, tr("  Found unknown chunk at position %1.").arg(chunkPos));
      trace(TraceDebug, tr("  - ID is '%1'.").arg(idText(id)));
      trace(TraceDebug, tr("  - Chunk Length is %1 bytes.").arg(length));
      // A chunk the file ends in: what stands before it is whole.
      if (end > file.size()) {
        if (dataChunkPos < 0)
          return traceFailure(tr("The file ends inside its '%1' chunk at position %2, before "
                                 "any 'data' chunk: it was cut short and holds no samples.")
                                  .arg(idText(id))
                                  .arg(chunkPos));
        trace(TraceWarning, tr("The file ends inside its '%1' chunk at position %2, behind the "
                               "samples: it was cut short there, and the samples are whole.")
                                .arg(idText(id))
                                .arg(chunkPos));
        return true;
      }
    }
    if (!file.seek(nextChunk(end, length)))
      return true;
  }
}

qint64 WavFileAccess::nextChunk(qint64 end, quint32 length)
{
  // RIFF pads a chunk of odd length to an even size; some writers leave
  // the pad byte out, and the chunk behind then starts one byte earlier.
  const qint64 padded = end + (length & 1);
  if (padded != end && !chunkIdAt(padded) && chunkIdAt(end)) {
    trace(TraceDebug, tr("  - The chunk lacks its pad byte."));
    return end;
  }
  return padded;
}

bool WavFileAccess::chunkIdAt(qint64 pos)
{
  char id[4];
  return pos + 8 <= file.size() && file.seek(pos) && file.read(id, 4) == 4 && isChunkId(id);
}

bool WavFileAccess::samplesRunOn(qint64 end, quint32 length)
{
  // Bytes behind the data that form no chunk, where the RIFF length or the
  // data length states nothing more, are samples a writer stopped before it
  // patched its header.
  const qint64 padded = end + (length & 1);
  return end < file.size() && (length == 0 || head.fileSize <= quint64(padded)) &&
         !chunkFits(padded) && !chunkFits(end);
}

bool WavFileAccess::chunkFits(qint64 pos)
{
  // Leaves the file anywhere: the walk seeks each chunk it reads, and the
  // data's extent is counted from where its samples start.
  char tag[8];
  return pos + 8 <= file.size() && file.seek(pos) && file.read(tag, 8) == 8 && isChunkId(tag) &&
         pos + 8 + qFromLittleEndian<quint32>(tag + 4) <= file.size();
}

quint32 WavFileAccess::unstatedDataBytes(quint32 stated)
{
  const qint64 held = qMin<qint64>(file.size() - head.dataPos, MaxDataBytes);
  const quint32 bytes = quint32(held - held % 4);
  if (stated == StreamedLength)
    trace(TraceWarning, tr("The data chunk states no length (0xFFFFFFFF, as a writer that "
                           "streams its output leaves it): the %1 samples the file holds are "
                           "imported.")
                            .arg(bytes / 4));
  else
    trace(TraceWarning,
          tr("The data chunk states %1 samples, but the file holds %2 samples behind its header: "
             "the header was never completed (the recording was stopped before its writer "
             "closed the file). The %2 samples the file holds are imported.")
              .arg(stated / 4)
              .arg(bytes / 4));
  if (held % 4 != 0)
    trace(TraceWarning,
          tr("The data chunk ends with %1 bytes of no whole sample frame; they are left out.")
              .arg(held % 4));
  return bytes;
}

quint32 WavFileAccess::presentDataBytes(quint32 announced)
{
  if (announced == StreamedLength)
    return unstatedDataBytes(announced);
  // Bytes of no whole frame cannot be imported: said, not dropped unseen.
  if (announced % 4 != 0)
    trace(TraceWarning,
          tr("The data chunk ends with %1 bytes of no whole sample frame; they are left out.")
              .arg(announced % 4));
  const qint64 present = qMax<qint64>(file.size() - head.dataPos, 0);
  if (announced <= present)
    return announced;
  // A recording cut short: the samples that are there can still be taken.
  trace(TraceWarning, tr("The data chunk announces %1 samples, but the file holds only %2 of them: "
                         "the %2 samples present are imported.")
                          .arg(announced / 4)
                          .arg(present / 4));
  return quint32(present);
}

bool WavFileAccess::readFormatChunk(QDataStream& s, quint32 length)
{
  // Writers add fields behind the basic ones (cbSize, the extensible
  // layout); what this reader needs stands in the first 16 bytes.
  if (length < BasicFormatBytes)
    return traceFailure(tr("Format chunk has invalid length."));
  quint16 format = 0;
  quint16 channels = 0;
  s >> format >> channels >> head.sampleRate >> head.byteRate >> head.blockAlign >>
      head.bitsPerSample;
  if (s.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read header information from file."));
  if (format == FormatExtensible && !readSubFormat(s, length, &format))
    return false;
  if (format == FormatFloat)
    return refuseSampleFormat(head.bitsPerSample, channels, true);
  if (format != FormatPcm)
    return traceFailure(tr("Data Format must be PCM."));
  if (channels != 2)
    return traceFailure(tr("File must contain 2 channels."));
  if (head.blockAlign != 4 && head.bitsPerSample != 16)
    return refuseSampleFormat(head.bitsPerSample, channels, false);
  if (head.blockAlign != 4)
    return traceFailure(tr("Block alignment must be 4 bytes."));
  if (head.bitsPerSample != 16)
    return traceFailure(tr("Data must be 16 bits/sample."));
  return true;
}

bool WavFileAccess::readSubFormat(QDataStream& s, quint32 length, quint16* format)
{
  if (length < ExtensibleFormatBytes)
    return traceFailure(tr("Format chunk has invalid length."));
  quint16 extension = 0;
  quint16 validBits = 0;
  quint32 channelMask = 0;
  char guid[GuidBytes];
  s >> extension >> validBits >> channelMask;
  if (s.readRawData(guid, GuidBytes) != GuidBytes || s.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read header information from file."));
  if (memcmp(guid + 2, GuidTail, sizeof GuidTail) != 0)
    return traceFailure(tr("Data Format must be PCM."));
  *format = qFromLittleEndian<quint16>(guid);
  return true;
}

bool WavFileAccess::readData(SampleStore* out, qint64 maxSamples)
{
  trace(TraceInfo, tr("Reading data from WAV file."));
  abort = false;
  if (!file.isOpen())
    return traceFailure(tr("File is not open."));
  if (!unchanged() || !startIqStream(out))
    return false;
  const qint64 samples = head.dataLength / 4;
  trace(TraceInfo, tr("  Start position : %1").arg(head.dataPos));
  trace(TraceInfo, tr("  Samples to read : %1").arg(samples));
  ProgressLoop progress = progressLoop();
  if (!file.seek(head.dataPos))
    return traceFailure(tr("Cannot set start position data section."));
  const qint64 wanted = maxSamples > 0 ? qMin(maxSamples, samples) : samples;

  // Block by block, so progress and a cancel get their turn.
  const qint64 block = 64 * 1024;
  for (qint64 done = 0; done < wanted; done += block) {
    if (!progress.poll(done, samples))
      return false;
    const CopyResult r = copyInt16Pairs(qMin(block, wanted - done), true, out);
    if (r == WriteFailed)
      return traceFailure(tr("Cannot write to temporary file."));
    if (r == ReadShort)
      return traceFailure(tr("Cannot read data from .wav file."));
  }
  // A rewrite while the samples were read would mix two files.
  return unchanged();
}

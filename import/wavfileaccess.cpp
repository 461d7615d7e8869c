#include "wavfileaccess.h"

#include "bufferedio.h"
#include "progressloop.h"
#include "tracer.h"

#include <QDataStream>

namespace {

bool readId(QDataStream& s, char* id)
{
  return s.readRawData(id, 4) == 4;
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
  head.valid = false;
  trace(TraceInfo, tr("Reading header data from file ") + file.fileName());
  if (!file.isOpen())
    return false;
  QDataStream s(&file);
  s.setByteOrder(QDataStream::LittleEndian);
  head.dataLength = 0;
  head.valid = walkChunks(s);
  // A header that leads to no sample frame has nothing to import.
  if (head.valid && head.dataLength / 4 == 0)
    head.valid = traceFailure(tr("The file holds no samples."));
  return head.valid;
}

bool WavFileAccess::walkChunks(QDataStream& s)
{
  if (!file.seek(0) || s.status() != QDataStream::Ok)
    return false;
  trace(TraceDebug, tr("Checking .wav file header."));
  char id[4];
  if (!readId(s, id) || memcmp(id, "RIFF", 4) != 0)
    return traceFailure(tr("This is not a valid RIFF waveform file."));
  quint32 riffLength = 0;
  s >> riffLength;
  head.fileSize = riffLength + 8;
  if (s.status() != QDataStream::Ok || head.fileSize < 8)
    return traceFailure(tr("The file size seems to be invalid."));
  if (!readId(s, id) || memcmp(id, "WAVE", 4) != 0)
    return traceFailure(tr("This is not a valid WAVE waveform file."));
  trace(TraceDebug, tr("Evaluating chunks..."));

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
    if (memcmp(id, "fmt ", 4) == 0) {
      trace(TraceDebug, tr("  Found 'fmt' chunk at position %1.").arg(chunkPos));
      if (!readFormatChunk(s, length))
        return false;
      continue;
    }
    // RIFF pads a chunk of odd length to an even size.
    qint64 next = file.pos() + length + (length & 1);
    if (memcmp(id, "data", 4) == 0) {
      trace(TraceDebug, tr("  Found 'data' chunk at position %1.").arg(chunkPos));
      head.dataLength = length;
      head.dataPos = quint32(file.pos());
    } else {
      trace(TraceDebug, tr("  Found unknown chunk at position %1.").arg(chunkPos));
      trace(TraceDebug, tr("  - ID is '%1%2%3%4'.")
                    .arg(QChar::fromLatin1(id[0]))
                    .arg(QChar::fromLatin1(id[1]))
                    .arg(QChar::fromLatin1(id[2]))
                    .arg(QChar::fromLatin1(id[3])));
      trace(TraceDebug, tr("  - Chunk Length is %1 bytes.").arg(length));
    }
    if (!file.seek(next))
      return true;
  }
}

bool WavFileAccess::readFormatChunk(QDataStream& s, quint32 length)
{
  if (length != 16)
    return traceFailure(tr("Format chunk has invalid length."));
  quint16 format = 0;
  quint16 channels = 0;
  s >> format >> channels;
  if (format != 1)
    return traceFailure(tr("Data Format must be PCM."));
  if (channels != 2)
    return traceFailure(tr("File must contain 2 channels."));
  s >> head.sampleRate >> head.byteRate >> head.blockAlign >> head.bitsPerSample;
  if (s.status() != QDataStream::Ok)
    return traceFailure(tr("Cannot read header information from file."));
  if (head.blockAlign != 4)
    return traceFailure(tr("Block alignment must be 4 bytes."));
  if (head.bitsPerSample != 16)
    return traceFailure(tr("Data must be 16 bits/sample."));
  return true;
}

bool WavFileAccess::readData(BufferedIO* out, qint64 maxSamples)
{
  trace(TraceInfo, tr("Reading data from WAV file."));
  abort = false;
  if (!file.isOpen())
    return traceFailure(tr("File is not open."));
  if (!startIqStream(out))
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
  return true;
}

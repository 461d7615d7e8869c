#ifndef WAVFILEACCESS_H
#define WAVFILEACCESS_H

#include "import/importfileaccess.h"

class SampleStore;
class QDataStream;

// Header values of a 16-bit stereo PCM RIFF/WAVE file.
struct WavHeader
{
  bool valid = false;
  quint32 fileSize = 0;   // RIFF length + 8
  quint32 sampleRate = 0; // frames per second
  quint32 byteRate = 0;
  quint16 blockAlign = 0;
  quint16 bitsPerSample = 0;
  quint32 dataPos = 0;    // first sample byte
  quint32 dataLength = 0; // bytes in the data chunk
};

// Reads 16-bit stereo PCM WAV files: the left channel becomes I, the right Q.
class WavFileAccess : public ImportFileAccess
{
  Q_OBJECT
public:
  WavFileAccess();

  // An empty name reopens the previous file and keeps its header.
  bool open(const QString& name);
  bool readHeader();
  WavHeader* header(WavHeader* out) const;
  // Writes the samples into out; maxSamples > 0 limits them.
  bool readData(SampleStore* out, qint64 maxSamples);

private:
  bool walkChunks(QDataStream& s, bool* formatSeen);
  // The data bytes from the file's position on: the announced length, or
  // what the file holds when it ends before that, with a warning.
  quint32 presentDataBytes(quint32 announced);
  // Whether the samples run on behind the data chunk's stated end, as in a
  // file whose writer never patched its header.
  bool samplesRunOn(qint64 end, quint32 length);
  // The whole frames from the file's position to its end, with a warning.
  quint32 unstatedDataBytes(quint32 stated);
  // Where the chunk after one ending at end begins.
  qint64 nextChunk(qint64 end, quint32 length);
  bool chunkIdAt(qint64 pos);
  // Whether a chunk header stands at pos and its body within the file.
  bool chunkFits(qint64 pos);
  bool readFormatChunk(QDataStream& s, quint32 length);
  // The format code that an extensible format chunk's sub-format names.
  bool readSubFormat(QDataStream& s, quint32 length, quint16* format);

  WavHeader head;
};

#endif

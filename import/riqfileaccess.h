#ifndef RIQFILEACCESS_H
#define RIQFILEACCESS_H

#include "import/importfileaccess.h"

#include <QDateTime>
#include <QList>

class SampleStore;

// Consecutive UDP blocks of a .riq recording with equal signal parameters.
struct RiqPacket
{
  bool bValid = false;
  qint64 llStartPos = 0; // file position of the first block
  quint32 uiMagic = 0;
  quint16 usVersion1 = 0;
  quint16 usVersion2 = 0;
  quint16 usAttributeTag = 0;
  qint16 sTraceLength = 0; // samples in the first block
  qint8 cOptHeaderLen = 0; // bytes
  quint32 uiFlags = 0;
  bool bLittleEndian = false; // optional header and samples
  quint16 usBytesPerSample = 0;
  qint32 iSampleRate = 0;    // Hz
  double dIfFrequency = 0.0; // Hz
  quint32 uiBandwidth = 0;   // Hz
  qint64 llOptCount = 0;
  QDateTime dtTimeStamp;
  qint32 iUdpBlocks = 0;
  qint64 llSamples = 0;
};

// Reads .riq I/Q recordings: a directory of packets, then the samples of
// one packet into the temporary I/Q stream.
class RiqFileAccess : public ImportFileAccess
{
  Q_OBJECT
public:
  RiqFileAccess();
  ~RiqFileAccess() override;

  // An empty name reopens the previous file and keeps its directory.
  bool open(const QString& name);
  bool readDirectory();
  // A shared empty record for an index outside a valid directory.
  const RiqPacket& packet(int index) const;
  // maxSamples > 0 stops after that many samples.
  bool readPacket(SampleStore* out, int index, qint64 maxSamples);

private:
  void clearDirectory();
  bool walk();
  // A recording cut inside the headers of the block at pos: told, and
  // refused when no block comes before it.
  bool endsInHeader(qint64 pos);
  bool readData(const RiqPacket& p, SampleStore* out, qint64 maxSamples);
  // Whether a block whose common header is head, and whose optional header
  // follows at the file's position, still carries the packet's signal.
  bool blockOfPacket(const RiqPacket& p, const char* head);

  QList<RiqPacket*> directory;
  bool directoryValid = false;
};

#endif

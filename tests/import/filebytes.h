#ifndef FILEBYTES_H
#define FILEBYTES_H

// Builders of the bytes that WAV, MAT and RIQ fixtures are made of:
// little-endian for WAV and MAT, big-endian for RIQ.

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

inline QByteArray le16(quint16 v)
{
  QByteArray b(2, 0);
  qToLittleEndian(v, b.data());
  return b;
}

inline QByteArray le32(quint32 v)
{
  QByteArray b(4, 0);
  qToLittleEndian(v, b.data());
  return b;
}

// A RIFF chunk: its id, its length and its body.
inline QByteArray chunk(const char* id, const QByteArray& body)
{
  return QByteArray(id, 4) + le32(quint32(body.size())) + body;
}

// A RIFF/WAVE file around chunks; riffLength 0 gives the true length.
inline QByteArray riff(const QByteArray& chunks, quint32 riffLength = 0)
{
  return "RIFF" + le32(riffLength ? riffLength : quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// A MAT file's 128-byte header with a description text.
inline QByteArray matHeader(const QByteArray& description,
                            const QByteArray& version = QByteArray("\x00\x01", 2),
                            const QByteArray& endian = "IM")
{
  QByteArray text = description;
  text.append(QByteArray(116 - text.size(), 0));
  return text + QByteArray(8, 0) + version + endian;
}

// A MAT data element: type, length, data, padded to 8 bytes.
inline QByteArray sub(quint32 type, const QByteArray& data)
{
  QByteArray b = le32(type) + le32(quint32(data.size())) + data;
  return b.append(QByteArray(int((8 - b.size() % 8) % 8), 0));
}

// A MAT element wrapped in a compressed element (type 15).
inline QByteArray deflated(const QByteArray& element)
{
  uLongf size = compressBound(uLong(element.size()));
  QByteArray z(int(size), 0);
  compress2(reinterpret_cast<Bytef*>(z.data()), &size,
            reinterpret_cast<const Bytef*>(element.constData()), uLong(element.size()), 6);
  z.resize(int(size));
  return le32(15) + le32(quint32(z.size())) + z;
}

// The head of one RIQ (UDP) block of count sample pairs: its 28-byte
// header and a context of contextLength bytes with the sample rate, the
// IF and the bandwidth. The pairs follow it.
inline QByteArray riqBlockHead(int count, int contextLength, qint32 rate, quint32 ifHz,
                               quint32 bandwidth)
{
  const int header = 28;
  QByteArray b(header + contextLength, 0);
  char* d = b.data();
  qToBigEndian<quint32>(0x000EB200, d);
  qToBigEndian<quint16>(1, d + 4);
  qToBigEndian<quint16>(901, d + 16);
  qToBigEndian<qint16>(qint16(count), d + 20);
  d[23] = char(contextLength);
  qToBigEndian<quint32>(0x80000000u, d + 24);
  char* o = d + header;
  qToBigEndian<quint16>(4, o + 2);
  qToBigEndian<qint32>(rate, o + 4);
  qToBigEndian<quint32>(ifHz, o + 8);
  qToBigEndian<quint32>(bandwidth, o + 12);
  return b;
}

#endif

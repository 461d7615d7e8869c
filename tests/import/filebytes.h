#ifndef FILEBYTES_H
#define FILEBYTES_H

// Builders of the little-endian bytes that WAV and MAT fixtures are made of.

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

#endif

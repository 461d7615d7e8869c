#ifndef IMPORTSAMPLES_H
#define IMPORTSAMPLES_H

// One small, valid file of each import's kind, for tests that walk every
// import's road rather than one reader's corners.

#include "tests/import/filebytes.h"

#include <cmath>

inline QByteArray littleDouble(double x)
{
  QByteArray b(8, 0);
  qToLittleEndian(x, b.data());
  return b;
}

// A level-5 MAT file of one complex double row vector "iq".
inline QByteArray sampleMatFile(const QByteArray& description)
{
  QByteArray re, im;
  for (int k = 0; k < 64; ++k) {
    re += littleDouble(0.5 * std::cos(k * 0.3));
    im += littleDouble(0.5 * std::sin(k * 0.3));
  }
  const quint32 complexDouble = 6 | 0x800;
  const QByteArray body = sub(6, le32(complexDouble) + le32(0)) + sub(5, le32(1) + le32(64)) +
                          sub(1, "iq") + sub(9, re) + sub(9, im);
  return matHeader(description) + le32(14) + le32(quint32(body.size())) + body;
}

// A 16-bit stereo PCM WAV file at 48 kHz.
inline QByteArray sampleWavFile()
{
  QByteArray frames;
  for (int k = 0; k < 1000; ++k)
    frames += le16(quint16(qint16(8000 * std::cos(k * 0.1)))) +
              le16(quint16(qint16(8000 * std::sin(k * 0.1))));
  const QByteArray format = le16(1) + le16(2) + le32(48000) + le32(48000 * 4) + le16(4) + le16(16);
  return riff(chunk("fmt ", format) + chunk("data", frames));
}

// A recording of one packet: one block of 1000 sample pairs at 10 MHz.
inline QByteArray sampleRiqFile()
{
  const int count = 1000;
  QByteArray pairs(4 * count, 0);
  for (int k = 0; k < count; ++k) {
    qToBigEndian<qint16>(qint16(7 * k), pairs.data() + 4 * k);
    qToBigEndian<qint16>(qint16(-5 * k), pairs.data() + 4 * k + 2);
  }
  return riqBlockHead(count, 56, 10000000, 1000000, 8000000) + pairs;
}

#endif

#ifndef WRITTENWORDS_H
#define WRITTENWORDS_H

#include "tests/support/filefixture.h"

#include <QVector>

#include <cstring>

// The 16-bit words of a waveform file's sample block, I and Q by turns (the
// host's order is the file's, little-endian); empty when it has none.
inline QVector<qint16> writtenWords(const QString& path)
{
  const QByteArray bytes = readFile(path);
  const QByteArray tag = "{WAVEFORM-";
  const int head = int(bytes.indexOf(tag));
  const int colon = head < 0 ? -1 : int(bytes.indexOf(':', head));
  const int hash = colon < 0 ? -1 : int(bytes.indexOf('#', colon));
  // The tag counts the hash and 4 bytes a sample.
  bool ok = false;
  const qint64 length = bytes.mid(head + tag.size(), colon - head - tag.size()).toLongLong(&ok);
  if (hash < 0 || !ok || length < 1 || hash + length > bytes.size())
    return {};
  QVector<qint16> words(int((length - 1) / 2));
  std::memcpy(words.data(), bytes.constData() + hash + 1, size_t(2 * words.size()));
  return words;
}

#endif

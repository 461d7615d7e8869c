#include "core/waveformsource.h"

#include <QtEndian>

#include <algorithm>

namespace {

// Samples decoded per file read: a read's cost is then nothing per sample,
// and the words stay in the first-level cache until they are decoded.
const int ChunkSamples = 16384;

} // namespace

void WaveformSource::close()
{
  m_file.close();
  m_markers = MarkerRuns();
  m_keptTags.clear();
  m_stamp.clear();
}

bool WaveformSource::inRange(qint64 first, qint64 count) const
{
  return m_file.isOpen() && first >= 0 && count >= 0 && count <= m_facts.lSamples - first;
}

bool WaveformSource::readPairs(qint64 first, qint64 count, float* pairs) const
{
  if (!inRange(first, count))
    return false;
  alignas(32) uchar words[4 * ChunkSamples];
  for (qint64 done = 0; done < count;) {
    const int n = int(std::min<qint64>(ChunkSamples, count - done));
    if (!m_file.read(m_dataOffset + 4 * (first + done), 4 * n, words))
      return false;
    m_decoder.decode(words, 2 * n, m_gain, pairs + 2 * done);
    done += n;
  }
  return true;
}

bool WaveformSource::addPower(qint64 first, qint64 count, IqPower* power) const
{
  if (!inRange(first, count))
    return false;
  alignas(32) uchar words[4 * ChunkSamples];
  IqPower::LaneSums lanes(power->peak);
  for (qint64 done = 0; done < count;) {
    const int n = int(std::min<qint64>(ChunkSamples, count - done));
    if (!m_file.read(m_dataOffset + 4 * (first + done), 4 * n, words))
      return false;
    m_decoder.addPowers(words, n, m_gain, &lanes);
    done += n;
  }
  power->close(lanes);
  return true;
}

bool WaveformSource::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  if (!inRange(first, count))
    return false;
  if (!m_markersInWords) {
    m_markers.read(first, count, bytes);
    return true;
  }
  alignas(32) uchar words[4 * ChunkSamples];
  for (qint64 done = 0; done < count;) {
    const int n = int(std::min<qint64>(ChunkSamples, count - done));
    if (!m_file.read(m_dataOffset + 4 * (first + done), 4 * n, words))
      return false;
    // I's two low bits are markers 1 and 2, Q's markers 3 and 4.
    for (int k = 0; k < n; ++k)
      bytes[done + k] = quint8(((words[4 * k + 2] & 3) << 2) | (words[4 * k] & 3));
    done += n;
  }
  return true;
}

bool WaveformSource::readWords(qint64 first, qint64 count, qint16* words) const
{
  if (!inRange(first, count) || !m_file.read(m_dataOffset + 4 * first, 4 * count, words))
    return false;
  qFromLittleEndian<qint16>(words, 2 * count, words);
  return true;
}

bool WaveformSource::hasWrittenWords() const
{
  // These families decode (x - 0.5) / 32767, which the writer's encoding
  // takes back to x for every word but -32768, which a copy keeps as the
  // file holds it; the others are converted.
  const WaveformFormat f = m_facts.iFormat;
  return m_gain == 1.0f &&
         (f == WaveformFormat::Kvr || f == WaveformFormat::Tld || f == WaveformFormat::Pxn);
}

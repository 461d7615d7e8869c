#include "core/waveformsource.h"

#include <QtEndian>

#include <algorithm>
#include <emmintrin.h>

namespace {

// Samples decoded per file read: a read's cost is then nothing per sample,
// and the words stay in the first-level cache until they are decoded.
const int ChunkSamples = 16384;
const qint16 LowestWrittenWord = -32767;

} // namespace

void WaveformSource::close()
{
  m_file.close();
  m_markers = MarkerRuns();
  m_keptTags.clear();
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
  // The writer's range ends at -32767: a decoded -32768 is written so.
  // Eight words a step: this pass runs over every word a copy writes.
  const qint64 total = 2 * count;
  const __m128i lowest = _mm_set1_epi16(LowestWrittenWord);
  qint64 k = 0;
  for (; k + 8 <= total; k += 8) {
    __m128i* at = reinterpret_cast<__m128i*>(words + k);
    _mm_storeu_si128(at, _mm_max_epi16(_mm_loadu_si128(at), lowest));
  }
  for (; k < total; ++k)
    words[k] = std::max(words[k], LowestWrittenWord);
  return true;
}

bool WaveformSource::hasWrittenWords() const
{
  // These families decode (x - 0.5) / 32767, which the writer's encoding
  // takes back to x for every word; the others are converted.
  const WaveformFormat f = m_facts.iFormat;
  return m_gain == 1.0f &&
         (f == WaveformFormat::Kvr || f == WaveformFormat::Tld || f == WaveformFormat::Pxn);
}

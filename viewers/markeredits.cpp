#include "viewers/markeredits.h"

#include <algorithm>
#include <cstring>

namespace {

// Applies op to the bytes eight at a time (spread holds a one in each byte,
// so that op can widen a byte mask), the rest one at a time.
template <class Op> void applyToEvery(char* bytes, qint64 count, Op op)
{
  const quint64 spread = 0x0101010101010101ULL;
  qint64 k = 0;
  for (; k + 8 <= count; k += 8) {
    quint64 word;
    memcpy(&word, bytes + k, 8);
    word = op(word, spread);
    memcpy(bytes + k, &word, 8);
  }
  for (; k < count; ++k)
    bytes[k] = char(op(quint8(bytes[k]), 1));
}

} // namespace

// One tight loop per action: a run over a whole file passes here once for
// each of the four marker lists written.
void MarkerEdits::editMarkers(char* bytes, qint64 count, quint8 mask, Action action,
                              const QByteArray& pattern, qint64 offset)
{
  const char set = char(mask);
  const char keep = char(~mask);
  switch (action) {
  case High:
    applyToEvery(bytes, count,
                 [set](quint64 word, quint64 spread) { return word | (spread * quint8(set)); });
    return;
  case Low:
    applyToEvery(bytes, count,
                 [keep](quint64 word, quint64 spread) { return word & (spread * quint8(keep)); });
    return;
  case Toggle: {
    // High on the range's even samples, low on its odd ones.
    const char odd = char(offset % 2);
    for (qint64 k = 0; k < count; ++k)
      bytes[k] = char(((k & 1) == odd) ? (bytes[k] | set) : (bytes[k] & keep));
    return;
  }
  case Pattern: {
    const int period = int(pattern.size());
    int at = int(offset % period);
    for (qint64 k = 0; k < count; ++k) {
      bytes[k] = pattern.at(at) == '1' ? char(bytes[k] | set) : char(bytes[k] & keep);
      if (++at == period)
        at = 0;
    }
    return;
  }
  }
}

void MarkerEdits::setSource(const SampleReader* source)
{
  m_source = source;
  m_edits.clear();
}

int MarkerEdits::keepOver(const SampleReader* source)
{
  m_source = source;
  const qint64 count = sampleCount();
  const auto beyond = std::remove_if(m_edits.begin(), m_edits.end(),
                                     [count](const Edit& e) { return e.hi >= count; });
  const int left = int(m_edits.end() - beyond);
  m_edits.erase(beyond, m_edits.end());
  return left;
}

void MarkerEdits::add(qint64 lo, qint64 hi, quint8 mask, Action action, const QByteArray& pattern)
{
  m_edits.push_back(Edit{lo, hi, mask, action, pattern});
}

qint64 MarkerEdits::sampleCount() const
{
  return m_source ? m_source->sampleCount() : 0;
}

bool MarkerEdits::readPairs(qint64 first, qint64 count, float* pairs) const
{
  return m_source && m_source->readPairs(first, count, pairs);
}

bool MarkerEdits::readMarkers(qint64 first, qint64 count, quint8* bytes) const
{
  if (!m_source || !m_source->readMarkers(first, count, bytes))
    return false;
  const qint64 last = first + count - 1;
  for (const Edit& e : m_edits) {
    const qint64 from = std::max(first, e.lo);
    const qint64 to = std::min(last, e.hi);
    if (from <= to)
      editMarkers(reinterpret_cast<char*>(bytes) + (from - first), to - from + 1, e.mask, e.action,
                  e.pattern, from - e.lo);
  }
  return true;
}

#include "markeredits.h"

#include <algorithm>

void MarkerEdits::editMarkers(char* bytes, qint64 count, quint8 mask, Action action,
                              const QByteArray& pattern, qint64 offset)
{
  const char set = char(mask);
  const char keep = char(~mask);
  for (qint64 k = 0; k < count; ++k) {
    bool high = action == High;
    if (action == Toggle)
      high = (offset + k) % 2 == 0;
    else if (action == Pattern)
      high = pattern.at(int((offset + k) % pattern.size())) == '1';
    bytes[k] = high ? char(bytes[k] | set) : char(bytes[k] & keep);
  }
}

void MarkerEdits::setSource(const SampleReader* source)
{
  m_source = source;
  m_edits.clear();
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

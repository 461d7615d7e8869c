#include "markerruns.h"

#include "tracer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const qint64 Never = std::numeric_limits<qint64>::max();

QString text(const char* message)
{
  return QCoreApplication::translate("VhFileIO", message);
}

} // namespace

void MarkerRuns::beginList(int marker)
{
  m_bit = quint8(1 << (marker - 1));
  m_pos = 0;
  m_state = 0;
  m_list.clear();
}

bool MarkerRuns::switchAt(qint64 position, bool on)
{
  if (qint64(m_list.size()) >= MaxRuns)
    return traceFailure(text("Marker lists hold more than %1 transitions.").arg(MaxRuns));
  m_state = on ? m_bit : 0;
  m_list.push_back((quint64(position) << 1) | (on ? 1 : 0));
  m_pos = position + 1;
  return true;
}

quint8 MarkerRuns::byteAt(qint64 position) const
{
  quint8 byte = 0;
  read(position, 1, &byte);
  return byte;
}

bool MarkerRuns::finishList()
{
  // A list that reaches past the written samples writes its marker anew
  // there; within them, and where it ends early, it ORs onto what is there.
  const qint64 fresh = m_pos > m_end ? m_end : Never;
  // The buffers stay with the object from one list to the next: a large
  // list's pages are then touched once, not once per marker.
  std::vector<quint64> merged;
  merged.swap(m_spare);
  merged.clear();
  merged.reserve(m_runs.size() + m_list.size() + 2);
  size_t at = 0;
  size_t entry = 0;
  quint8 old = m_runs.empty() ? 0 : byteOf(m_runs[0]);
  bool on = false;
  for (qint64 k = 0; k != Never;) {
    for (; at + 1 < m_runs.size() && startOf(m_runs[at + 1]) <= k; ++at)
      old = byteOf(m_runs[at + 1]);
    for (; entry < m_list.size() && qint64(m_list[entry] >> 1) <= k; ++entry)
      on = m_list[entry] & 1;
    const quint8 kept = k < fresh ? old : quint8(old & ~m_bit);
    const quint8 byte = quint8(kept | (on ? m_bit : 0));
    if (merged.empty() || byteOf(merged.back()) != byte) {
      if (qint64(merged.size()) >= MaxRuns)
        return traceFailure(text("Marker lists hold more than %1 transitions.").arg(MaxRuns));
      merged.push_back(run(k, byte));
    }
    qint64 next = fresh > k ? fresh : Never;
    if (at + 1 < m_runs.size())
      next = std::min(next, startOf(m_runs[at + 1]));
    if (entry < m_list.size())
      next = std::min(next, qint64(m_list[entry] >> 1));
    k = next;
  }
  m_runs.swap(merged);
  m_spare.swap(merged);
  m_list.clear();

  if (m_pos > 0)
    m_written = byteAt(m_pos - 1);
  trace(TraceDebug, text("Marker section finished with value 0x%1 at pos. %2").arg(m_written, 0, 16).arg(m_pos));
  if (m_pos < m_end) {
    if (m_state)
      trace(TraceDebug, text("Completing marker trace up to pos. %1").arg(m_end));
    m_written = byteAt(m_end - 1);
  }
  m_end = std::max(m_end, m_pos);
  return true;
}

void MarkerRuns::releaseScratch()
{
  std::vector<quint64>().swap(m_list);
  std::vector<quint64>().swap(m_spare);
}

void MarkerRuns::read(qint64 first, qint64 count, quint8* bytes) const
{
  if (m_runs.empty()) {
    memset(bytes, 0, size_t(count));
    return;
  }
  // The run holding first: the last one starting at or before it.
  size_t r = size_t(std::upper_bound(m_runs.begin(), m_runs.end(), run(first, 0xFF)) - m_runs.begin()) - 1;
  qint64 k = first;
  const qint64 end = first + count;
  while (k < end) {
    const qint64 stop = r + 1 < m_runs.size() ? std::min(end, startOf(m_runs[r + 1])) : end;
    memset(bytes + (k - first), byteOf(m_runs[r]), size_t(stop - k));
    k = stop;
    ++r;
  }
}

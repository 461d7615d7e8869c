#include "core/markerruns.h"

#include "base/tracer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {

const size_t InitialRoom = size_t(1) << 20;

QString text(const char* message)
{
  return QCoreApplication::translate("VhFileIO", message);
}

} // namespace

bool MarkerRuns::tooMany()
{
  return traceFailure(text("Marker lists hold more than %1 transitions.").arg(MaxRuns));
}

void MarkerRuns::beginList(int marker)
{
  m_bit = quint8(1 << (marker - 1));
  m_pos = 0;
  m_state = 0;
  m_folded = 0;
  m_entries = 0;
  // The runs so far are read while the new ones are written; the new ones
  // go into the room the list before last left, so a large list's pages are
  // touched once, not once per marker. The first list starts with room for
  // a million runs, address space that is touched only as it fills: a long
  // list then grows without its runs being copied over and over.
  m_before.swap(m_runs);
  m_runs.clear();
  m_runs.reserve(m_before.empty() ? InitialRoom : m_before.size());
  m_lastWritten = -1;
  m_next = 0;
  m_old = 0;
  m_oldEnd = m_before.empty() ? Never : 0;
}

quint8 MarkerRuns::byteAt(qint64 position) const
{
  quint8 byte = 0;
  read(position, 1, &byte);
  return byte;
}

bool MarkerRuns::finishList()
{
  if (!foldTo(Never, m_pos > m_end))
    return false;
  if (m_pos > 0)
    m_written = byteAt(m_pos - 1);
  trace(
      TraceDebug,
      text("Marker section finished with value 0x%1 at pos. %2").arg(m_written, 0, 16).arg(m_pos));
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
  std::vector<quint64>().swap(m_before);
  // Short lists give back the first list's room.
  if (m_runs.capacity() > 2 * m_runs.size())
    m_runs.shrink_to_fit();
}

void MarkerRuns::read(qint64 first, qint64 count, quint8* bytes) const
{
  if (m_runs.empty()) {
    memset(bytes, 0, size_t(count));
    return;
  }
  // The run holding first: the last one starting at or before it.
  size_t r =
      size_t(std::upper_bound(m_runs.begin(), m_runs.end(), run(first, 0xFF)) - m_runs.begin()) - 1;
  qint64 k = first;
  const qint64 end = first + count;
  while (k < end) {
    const qint64 stop = r + 1 < m_runs.size() ? std::min(end, startOf(m_runs[r + 1])) : end;
    memset(bytes + (k - first), byteOf(m_runs[r]), size_t(stop - k));
    k = stop;
    ++r;
  }
}

#ifndef MARKERRUNS_H
#define MARKERRUNS_H

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <vector>

// The marker bytes of a waveform (bit n-1 = marker n) as runs: each run
// gives the byte of every sample from its start up to the next run's, and
// the last run holds on to every later sample. A .wv file's transition lists
// are folded in one after the other, with the rule of the old byte-per-sample
// trace: within the samples a list reaches, each marker takes the list's
// state; past its last entry the marker keeps its final state; and a byte
// that an earlier list already wrote keeps the marker bit it had, ORed with
// the new state. Each entry is folded in as it is read, so a list costs no
// memory of its own. A page finds its first run by binary search.
class MarkerRuns
{
public:
  // More runs, or more entries in one list, than this are refused: memory
  // stays a fraction of a large machine's whatever a file declares.
  static constexpr qint64 MaxRuns = qint64(1) << 27;

  // What the reader of a file and the waveform source use. Samples whose
  // bytes have been written, and the byte that stands for every sample from
  // there on.
  qint64 end() const { return m_end; }
  quint8 last() const { return m_runs.empty() ? 0 : byteOf(m_runs.back()); }

  // Starts the list of marker n (1 to 4); the marker is off before its first entry.
  void beginList(int marker);
  // The next position a list entry writes (one past the last entry).
  qint64 position() const { return m_pos; }
  // Whether an entry's state value repeats the current state.
  bool repeats(qint64 value) const { return value * m_bit == m_state; }
  // The list's state changes at position, which lies past the last entry's;
  // false (after logging) when the list or the runs grow past MaxRuns.
  bool switchAt(qint64 position, bool on);
  // Folds the rest of the list in; false (after logging) when the runs
  // would exceed MaxRuns.
  bool finishList();
  // Frees the room kept from one list for the next, once the lists are read.
  void releaseScratch();
  // The samples up to length count as written (the bytes stay as they are).
  void extendTo(qint64 length) { m_end = qMax(m_end, length); }

  // The bytes of samples [first, first + count). Not while a list is read.
  void read(qint64 first, qint64 count, quint8* bytes) const;

  // The runs held, as the tests count them.
  bool isEmpty() const { return m_runs.empty(); }
  qint64 runCount() const { return qint64(m_runs.size()); }

private:
  // A position past every sample.
  static constexpr qint64 Never = std::numeric_limits<qint64>::max();

  static quint64 run(qint64 start, quint8 byte) { return (quint64(start) << 8) | byte; }
  static qint64 startOf(quint64 run) { return qint64(run >> 8); }
  static quint8 byteOf(quint64 run) { return quint8(run & 0xFF); }
  quint8 byteAt(qint64 position) const;
  // Writes the list's current state from the folded position up to `to`
  // over the earlier lists' bytes; reachesPast: the list reaches past the
  // samples written so far.
  bool foldTo(qint64 to, bool reachesPast);
  static bool tooMany();

  std::vector<quint64> m_runs;   // by start; the first starts at 0
  std::vector<quint64> m_before; // the runs before the list being read, kept for the next
  // While a list is read: the bytes before m_folded are in m_runs, the last
  // of them m_lastWritten (-1 for none); the earlier lists' byte at m_folded
  // is m_old, up to m_oldEnd, where m_before[m_next] starts.
  qint64 m_folded = 0;
  int m_lastWritten = -1;
  quint8 m_old = 0;
  qint64 m_oldEnd = 0;
  size_t m_next = 0;
  qint64 m_entries = 0; // transitions of the list being read
  qint64 m_end = 0;
  qint64 m_pos = 0;
  quint8 m_bit = 0;
  quint8 m_state = 0;
  quint8 m_written = 0; // the last byte a list wrote, for the log
};

// Inline in the reader's loop, always: a list can hold an entry per sample.
__attribute__((always_inline)) inline bool MarkerRuns::switchAt(qint64 position, bool on)
{
  if (m_entries >= MaxRuns)
    return tooMany();
  ++m_entries;
  if (!foldTo(position, position >= m_end))
    return false;
  m_state = on ? m_bit : 0;
  m_pos = position + 1;
  return true;
}

__attribute__((always_inline)) inline bool MarkerRuns::foldTo(qint64 to, bool reachesPast)
{
  // The state lives in locals while the loop runs: the runs' writes could
  // otherwise stand for writes of the members, which would then be read anew.
  qint64 k = m_folded;
  quint8 old = m_old;
  qint64 oldEnd = m_oldEnd;
  size_t next = m_next;
  int lastWritten = m_lastWritten;
  const quint8 state = m_state;
  bool ok = true;
  auto reach = [&] {
    for (; oldEnd <= k; ++next) {
      old = byteOf(m_before[next]);
      oldEnd = next + 1 < m_before.size() ? startOf(m_before[next + 1]) : Never;
    }
  };
  auto write = [&](quint8 byte) {
    if (byte == lastWritten)
      return;
    if (qint64(m_runs.size()) >= MaxRuns) {
      ok = tooMany();
      return;
    }
    m_runs.push_back(run(k, byte));
    lastWritten = byte;
  };
  // A list that reaches past the written samples writes its marker anew
  // from their end on; within them, and where it ends early, it ORs onto
  // the bytes there, whose runs all start before that end.
  const qint64 ored = reachesPast ? std::min(to, m_end) : to;
  while (ok && k < ored) {
    reach();
    write(old | state);
    k = std::min(ored, oldEnd);
  }
  if (ok && k < to) {
    reach();
    write(quint8((old & ~m_bit) | state));
    k = to;
  }
  m_folded = k;
  m_old = old;
  m_oldEnd = oldEnd;
  m_next = next;
  m_lastWritten = lastWritten;
  return ok;
}

#endif

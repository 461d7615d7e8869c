#ifndef MARKERRUNS_H
#define MARKERRUNS_H

#include <QtGlobal>

#include <vector>

// The marker bytes of a waveform (bit n-1 = marker n) as runs: each run
// gives the byte of every sample from its start up to the next run's, and
// the last run holds on to every later sample. A .wv file's transition lists
// are folded in one after the other, with the rule of the old byte-per-sample
// trace: within the samples a list reaches, each marker takes the list's
// state; past its last entry the marker keeps its final state; and a byte
// that an earlier list already wrote keeps the marker bit it had, ORed with
// the new state. A page finds its first run by binary search.
class MarkerRuns
{
public:
  // More runs than this are refused: memory stays a fraction of a large
  // machine's whatever a file declares.
  static constexpr qint64 MaxRuns = qint64(1) << 27;

  // Samples whose bytes have been written, and the byte that stands for
  // every sample from there on.
  qint64 end() const { return m_end; }
  quint8 last() const { return m_runs.empty() ? 0 : byteOf(m_runs.back()); }
  bool isEmpty() const { return m_runs.empty(); }
  qint64 runCount() const { return qint64(m_runs.size()); }

  // Starts the list of marker n (1 to 4); the marker is off before its first entry.
  void beginList(int marker);
  // The next position a list entry writes (one past the last entry).
  qint64 position() const { return m_pos; }
  // Whether an entry's state value repeats the current state.
  bool repeats(qint64 value) const { return value * m_bit == m_state; }
  // The list's state changes at position, which lies past the last entry's.
  bool switchAt(qint64 position, bool on);
  // Folds the list into the runs; false (after logging) when they would
  // exceed MaxRuns.
  bool finishList();
  // Frees the room kept from one list for the next, once the lists are read.
  void releaseScratch();
  // The samples up to length count as written (the bytes stay as they are).
  void extendTo(qint64 length) { m_end = qMax(m_end, length); }

  // The bytes of samples [first, first + count).
  void read(qint64 first, qint64 count, quint8* bytes) const;

private:
  static quint64 run(qint64 start, quint8 byte) { return (quint64(start) << 8) | byte; }
  static qint64 startOf(quint64 run) { return qint64(run >> 8); }
  static quint8 byteOf(quint64 run) { return quint8(run & 0xFF); }
  quint8 byteAt(qint64 position) const;

  std::vector<quint64> m_runs;  // by start; the first starts at 0
  std::vector<quint64> m_list;  // the pending list: position << 1 | state
  std::vector<quint64> m_spare; // the runs before the last fold, reused for the next
  qint64 m_end = 0;
  qint64 m_pos = 0;
  quint8 m_bit = 0;
  quint8 m_state = 0;
  quint8 m_written = 0;         // the last byte a list wrote, for the log
};

#endif

#ifndef MARKERTRACE_H
#define MARKERTRACE_H

#include <QtGlobal>

#include <vector>

class BufferedIO;

// Builds a marker store (one byte per sample, bit n-1 = marker n) from the
// transition lists of a .wv file. The store is processed strictly in
// position order: a byte that exists is read just before its new value is
// written, so reader and writer stay at the same offset. Bytes beyond the
// end stand for the last byte written.
class MarkerTrace
{
public:
  explicit MarkerTrace(BufferedIO* store);

  qint64 end() const { return m_end; }
  quint8 last() const { return m_last; }
  qint64 position() const { return m_pos; }
  // Whether an entry's state value repeats the current state.
  bool repeats(qint64 value) const { return value * m_bit == m_state; }

  // Starts the pass of marker n (1 to 4); the marker is off before its first entry.
  bool beginList(int marker);
  // Keeps the current state up to position - 1 and switches at position.
  bool switchAt(qint64 position, bool on);
  // Carries the final state through the bytes that already exist.
  bool finishList();
  // Appends the last byte until the store holds length bytes.
  bool extendTo(qint64 length);
  // Appends bytes that carry their own marker states.
  bool append(const quint8* bytes, int count);

private:
  bool fill(qint64 target, const char* readFailure, const char* writeFailure);

  BufferedIO* m_store;
  std::vector<quint8> m_block;
  qint64 m_end = 0;
  quint8 m_last = 0;
  quint8 m_written = 0;
  qint64 m_pos = 0;
  quint8 m_bit = 0;
  quint8 m_state = 0;
};

#endif

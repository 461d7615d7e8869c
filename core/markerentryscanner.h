#ifndef MARKERENTRYSCANNER_H
#define MARKERENTRYSCANNER_H

#include "core/tagbytesource.h"

#include <QtEndian>

// A marker list's entries in the form the writer writes, "position:state" of
// plain digits ended by ";" or "}", read in place from a tag source's
// buffered bytes: a list can hold an entry per sample, and a field per entry
// would cost more than the rest of the read. Any other form, and an entry near
// the end of the buffered bytes, is left to the field reader; release() first
// hands the bytes read back to the source. Inline: the reader's loop takes an
// entry without a call.
class MarkerEntryScanner
{
public:
  // Digits a plain number holds at most: nine stay below 2^31.
  static constexpr int MaxDigits = 9;

  explicit MarkerEntryScanner(TagByteSource* in)
      : m_in(in)
  {
  }
  ~MarkerEntryScanner() { release(); }
  MarkerEntryScanner(const MarkerEntryScanner&) = delete;
  MarkerEntryScanner& operator=(const MarkerEntryScanner&) = delete;

  // The next entry, and whether "}" ended it; false, with nothing taken,
  // when it is not plain or not buffered whole.
  bool next(qint64* position, qint64* state, bool* closed)
  {
    if (m_at >= m_stop && !fill())
      return false;
    const char* c = m_at;
    if (!plainNumber(c, position) || *c++ != ':')
      return false;
    // The state is one digit as a rule.
    if (isDigit(*c) && !isDigit(c[1])) {
      *state = *c++ - '0';
    } else if (!plainNumber(c, state)) {
      return false;
    }
    if (*c != ';' && *c != '}')
      return false;
    *closed = *c == '}';
    m_at = c + 1;
    return true;
  }

  void release()
  {
    m_in->skip(int(m_at - m_data));
    m_data = m_at = m_stop = nullptr;
  }

private:
  // The longest entry read here, nine digits, ":", nine digits and the end:
  // no read of an entry looks past them.
  static constexpr int Room = 2 * MaxDigits + 2;

  bool fill()
  {
    release();
    const int available = m_in->buffered(&m_data);
    m_at = m_data;
    m_stop = available >= Room ? m_data + available - Room + 1 : m_data;
    return m_at < m_stop;
  }

  static bool isDigit(char c) { return uchar(c - '0') <= 9; }

  // How many of the eight bytes (the first in the low byte) lead as digits.
  static int leadingDigits(quint64 bytes)
  {
    const quint64 x = bytes ^ 0x3030303030303030ULL;
    // A byte's top bit ends up set unless it held a digit; no byte carries into the next.
    const quint64 other =
        (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    return other ? __builtin_ctzll(other) / 8 : 8;
  }

  // The number the first count (1 to 8) of the eight bytes spell, which are
  // digits: pairs, then fours, then eights of digits are combined in place.
  static qint64 digitsValue(quint64 bytes, int count)
  {
    quint64 v = (bytes & 0x0F0F0F0F0F0F0F0FULL) << (8 * (8 - count));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    return qint64((v * 10000 + (v >> 32)) & 0xFFFFFFFFULL);
  }

  // One to MaxDigits digits from c on as a number; c stands after them.
  // Eight are taken at once without a branch on each: the next entry's
  // read is then foreseen while this one is folded in.
  static bool plainNumber(const char*& c, qint64* value)
  {
    const quint64 bytes = qFromLittleEndian<quint64>(c);
    const int count = leadingDigits(bytes);
    if (count == 0)
      return false;
    qint64 v = digitsValue(bytes, count);
    c += count;
    if (count == 8 && isDigit(*c)) {
      v = 10 * v + (*c++ - '0');
      if (isDigit(*c))
        return false;
    }
    *value = v;
    return true;
  }

  TagByteSource* m_in;
  const char* m_data = nullptr; // the buffered bytes from the source's next one on
  const char* m_at = nullptr;   // the next entry
  const char* m_stop = nullptr; // a plain entry starting before this is buffered whole
};

#endif

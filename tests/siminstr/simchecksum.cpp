/*
 * Hashes a block eight bytes a step and carries a partial word from one piece to the next. Words
 * always start at multiples of eight from the block's start, so the sum does not depend on where
 * the pieces are cut.
 */
#include "tests/siminstr/simchecksum.h"

#include <cstring>

void SimChecksum::add(const char* data, qint64 n)
{
  while (m_carried > 0 && n > 0) {
    m_carry[m_carried++] = *data++;
    --n;
    if (m_carried == 8) {
      quint64 w;
      memcpy(&w, m_carry, 8);
      step(w);
      m_carried = 0;
    }
  }
  if (m_carried > 0)
    return; // the piece did not fill the word
  for (; n >= 8; n -= 8, data += 8) {
    quint64 w;
    memcpy(&w, data, 8);
    step(w);
  }
  // Keeps the 0 to 7 bytes left over; value() hashes them one by one without consuming them.
  memcpy(m_carry, data, size_t(n));
  m_carried = int(n);
}

quint32 SimChecksum::value() const
{
  quint64 h = m_hash;
  for (int k = 0; k < m_carried; ++k)
    h = (h ^ quint8(m_carry[k])) * Prime;
  return quint32(h ^ (h >> 32));
}

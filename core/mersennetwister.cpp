#include "core/mersennetwister.h"

#include <cstring>

namespace {

const int Shift = 397; // the offset of the word each new word mixes in
const quint32 MatrixA = 0x9908b0dfU;
const quint32 UpperBit = 0x80000000U;
const quint32 LowerBits = 0x7fffffffU;

// Four words per register (GCC and Clang); SSE2 holds them on every x86-64.
typedef quint32 Words __attribute__((vector_size(16)));
const int Lanes = 4;

inline Words load(const quint32* p)
{
  Words w;
  memcpy(&w, p, sizeof w);
  return w;
}

inline quint32 twistWord(quint32 current, quint32 next, quint32 far)
{
  const quint32 y = (current & UpperBit) | (next & LowerBits);
  return far ^ (y >> 1) ^ ((y & 1U) ? MatrixA : 0U);
}

// state[i] for i in [from, to) from state[i], state[i + 1] and state[i + farOffset].
void twistRange(quint32* state, int from, int to, int farOffset)
{
  int i = from;
  for (; i + Lanes <= to; i += Lanes) {
    const Words y = (load(state + i) & UpperBit) | (load(state + i + 1) & LowerBits);
    const Words odd = -(y & 1U);
    const Words word = load(state + i + farOffset) ^ (y >> 1) ^ (odd & MatrixA);
    memcpy(state + i, &word, sizeof word);
  }
  for (; i < to; ++i)
    state[i] = twistWord(state[i], state[i + 1], state[i + farOffset]);
}

// For one word or a register of them.
template <typename T> inline T temper(T y)
{
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  return y ^ (y >> 18);
}

} // namespace

MersenneTwister::MersenneTwister(quint32 seed)
{
  m_state[0] = seed;
  for (int i = 1; i < StateSize; ++i)
    m_state[i] = 1812433253U * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + quint32(i);
}

// Words below StateSize - Shift mix in old words ahead of them; the rest
// mix in the new words at the start, so each range reads only words that
// are already what the sequence needs, four at a time as well as one.
void MersenneTwister::regenerate()
{
  const int firstEnd = StateSize - Shift;
  twistRange(m_state, 0, firstEnd, Shift);
  twistRange(m_state, firstEnd, StateSize - 1, Shift - StateSize);
  m_state[StateSize - 1] = twistWord(m_state[StateSize - 1], m_state[0], m_state[Shift - 1]);
  m_next = 0;
}

void MersenneTwister::fill(quint32* values, int count, int dropBits)
{
  while (count > 0) {
    if (m_next == StateSize)
      regenerate();
    const int n = qMin(count, StateSize - m_next);
    const quint32* from = m_state + m_next;
    int k = 0;
    for (; k + Lanes <= n; k += Lanes) {
      const Words y = temper(load(from + k)) >> dropBits;
      memcpy(values + k, &y, sizeof y);
    }
    for (; k < n; ++k)
      values[k] = temper(from[k]) >> dropBits;
    values += n;
    count -= n;
    m_next += n;
  }
}

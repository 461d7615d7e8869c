#include "instrument/visa/fetchedbytes.h"

#include <algorithm>
#include <cstring>

void FetchedBytes::hold(size_t at, size_t end)
{
  m_at = at;
  m_end = end;
}

void FetchedBytes::append(const char* data, size_t n)
{
  // Keeps only unread bytes before adding: with at 3, end 10 and 5 new bytes, 7 remain, 12 are
  // held, then hold(0, 12).
  m_bytes.erase(m_bytes.begin(), m_bytes.begin() + ptrdiff_t(m_at));
  m_bytes.resize(m_end - m_at);
  m_bytes.insert(m_bytes.end(), data, data + n);
  hold(0, m_bytes.size());
}

void FetchedBytes::deliver(ViBuf buf, ViUInt32 count, ViUInt32& returned)
{
  const size_t n = std::min<size_t>(count - returned, left());
  if (n == 0)
    return;
  std::memcpy(buf + returned, m_bytes.data() + m_at, n);
  m_at += n;
  returned += ViUInt32(n);
}

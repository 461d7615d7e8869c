#ifndef FETCHEDBYTES_H
#define FETCHEDBYTES_H

#include "instrument/visa/zvisa.h"

#include <cstddef>
#include <vector>

// The bytes a session fetched ahead of its caller, in a buffer it received
// them into, handed out in the caller's pieces.
class FetchedBytes
{
public:
  // The buffer to receive into; hold() then says where its bytes are.
  std::vector<char>& buffer() { return m_bytes; }
  void hold(size_t at, size_t end);
  // Keeps what is left and adds n bytes behind it.
  void append(const char* data, size_t n);
  // Moves as much as the caller has room for into buf behind `returned`.
  void deliver(ViBuf buf, ViUInt32 count, ViUInt32& returned);
  size_t left() const { return m_end - m_at; }
  void discard() { m_at = m_end = 0; }

private:
  std::vector<char> m_bytes;
  size_t m_at = 0;
  size_t m_end = 0;
};

#endif

#ifndef SIMCHECKSUM_H
#define SIMCHECKSUM_H

#include <QtGlobal>

// A checksum of the bytes of a block, fed in pieces of any size as they
// arrive: FNV-1a over eight bytes a step (fast enough for blocks of
// hundreds of MB), the last few bytes one by one.
class SimChecksum
{
public:
  void add(const char* data, qint64 n);
  quint32 value() const;

private:
  void step(quint64 word) { m_hash = (m_hash ^ word) * Prime; }

  static constexpr quint64 Prime = 1099511628211ull;
  quint64 m_hash = 2166136261u;
  char m_carry[8] = {};
  int m_carried = 0; // bytes of the next word already in
};

#endif

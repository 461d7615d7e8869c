/*
 * Clears the AVX upper halves, checking processor support once and doing nothing where AVX is
 * absent.
 */
#include "core/avxstate.h"

#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void zeroUpper()
{
  _mm256_zeroupper();
}

} // namespace

void AvxState::clearUpperHalves()
{
  static const bool hasAvx = __builtin_cpu_supports("avx");
  if (hasAvx)
    zeroUpper();
}

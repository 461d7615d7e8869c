#include "core/fftpasses.h"
#include "core/fftvector.h"

#include <immintrin.h>

namespace {

// Two complex values per register. This file is built for AVX2 and FMA.
struct Avx2Primitives
{
  FFT_FUSED_PRIMITIVES(_mm256, __m256d, 0x5)
  static R pair(const double* p)
  {
    return _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(p));
  }
  static void transpose(R* rows)
  {
    const R low = _mm256_permute2f128_pd(rows[0], rows[1], 0x20);
    const R high = _mm256_permute2f128_pd(rows[0], rows[1], 0x31);
    rows[0] = low;
    rows[1] = high;
  }
};

} // namespace

void fftKernelAvx2(const FftTables& tables, const double* in, double* out, double* scratch)
{
  fftpasses::transform<ComplexVector<Avx2Primitives>>(tables, in, out, scratch);
}

#include "core/fftpasses.h"
#include "core/fftvector.h"

#include <immintrin.h>

// The compiler's AVX-512 headers leave the unused parts of a register
// undefined on purpose, which this compiler takes for a fault.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Four complex values per register. This file is built for AVX-512.
struct Avx512Primitives
{
  FFT_FUSED_PRIMITIVES(_mm512, __m512d, 0x55)
  static R pair(const double* p) { return _mm512_broadcast_f64x2(_mm_loadu_pd(p)); }
  // Each register holds four 128-bit complex values.
  static void transpose(R* rows)
  {
    const R a = _mm512_shuffle_f64x2(rows[0], rows[1], 0x44);
    const R b = _mm512_shuffle_f64x2(rows[0], rows[1], 0xEE);
    const R c = _mm512_shuffle_f64x2(rows[2], rows[3], 0x44);
    const R d = _mm512_shuffle_f64x2(rows[2], rows[3], 0xEE);
    rows[0] = _mm512_shuffle_f64x2(a, c, 0x88);
    rows[1] = _mm512_shuffle_f64x2(a, c, 0xDD);
    rows[2] = _mm512_shuffle_f64x2(b, d, 0x88);
    rows[3] = _mm512_shuffle_f64x2(b, d, 0xDD);
  }
};

} // namespace

void fftKernelAvx512(const FftTables& tables, const double* in, double* out, double* scratch)
{
  fftpasses::transform<ComplexVector<Avx512Primitives>>(tables, in, out, scratch);
}

/*
 * Runs the shared transform passes with SSE2, one complex value per register; the fused operations
 * are a product followed by an add or a subtract.
 */
#include "core/fftpasses.h"
#include "core/fftvector.h"

#include <emmintrin.h>

namespace {

// One complex value per register; SSE2 is in every x86-64 processor, fused
// multiply-add is not.
struct Sse2Primitives
{
  FFT_VECTOR_PRIMITIVES(_mm, __m128d)
  static R pair(const double* p) { return load(p); }
  static R fmadd(R a, R b, R c) { return add(product(a, b), c); }
  static R fnmadd(R a, R b, R c) { return sub(c, product(a, b)); }
  static R fmaddsub(R a, R b, R c) { return add(product(a, b), negateReal(c)); }
  static R fmsubadd(R a, R b, R c) { return sub(product(a, b), negateReal(c)); }
  // The sign bit flips only the low lane, the real part.
  static R negateReal(R a) { return _mm_xor_pd(a, _mm_set_pd(0.0, -0.0)); }
  static R swap(R a) { return _mm_shuffle_pd(a, a, 1); }
  static R evens(R a) { return _mm_unpacklo_pd(a, a); }
  // With one lane a register is already its own transposed row.
  static void transpose(R*) {}
};

} // namespace

void fftKernelSse2(const FftTables& tables, const double* in, double* out, double* scratch)
{
  fftpasses::transform<ComplexVector<Sse2Primitives>>(tables, in, out, scratch);
}

/*
 * Supplies the SSE2 register operations that fftpasses::transform is instantiated with, each
 * __m128d holding one complex value with its real part in the low lane and its imaginary part in
 * the high lane; fftKernelSse2 hands its tables and buffers straight to that instantiation.
 */
#include "fftpasses.h"

#include <emmintrin.h>

namespace {

// One complex value per register; SSE2 is in every x86-64 processor.
struct Sse2
{
  using R = __m128d;
  static constexpr unsigned Width = 1;
  // Step is the number of doubles in one register, Width the number of complex values in it.
  static constexpr unsigned Step = 2;

  static R load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, R v) { _mm_storeu_pd(p, v); }
  static R broadcast(double x) { return _mm_set1_pd(x); }
  static R add(R a, R b) { return _mm_add_pd(a, b); }
  static R sub(R a, R b) { return _mm_sub_pd(a, b); }
  static R mulAdd(R a, R b, R c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static R mulSub(R a, R b, R c) { return _mm_sub_pd(c, _mm_mul_pd(a, b)); }
  // (re, im) becomes (-im, re): i times the value.
  static R timesI(R a) { return _mm_xor_pd(_mm_shuffle_pd(a, a, 1), _mm_set_pd(0.0, -0.0)); }
  // With wr and wi holding a twiddle's parts in both lanes, this gives the complex product (re·wr
  // − im·wi, im·wr + re·wi).
  static R mul(R a, R wr, R wi) { return _mm_add_pd(_mm_mul_pd(a, wr), _mm_mul_pd(timesI(a), wi)); }
  static R mulByValues(R a, const double* w)
  {
    return mul(a, _mm_load1_pd(w), _mm_load1_pd(w + 1));
  }
  static R mulLoaded(const double* p, const double* w)
  {
    return _mm_add_pd(_mm_mul_pd(_mm_load1_pd(p), _mm_loadu_pd(w)),
                      _mm_mul_pd(_mm_load1_pd(p + 1), _mm_loadu_pd(w + 2)));
  }
  static R addTimesI(R t, R u) { return _mm_add_pd(t, timesI(u)); }
  static R subTimesI(R t, R u) { return _mm_sub_pd(t, timesI(u)); }
  // With one value per register there is nothing to transpose.
  static void transpose(R*) {}
};

} // namespace

void fftKernelSse2(const FftTables& tables, const double* in, double* out, double* scratch)
{
  fftpasses::transform<Sse2>(tables, in, out, scratch);
}

#include "fftpasses.h"

#include <immintrin.h>

// The compiler's AVX-512 headers leave the unused parts of a register
// undefined on purpose, which this compiler takes for a fault.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Four complex values per register. This file is built for AVX-512.
struct Avx512
{
  using R = __m512d;
  static constexpr unsigned Width = 4;
  static constexpr unsigned Step = 8;

  static R load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, R v) { _mm512_storeu_pd(p, v); }
  static R broadcast(double x) { return _mm512_set1_pd(x); }
  static R add(R a, R b) { return _mm512_add_pd(a, b); }
  static R sub(R a, R b) { return _mm512_sub_pd(a, b); }
  static R mulAdd(R a, R b, R c) { return _mm512_fmadd_pd(a, b, c); }
  static R mulSub(R a, R b, R c) { return _mm512_fnmadd_pd(a, b, c); }
  static R swap(R a) { return _mm512_permute_pd(a, 0x55); }
  static R mul(R a, R wr, R wi) { return _mm512_fmaddsub_pd(a, wr, _mm512_mul_pd(swap(a), wi)); }
  static R mulByValues(R a, const double* w)
  {
    return mul(a, _mm512_movedup_pd(_mm512_loadu_pd(w)), _mm512_movedup_pd(_mm512_loadu_pd(w + 1)));
  }
  // The real and the imaginary parts, each twice, come from the loads.
  static R mulLoaded(const double* p, const double* w)
  {
    const R real = _mm512_movedup_pd(_mm512_loadu_pd(p));
    const R imaginary = _mm512_movedup_pd(_mm512_loadu_pd(p + 1));
    return _mm512_fmadd_pd(real, pair(w), _mm512_mul_pd(imaginary, pair(w + 2)));
  }
  static R pair(const double* w) { return _mm512_broadcast_f64x2(_mm_loadu_pd(w)); }
  static R addTimesI(R t, R u) { return _mm512_fmaddsub_pd(t, _mm512_set1_pd(1.0), swap(u)); }
  static R subTimesI(R t, R u) { return _mm512_fmsubadd_pd(t, _mm512_set1_pd(1.0), swap(u)); }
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
  fftpasses::transform<Avx512>(tables, in, out, scratch);
}

/*
 * Supplies the AVX2 and FMA arithmetic that fftpasses::transform is instantiated with. Each
 * register holds two complex doubles interleaved as real, imaginary, real, imaginary, so Width
 * counts complex values and Step counts doubles per register. fftKernelAvx2 only forwards the
 * tables, input, output and scratch to that template.
 */
#include "fftpasses.h"

#include <immintrin.h>

namespace {

// Two complex values per register. This file is built for AVX2 and FMA.
struct Avx2
{
  using R = __m256d;
  static constexpr unsigned Width = 2;
  static constexpr unsigned Step = 4;

  static R load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, R v) { _mm256_storeu_pd(p, v); }
  static R broadcast(double x) { return _mm256_set1_pd(x); }
  static R add(R a, R b) { return _mm256_add_pd(a, b); }
  static R sub(R a, R b) { return _mm256_sub_pd(a, b); }
  static R mulAdd(R a, R b, R c) { return _mm256_fmadd_pd(a, b, c); }
  static R mulSub(R a, R b, R c) { return _mm256_fnmadd_pd(a, b, c); }
  static R swap(R a) { return _mm256_permute_pd(a, 0x5); }
  // fmaddsub subtracts in even lanes and adds in odd ones. For a = x + iy with weights duplicated
  // as (wr, wr) and (wi, wi), this gives x·wr − y·wi and y·wr + x·wi, the complex product.
  static R mul(R a, R wr, R wi) { return _mm256_fmaddsub_pd(a, wr, _mm256_mul_pd(swap(a), wi)); }
  static R mulByValues(R a, const double* w)
  {
    return mul(a, _mm256_movedup_pd(_mm256_loadu_pd(w)), _mm256_movedup_pd(_mm256_loadu_pd(w + 1)));
  }
  // The real and the imaginary parts, each twice, come from the loads.
  static R mulLoaded(const double* p, const double* w)
  {
    const R real = _mm256_movedup_pd(_mm256_loadu_pd(p));
    const R imaginary = _mm256_movedup_pd(_mm256_loadu_pd(p + 1));
    return _mm256_fmadd_pd(real, pair(w), _mm256_mul_pd(imaginary, pair(w + 2)));
  }
  static R pair(const double* w)
  {
    return _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(w));
  }
  // addsub with the halves swapped gives t + i·u. fmsubadd with a factor of 1 gives t − i·u.
  static R addTimesI(R t, R u) { return _mm256_addsub_pd(t, swap(u)); }
  static R subTimesI(R t, R u) { return _mm256_fmsubadd_pd(t, _mm256_set1_pd(1.0), swap(u)); }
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
  fftpasses::transform<Avx2>(tables, in, out, scratch);
}

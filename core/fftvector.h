#ifndef FFTVECTOR_H
#define FFTVECTOR_H

// The complex arithmetic of the transform's passes on registers of
// interleaved complex values (real part first), built once from the
// primitives of an instruction set. P holds R, Width (complex values a
// register), load, store, broadcast, pair (the complex value at a pointer
// into every lane), add, sub, product, fmadd (a b + c), fnmadd (c - a b),
// fmaddsub (a b - c in the real lanes, a b + c in the imaginary ones),
// fmsubadd (the other way round), swap (the parts of each value), evens
// (each real part twice) and transpose (of Width registers of Width
// values). Each kernel file defines its P in an unnamed namespace, so that
// no function built for one instruction set can stand in for another's.
template <class P> struct ComplexVector : P
{
  using R = typename P::R;
  static constexpr unsigned Step = 2 * P::Width;

  // a times the twiddle whose real and imaginary parts fill wr and wi.
  static R mul(R a, R wr, R wi) { return P::fmaddsub(a, wr, P::product(P::swap(a), wi)); }
  // a times the Width values at w, lane by lane; reads one double past them.
  static R mulByValues(R a, const double* w)
  {
    return mul(a, P::evens(P::load(w)), P::evens(P::load(w + 1)));
  }
  // The values at p times the twiddle given at w as w and then i w. The
  // loads hand over the parts of the values each twice, so no register is
  // shuffled; reads one double past the values.
  static R mulLoaded(const double* p, const double* w)
  {
    const R real = P::evens(P::load(p));
    const R imaginary = P::evens(P::load(p + 1));
    return P::fmadd(real, P::pair(w), P::product(imaginary, P::pair(w + 2)));
  }
  // t + i u and t - i u.
  static R addTimesI(R t, R u) { return P::fmaddsub(t, P::broadcast(1.0), P::swap(u)); }
  static R subTimesI(R t, R u) { return P::fmsubadd(t, P::broadcast(1.0), P::swap(u)); }
};

// The primitives whose intrinsics differ only in their prefix (_mm for SSE2,
// _mm256 for AVX2, _mm512 for AVX-512), for registers of type Register.
// clang-format off
#define FFT_VECTOR_PRIMITIVES(prefix, Register)                                 \
  using R = Register;                                                           \
  static constexpr unsigned Width = sizeof(R) / (2 * sizeof(double));          \
  static R load(const double* p) { return prefix##_loadu_pd(p); }               \
  static void store(double* p, R v) { prefix##_storeu_pd(p, v); }               \
  static R broadcast(double x) { return prefix##_set1_pd(x); }                  \
  static R add(R a, R b) { return prefix##_add_pd(a, b); }                      \
  static R sub(R a, R b) { return prefix##_sub_pd(a, b); }                      \
  static R product(R a, R b) { return prefix##_mul_pd(a, b); }

// Those of the sets with fused multiply-add and in-lane permutes; the
// permute's immediate that swaps the parts of each value has one bit a
// double of the register.
#define FFT_FUSED_PRIMITIVES(prefix, Register, swapImmediate)                   \
  FFT_VECTOR_PRIMITIVES(prefix, Register)                                       \
  static R fmadd(R a, R b, R c) { return prefix##_fmadd_pd(a, b, c); }         \
  static R fnmadd(R a, R b, R c) { return prefix##_fnmadd_pd(a, b, c); }       \
  static R fmaddsub(R a, R b, R c) { return prefix##_fmaddsub_pd(a, b, c); }   \
  static R fmsubadd(R a, R b, R c) { return prefix##_fmsubadd_pd(a, b, c); }   \
  static R swap(R a) { return prefix##_permute_pd(a, swapImmediate); }          \
  static R evens(R a) { return prefix##_movedup_pd(a); }
// clang-format on

#endif

#ifndef IQPOWER_H
#define IQPOWER_H

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Sum and largest value of I*I + Q*Q over blocks of samples; I and Q stand
// stride floats apart from one sample to the next.
//
// Each power is a float, summed in double. The sum of a block runs in
// Lanes partial sums, sample k of the block into lane k % Lanes, which are
// added in one fixed order at the end: the additions run side by side,
// and the result is the same on every machine and whichever path ran.
struct IqPower
{
  static constexpr int Lanes = 8;

  // A block's lane sums and lane maxima, which the parts of a block fill
  // in turn: each part then starts at a multiple of Lanes.
  struct LaneSums
  {
    double s[Lanes] = {};
    float m[Lanes];

    explicit LaneSums(float peak = 0.0f) { std::fill(m, m + Lanes, peak); }
    void add(int lane, float p)
    {
      s[lane] += p;
      m[lane] = std::max(m[lane], p);
    }
  };

  double sum = 0.0;
  float peak = 0.0f;

  // One block of samples.
  void add(const float* i, const float* q, int count, int stride)
  {
    LaneSums lanes(peak);
    addTo(&lanes, i, q, count, stride);
    close(lanes);
  }

  // Sample k of the part into lane k % Lanes.
  static void addTo(LaneSums* lanes, const float* i, const float* q, int count, int stride)
  {
    int k = 0;
#ifdef __SSE2__
    if (stride == 2 && q == i + 1)
      k = addPairs(i, count, lanes->s, lanes->m);
    else if (stride == 1)
      k = addApart(i, q, count, lanes->s, lanes->m);
#endif
    for (; k < count; ++k)
      lanes->add(k % Lanes, i[stride * k] * i[stride * k] + q[stride * k] * q[stride * k]);
  }

  // Adds a block's lanes, in the one fixed order.
  void close(const LaneSums& lanes)
  {
    const double* s = lanes.s;
    sum += ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    peak = std::max(peak, *std::max_element(lanes.m, lanes.m + Lanes));
  }

private:
#ifdef __SSE2__
  // Lane sums and maxima kept in registers: lanes 0-1, 2-3, 4-5, 6-7 as
  // doubles, lanes 0-3 and 4-7 as floats. max(p, m) keeps m as std::max does.
  struct Accumulators
  {
    __m128d s01, s23, s45, s67;
    __m128 m03, m47;

    Accumulators(const double* s, const float* m)
        : s01(_mm_loadu_pd(s))
        , s23(_mm_loadu_pd(s + 2))
        , s45(_mm_loadu_pd(s + 4))
        , s67(_mm_loadu_pd(s + 6))
        , m03(_mm_loadu_ps(m))
        , m47(_mm_loadu_ps(m + 4))
    {
    }
    void add(__m128 p03, __m128 p47)
    {
      s01 = _mm_add_pd(s01, _mm_cvtps_pd(p03));
      s23 = _mm_add_pd(s23, _mm_cvtps_pd(_mm_movehl_ps(p03, p03)));
      s45 = _mm_add_pd(s45, _mm_cvtps_pd(p47));
      s67 = _mm_add_pd(s67, _mm_cvtps_pd(_mm_movehl_ps(p47, p47)));
      m03 = _mm_max_ps(p03, m03);
      m47 = _mm_max_ps(p47, m47);
    }
    void store(double* s, float* m) const
    {
      _mm_storeu_pd(s, s01);
      _mm_storeu_pd(s + 2, s23);
      _mm_storeu_pd(s + 4, s45);
      _mm_storeu_pd(s + 6, s67);
      _mm_storeu_ps(m, m03);
      _mm_storeu_ps(m + 4, m47);
    }
  };

  // The powers of four interleaved pairs.
  static __m128 pairPowers(const float* pairs)
  {
    const __m128 a = _mm_loadu_ps(pairs);
    const __m128 b = _mm_loadu_ps(pairs + 4);
    const __m128 a2 = _mm_mul_ps(a, a);
    const __m128 b2 = _mm_mul_ps(b, b);
    return _mm_add_ps(_mm_shuffle_ps(a2, b2, _MM_SHUFFLE(2, 0, 2, 0)),
                      _mm_shuffle_ps(a2, b2, _MM_SHUFFLE(3, 1, 3, 1)));
  }

  static __m128 apartPowers(const float* i, const float* q)
  {
    const __m128 a = _mm_loadu_ps(i);
    const __m128 b = _mm_loadu_ps(q);
    return _mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
  }

  static int addPairs(const float* pairs, int count, double* s, float* m)
  {
    Accumulators acc(s, m);
    int k = 0;
    for (; k + Lanes <= count; k += Lanes)
      acc.add(pairPowers(pairs + 2 * k), pairPowers(pairs + 2 * k + 8));
    acc.store(s, m);
    return k;
  }

  static int addApart(const float* i, const float* q, int count, double* s, float* m)
  {
    Accumulators acc(s, m);
    int k = 0;
    for (; k + Lanes <= count; k += Lanes)
      acc.add(apartPowers(i + k, q + k), apartPowers(i + k + 4, q + k + 4));
    acc.store(s, m);
    return k;
  }
#endif
};

#endif

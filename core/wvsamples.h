#ifndef WVSAMPLES_H
#define WVSAMPLES_H

#include <QtGlobal>

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define WVSAMPLES_AVX2 1
#endif

// Conversion between full-scale-1.0 sample values and the 16-bit words of
// a .wv sample block.
namespace WvSamples {

// The value encode() stands for where it clips: full scale for a value
// beyond it, +1 for NaN.
inline float clipped(float v)
{
  const float c = v < 1.0f ? v : 1.0f;
  return c > -1.0f ? c : -1.0f;
}

// v*32767 + 0.5 truncated toward zero, clipped to +-32767. The tiny bias away
// from zero keeps a value read back from a file (x - 0.5) / 32767 in single
// precision on its own word, so files survive any number of rewrites.
inline qint16 encode(float v)
{
  // The clip turns NaN into +1 and keeps the conversion to int in range;
  // below -1 the result is one step lower than -1 gives.
  const double t = double(clipped(v)) * 32767.0 + 0.5;
  // The conversion to int truncates toward zero.
  const int r = int(t + std::copysign(0.01, t));
  return qint16(r - int(v < -1.0f));
}

#ifdef WVSAMPLES_AVX2
// encode() eight values at a time. Only AVX2, not FMA: a fused multiply-add
// would round differently from encode(). Returns how many values it did.
__attribute__((target("avx2"))) inline int encodeBlockAvx2(const float* values, int count,
                                                           qint16* words)
{
  const __m256 one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f);
  const __m256d scale = _mm256_set1_pd(32767.0), half = _mm256_set1_pd(0.5);
  const __m256d bias = _mm256_set1_pd(0.01), sign = _mm256_set1_pd(-0.0);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 v = _mm256_loadu_ps(values + k);
    // min returns its second operand for NaN: NaN becomes +1 as in encode().
    const __m256 c = _mm256_max_ps(_mm256_min_ps(v, one), minusOne);
    __m256d lo =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(c)), scale), half);
    __m256d hi =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)), scale), half);
    lo = _mm256_add_pd(lo, _mm256_or_pd(bias, _mm256_and_pd(lo, sign)));
    hi = _mm256_add_pd(hi, _mm256_or_pd(bias, _mm256_and_pd(hi, sign)));
    // The comparison's all-ones lanes are -1: one step lower below -1.
    const __m256i below = _mm256_castps_si256(_mm256_cmp_ps(v, minusOne, _CMP_LT_OQ));
    const __m128i rlo = _mm_add_epi32(_mm256_cvttpd_epi32(lo), _mm256_castsi256_si128(below));
    const __m128i rhi = _mm_add_epi32(_mm256_cvttpd_epi32(hi), _mm256_extracti128_si256(below, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + k), _mm_packs_epi32(rlo, rhi));
  }
  return k;
}

inline bool haveAvx2()
{
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// encode() over a block, four values at a time where the processor allows:
// the scalar form costs more than writing the file.
inline void encodeBlock(const float* values, int count, qint16* words)
{
  int k = 0;
#ifdef WVSAMPLES_AVX2
  if (haveAvx2())
    k = encodeBlockAvx2(values, count, words);
#endif
#ifdef __SSE2__
  const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
  const __m128d scale = _mm_set1_pd(32767.0), half = _mm_set1_pd(0.5);
  const __m128d bias = _mm_set1_pd(0.01), sign = _mm_set1_pd(-0.0);
  for (; k + 4 <= count; k += 4) {
    const __m128 v = _mm_loadu_ps(values + k);
    // min returns its second operand for NaN: NaN becomes +1 as above.
    const __m128 c = _mm_max_ps(_mm_min_ps(v, one), minusOne);
    __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(c), scale), half);
    __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), scale), half);
    lo = _mm_add_pd(lo, _mm_or_pd(bias, _mm_and_pd(lo, sign)));
    hi = _mm_add_pd(hi, _mm_or_pd(bias, _mm_and_pd(hi, sign)));
    __m128i r = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    // The comparison's all-ones lanes are -1: one step lower below -1.
    r = _mm_add_epi32(r, _mm_castps_si128(_mm_cmplt_ps(v, minusOne)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(words + k), _mm_packs_epi32(r, r));
  }
#endif
  for (; k < count; ++k)
    words[k] = encode(values[k]);
}
#ifdef WVSAMPLES_AVX2
// beyondFullScale() eight values at a time; returns how many it did.
__attribute__((target("avx2"))) inline int beyondFullScaleAvx2(const float* values, int count,
                                                               qint64* beyond)
{
  const __m256 one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f);
  // Each lane counts down by one for a value beyond: the comparison's true is -1.
  __m256i lanes = _mm256_setzero_si256();
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 v = _mm256_loadu_ps(values + k);
    // "Not within" is also true for NaN.
    const __m256 out =
        _mm256_or_ps(_mm256_cmp_ps(v, one, _CMP_NLE_UQ), _mm256_cmp_ps(v, minusOne, _CMP_NGE_UQ));
    lanes = _mm256_sub_epi32(lanes, _mm256_castps_si256(out));
  }
  alignas(32) qint32 counts[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts), lanes);
  for (qint32 c : counts)
    *beyond += c;
  return k;
}
#endif

// How many of the values encode() clips: those beyond full scale, and NaN.
// Counts stay within 32 bits per lane for any block an int can count.
inline qint64 beyondFullScale(const float* values, int count)
{
  qint64 beyond = 0;
  int k = 0;
#ifdef WVSAMPLES_AVX2
  if (haveAvx2())
    k = beyondFullScaleAvx2(values, count, &beyond);
#endif
#ifdef __SSE2__
  const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
  __m128i lanes = _mm_setzero_si128();
  for (; k + 4 <= count; k += 4) {
    const __m128 v = _mm_loadu_ps(values + k);
    const __m128 out = _mm_or_ps(_mm_cmpnle_ps(v, one), _mm_cmpnge_ps(v, minusOne));
    lanes = _mm_sub_epi32(lanes, _mm_castps_si128(out));
  }
  alignas(16) qint32 counts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(counts), lanes);
  for (qint32 c : counts)
    beyond += c;
#endif
  for (; k < count; ++k)
    beyond += !(values[k] >= -1.0f && values[k] <= 1.0f);
  return beyond;
}

// The families written here (KVR-WV, TLD-WV, PXN-WV).
inline float decodeKvr(qint16 x)
{
  return float((x - 0.5) / 32767.0);
}
// What a value reads back as once the writer has stored it in a file of
// the families written here: what a preview shows for a sample, saturated
// beyond full scale as the file is.
inline float asWritten(float v)
{
  return decodeKvr(encode(v));
}
inline float decodeLx640(qint16 x)
{
  return float(x / 32767.0);
}
inline float decodeWv16(quint16 raw)
{
  return float(qint16(raw ^ 0x8000) / 32767.0);
}
inline float decodeWv14(quint16 raw)
{
  return float(((raw & 0xFFFC) - 32768.5) / 32000.0);
}

} // namespace WvSamples

#endif

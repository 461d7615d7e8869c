#include "core/wvdecoder.h"

#include "core/wvsamples.h"

#include <QtEndian>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef WVSAMPLES_AVX2
#include <immintrin.h>
#endif

namespace {

// The families' words, as WvSamples decodes them one at a time. Their offsets
// and divisors are exact in float, and for each family the vector paths'
// single-precision quotient equals the double quotient rounded to float for
// every one of the 65536 words (the decoder's test checks all of them): eight
// float divisions cost less than four double ones and their conversions.
const WvDecoder::Layout KvrWords = {0, 0xFFFF, true, 0.5, 32767.0};
const WvDecoder::Layout Lx640Words = {0, 0xFFFF, true, 0.0, 32767.0};
const WvDecoder::Layout Wv16Words = {0x8000, 0xFFFF, true, 0.0, 32767.0};
const WvDecoder::Layout Wv14Words = {0, 0xFFFC, false, 32768.5, 32000.0};

#ifdef WVSAMPLES_AVX2
bool haveAvx2Fma()
{
  static const bool have = WvSamples::haveAvx2() && __builtin_cpu_supports("fma");
  return have;
}

// A layout's numbers, eight lanes wide.
struct Avx2Scale
{
  __m256 offset, divisor, reciprocal, gain;
};

__attribute__((target("avx2,fma"))) inline Avx2Scale avx2Scale(const WvDecoder::Layout& layout,
                                                               float gain)
{
  const float divisor = float(layout.divisor);
  return {_mm256_set1_ps(float(layout.offset)), _mm256_set1_ps(divisor),
          _mm256_set1_ps(1.0f / divisor), _mm256_set1_ps(gain)};
}

// (n - offset) / divisor for eight kept words n. The product by the
// reciprocal, corrected once by its remainder (which a fused multiply-add
// gives exactly), is the rounded quotient for every word of the families,
// at a fraction of a division's cost.
__attribute__((target("avx2,fma"))) inline __m256 quotientAvx2(const Avx2Scale& c, __m256i n)
{
  const __m256 a = _mm256_sub_ps(_mm256_cvtepi32_ps(n), c.offset);
  const __m256 q = _mm256_mul_ps(a, c.reciprocal);
  const __m256 remainder = _mm256_fnmadd_ps(q, c.divisor, a);
  return _mm256_fmadd_ps(remainder, c.reciprocal, q);
}

__attribute__((target("avx2,fma"))) int decodeAvx2Words(const WvDecoder::Layout& layout,
                                                        const uchar* words, int count, float gain,
                                                        float* values)
{
  const __m128i flip = _mm_set1_epi16(short(layout.flip));
  const __m128i keep = _mm_set1_epi16(short(layout.keep));
  const Avx2Scale scale = avx2Scale(layout, gain);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * k));
    w = _mm_and_si128(_mm_xor_si128(w, flip), keep);
    const __m256i n = layout.isSigned ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
    _mm256_storeu_ps(values + k, _mm256_mul_ps(quotientAvx2(scale, n), scale.gain));
  }
  return k;
}

// Eight samples a step: each 32-bit lane holds a sample's I word in its low
// half and its Q word in its high half, so shifts part them in place. The
// squares are rounded before they are added, as IqPower adds them (the
// library is built so that the compiler fuses no multiply-add of its own).
// Plain: signed words taken as they stand, gain 1, so neither masks nor the
// product by the gain change a value and both are left out.
template <bool Plain>
__attribute__((target("avx2,fma"))) int addPowersAvx2Words(const WvDecoder::Layout& layout,
                                                           const uchar* words, int count,
                                                           float gain, IqPower::LaneSums* lanes)
{
  const __m256i flip = _mm256_set1_epi16(short(layout.flip));
  const __m256i keep = _mm256_set1_epi16(short(layout.keep));
  const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
  const Avx2Scale scale = avx2Scale(layout, gain);
  __m256d s03 = _mm256_loadu_pd(lanes->s);
  __m256d s47 = _mm256_loadu_pd(lanes->s + 4);
  __m256 peak = _mm256_loadu_ps(lanes->m);
  int k = 0;
  for (; k + IqPower::Lanes <= count; k += IqPower::Lanes) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * k));
    if (!Plain)
      w = _mm256_and_si256(_mm256_xor_si256(w, flip), keep);
    const bool isSigned = Plain || layout.isSigned;
    const __m256i i =
        isSigned ? _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16) : _mm256_and_si256(w, lowHalf);
    const __m256i q = isSigned ? _mm256_srai_epi32(w, 16) : _mm256_srli_epi32(w, 16);
    const __m256 x =
        Plain ? quotientAvx2(scale, i) : _mm256_mul_ps(quotientAvx2(scale, i), scale.gain);
    const __m256 y =
        Plain ? quotientAvx2(scale, q) : _mm256_mul_ps(quotientAvx2(scale, q), scale.gain);
    const __m256 p = _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y));
    s03 = _mm256_add_pd(s03, _mm256_cvtps_pd(_mm256_castps256_ps128(p)));
    s47 = _mm256_add_pd(s47, _mm256_cvtps_pd(_mm256_extractf128_ps(p, 1)));
    // max(p, m) keeps m as std::max does.
    peak = _mm256_max_ps(p, peak);
  }
  _mm256_storeu_pd(lanes->s, s03);
  _mm256_storeu_pd(lanes->s + 4, s47);
  _mm256_storeu_ps(lanes->m, peak);
  return k;
}

// The compiler's AVX-512 headers leave the unused parts of a register
// undefined on purpose, which this compiler takes for a fault.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool haveAvx512()
{
  static const bool have = __builtin_cpu_supports("avx512f");
  return have;
}

// A layout's numbers, sixteen lanes wide.
struct Avx512Scale
{
  __m512 offset, divisor, reciprocal, gain;
};

__attribute__((target("avx512f"))) inline Avx512Scale avx512Scale(const WvDecoder::Layout& layout,
                                                                  float gain)
{
  const float divisor = float(layout.divisor);
  return {_mm512_set1_ps(float(layout.offset)), _mm512_set1_ps(divisor),
          _mm512_set1_ps(1.0f / divisor), _mm512_set1_ps(gain)};
}

// quotientAvx2 for sixteen kept words.
__attribute__((target("avx512f"))) inline __m512 quotientAvx512(const Avx512Scale& c, __m512i n)
{
  const __m512 a = _mm512_sub_ps(_mm512_cvtepi32_ps(n), c.offset);
  const __m512 q = _mm512_mul_ps(a, c.reciprocal);
  const __m512 remainder = _mm512_fnmadd_ps(q, c.divisor, a);
  return _mm512_fmadd_ps(remainder, c.reciprocal, q);
}

// The upper eight floats of sixteen.
__attribute__((target("avx512f"))) inline __m256 upperHalf(__m512 v)
{
  return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}

// addPowersAvx2Words sixteen samples a step. The eight lane sums sit in one
// register: the first eight samples' powers are added to it before the
// next eight's, the order of the narrower path.
template <bool Plain>
__attribute__((target("avx512f"))) int addPowersAvx512Words(const WvDecoder::Layout& layout,
                                                            const uchar* words, int count,
                                                            float gain, IqPower::LaneSums* lanes)
{
  const __m512i flip = _mm512_set1_epi16(short(layout.flip));
  const __m512i keep = _mm512_set1_epi16(short(layout.keep));
  const __m512i lowHalf = _mm512_set1_epi32(0xFFFF);
  const Avx512Scale scale = avx512Scale(layout, gain);
  __m512d sums = _mm512_loadu_pd(lanes->s);
  __m512 peak =
      _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_castps_pd(_mm256_loadu_ps(lanes->m))));
  const int Step = 2 * IqPower::Lanes;
  int k = 0;
  for (; k + Step <= count; k += Step) {
    __m512i w = _mm512_loadu_si512(words + 4 * k);
    if (!Plain)
      w = _mm512_and_si512(_mm512_xor_si512(w, flip), keep);
    const bool isSigned = Plain || layout.isSigned;
    const __m512i i =
        isSigned ? _mm512_srai_epi32(_mm512_slli_epi32(w, 16), 16) : _mm512_and_si512(w, lowHalf);
    const __m512i q = isSigned ? _mm512_srai_epi32(w, 16) : _mm512_srli_epi32(w, 16);
    const __m512 x =
        Plain ? quotientAvx512(scale, i) : _mm512_mul_ps(quotientAvx512(scale, i), scale.gain);
    const __m512 y =
        Plain ? quotientAvx512(scale, q) : _mm512_mul_ps(quotientAvx512(scale, q), scale.gain);
    const __m512 p = _mm512_add_ps(_mm512_mul_ps(x, x), _mm512_mul_ps(y, y));
    sums = _mm512_add_pd(sums, _mm512_cvtps_pd(_mm512_castps512_ps256(p)));
    sums = _mm512_add_pd(sums, _mm512_cvtps_pd(upperHalf(p)));
    // max(p, m) keeps m as std::max does.
    peak = _mm512_max_ps(p, peak);
  }
  _mm512_storeu_pd(lanes->s, sums);
  _mm256_storeu_ps(lanes->m, _mm256_max_ps(upperHalf(peak), _mm512_castps512_ps256(peak)));
  return k;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

} // namespace

bool WvDecoder::forFormat(WaveformFormat format, bool resolution16, WvDecoder* decoder)
{
  switch (format) {
  case WaveformFormat::Kvr:
  case WaveformFormat::Tld:
  case WaveformFormat::Pxn:
    *decoder = WvDecoder(KvrWords);
    return true;
  case WaveformFormat::Lx640:
    *decoder = WvDecoder(Lx640Words);
    return true;
  case WaveformFormat::Torv:
    *decoder = WvDecoder(resolution16 ? Wv16Words : Wv14Words);
    return true;
  case WaveformFormat::Unknown:
    break;
  }
  return false;
}

void WvDecoder::decode(const uchar* words, int count, float gain, float* values) const
{
  int k = decodeAvx2(words, count, gain, values);
  k += decodeSse2(words + 2 * k, count - k, gain, values + k);
  decodeScalar(words + 2 * k, count - k, gain, values + k);
}

void WvDecoder::decodeScalar(const uchar* words, int count, float gain, float* values) const
{
  for (int k = 0; k < count; ++k) {
    const quint16 kept =
        (qFromLittleEndian<quint16>(words + 2 * k) ^ m_layout.flip) & m_layout.keep;
    const int n = m_layout.isSigned ? int(qint16(kept)) : int(kept);
    values[k] = float((n - m_layout.offset) / m_layout.divisor) * gain;
  }
}

int WvDecoder::decodeSse2(const uchar* words, int count, float gain, float* values) const
{
  int k = 0;
#ifdef __SSE2__
  const __m128i flip = _mm_set1_epi16(short(m_layout.flip));
  const __m128i keep = _mm_set1_epi16(short(m_layout.keep));
  const __m128 offset = _mm_set1_ps(float(m_layout.offset));
  const __m128 divisor = _mm_set1_ps(float(m_layout.divisor));
  const __m128 scale = _mm_set1_ps(gain);
  for (; k + 4 <= count; k += 4) {
    __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + 2 * k));
    w = _mm_and_si128(_mm_xor_si128(w, flip), keep);
    // Each word into the high half of a 32-bit lane, then shifted down with
    // or without its sign.
    const __m128i high = _mm_unpacklo_epi16(_mm_setzero_si128(), w);
    const __m128i n = m_layout.isSigned ? _mm_srai_epi32(high, 16) : _mm_srli_epi32(high, 16);
    const __m128 f = _mm_div_ps(_mm_sub_ps(_mm_cvtepi32_ps(n), offset), divisor);
    _mm_storeu_ps(values + k, _mm_mul_ps(f, scale));
  }
#else
  Q_UNUSED(words);
  Q_UNUSED(count);
  Q_UNUSED(gain);
  Q_UNUSED(values);
#endif
  return k;
}

int WvDecoder::decodeAvx2(const uchar* words, int count, float gain, float* values) const
{
#ifdef WVSAMPLES_AVX2
  if (haveAvx2Fma())
    return decodeAvx2Words(m_layout, words, count, gain, values);
#else
  Q_UNUSED(words);
  Q_UNUSED(count);
  Q_UNUSED(gain);
  Q_UNUSED(values);
#endif
  return 0;
}

void WvDecoder::addPowers(const uchar* words, int count, float gain, IqPower::LaneSums* lanes) const
{
  // Samples decoded at a time without the fused path: a multiple of the
  // lanes, small enough to stay in the first-level cache.
  const int Step = 1024;
  float pairs[2 * Step];
  int k = addPowersAvx512(words, count, gain, lanes);
  k += addPowersAvx2(words + 4 * k, count - k, gain, lanes);
  while (k < count) {
    const int n = std::min(Step, count - k);
    decode(words + 4 * k, 2 * n, gain, pairs);
    IqPower::addTo(lanes, pairs, pairs + 1, n, 2);
    k += n;
  }
}

int WvDecoder::addPowersAvx2(const uchar* words, int count, float gain,
                             IqPower::LaneSums* lanes) const
{
#ifdef WVSAMPLES_AVX2
  if (!haveAvx2Fma())
    return 0;
  const bool plain =
      m_layout.isSigned && m_layout.flip == 0 && m_layout.keep == 0xFFFF && gain == 1.0f;
  return plain ? addPowersAvx2Words<true>(m_layout, words, count, gain, lanes)
               : addPowersAvx2Words<false>(m_layout, words, count, gain, lanes);
#else
  Q_UNUSED(words);
  Q_UNUSED(count);
  Q_UNUSED(gain);
  Q_UNUSED(lanes);
#endif
  return 0;
}

int WvDecoder::addPowersAvx512(const uchar* words, int count, float gain,
                               IqPower::LaneSums* lanes) const
{
#ifdef WVSAMPLES_AVX2
  if (!haveAvx512())
    return 0;
  const bool plain =
      m_layout.isSigned && m_layout.flip == 0 && m_layout.keep == 0xFFFF && gain == 1.0f;
  return plain ? addPowersAvx512Words<true>(m_layout, words, count, gain, lanes)
               : addPowersAvx512Words<false>(m_layout, words, count, gain, lanes);
#else
  Q_UNUSED(words);
  Q_UNUSED(count);
  Q_UNUSED(gain);
  Q_UNUSED(lanes);
  return 0;
#endif
}

#include "wvdecoder.h"

#include "wvsamples.h"

#include <QtEndian>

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
__attribute__((target("avx2"))) int decodeAvx2Words(const WvDecoder::Layout& layout,
                                                    const uchar* words, int count, float gain,
                                                    float* values)
{
  const __m128i flip = _mm_set1_epi16(short(layout.flip));
  const __m128i keep = _mm_set1_epi16(short(layout.keep));
  const __m256 offset = _mm256_set1_ps(float(layout.offset));
  const __m256 divisor = _mm256_set1_ps(float(layout.divisor));
  const __m256 scale = _mm256_set1_ps(gain);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * k));
    w = _mm_and_si128(_mm_xor_si128(w, flip), keep);
    const __m256i n = layout.isSigned ? _mm256_cvtepi16_epi32(w) : _mm256_cvtepu16_epi32(w);
    const __m256 f = _mm256_div_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(n), offset), divisor);
    _mm256_storeu_ps(values + k, _mm256_mul_ps(f, scale));
  }
  return k;
}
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
  int k = 0;
#ifdef WVSAMPLES_AVX2
  if (WvSamples::haveAvx2())
    k = decodeAvx2(words, count, gain, values);
#endif
  k += decodeSse2(words + 2 * k, count - k, gain, values + k);
  decodeScalar(words + 2 * k, count - k, gain, values + k);
}

void WvDecoder::decodeScalar(const uchar* words, int count, float gain, float* values) const
{
  for (int k = 0; k < count; ++k) {
    const quint16 kept = (qFromLittleEndian<quint16>(words + 2 * k) ^ m_layout.flip) & m_layout.keep;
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
  if (WvSamples::haveAvx2())
    return decodeAvx2Words(m_layout, words, count, gain, values);
#else
  Q_UNUSED(words);
  Q_UNUSED(count);
  Q_UNUSED(gain);
  Q_UNUSED(values);
#endif
  return 0;
}

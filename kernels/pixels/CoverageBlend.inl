// Body of the colour blend through coverage: four pixels a step in the SSE2 build, eight in
// the AVX2 build. Steps whose coverage is all 0 are skipped; an opaque colour over full
// coverage is stored without arithmetic.
#include "kernels/pixels/CoverageBlend.h"

#include "kernels/common/BuildBegin.inl"

namespace
{
inline uint32_t MixChannel(uint32_t d, uint32_t s, uint32_t a)
{
    return a == 255 ? s : a == 0 ? d : (d * (255 - a) + s * a) >> 8;
}

inline void BlendOne(uint32_t& pixel, uint32_t colour, uint8_t coverage)
{
    const uint32_t a = ((colour >> 24) + 1) * coverage >> 8;
    if (a == 0)
        return;
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= MixChannel(pixel >> shift & 0xFF, colour >> shift & 0xFF, a) << shift;
    pixel = out;
}

#if defined(__AVX2__)
// Eight pixels: the weight of each pixel is spread over its three colour bytes and the mix
// runs on 16-bit lanes; the exact cases (weight 0, weight 255, and the alpha byte) are
// selected per byte afterwards.
inline void BlendEight(uint32_t* pixels, uint64_t c8, uint32_t colour)
{
    const __m256i zero = _mm256_setzero_si256(), full16 = _mm256_set1_epi16(255);
    const __m256i alphaFactor = _mm256_set1_epi32(int32_t((colour >> 24) + 1));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0,
                                            -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i rgb = _mm256_set1_epi32(int32_t(colour & 0x00FFFFFFu));
    const __m256i s16 = _mm256_unpacklo_epi8(rgb, zero);

    __m256i* p = reinterpret_cast<__m256i*>(pixels);
    const __m256i d = _mm256_loadu_si256(p);
    const __m256i c32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(c8)));
    // (colour alpha + 1) * coverage fits 16 bits; the upper half of each lane stays 0.
    const __m256i a32 = _mm256_srli_epi32(_mm256_mullo_epi16(c32, alphaFactor), 8);
    const __m256i w = _mm256_shuffle_epi8(a32, spread);
    const __m256i wLo = _mm256_unpacklo_epi8(w, zero), wHi = _mm256_unpackhi_epi8(w, zero);
    const auto mix = [&](__m256i d16, __m256i w16) {
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(full16, w16)),
                                                  _mm256_mullo_epi16(s16, w16)),
                                 8);
    };
    const __m256i mixed =
        _mm256_packus_epi16(mix(_mm256_unpacklo_epi8(d, zero), wLo), mix(_mm256_unpackhi_epi8(d, zero), wHi));
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), alphaBytes);
    const __m256i take = _mm256_andnot_si256(alphaBytes, _mm256_cmpeq_epi32(a32, _mm256_set1_epi32(255)));
    _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_blendv_epi8(mixed, d, keep), rgb, take));
}
#else
// Mix(d, s, w) on eight 16-bit lanes with w = 0 and w = 255 selected exactly.
inline __m128i Mix(__m128i d, __m128i s, __m128i w)
{
    const __m128i full = _mm_set1_epi16(255);
    __m128i m = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, w)), _mm_mullo_epi16(s, w));
    m = _mm_srli_epi16(m, 8);
    const __m128i none = _mm_cmpeq_epi16(w, _mm_setzero_si128()), all = _mm_cmpeq_epi16(w, full);
    m = _mm_or_si128(_mm_andnot_si128(none, m), _mm_and_si128(none, d));
    return _mm_or_si128(_mm_andnot_si128(all, m), _mm_and_si128(all, s));
}

// Four pixels: alpha lanes get weight 0, so the target alpha stays.
inline void BlendFour(uint32_t* pixels, uint32_t c4, uint32_t colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour & 0x00FFFFFFu)), zero);
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaFactor = _mm_set1_epi16(int16_t((colour >> 24) + 1));
    __m128i* p = reinterpret_cast<__m128i*>(pixels);
    const __m128i d = _mm_loadu_si128(p);
    const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c4)), zero);
    const __m128i a16 = _mm_srli_epi16(_mm_mullo_epi16(c16, alphaFactor), 8);
    const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
    const __m128i wLo = _mm_and_si128(_mm_unpacklo_epi32(pairs, pairs), colourLanes);
    const __m128i wHi = _mm_and_si128(_mm_unpackhi_epi32(pairs, pairs), colourLanes);
    const __m128i lo = Mix(_mm_unpacklo_epi8(d, zero), s, wLo);
    const __m128i hi = Mix(_mm_unpackhi_epi8(d, zero), s, wHi);
    _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
}
#endif
} // namespace

void BlendColourByCoverage(uint32_t* pixels, const uint8_t* coverage, int32_t count, uint32_t colour)
{
    const bool opaque = colour >> 24 == 255;
    const uint32_t rgb = colour & 0x00FFFFFFu;
    int32_t i = 0;
#if defined(__AVX2__)
    for (; i + 8 <= count; i += 8)
    {
        uint64_t c8;
        std::memcpy(&c8, coverage + i, 8);
        // Skipped runs break the sequential stream the hardware would fetch ahead on.
        _mm_prefetch(reinterpret_cast<const char*>(pixels + i + 128), _MM_HINT_T0);
        if (c8 == 0)
            continue;
        if (opaque && c8 == ~uint64_t(0))
        {
            __m256i* p = reinterpret_cast<__m256i*>(pixels + i);
            const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
            _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), alphaBytes),
                                                   _mm256_set1_epi32(int32_t(rgb))));
            continue;
        }
        BlendEight(pixels + i, c8, colour);
    }
#else
    for (; i + 4 <= count; i += 4)
    {
        uint32_t c4;
        std::memcpy(&c4, coverage + i, 4);
        if (c4 == 0)
            continue;
        if (opaque && c4 == 0xFFFFFFFFu)
        {
            __m128i* p = reinterpret_cast<__m128i*>(pixels + i);
            const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
            _mm_storeu_si128(
                p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), alphaBytes), _mm_set1_epi32(int32_t(rgb))));
            continue;
        }
        BlendFour(pixels + i, c4, colour);
    }
#endif
    for (; i < count; ++i)
        BlendOne(pixels[i], colour, coverage[i]);
}

#include "kernels/common/BuildEnd.inl"

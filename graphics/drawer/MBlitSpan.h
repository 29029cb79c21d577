#pragma once

// Runs of pixels through one mode's operator, for the span walks: MBlitSpan<Mode>::Run with
// bitmap pixels as the source (blit form). AlphaBlend, the mode of nearly every image, has
// an SSE2 body with the same arithmetic as its operator.

#include "graphics/raster/MBlendOperators.h"

#include <emmintrin.h>

namespace MBlendSse
{
// Mix(d, s, w) on eight 16-bit lanes: (d * (255 - w) + s * w) >> 8, with w = 0 and w = 255
// selected exactly as the scalar operator does.
inline __m128i Mix(__m128i d, __m128i s, __m128i w)
{
    const __m128i full = _mm_set1_epi16(255);
    __m128i m = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, w)), _mm_mullo_epi16(s, w));
    m = _mm_srli_epi16(m, 8);
    const __m128i none = _mm_cmpeq_epi16(w, _mm_setzero_si128()), all = _mm_cmpeq_epi16(w, full);
    m = _mm_or_si128(_mm_andnot_si128(none, m), _mm_and_si128(none, d));
    return _mm_or_si128(_mm_andnot_si128(all, m), _mm_and_si128(all, s));
}

// The lanes of the colour channels of two pixels (alpha lanes 0, so the target alpha stays).
inline __m128i ColourLanes()
{
    return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
}
} // namespace MBlendSse

template <MBlendMode Mode> struct MBlitSpan
{
    static void Run(MColor* target, const MColor* source, int32_t count, uint8_t globalAlpha)
    {
        for (int32_t i = 0; i < count; ++i)
            MBlendOperatorFor<Mode>::Apply(target[i], source[i], MBlend::BlitAlpha(source[i], globalAlpha));
    }
};

template <> struct MBlitSpan<MBlendMode::AlphaBlend>
{
    static void Run(MColor* target, const MColor* source, int32_t count, uint8_t globalAlpha)
    {
        const __m128i zero = _mm_setzero_si128(), colourLanes = MBlendSse::ColourLanes();
        const __m128i g = _mm_set1_epi16(int16_t(globalAlpha)), one = _mm_set1_epi16(1);
        const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
        int32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
            const int alphaZero = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBytes), zero));
            if (alphaZero == 0xFFFF || globalAlpha == 0)
                continue;
            __m128i* p = reinterpret_cast<__m128i*>(target + i);
            const __m128i d = _mm_loadu_si128(p);
            if (globalAlpha == 255 &&
                _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBytes), alphaBytes)) == 0xFFFF)
            {
                _mm_storeu_si128(p,
                                 _mm_or_si128(_mm_and_si128(d, alphaBytes), _mm_andnot_si128(alphaBytes, s)));
                continue;
            }
            const auto weights = [&](__m128i s16) {
                __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
                a = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(a, one), g), 8);
                return _mm_and_si128(a, colourLanes);
            };
            const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
            const __m128i lo = MBlendSse::Mix(_mm_unpacklo_epi8(d, zero), sLo, weights(sLo));
            const __m128i hi = MBlendSse::Mix(_mm_unpackhi_epi8(d, zero), sHi, weights(sHi));
            _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
        }
        for (; i < count; ++i)
            MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(target[i], source[i],
                                                             MBlend::BlitAlpha(source[i], globalAlpha));
    }
};

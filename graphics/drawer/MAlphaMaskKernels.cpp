#include "graphics/drawer/MAlphaMaskKernels.h"

#include "graphics/MBlendOperators.h"
#include "graphics/drawer/MBlitSpan.h"
#include "graphics/drawer/MPixelWalks.h"

#include <cstring>

namespace
{
// One row of coverage through the point form of a mode's operator.
template <MBlendMode Mode> struct MaskSpan
{
    static void Run(MColor* target, const uint8_t* coverage, int32_t count, MColor colour)
    {
        for (int32_t i = 0; i < count; ++i)
            MBlendOperatorFor<Mode>::Apply(target[i], colour, MBlend::PointAlpha(colour, coverage[i]));
    }
};

// AlphaBlend, the mode of nearly every icon and glyph, four pixels at a time with the same
// arithmetic as its operator: Mix(d, s, a) per channel with a = 0 and a = 255 selected
// exactly, the target alpha kept. Groups without coverage are skipped.
template <> struct MaskSpan<MBlendMode::AlphaBlend>
{
    static void Run(MColor* target, const uint8_t* coverage, int32_t count, MColor colour)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i s = _mm_set_epi16(0, colour.r, colour.g, colour.b, 0, colour.r, colour.g, colour.b);
        const __m128i colourMask = MBlendSse::ColourLanes();
        const __m128i alphaFactor = _mm_set1_epi16(int16_t(colour.a + 1));
        const __m128i rgb = _mm_set1_epi32(int32_t(colour.Word() & 0x00FFFFFFu));
        const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
        const bool opaque = colour.a == 255;
        int32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            uint32_t c4;
            std::memcpy(&c4, coverage + i, 4);
            if (c4 == 0)
                continue;
            __m128i* p = reinterpret_cast<__m128i*>(target + i);
            const __m128i d = _mm_loadu_si128(p);
            if (opaque && c4 == 0xFFFFFFFFu)
            {
                _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(d, alphaBytes), rgb));
                continue;
            }
            const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c4)), zero);
            const __m128i a16 = _mm_srli_epi16(_mm_mullo_epi16(c16, alphaFactor), 8);
            const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
            const __m128i wLo = _mm_and_si128(_mm_unpacklo_epi32(pairs, pairs), colourMask);
            const __m128i wHi = _mm_and_si128(_mm_unpackhi_epi32(pairs, pairs), colourMask);
            const __m128i lo = MBlendSse::Mix(_mm_unpacklo_epi8(d, zero), s, wLo);
            const __m128i hi = MBlendSse::Mix(_mm_unpackhi_epi8(d, zero), s, wHi);
            _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
        }
        for (; i < count; ++i)
            MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(target[i], colour,
                                                             MBlend::PointAlpha(colour, coverage[i]));
    }
};

template <MBlendMode Mode> struct MaskKernel
{
    static void Run(MBitmap& target, MRect& dest, const MAlphaMask& mask, MPoint maskPosition,
                    const MColor* colour)
    {
        const MColor c = *colour;
        WalkMask(target, dest, mask, maskPosition, [c](MColor* row, const uint8_t* coverage, int32_t count) {
            MaskSpan<Mode>::Run(row, coverage, count, c);
        });
    }
    static constexpr MAlphaMaskKernel kFunction = &Run;
};
} // namespace

const std::array<MAlphaMaskKernel, kBlendModeCount> kAlphaMaskKernels =
    MakeBlendTable<MAlphaMaskKernel, MaskKernel>();

// Body of the pixel blend: four pixels a step in the SSE2 build, eight in the AVX2 build, on
// 16-bit lanes. Steps whose source is all transparent are skipped; an opaque step at full
// global alpha is stored without arithmetic.
#include "kernels/pixels/AlphaBlendSpan.h"

#include "kernels/common/BuildBegin.inl"

namespace
{
inline uint32_t MixChannel(uint32_t d, uint32_t s, uint32_t a)
{
    return a == 255 ? s : a == 0 ? d : (d * (255 - a) + s * a) >> 8;
}

inline void BlendOne(uint32_t& pixel, uint32_t source, uint32_t globalAlpha)
{
    const uint32_t a = ((source >> 24) + 1) * globalAlpha >> 8;
    if (a == 0)
        return;
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= MixChannel(pixel >> shift & 0xFF, source >> shift & 0xFF, a) << shift;
    pixel = out;
}

// One register of pixels: the steps below are written once for either width.
#if defined(__AVX2__)
using Pixels = __m256i;
constexpr int32_t kStep = 8;
inline Pixels Load(const uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint32_t* p, Pixels v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline Pixels Zero()
{
    return _mm256_setzero_si256();
}
inline Pixels Words(uint32_t w)
{
    return _mm256_set1_epi32(int32_t(w));
}
inline Pixels Halves(uint16_t h)
{
    return _mm256_set1_epi16(int16_t(h));
}
inline Pixels Quads(uint64_t q)
{
    return _mm256_set1_epi64x(int64_t(q));
}
inline Pixels And(Pixels a, Pixels b)
{
    return _mm256_and_si256(a, b);
}
inline Pixels AndNot(Pixels a, Pixels b)
{
    return _mm256_andnot_si256(a, b);
}
inline Pixels Or(Pixels a, Pixels b)
{
    return _mm256_or_si256(a, b);
}
inline int Mask(Pixels a)
{
    return _mm256_movemask_epi8(a);
}
inline Pixels Equal32(Pixels a, Pixels b)
{
    return _mm256_cmpeq_epi32(a, b);
}
inline Pixels Equal16(Pixels a, Pixels b)
{
    return _mm256_cmpeq_epi16(a, b);
}
inline Pixels Low8(Pixels a, Pixels b)
{
    return _mm256_unpacklo_epi8(a, b);
}
inline Pixels High8(Pixels a, Pixels b)
{
    return _mm256_unpackhi_epi8(a, b);
}
inline Pixels Mul16(Pixels a, Pixels b)
{
    return _mm256_mullo_epi16(a, b);
}
inline Pixels Add16(Pixels a, Pixels b)
{
    return _mm256_add_epi16(a, b);
}
inline Pixels Sub16(Pixels a, Pixels b)
{
    return _mm256_sub_epi16(a, b);
}
inline Pixels Shift8(Pixels a)
{
    return _mm256_srli_epi16(a, 8);
}
inline Pixels Pack(Pixels a, Pixels b)
{
    return _mm256_packus_epi16(a, b);
}
inline Pixels AlphaLanes(Pixels a)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF);
}
constexpr int kAllBytes = -1;
#else
using Pixels = __m128i;
constexpr int32_t kStep = 4;
inline Pixels Load(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint32_t* p, Pixels v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline Pixels Zero()
{
    return _mm_setzero_si128();
}
inline Pixels Words(uint32_t w)
{
    return _mm_set1_epi32(int32_t(w));
}
inline Pixels Halves(uint16_t h)
{
    return _mm_set1_epi16(int16_t(h));
}
inline Pixels Quads(uint64_t q)
{
    return _mm_set1_epi64x(int64_t(q));
}
inline Pixels And(Pixels a, Pixels b)
{
    return _mm_and_si128(a, b);
}
inline Pixels AndNot(Pixels a, Pixels b)
{
    return _mm_andnot_si128(a, b);
}
inline Pixels Or(Pixels a, Pixels b)
{
    return _mm_or_si128(a, b);
}
inline int Mask(Pixels a)
{
    return _mm_movemask_epi8(a);
}
inline Pixels Equal32(Pixels a, Pixels b)
{
    return _mm_cmpeq_epi32(a, b);
}
inline Pixels Equal16(Pixels a, Pixels b)
{
    return _mm_cmpeq_epi16(a, b);
}
inline Pixels Low8(Pixels a, Pixels b)
{
    return _mm_unpacklo_epi8(a, b);
}
inline Pixels High8(Pixels a, Pixels b)
{
    return _mm_unpackhi_epi8(a, b);
}
inline Pixels Mul16(Pixels a, Pixels b)
{
    return _mm_mullo_epi16(a, b);
}
inline Pixels Add16(Pixels a, Pixels b)
{
    return _mm_add_epi16(a, b);
}
inline Pixels Sub16(Pixels a, Pixels b)
{
    return _mm_sub_epi16(a, b);
}
inline Pixels Shift8(Pixels a)
{
    return _mm_srli_epi16(a, 8);
}
inline Pixels Pack(Pixels a, Pixels b)
{
    return _mm_packus_epi16(a, b);
}
inline Pixels AlphaLanes(Pixels a)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF);
}
constexpr int kAllBytes = 0xFFFF;
#endif

// (d * (255 - w) + s * w) >> 8 on 16-bit lanes, w = 0 and w = 255 selected exactly.
inline Pixels Mix(Pixels d, Pixels s, Pixels w)
{
    const Pixels full = Halves(255);
    const Pixels m = Shift8(Add16(Mul16(d, Sub16(full, w)), Mul16(s, w)));
    const Pixels none = Equal16(w, Zero()), all = Equal16(w, full);
    const Pixels kept = Or(AndNot(none, m), And(none, d));
    return Or(AndNot(all, kept), And(all, s));
}
} // namespace

void BlendPixelsOver(uint32_t* target, const uint32_t* source, int32_t count, uint32_t globalAlpha)
{
    const Pixels zero = Zero(), alphaBytes = Words(0xFF000000u);
    // The colour lanes of each pixel (alpha lanes weigh 0, so the target alpha stays).
    const Pixels colourLanes = Quads(0x0000FFFFFFFFFFFFull);
    const Pixels g = Halves(uint16_t(globalAlpha)), one = Halves(1);
    int32_t i = 0;
    for (; i + kStep <= count; i += kStep)
    {
        const Pixels s = Load(source + i);
        const Pixels sourceAlpha = And(s, alphaBytes);
        if (Mask(Equal32(sourceAlpha, zero)) == kAllBytes || globalAlpha == 0)
            continue;
        const Pixels d = Load(target + i);
        if (globalAlpha == 255 && Mask(Equal32(sourceAlpha, alphaBytes)) == kAllBytes)
        {
            Store(target + i, Or(And(d, alphaBytes), AndNot(alphaBytes, s)));
            continue;
        }
        const auto weights = [&](Pixels s16) {
            return And(Shift8(Mul16(Add16(AlphaLanes(s16), one), g)), colourLanes);
        };
        const Pixels sLo = Low8(s, zero), sHi = High8(s, zero);
        Store(target + i,
              Pack(Mix(Low8(d, zero), sLo, weights(sLo)), Mix(High8(d, zero), sHi, weights(sHi))));
    }
    for (; i < count; ++i)
        BlendOne(target[i], source[i], globalAlpha);
}

#include "kernels/common/BuildEnd.inl"

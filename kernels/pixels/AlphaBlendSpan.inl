// Body of the pixel blend: four pixels a step in the SSE2 build (the rest one by one), eight in
// the AVX2 build (the rest one masked step), on 16-bit lanes. Steps whose source is all
// transparent are skipped; an opaque step at full global alpha is stored without arithmetic.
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

#if defined(__AVX2__)
// Eight pixels, the weights worked out on 32-bit lanes (at global alpha 255 the weight is the
// source alpha itself: ((a + 1) * 255) >> 8 = a) and spread over the three colour bytes; the
// mix runs on 16-bit lanes and the exact cases (weight 0 and the alpha byte keep the target,
// weight 255 takes the source) are selected per byte afterwards.
inline __m256i BlendEight(__m256i d, __m256i s, __m256i g, bool fullAlpha)
{
    const __m256i zero = _mm256_setzero_si256(), full16 = _mm256_set1_epi16(255);
    const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0,
                                            -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    __m256i a32 = _mm256_srli_epi32(s, 24);
    if (!fullAlpha) // (a + 1) * g fits 16 bits; the upper half of each lane stays 0
        a32 = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_add_epi32(a32, _mm256_set1_epi32(1)), g), 8);
    const __m256i w = _mm256_shuffle_epi8(a32, spread);
    const auto mix = [&](__m256i d16, __m256i s16, __m256i w16) {
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(full16, w16)),
                                                  _mm256_mullo_epi16(s16, w16)),
                                 8);
    };
    const __m256i mixed = _mm256_packus_epi16(
        mix(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(w, zero)),
        mix(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(w, zero)));
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), alphaBytes);
    const __m256i take = _mm256_andnot_si256(alphaBytes, _mm256_cmpeq_epi32(a32, _mm256_set1_epi32(255)));
    return _mm256_blendv_epi8(_mm256_blendv_epi8(mixed, d, keep), s, take);
}
#else
// One register of pixels (the SSE2 build).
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

// (d * (255 - w) + s * w) >> 8 on 16-bit lanes, w = 0 and w = 255 selected exactly.
inline Pixels Mix(Pixels d, Pixels s, Pixels w)
{
    const Pixels full = Halves(255);
    const Pixels m = Shift8(Add16(Mul16(d, Sub16(full, w)), Mul16(s, w)));
    const Pixels none = Equal16(w, Zero()), all = Equal16(w, full);
    const Pixels kept = Or(AndNot(none, m), And(none, d));
    return Or(AndNot(all, kept), And(all, s));
}
#endif
} // namespace

#if defined(__AVX2__)
void BlendPixelsOver(uint32_t* target, const uint32_t* source, int32_t count, uint32_t globalAlpha)
{
    if (globalAlpha == 0 || count <= 0)
        return;
    const __m256i zero = _mm256_setzero_si256(), alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i g = _mm256_set1_epi32(int32_t(globalAlpha));
    const bool fullAlpha = globalAlpha == 255;
    const auto step = [&](__m256i s, auto load, auto store) {
        const __m256i sourceAlpha = _mm256_and_si256(s, alphaBytes);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sourceAlpha, zero)) == -1)
            return;
        const __m256i d = load();
        if (fullAlpha && _mm256_movemask_epi8(_mm256_cmpeq_epi32(sourceAlpha, alphaBytes)) == -1)
            return store(
                _mm256_or_si256(_mm256_and_si256(d, alphaBytes), _mm256_andnot_si256(alphaBytes, s)));
        store(BlendEight(d, s, g, fullAlpha));
    };
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256i* t = reinterpret_cast<__m256i*>(target + i);
        step(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i)),
            [&] { return _mm256_loadu_si256(t); }, [&](__m256i v) { _mm256_storeu_si256(t, v); });
    }
    if (i == count)
        return;
    // The tail as one masked step: the lanes past the end read as transparent and are not written.
    const __m256i lanes =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* t = reinterpret_cast<int*>(target + i);
    step(
        _mm256_maskload_epi32(reinterpret_cast<const int*>(source + i), lanes),
        [&] { return _mm256_maskload_epi32(t, lanes); },
        [&](__m256i v) { _mm256_maskstore_epi32(t, lanes, v); });
}
#else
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
#endif

#include "kernels/common/BuildEnd.inl"

// Body of the bilinear row: two samples a step in 128-bit registers (each 64-bit half holds a
// pixel and its right neighbour); the AVX2 build takes eight a step first, the same steps in
// both 128-bit lanes.
#include "kernels/pixels/BilinearRow.h"

#include "kernels/common/BuildBegin.inl"

namespace
{
// Samples i and i + 1 of a row pair, mixed across and down, in 16-bit lanes 0-3 and 4-7. Both
// samples' weight pairs come in one load: lanes low, high of the first, low, high of the second.
inline __m128i TwoSamples(const uint32_t* top, const uint32_t* bottom, const int32_t* x0,
                          const uint32_t* weights, int32_t i, __m128i upperWeight, __m128i lowerWeight)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + i));
    const __m128i first =
        _mm_unpacklo_epi64(_mm_shufflelo_epi16(pairs, 0x00), _mm_shufflelo_epi16(pairs, 0x55));
    const __m128i second =
        _mm_unpacklo_epi64(_mm_shufflelo_epi16(pairs, 0xAA), _mm_shufflelo_epi16(pairs, 0xFF));
    const auto across = [&](const uint32_t* row) {
        const __m128i pixels =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[i])),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[i + 1])));
        const __m128i a = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), first),
                      b = _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), second);
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
    };
    const __m128i upper = across(top), lower = across(bottom);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(upper, upperWeight), _mm_mullo_epi16(lower, lowerWeight)), 8);
}

#if defined(__AVX2__)
// Samples i to i + 3 as TwoSamples makes them: i and i + 1 in the low lane, i + 2 and i + 3 in
// the high one.
inline __m256i FourSamples(const uint32_t* top, const uint32_t* bottom, const int32_t* x0,
                           const uint32_t* weights, int32_t i, __m256i upperWeight, __m256i lowerWeight)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pairs = _mm256_permute4x64_epi64(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i))), 0x50);
    const __m256i first =
        _mm256_unpacklo_epi64(_mm256_shufflelo_epi16(pairs, 0x00), _mm256_shufflelo_epi16(pairs, 0x55));
    const __m256i second =
        _mm256_unpacklo_epi64(_mm256_shufflelo_epi16(pairs, 0xAA), _mm256_shufflelo_epi16(pairs, 0xFF));
    const auto load = [&](const uint32_t* row, int32_t k) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[k])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0[k + 1])));
    };
    const auto across = [&](const uint32_t* row) {
        const __m256i pixels =
            _mm256_inserti128_si256(_mm256_castsi128_si256(load(row, i)), load(row, i + 2), 1);
        const __m256i a = _mm256_mullo_epi16(_mm256_unpacklo_epi8(pixels, zero), first),
                      b = _mm256_mullo_epi16(_mm256_unpackhi_epi8(pixels, zero), second);
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)),
                                 8);
    };
    const __m256i upper = across(top), lower = across(bottom);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(upper, upperWeight), _mm256_mullo_epi16(lower, lowerWeight)), 8);
}
#endif
} // namespace

void BilinearRowPixels(uint32_t* out, const uint32_t* top, const uint32_t* bottom, const int32_t* x0,
                       const uint32_t* weights, int32_t count, uint32_t vertical)
{
    const __m128i upperWeight = _mm_set1_epi16(int16_t(vertical & 0xFFFF)),
                  lowerWeight = _mm_set1_epi16(int16_t(vertical >> 16));
    int32_t i = 0;
#if defined(__AVX2__)
    const __m256i upper8 = _mm256_set1_epi16(int16_t(vertical & 0xFFFF)),
                  lower8 = _mm256_set1_epi16(int16_t(vertical >> 16));
    for (; i + 8 <= count; i += 8)
    {
        // The pack works per lane: samples 0 1 4 5 | 2 3 6 7, put in order by the permute.
        const __m256i packed =
            _mm256_packus_epi16(FourSamples(top, bottom, x0, weights, i, upper8, lower8),
                                FourSamples(top, bottom, x0, weights, i + 4, upper8, lower8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
#endif
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i),
            _mm_packus_epi16(TwoSamples(top, bottom, x0, weights, i, upperWeight, lowerWeight),
                             TwoSamples(top, bottom, x0, weights, i + 2, upperWeight, lowerWeight)));
    for (; i < count; ++i)
    {
        // The last odd sample: a step of two whose second sample repeats it.
        const int32_t columns[2] = {x0[i], x0[i]};
        const uint32_t pair[2] = {weights[i], weights[i]};
        const __m128i two = TwoSamples(top, bottom, columns, pair, 0, upperWeight, lowerWeight);
        const int32_t pixel = _mm_cvtsi128_si32(_mm_packus_epi16(two, two));
        std::memcpy(out + i, &pixel, sizeof pixel);
    }
}

#include "kernels/common/BuildEnd.inl"

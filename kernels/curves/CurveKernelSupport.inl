// Per-build helpers of the curve-shape evaluators: half-width vectors, truncation, floor,
// square root and the block drivers that walk ramps and input arrays. Included by the
// family's .inl files inside the build namespace (after BuildBegin.inl).

// Floats with the lane count of a double vector, and matching integers.
using VFh = Vec<float, kDoubleLanes>;
using VIh = Vec<int32_t, kDoubleLanes>;
static inline VD Widen(VFh v)
{
    return __builtin_convertvector(v, VD);
}
static inline VFh Narrow(VD v)
{
    return __builtin_convertvector(v, VFh);
}
// Two double vectors rounded to float and joined into one float vector.
static inline VF Narrow(VD lo, VD hi)
{
    const VFh a = Narrow(lo), b = Narrow(hi);
#if defined(__AVX512F__)
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
#elif defined(__AVX2__)
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
#else
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
#endif
}

// Truncation to int32 lanes is TruncToInt (kernels/common/VectorOps.inl).
static inline VF ToReal(VI v)
{
    return __builtin_convertvector(v, VF);
}
static inline VD ToReal(VIh v)
{
    return __builtin_convertvector(v, VD);
}
static inline float ToReal(int32_t v)
{
    return float(v);
}
static inline VL Widen(VIh v)
{
    return __builtin_convertvector(v, VL);
}

// Lowest bit of a truncated index as a lane mask for choosing between two values.
static inline VI IsEven(VI index)
{
    return (index & 1) == 0;
}
static inline VL IsEven(VIh index)
{
    return (Widen(index) & 1) == 0;
}
static inline bool IsEven(int32_t index)
{
    return (index & 1) == 0;
}

// Rounding toward minus infinity, identical to floorf/floor for every input.
static inline VF Floor(VF x)
{
#if defined(__AVX512F__)
    return (VF)_mm512_maskz_roundscale_ps(0xFFFF, (__m512)x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
#elif defined(__AVX2__)
    return (VF)_mm256_floor_ps((__m256)x);
#else
    // Truncate through integers and step down where that rounded up; magnitudes from 2^23
    // on are whole already (and NaN passes). The sign bit of x is kept, so -0 stays -0.
    const VF t = ToReal(TruncToInt(x));
    const VF down = (VF)((VI)(t > x) & (VI)Splat<VF>(1.0f));
    const VF floored = (VF)((VU)(t - down) | ((VU)x & 0x80000000u));
    return Abs(x) < Splat<VF>(8388608.0f) ? floored : x;
#endif
}
static inline VD Floor(VD x)
{
#if defined(__AVX512F__)
    return (VD)_mm512_maskz_roundscale_pd(0xFF, (__m512d)x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
#elif defined(__AVX2__)
    return (VD)_mm256_floor_pd((__m256d)x);
#else
    // Round |x| to an integer by adding and removing 2^52, give it x's sign and step down
    // where that rounded up; magnitudes from 2^52 on are whole already (and NaN passes).
    // floor keeps the sign of x in every case, -0 included.
    const VD magnitude = Abs(x);
    const VUL sign = (VUL)x & 0x8000000000000000ull;
    const VD t = (VD)((VUL)((magnitude + 0x1p52) - 0x1p52) | sign);
    const VD down = (VD)((VL)(t > x) & (VL)Splat<VD>(1.0));
    const VD floored = (VD)((VUL)(t - down) | sign);
    return magnitude < Splat<VD>(0x1p52) ? floored : x;
#endif
}
static inline float Floor(float x)
{
    return __builtin_floorf(x);
}
static inline double Floor(double x)
{
    return __builtin_floor(x);
}

static inline VD Sqrt(VD x)
{
#if defined(__AVX512F__)
    return (VD)_mm512_maskz_sqrt_pd(0xFF, (__m512d)x);
#elif defined(__AVX2__)
    return (VD)_mm256_sqrt_pd((__m256d)x);
#else
    return (VD)_mm_sqrt_pd((__m128d)x);
#endif
}
static inline double Sqrt(double x)
{
    return __builtin_sqrt(x);
}

// ---- Block drivers. `shape` is a generic lambda taking a vector or a scalar position. ----

// Float positions, float arithmetic: out[i] = shape(in[i]).
template <typename Shape> static inline void MapFloat(float* out, const float* in, int32_t count, Shape shape)
{
    int32_t i = 0;
    for (; i + 2 * kFloatLanes <= count; i += 2 * kFloatLanes)
    {
        const VF a = shape(Load<VF>(in + i));
        const VF b = shape(Load<VF>(in + i + kFloatLanes));
        Store(out + i, a);
        Store(out + i + kFloatLanes, b);
    }
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(out + i, shape(Load<VF>(in + i)));
    for (; i < count; ++i)
        out[i] = shape(in[i]);
}

// Ramp positions carried in double (lane k of the first block at start + k * step, every
// lane advancing by the block's width), rounded to float for a float-arithmetic shape.
// The tail restarts from start + i0 * step and adds step per element.
template <typename Shape>
static inline void RampFloat(float* out, double start, double step, int32_t count, Shape shape)
{
    int32_t i = 0;
    if (count >= kFloatLanes)
    {
        const VD lanes = LaneIndexD();
        VD lo = Fma(Splat<VD>(step), lanes, Splat<VD>(start));
        VD hi = Fma(Splat<VD>(step), lanes + double(kDoubleLanes), Splat<VD>(start));
        const VD advance = Splat<VD>(step * double(kFloatLanes));
        for (; i + kFloatLanes <= count; i += kFloatLanes)
        {
            Store(out + i, shape(Narrow(lo, hi)));
            lo += advance;
            hi += advance;
        }
    }
    double x = Fma(double(i), step, start);
    for (; i < count; ++i, x += step)
        out[i] = shape(float(x));
}

// Float positions widened to double, double arithmetic, result rounded to float once.
template <typename Shape>
static inline void MapWidened(float* out, const float* in, int32_t count, Shape shape)
{
    int32_t i = 0;
    for (; i + 2 * kDoubleLanes <= count; i += 2 * kDoubleLanes)
    {
        const VD a = shape(Widen(Load<VFh>(in + i)));
        const VD b = shape(Widen(Load<VFh>(in + i + kDoubleLanes)));
        Store(out + i, Narrow(a, b));
    }
    for (; i + kDoubleLanes <= count; i += kDoubleLanes)
        Store(out + i, Narrow(shape(Widen(Load<VFh>(in + i)))));
    for (; i < count; ++i)
        out[i] = float(shape(double(in[i])));
}

// Double ramp positions, double arithmetic, result rounded to float once.
template <typename Shape>
static inline void RampWidened(float* out, double start, double step, int32_t count, Shape shape)
{
    int32_t i = 0;
    if (count >= kDoubleLanes)
    {
        VD x = Fma(Splat<VD>(step), LaneIndexD(), Splat<VD>(start));
        const VD advance = Splat<VD>(step * double(kDoubleLanes));
        for (; i + 2 * kDoubleLanes <= count; i += 2 * kDoubleLanes)
        {
            const VD a = shape(x);
            const VD b = shape(x + advance);
            Store(out + i, Narrow(a, b));
            x += advance + advance;
        }
        for (; i + kDoubleLanes <= count; i += kDoubleLanes)
        {
            Store(out + i, Narrow(shape(x)));
            x += advance;
        }
    }
    double x = Fma(double(i), step, start);
    for (; i < count; ++i, x += step)
        out[i] = float(shape(x));
}

// Double positions, double arithmetic, double results.
template <typename Shape>
static inline void MapDouble(double* out, const double* in, int32_t count, Shape shape)
{
    int32_t i = 0;
    for (; i + 2 * kDoubleLanes <= count; i += 2 * kDoubleLanes)
    {
        const VD a = shape(Load<VD>(in + i));
        const VD b = shape(Load<VD>(in + i + kDoubleLanes));
        Store(out + i, a);
        Store(out + i + kDoubleLanes, b);
    }
    for (; i + kDoubleLanes <= count; i += kDoubleLanes)
        Store(out + i, shape(Load<VD>(in + i)));
    for (; i < count; ++i)
        out[i] = shape(in[i]);
}

template <typename Shape>
static inline void RampDouble(double* out, double start, double step, int32_t count, Shape shape)
{
    int32_t i = 0;
    if (count >= kDoubleLanes)
    {
        VD x = Fma(Splat<VD>(step), LaneIndexD(), Splat<VD>(start));
        const VD advance = Splat<VD>(step * double(kDoubleLanes));
        for (; i + 2 * kDoubleLanes <= count; i += 2 * kDoubleLanes)
        {
            const VD a = shape(x);
            const VD b = shape(x + advance);
            Store(out + i, a);
            Store(out + i + kDoubleLanes, b);
            x += advance + advance;
        }
        for (; i + kDoubleLanes <= count; i += kDoubleLanes)
        {
            Store(out + i, shape(x));
            x += advance;
        }
    }
    double x = Fma(double(i), step, start);
    for (; i < count; ++i, x += step)
        out[i] = shape(x);
}

// The vector blocks of the power and sine shapes cover the first `blocked` elements (the
// rest goes to the library function one element at a time). A part shorter than one
// vector is computed in a zero-padded register, so every blocked element takes the vector
// routine whatever the build's width.
template <typename VectorShape, typename ScalarShape>
static inline void MapFloatBlocked(float* out, const float* in, int32_t count, int32_t blocked,
                                   VectorShape vectorShape, ScalarShape scalarShape)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= blocked; i += kFloatLanes)
        Store(out + i, vectorShape(Load<VF>(in + i)));
    if (i < blocked)
    {
        float lanes[kFloatLanes] = {};
        std::memcpy(lanes, in + i, sizeof(float) * size_t(blocked - i));
        Store(lanes, vectorShape(Load<VF>(lanes)));
        std::memcpy(out + i, lanes, sizeof(float) * size_t(blocked - i));
        i = blocked;
    }
    for (; i < count; ++i)
        out[i] = scalarShape(in[i]);
}

template <typename VectorShape, typename ScalarShape>
static inline void MapDoubleBlocked(double* out, const double* in, int32_t count, int32_t blocked,
                                    VectorShape vectorShape, ScalarShape scalarShape)
{
    int32_t i = 0;
    for (; i + kDoubleLanes <= blocked; i += kDoubleLanes)
        Store(out + i, vectorShape(Load<VD>(in + i)));
    if (i < blocked)
    {
        double lanes[kDoubleLanes] = {};
        std::memcpy(lanes, in + i, sizeof(double) * size_t(blocked - i));
        Store(lanes, vectorShape(Load<VD>(lanes)));
        std::memcpy(out + i, lanes, sizeof(double) * size_t(blocked - i));
        i = blocked;
    }
    for (; i < count; ++i)
        out[i] = scalarShape(in[i]);
}

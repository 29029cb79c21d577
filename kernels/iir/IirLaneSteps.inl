// Independent chains of sections in the four lanes of a double vector (ProcessBiquadLanes), the
// same code in every build, included by both section bodies inside the build namespace. One
// section's recursion waits one multiply-add per sample; four chains side by side fill the time
// a single chain would spend waiting.
//
// Each chunk first runs without the clamp and the reset, summing the magnitudes of every output:
// a sum below the clamp limit proves that no output was clamped nor non-finite (a rounded sum of
// magnitudes is never below one of them, and a NaN or infinity stays in it), so the run gave the
// per-sample step's bits. Otherwise the chunk is done again lane by lane with the step itself,
// from the states it started with. The sum takes an and and an add, which leave the two
// multiply-add pipes to the recursion (a sum of squares took a third of a section's share).

static constexpr int32_t kLaneChunk = 64;
static constexpr int32_t kLaneGroup = 2;  // sections run over a chunk at once, in registers
static constexpr int32_t kLanesHeld = 16; // sections read once per call; more are read per chunk

// One section's coefficients and state in the four lanes. A lane without this section has zero
// coefficients and passes its signal on unchanged (`active` is 0 there).
struct LaneSection
{
    D4 b0, b1, b2, a1, a2;
    D4 y1, x1, y2, x2;
    L4 active;
    bool full; // every lane in use has this section
};

// The lanes' section counts for one call: lanes from the lane count on hold none. `least` is the
// fewest sections of a lane in use, so section i is in every such lane when i < least.
struct LaneCounts
{
    int32_t counts[4];
    int32_t least;
    L4 wide; // the counts again, to compare with a section index in one step
};

static inline LaneCounts CountLaneSections(const BiquadLanes& lanes, int32_t laneCount)
{
    LaneCounts c;
    c.least = lanes.sectionCounts[0];
    for (int32_t l = 0; l < 4; ++l)
    {
        c.counts[l] = l < laneCount ? lanes.sectionCounts[l] : 0;
        if (l < laneCount)
            c.least = Min(c.least, c.counts[l]);
    }
    c.wide = L4{c.counts[0], c.counts[1], c.counts[2], c.counts[3]};
    return c;
}

#if defined(__AVX__)
// Four rows of four doubles turned into four columns: a lane's fields into a field's lanes, a
// lane's samples into a sample's lanes, and back.
static inline void Transpose4(D4& r0, D4& r1, D4& r2, D4& r3)
{
    const D4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6),
             t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    const D4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6),
             t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// What a lane without the section reads: zero coefficients, a silent state.
alignas(32) static constexpr double kLaneZeros[8] = {};

// The record keeps b0 c1 b1 c2 b2 in a row and the state y1 x1 y2 x2: each lane's first four
// coefficients and its state are one load each, turned into the section's columns together.
static inline void ReadLaneSection(const BiquadLanes& lanes, const LaneCounts& c, int32_t index,
                                   LaneSection& s)
{
    const double* coefficients[4];
    const double* history[4];
    for (int32_t l = 0; l < 4; ++l)
    {
        coefficients[l] = history[l] = kLaneZeros;
        if (index < c.counts[l])
        {
            MBiquadState* state = lanes.states[l][index];
            TakeSectionLayout(state);
            coefficients[l] = &lanes.filters[l][index]->b0;
            history[l] = &state->y1;
        }
    }
    const int64_t at = index;
    const L4 active = c.wide > L4{at, at, at, at};
    D4 b0 = Load<D4>(coefficients[0]), a1 = Load<D4>(coefficients[1]), b1 = Load<D4>(coefficients[2]),
       a2 = Load<D4>(coefficients[3]);
    Transpose4(b0, a1, b1, a2);
    D4 y1 = Load<D4>(history[0]), x1 = Load<D4>(history[1]), y2 = Load<D4>(history[2]),
       x2 = Load<D4>(history[3]);
    Transpose4(y1, x1, y2, x2);
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = D4{coefficients[0][4], coefficients[1][4], coefficients[2][4], coefficients[3][4]};
    s.a1 = a1;
    s.a2 = a2;
    s.y1 = y1;
    s.x1 = x1;
    s.y2 = y2;
    s.x2 = x2;
    s.active = active;
    s.full = index < c.least;
}

static inline void WriteLaneSection(const BiquadLanes& lanes, const LaneCounts& c, int32_t index,
                                    const LaneSection& s)
{
    D4 rows[4] = {s.y1, s.x1, s.y2, s.x2};
    Transpose4(rows[0], rows[1], rows[2], rows[3]);
    for (int32_t l = 0; l < 4; ++l)
        if (index < c.counts[l])
        {
            MBiquadState* state = lanes.states[l][index];
            Store<D4>(&state->y1, rows[l]);
            state->layout = MBiquadState::kSection;
        }
}
#else
static inline void ReadLaneSection(const BiquadLanes& lanes, const LaneCounts& c, int32_t index,
                                   LaneSection& s)
{
    // Gathered in registers and stored once: clearing the whole record first compiles to a
    // string store, which costs more to start than the section's few blocks of work.
    D4 b0{}, b1{}, b2{}, a1{}, a2{}, y1{}, x1{}, y2{}, x2{};
    L4 active{};
    // Lanes past the count run zero coefficients on their copy of the first input and are
    // never written out: they need no select.
    for (int32_t l = 0; l < 4; ++l)
    {
        if (index >= c.counts[l])
            continue;
        const BiquadRecord& f = *lanes.filters[l][index];
        MBiquadState* state = lanes.states[l][index];
        TakeSectionLayout(state);
        b0[l] = f.b0;
        b1[l] = f.b1;
        b2[l] = f.b2;
        a1[l] = f.c1;
        a2[l] = f.c2;
        y1[l] = state->y1;
        x1[l] = state->x1;
        y2[l] = state->y2;
        x2[l] = state->x2;
        active[l] = -1;
    }
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = b2;
    s.a1 = a1;
    s.a2 = a2;
    s.y1 = y1;
    s.x1 = x1;
    s.y2 = y2;
    s.x2 = x2;
    s.active = active;
    s.full = index < c.least;
}

static inline void WriteLaneSection(const BiquadLanes& lanes, const LaneCounts& c, int32_t index,
                                    const LaneSection& s)
{
    for (int32_t l = 0; l < 4; ++l)
        if (index < c.counts[l])
            *lanes.states[l][index] = MBiquadState{s.y1[l], s.x1[l], s.y2[l], s.x2[l]};
}
#endif

// kCount sections over a chunk without clamp or reset; false (and nothing kept) when an output
// may have needed either.
template <int kCount> static bool LaneGroupFast(LaneSection* sections, const D4* in, D4* out, int32_t length)
{
    D4 y1[kCount], x1[kCount], y2[kCount], x2[kCount], magnitude[kCount];
    for (int s = 0; s < kCount; ++s)
    {
        y1[s] = sections[s].y1;
        x1[s] = sections[s].x1;
        y2[s] = sections[s].y2;
        x2[s] = sections[s].x2;
        magnitude[s] = D4{};
    }
    for (int32_t t = 0; t < length; ++t)
    {
        D4 x = in[t];
        for (int s = 0; s < kCount; ++s)
        {
            const LaneSection& c = sections[s];
            D4 y;
            // The baseline's two roundings written out: a four-double Fma there would pass
            // vectors wider than its registers.
            if constexpr (kFusedMultiplyAdd)
            {
                y = Fma(c.a1, y1[s], Fma(c.a2, y2[s], Fma(c.b2, x2[s], Fma(c.b1, x1[s], c.b0 * x))));
            }
            else
            {
                y = c.a1 * y1[s] + (c.a2 * y2[s] + (c.b2 * x2[s] + (c.b1 * x1[s] + c.b0 * x)));
            }
            // |y| written out: Abs would pass a four-double vector, wider than the baseline's registers.
            magnitude[s] += (D4)((L4)y & 0x7FFFFFFFFFFFFFFF);
            y2[s] = y1[s];
            x2[s] = x1[s];
            y1[s] = y;
            x1[s] = x;
            // The pass of a lane without this section stays off the recursion: its own state
            // only ever sees zero coefficients.
            x = c.full ? y : (c.active ? y : x);
        }
        out[t] = x;
    }
    // Every sum below the limit, a NaN counting as above it.
    const D4 limit = {kClampLimit, kClampLimit, kClampLimit, kClampLimit};
    L4 below = magnitude[0] < limit;
    for (int s = 1; s < kCount; ++s)
        below &= magnitude[s] < limit;
#if defined(__AVX__)
    if (_mm256_movemask_pd((__m256d)below) != 0xF)
        return false;
#else
    if (!(below[0] & below[1] & below[2] & below[3]))
        return false;
#endif
    for (int s = 0; s < kCount; ++s)
    {
        sections[s].y1 = y1[s];
        sections[s].x1 = x1[s];
        sections[s].y2 = y2[s];
        sections[s].x2 = x2[s];
    }
    return true;
}

// The same chunk lane by lane with the per-sample step.
static void LaneGroupExact(LaneSection* sections, int32_t count, const D4* in, D4* out, int32_t length)
{
    for (int l = 0; l < 4; ++l)
    {
        SectionCoefficients c[kLaneGroup];
        double y1[kLaneGroup], x1[kLaneGroup], y2[kLaneGroup], x2[kLaneGroup];
        for (int32_t s = 0; s < count; ++s)
        {
            const LaneSection& k = sections[s];
            c[s] = {k.b0[l], k.a1[l], k.b1[l], k.a2[l], k.b2[l]};
            y1[s] = k.y1[l];
            x1[s] = k.x1[l];
            y2[s] = k.y2[l];
            x2[s] = k.x2[l];
        }
        for (int32_t t = 0; t < length; ++t)
        {
            double x = in[t][l];
            for (int32_t s = 0; s < count; ++s)
                if (sections[s].active[l])
                    x = SectionStep<true>(c[s], x, y1[s], x1[s], y2[s], x2[s]);
            out[t][l] = x;
        }
        for (int32_t s = 0; s < count; ++s)
        {
            sections[s].y1[l] = y1[s];
            sections[s].x1[l] = x1[s];
            sections[s].y2[l] = y2[s];
            sections[s].x2[l] = x2[s];
        }
    }
}

// The fast pass of a group; false (nothing kept) when the exact pass must run. Both may run in
// place (out == in): each reads a sample before it writes it.
static inline bool LaneGroup(LaneSection* sections, int32_t count, const D4* in, D4* out, int32_t length)
{
    return count == 1 ? LaneGroupFast<1>(sections, in, out, length)
                      : LaneGroupFast<kLaneGroup>(sections, in, out, length);
}

#if defined(__AVX__)
// Four floats as doubles and back, one instruction each (the generic conversion comes out as
// two halves and an insert).
static inline void FloatsToDoubles(const float* p, D4& v)
{
    v = (D4)_mm256_cvtps_pd(_mm_loadu_ps(p));
}

static inline void DoublesToFloats(const D4& v, float* p)
{
    _mm_storeu_ps(p, _mm256_cvtpd_ps((__m256d)v));
}
#endif

// Four samples of each lane's input as doubles, one vector per sample. The baseline works on
// the two halves of each vector: four-double shuffles there go through memory.
static inline void GatherLanes(const float* const* inputs, int32_t at, int32_t length, D4* out)
{
    int32_t t = 0;
    for (; t + 4 <= length; t += 4)
    {
#if defined(__AVX__)
        D4 r0, r1, r2, r3;
        FloatsToDoubles(inputs[0] + at + t, r0);
        FloatsToDoubles(inputs[1] + at + t, r1);
        FloatsToDoubles(inputs[2] + at + t, r2);
        FloatsToDoubles(inputs[3] + at + t, r3);
        Transpose4(r0, r1, r2, r3);
        out[t] = r0;
        out[t + 1] = r1;
        out[t + 2] = r2;
        out[t + 3] = r3;
#else
        __m128d early[4], late[4]; // samples 0, 1 and 2, 3 of each lane
        for (int l = 0; l < 4; ++l)
        {
            const __m128 row = _mm_loadu_ps(inputs[l] + at + t);
            early[l] = _mm_cvtps_pd(row);
            late[l] = _mm_cvtps_pd(_mm_movehl_ps(row, row));
        }
        double* d = reinterpret_cast<double*>(out + t);
        _mm_store_pd(d, _mm_unpacklo_pd(early[0], early[1]));
        _mm_store_pd(d + 2, _mm_unpacklo_pd(early[2], early[3]));
        _mm_store_pd(d + 4, _mm_unpackhi_pd(early[0], early[1]));
        _mm_store_pd(d + 6, _mm_unpackhi_pd(early[2], early[3]));
        _mm_store_pd(d + 8, _mm_unpacklo_pd(late[0], late[1]));
        _mm_store_pd(d + 10, _mm_unpacklo_pd(late[2], late[3]));
        _mm_store_pd(d + 12, _mm_unpackhi_pd(late[0], late[1]));
        _mm_store_pd(d + 14, _mm_unpackhi_pd(late[2], late[3]));
#endif
    }
    for (; t < length; ++t)
        out[t] = D4{double(inputs[0][at + t]), double(inputs[1][at + t]), double(inputs[2][at + t]),
                    double(inputs[3][at + t])};
}

static inline void ScatterLanes(const D4* in, int32_t laneCount, float* const* outputs, int32_t at,
                                int32_t length)
{
    int32_t t = 0;
    for (; t + 4 <= length; t += 4)
    {
#if defined(__AVX__)
        D4 rows[4] = {in[t], in[t + 1], in[t + 2], in[t + 3]};
        Transpose4(rows[0], rows[1], rows[2], rows[3]);
        for (int32_t l = 0; l < laneCount; ++l)
            DoublesToFloats(rows[l], outputs[l] + at + t);
#else
        const double* d = reinterpret_cast<const double*>(in + t);
        __m128d low[4], high[4]; // lanes 0, 1 and 2, 3 of each sample
        for (int j = 0; j < 4; ++j)
        {
            low[j] = _mm_load_pd(d + 4 * j);
            high[j] = _mm_load_pd(d + 4 * j + 2);
        }
        for (int32_t l = 0; l < laneCount; ++l)
        {
            const __m128d* half = l < 2 ? low : high;
            const __m128d first =
                l & 1 ? _mm_unpackhi_pd(half[0], half[1]) : _mm_unpacklo_pd(half[0], half[1]);
            const __m128d second =
                l & 1 ? _mm_unpackhi_pd(half[2], half[3]) : _mm_unpacklo_pd(half[2], half[3]);
            _mm_storeu_ps(outputs[l] + at + t, _mm_movelh_ps(_mm_cvtpd_ps(first), _mm_cvtpd_ps(second)));
        }
#endif
    }
    for (; t < length; ++t)
        for (int32_t l = 0; l < laneCount; ++l)
            outputs[l][at + t] = float(in[t][l]);
}

void ProcessBiquadLanes(const BiquadLanes* lanes, int32_t count)
{
    const int32_t laneCount = Min(Max(lanes->laneCount, int32_t(0)), int32_t(BiquadLanes::kMaxLanes));
    if (count <= 0 || laneCount == 0)
        return;
    const LaneCounts counts = CountLaneSections(*lanes, laneCount);
    int32_t sections = 0;
    for (int32_t l = 0; l < laneCount; ++l)
        sections = Max(sections, counts.counts[l]);
    // Unused lanes read the first lane's input and run no section.
    const float* inputs[4];
    for (int32_t l = 0; l < 4; ++l)
        inputs[l] = lanes->inputs[l < laneCount ? l : 0];

    if (sections >= 1 && sections <= kLaneGroup && count <= kLaneChunk)
    {
        // One group over one chunk (the usual block of a split or an equalizer), the steps of
        // the loop below for its first chunk and group, without its bookkeeping.
        LaneSection group[kLaneGroup];
        for (int32_t i = 0; i < sections; ++i)
            ReadLaneSection(*lanes, counts, i, group[i]);
        alignas(32) D4 buffer[kLaneChunk];
        GatherLanes(inputs, 0, count, buffer);
        if (!LaneGroup(group, sections, buffer, buffer, count))
        {
            GatherLanes(inputs, 0, count, buffer);
            LaneGroupExact(group, sections, buffer, buffer, count);
        }
        ScatterLanes(buffer, laneCount, lanes->outputs, 0, count);
        for (int32_t i = 0; i < sections; ++i)
            WriteLaneSection(*lanes, counts, i, group[i]);
        return;
    }

    const int32_t held = Min(sections, kLanesHeld);
    LaneSection kept[kLanesHeld];
    for (int32_t i = 0; i < held; ++i)
        ReadLaneSection(*lanes, counts, i, kept[i]);

    alignas(32) D4 bufferA[kLaneChunk], bufferB[kLaneChunk];
    for (int32_t at = 0; at < count; at += kLaneChunk)
    {
        const int32_t length = Min(count - at, kLaneChunk);
        D4* current = bufferA;
        D4* other = bufferB;
        GatherLanes(inputs, at, length, current);
        for (int32_t first = 0; first < sections; first += kLaneGroup)
        {
            const int32_t size = Min(sections - first, kLaneGroup);
            LaneSection loose[kLaneGroup];
            LaneSection* group = kept + first;
            if (first + size > held)
            {
                for (int32_t s = 0; s < size; ++s)
                    ReadLaneSection(*lanes, counts, first + s, loose[s]);
                group = loose;
            }
            // The first group filters its chunk in place, its inputs gathered again should it
            // need the exact pass: a chain of one group (the usual) touches one buffer, not two.
            D4* target = first == 0 ? current : other;
            if (!LaneGroup(group, size, current, target, length))
            {
                if (target == current)
                    GatherLanes(inputs, at, length, current);
                LaneGroupExact(group, size, current, target, length);
            }
            if (group == loose)
                for (int32_t s = 0; s < size; ++s)
                    WriteLaneSection(*lanes, counts, first + s, loose[s]);
            if (target == other)
            {
                other = current;
                current = target;
            }
        }
        ScatterLanes(current, laneCount, lanes->outputs, at, length);
    }
    for (int32_t i = 0; i < held; ++i)
        WriteLaneSection(*lanes, counts, i, kept[i]);
}

// The steps, matrices and merge shared by both section algorithms (IirSections.inl for the
// wide builds, IirSections_sse2.inl for the baseline), included inside the build namespace.

static constexpr double kClampLimit = 100000.0;

struct SectionCoefficients
{
    double b0, a1, b1, a2, b2;
};

static inline SectionCoefficients ReadCoefficients(const BiquadRecord& filter)
{
    return {filter.b0, filter.c1, filter.b1, filter.c2, filter.b2};
}

static inline bool IsFinite(double v)
{
    return __builtin_isfinite(v);
}

static inline double Clamp(double v)
{
    return Max(Min(v, kClampLimit), -kClampLimit);
}

// The section's matrix lives at the first 32-byte boundary of its room; a pointer anywhere
// else (for instance into the object this one was copied from) means "not built".
static inline double* SectionMatrixAddress(BiquadRecord& filter)
{
    const auto room = reinterpret_cast<uintptr_t>(filter.matrixRoom);
    return reinterpret_cast<double*>((room + 31) & ~uintptr_t(31));
}

static inline bool SectionNeedsMatrix(BiquadRecord& filter)
{
    return filter.changed || filter.blockMatrix != SectionMatrixAddress(filter) ||
           filter.matrixVersion != filter.version;
}

// One sample of a section. A non-finite result (from a NaN or infinite input, state or
// coefficient) resets the state and gives 0. The y1 term comes last: it is the only one that
// waits for the previous sample.
template <bool kClamp>
static inline double SectionStep(const SectionCoefficients& c, double x, double& y1, double& x1, double& y2,
                                 double& x2)
{
    double y = Fma(c.a1, y1, Fma(c.a2, y2, Fma(c.b2, x2, Fma(c.b1, x1, c.b0 * x))));
    if (!IsFinite(y))
    {
        y1 = x1 = y2 = x2 = 0.0;
        return 0.0;
    }
    if (kClamp)
        y = Clamp(y);
    y2 = y1;
    x2 = x1;
    y1 = y;
    x1 = x;
    return y;
}

// One sample of a fourth-order section over its state (x1..x4, y1..y4).
template <bool kClamp> static inline double FourthStep(const MBiquadCascadeBlock& k, double x, double* s)
{
    const double sum = ((k.B0 * x + k.A1 * s[4]) + (k.B2 * s[1] + k.A3 * s[6])) +
                       ((k.B1 * s[0] + k.A2 * s[5]) + (k.B3 * s[2] + k.B4 * s[3]));
    double y = Fma(k.A4, s[7], sum);
    if (!IsFinite(y))
    {
        for (int i = 0; i < 8; ++i)
            s[i] = 0.0;
        return 0.0;
    }
    if (kClamp)
        y = Clamp(y);
    s[3] = s[2];
    s[2] = s[1];
    s[1] = s[0];
    s[0] = x;
    s[7] = s[6];
    s[6] = s[5];
    s[5] = s[4];
    s[4] = y;
    return y;
}

// A state that holds half of a merged pair's history starts over from silence.
static inline void TakeSectionLayout(MBiquadState* state)
{
    if (state->layout != MBiquadState::kSection)
        *state = MBiquadState{};
}

static inline double OnePoleStep(double x, double k, double p, double& y)
{
    const double v = Fma(x, k, y * p);
    y = IsFinite(v) ? v : 0.0;
    return y;
}

void BuildBiquadBlockMatrix(BiquadRecord* filter)
{
    if (filter->changed)
    {
        ++filter->version;
        filter->changed = false;
    }
    double* m = SectionMatrixAddress(*filter);
    const double a1 = filter->c1, a2 = filter->c2;
    const double a1a1 = a1 * a1;
    const double h2 = Fma(a1, a1, a2);
    const double h3 = Fma(a1 * a2, 2.0, a1a1 * a1);
    const double h4 = Fma(a2, Fma(a1a1, 3.0, a2), a1a1 * a1a1);
    const double columns[24] = {a2,  a1 * a2, h2 * a2, h3 * a2, // y2
                                a1,  h2,      h3,      h4,      // y1
                                1.0, a1,      h2,      h3,      // w0
                                0.0, 1.0,     a1,      h2,      // w1
                                0.0, 0.0,     1.0,     a1,      // w2
                                0.0, 0.0,     0.0,     1.0};    // w3
    std::memcpy(m, columns, sizeof columns);
    filter->blockMatrix = m;
    filter->matrixVersion = filter->version;
}

void BuildFourthOrderBlockMatrix(MBiquadCascadeBlock* block)
{
    block->changed = false;
    const auto room = reinterpret_cast<uintptr_t>(block->matrixRoom);
    double* r = reinterpret_cast<double*>((room + 31) & ~uintptr_t(31));
    const double b[9] = {block->B0, block->B1, block->B2, block->B3, block->B4, 0.0, 0.0, 0.0, 0.0};
    const double a[9] = {0.0, block->A1, block->A2, block->A3, block->A4, 0.0, 0.0, 0.0, 0.0};
    // Impulse response of the recursive part over four steps.
    const double h1 = a[1];
    const double h2 = Fma(a[1], h1, a[2]);
    const double h3 = Fma(a[1], h2, Fma(a[2], h1, a[3]));
    const double h[4] = {1.0, h1, h2, h3};
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 1; i <= 4; ++i)
        {
            double fromX = 0.0, fromY = 0.0;
            for (int m = k; m >= 0; --m)
            {
                fromX = Fma(h[m], b[i + k - m], fromX);
                fromY = Fma(h[m], a[i + k - m], fromY);
            }
            r[(i - 1) * 4 + k] = fromX; // x[n-i]
            r[(7 + i) * 4 + k] = fromY; // y[n-i]
        }
        for (int j = 0; j < 4; ++j)
        {
            double v = 0.0;
            for (int m = k - j; m >= 0; --m)
                v = Fma(h[m], b[k - j - m], v);
            r[(4 + j) * 4 + k] = v; // x[n+j]
        }
    }
    block->blockMatrix = r;
}

void MergeBiquadPair(MBiquadCascadeBlock* block, const BiquadRecord* first, const BiquadRecord* second)
{
    const SectionCoefficients f = ReadCoefficients(*first), g = ReadCoefficients(*second);
    block->B0 = g.b0 * f.b0;
    block->B1 = Fma(g.b1, f.b0, g.b0 * f.b1);
    block->B2 = Fma(g.b2, f.b0, Fma(g.b1, f.b1, g.b0 * f.b2));
    block->B3 = Fma(g.b2, f.b1, g.b1 * f.b2);
    block->B4 = g.b2 * f.b2;
    // The denominators 1 - a1 z^-1 - a2 z^-2 multiplied, in the added convention.
    block->A1 = g.a1 + f.a1;
    block->A2 = Fma(-g.a1, f.a1, g.a2 + f.a2);
    block->A3 = Fma(-g.a2, f.a1, -(g.a1 * f.a2));
    block->A4 = g.a2 * -f.a2;
    block->changed = true;
}

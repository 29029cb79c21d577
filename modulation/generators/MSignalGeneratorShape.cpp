// Mode Normal: the source mix and the shape operations of one period.
#include "modulation/generators/MGeneratorShapes.h"
#include "modulation/generators/MSignalGenerator.h"

#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "params/curves/MCurveSegment.h"

#include <algorithm>
#include <cmath>

namespace
{
// The size has to be a power of two, because an index is wrapped into the period with & kMask
// instead of a division.
constexpr int32_t kSize = MSignalGenerator::kSize;
constexpr int32_t kMask = kSize - 1;
constexpr double kAbsent = 1e-5;   // a mix amount below counts as absent
constexpr double kFull = 0.99999;  // at or above, as full
constexpr double kNonZero = 1e-10; // an operation value below counts as zero

bool IsSet(double value)
{
    return std::fabs(value) >= kNonZero;
}

// in at position p of the period (0 <= p < 8192), linear between an entry and the next, which
// wraps to entry 0. Positions outside the period are held at its ends.
inline float ReadAt(const float* in, double p)
{
    // The upper limit lies just below 8192, so i is at most 8191 and only the neighbour i + 1
    // needs the mask.
    p = std::clamp(p, 0.0, double(kSize) - 1e-9);
    const int32_t i = int32_t(p);
    const double a = in[i];
    return float(a + (double(in[(i + 1) & kMask]) - a) * (p - double(i)));
}

// Rotates the period: entry i of out = entry (i - n) mod 8192 of in.
void Rotate(const float* in, float* out, int32_t n)
{
    VectorCopy(out + n, in, kSize - n);
    VectorCopy(out, in + kSize - n, n);
}

// Squeezes or stretches in[0 .. 4096) into out[0 .. m) with both ends kept.
void Refit(const float* in, float* out, int32_t m)
{
    // The ends are copied rather than interpolated, so m must be at least 2. With m = 8190 the
    // step is 0.5 and the half is stretched to about double; with m = 2 the loop does not run.
    out[0] = in[0];
    const double step = 4095.0 / double(m - 1);
    double p = 0.0;
    for (int32_t j = 1; j < m - 1; ++j)
    {
        p += step;
        // Never past entry 4095 of the half: the read of the next entry stays inside it.
        p = std::min(p, 4094.999999);
        const int32_t i = int32_t(p);
        const double a = in[i];
        out[j] = float(a + (double(in[i + 1]) - a) * (p - double(i)));
    }
    out[m - 1] = in[4095];
}
} // namespace

void MSignalGenerator::EvaluateCurve(MEnvelope& curve, MEnvelopeSegments& segments, float* out, double step)
{
    segments.Build(curve, false, false);
    segments.EvaluateRamp(out, 0.0, step, kSize);
}

void MSignalGenerator::RenderSteps(const MGeneratorShapeBlock& block, float* out, double depth) const
{
    const int32_t n = std::clamp(StepItemCount, 1, kGeneratorSteps);
    int32_t begin = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        // Each end is computed from the index, not by adding a rounded length, so the runs leave
        // no gap and the last ends at 8192. Three steps end at 2730, 5461 and 8192.
        const int32_t end = int32_t(double(i + 1) * double(kSize) / double(n));
        const int32_t length = end - begin;
        const double h = block.Steps[i] * depth;
        // A step type outside the known range falls back to 0, the flat step.
        const int32_t type = StepTypes[i] >= 0 && StepTypes[i] < kStepShapeCount ? StepTypes[i] : 0;
        float* run = out + begin;
        if (type == 0)
            VectorSet(run, float(h), length);
        else
        {
            const float* s = GetStepShape(type);
            for (int32_t k = 0; k < length; ++k)
            {
                // The 64-bit product cannot overflow, and since k < length the index stays below
                // kStepShapeSize for any run length.
                const double v = s[int64_t(k) * kStepShapeSize / length];
                // With StepBaseLowest a shape value of 0 gives -1 and 1 gives the height h;
                // otherwise the shape runs from 0 to h.
                run[k] = float(StepBaseLowest ? v * (h + 1.0) - 1.0 : v * h);
            }
        }
        begin = end;
    }
}

// A carries the shape from stage to stage, while B and C are temporaries, so m_scratch must hold
// three periods. The result reaches out only at the normalization; the stages after it work on out
// in place. Stage order matters, since each one reads what the previous one left.
void MSignalGenerator::RenderShape(MGeneratorShapeBlock& block, float* out)
{
    float* A = m_scratch.GetData();
    float* B = A + kSize;
    float* C = B + kSize;
    block.Sanitize();

    // The two wave shapes of the morph.
    const double value = block.value;
    // A value of 3.25 mixes shapes 3 and 4 with weights 0.75 and 0.25. Exactly 15 is expressed as
    // shape 14 with f = 1, so that a + 1 never goes past 15.
    const int32_t a = value == 15.0 ? 14 : int32_t(value);
    const double f = value == 15.0 ? 1.0 : value - double(a);
    auto morph = [&](float* dst) {
        MixTwo(dst, GetWaveShape(a), GetWaveShape(a + 1), kSize, float(1.0 - f), float(f));
    };
    auto envelopeInto = [&](float* dst) { EvaluateCurve(Envelope, m_envelopeSegments, dst, 1.0 / kSize); };
    auto stepsInto = [&](float* dst, double s) { RenderSteps(block, dst, s); };

    const double e = block.EnvelopeDepth, s = block.StepDepth;
    double c = 0.0;
    bool custom = false;
    bool mixed = false;
    if (customSample)
    {
        c = block.Depth;
        if (c >= kFull)
        {
            VectorCopy(A, customShape, kSize);
            mixed = true;
        }
        custom = c >= kAbsent;
    }
    else
        block.Depth = 0.0;

    if (!mixed)
    {
        // The first three cases have a single audible source and render it straight into A. They
        // require that no custom sample takes part, since that is mixed in only by the last case.
        if (s >= kFull && !custom)
            stepsInto(A, s);
        else if (s < kAbsent && e >= kFull && !custom)
            envelopeInto(A);
        else if (s < kAbsent && e < kAbsent && !custom)
            morph(A);
        else if (s < kFull && e >= kFull && !custom)
        {
            // C is used twice here, so the steps must be scaled into A before the envelope
            // overwrites it. The depth s acts on a step both as its height factor and as its mix
            // weight: a flat step of 0.8 at s = 0.5 is rendered as 0.4 and adds 0.2.
            stepsInto(C, s);
            VectorMultiplyConstant(A, C, float(s), kSize);
            envelopeInto(C);
            AddScaled(A, C, kSize, float(1.0 - s));
        }
        else
        {
            // Where the morph is not computed the mix starts from silence.
            if (s >= kAbsent)
                stepsInto(C, s);
            if (e < kFull && s < kFull)
                morph(A);
            else
                VectorZero(A, kSize);
            if (e >= kAbsent && s < kFull)
            {
                envelopeInto(B);
                MixInto(A, B, kSize, float(1.0 - e), float(e));
            }
            if (s >= kAbsent)
                MixInto(A, C, kSize, float(1.0 - s), float(s));
            if (custom)
                MixInto(A, customShape, kSize, float(1.0 - c), float(c));
        }
    }

    // The shape operations, each on a copy in B written back into A.
    if (IsSet(block.Phase))
    {
        // A phase of 0.25 rotates by 2048 entries and -0.25 by 6144. Rounding to 0 or to a whole
        // period changes nothing and is skipped.
        int32_t n = int32_t(std::nearbyint(block.Phase * kSize));
        if (n < 0)
            n += kSize;
        if (n >= 1 && n < kSize)
        {
            VectorCopy(B, A, kSize);
            Rotate(B, A, n);
        }
    }
    if (IsSet(block.Skew))
    {
        VectorCopy(B, A, kSize);
        // A Skew of 1 gives k = 3 and -1 gives a third. The coefficients are used with the highest
        // power first, and ReadAt holds any position that leaves the period.
        const double k = std::pow(2.0, block.Skew * 1.5849625007211561);
        double coefficients[4];
        MCurveSegment::FitCubic(coefficients, 0.0, 0.0, k, 1.0, 1.0, k);
        for (int32_t i = 0; i < kSize; ++i)
        {
            const double t = double(i) * (1.0 / 8191.0);
            const float y =
                float(((coefficients[0] * t + coefficients[1]) * t + coefficients[2]) * t + coefficients[3]);
            A[i] = ReadAt(B, 8191.0 * double(y));
        }
    }
    if (IsSet(block.FullSkew))
    {
        VectorCopy(B, A, kSize);
        // A FullSkew of 1 gives g = 10, so the middle of the period reads near entry 8; -1 mirrors
        // this and reads near entry 8183. Both ends stay in place.
        const double g = std::pow(2.0, std::fabs(block.FullSkew) * 3.3219280948873622);
        const bool rising = block.FullSkew > 0.0;
        for (int32_t i = 0; i < kSize; ++i)
        {
            const double t = double(i) / 8191.0;
            A[i] = ReadAt(B, rising ? 8191.0 * std::pow(t, g) : 8191.0 - 8191.0 * std::pow(1.0 - t, g));
        }
    }
    if (IsSet(block.Halve))
    {
        // Halve = 0.5 gives n = 2047: the first half is stretched to 6143 entries and the second
        // squeezed into 2049. The sum is always kSize.
        const int32_t n = int32_t(block.Halve * 4094.0); // |n| <= 4094: both parts keep 2 entries
        if (n != 0)
        {
            VectorCopy(B, A, kSize);
            const int32_t first = kSize / 2 + n;
            Refit(B, A, first);
            Refit(B + kSize / 2, A + first, kSize - first);
        }
    }
    bool anyAdded = false;
    for (double amplitude : block.HarmonicAmplitudes)
        anyAdded = anyAdded || IsSet(amplitude);
    if (anyAdded)
    {
        // B keeps the shape before the Fundamental gain, so that gain does not affect the added
        // harmonics.
        VectorCopy(B, A, kSize);
        if (std::fabs(Fundamental - 1.0) >= kNonZero)
            VectorMultiplyConstantInPlace(A, float(Fundamental), kSize);
        // Each harmonic h reads the shape h times as fast, from the entry and fraction of its
        // phase; all of them are added per entry, in the order of h.
        struct Added
        {
            int32_t h, start;
            float gain, fraction;
            bool shifted;
        } added[kGeneratorAddedHarmonics];
        int32_t count = 0;
        for (int32_t h = 2; h <= 8; ++h)
        {
            const double amplitude = block.HarmonicAmplitudes[h - 2];
            if (!IsSet(amplitude))
                continue;
            const double phase = std::fmod(block.HarmonicPhases[h - 2], 1.0);
            const double p = phase * kSize;
            const int32_t i0 = int32_t(p);
            // Without a phase, every read falls on a whole entry, so shifted lets the loop below
            // skip the interpolation.
            added[count++] = {h, i0, float(amplitude), float(p - double(i0)), IsSet(phase)};
        }
        for (int32_t j = 0; j < kSize; ++j)
        {
            float sum = A[j];
            for (int32_t k = 0; k < count; ++k)
            {
                const Added& a = added[k];
                if (!a.shifted)
                {
                    sum += a.gain * B[(j * a.h) & kMask];
                    continue;
                }
                // For h = 3 and a phase of 0.25, start is 2048: j = 0 reads entry 2048, j = 1
                // reads 2051 and j = 2048 wraps to entry 0.
                const int32_t r = (a.start + j * a.h) & kMask; // two's complement: the non-negative remainder
                sum += a.gain * (B[r] + (B[(r + 1) & kMask] - B[r]) * a.fraction);
            }
            A[j] = sum;
        }
    }
    if (TransformEnable)
    {
        VectorCopy(B, A, kSize);
        // The step of 1 / 8191 puts the last entry at exactly 1, the end of the curve, whereas the
        // envelope's step of 1 / 8192 stops one entry short of it.
        EvaluateCurve(Transform, m_transformSegments, C, 1.0 / 8191.0);
        for (int32_t j = 0; j < kSize; ++j)
        {
            float phase = C[j];
            phase = phase > 0.0f ? std::min(phase, 1.0f) : 0.0f; // NaN reads the start
            const float p = phase * float(kSize);
            const int32_t whole = int32_t(p);
            // A phase of 1 gives whole = 8192, which the mask turns into entry 0 with a fraction
            // of 0.
            const int32_t i = whole & kMask;
            const float fraction = p - float(whole);
            A[j] = B[i] + (B[(i + 1) & kMask] - B[i]) * fraction;
        }
    }
    if (block.Smoothness > 1e-10)
    {
        // A Smoothness of 0.5 passes 128; tiny amounts are raised to 1.
        m_smoother.SetGaussianKernel(std::clamp(block.Smoothness * 256.0, 1.0, 256.0), 0.0);
        m_smoother.SmoothCircular(A, A, kSize, true);
    }

    if (Normalize)
    {
        // The floor of 0.1 limits the gain to 10 and avoids a division by zero: a peak of 0.05
        // rises only to 0.5, and silence stays silent.
        const float peak = std::max(PeakAbs(A, kSize, 0.0f), 0.1f);
        VectorMultiplyConstant(out, A, 1.0f / peak, kSize);
    }
    else
        VectorCopy(out, A, kSize);

    if (AmplitudeTransformEnable)
    {
        m_amplitudeSegments.Build(AmplitudeTransform, false, false);
        m_amplitudeSegments.EvaluateBlock(out, out, kSize);
    }
    if (block.PostEnable)
    {
        const float scale = float(block.PostScale);
        // The offset grows with the scale, so a PostAdd of 1 or -1 can push the whole range to one
        // limit: at scale 2, values of -2 .. 2 move by 3 to 1 .. 5.
        ScaleOffset(out, out, kSize, scale, float((1.0 + block.PostScale) * block.PostAdd));
        if (block.PostWrap)
        {
            for (int32_t i = 0; i < kSize; ++i)
                out[i] -= 2.0f * std::nearbyint(out[i] * 0.5f);
        }
        else
            ClampBlock(out, out, kSize, -1.0f, 1.0f);
    }
    if (Invert)
        NegateInPlace(out, kSize);
}

// Mode Harmonics: generating the harmonic tables, synthesising a period from them, analysing a
// period back into them, and randomising the generator's settings.
#include "modulation/generators/MGeneratorShapes.h"
#include "modulation/generators/MSignalGenerator.h"

#include "core/system/ProcessorLevel.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns a few settings and a seed into 256 harmonic magnitudes and phases, and converts between
// such tables and one period of 8192 points. Generating blends the analysed sample's tables with
// random ones, scales the largest magnitude to 1 and then applies the optional post-processing.
// Synthesis squares a magnitude into an amplitude and analysis takes the root, so the two undo
// each other up to scaling. Both work in m_scratch and need it to themselves. Randomising with an
// amount changes settings alone; the tables follow when they are generated again.
constexpr int32_t kCount = kGeneratorHarmonics;

// Weights of a harmonic by its distance in semitones from the nearest octave of the
// fundamental: octaves, fifths and whole tones sound consonant.
constexpr double kPitchClassWeights[12] = {1.0, 0.1, 0.6, 0.3, 0.3, 0.5, 0.15, 0.8, 0.15, 0.4, 0.45, 0.2};

// The harmonics generator's own random numbers, reproducible from its seed.
class HarmonicsRandom
{
public:
    // Seed 0 gives state 0, so its first draw is 2531011 / 2^64, about 1.4e-13.
    explicit HarmonicsRandom(uint64_t seed) : m_state(seed * (seed * 0xABCDEF12ull + 0xABCDEF12ull)) {}
    double Next()
    {
        m_state = m_state * 214013ull + 2531011ull;
        return m_state == ~0ull ? 0.0 : double(m_state) * 0x1p-64;
    }

private:
    uint64_t m_state;
};

// Turns a consonance d in 0..1 into a gain for a setting f in -1..1. The pieces meet at their
// borders: f = 0 gives 1, 0.5 gives d, 1 gives d^5, -0.5 gives 1 - d and -1 gives (1 - d)^5. With
// d = 0.8 that is 0.33 at f = 1 and 0.0003 at f = -1.
double HarmonicityFactor(double f, double d)
{
    if (f >= 0.5)
        return std::pow(d, 8.0 * f - 3.0);
    if (f >= 0.0)
        return 1.0 - 2.0 * f + 2.0 * f * d;
    if (f > -0.5)
        return 1.0 + 2.0 * f * d;
    return std::pow(1.0 - d, -3.0 - 8.0 * f);
}

// Draws of the process-wide source, kept in a local state that goes back at the end.
class SharedRandom
{
public:
    // Two instances alive at once would draw the same numbers, and the last one destroyed would
    // set the shared state.
    SharedRandom() : m_state(RandomState().load(std::memory_order_relaxed)) {}
    ~SharedRandom() { RandomState().store(m_state, std::memory_order_relaxed); }
    uint32_t Draw()
    {
        m_state = (m_state * 25214903917ull + 11u) & ((uint64_t(1) << 48) - 1);
        return uint32_t(m_state >> 16);
    }
    // b (2^32 + 1) / 2^64 and the same over 2^63 minus 1: 0..1 and -1..1.
    static double Unit(uint32_t b) { return b == ~0u ? 0.0 : double(uint64_t(b) * 0x100000001ull) * 0x1p-64; }
    static double Signed(uint32_t b)
    {
        // For b = 2^32 - 1 the product is 2^64 - 1, which rounds up to 2^64 as a double; the
        // special case keeps the result below 1.
        return b == ~0u ? -1.0 : double(uint64_t(b) * 0x100000001ull) * 0x1p-63 - 1.0;
    }

private:
    uint64_t m_state;
};
} // namespace

void MSignalGenerator::GenerateHarmonics(MGeneratorHarmonicsBlock& block)
{
    MLockGuard guard(m_lock, true, MLockGuard::Exclusive);
    GenerateHarmonics_Locked(block);
}

// The caller holds m_lock exclusively.
void MSignalGenerator::GenerateHarmonics_Locked(MGeneratorHarmonicsBlock& block)
{
    block.Sanitize();
    float* magnitudes = block.Magnitudes;
    float* phases = block.Phases;
    // The share of the generated tables: 1 without a sample, 0.75 with one and a SampleRatio of
    // 0.25.
    double a = 1.0;
    if (SampleAvailable)
    {
        std::copy(SampleMagnitudes, SampleMagnitudes + kCount, magnitudes);
        std::copy(SamplePhases, SamplePhases + kCount, phases);
        a = 1.0 - block.SampleRatio;
    }
    HarmonicsRandom random(Seed);
    // At a = 0 the sample's tables stand alone and nothing is drawn here, so the noise below
    // starts at the seed's first draw.
    if (std::fabs(a) >= 1e-10)
    {
        float generated[kCount];
        generated[0] = float(block.FundamentalMinimum + (1.0 - block.FundamentalMinimum) * random.Next());
        // The generated fundamental has phase 0, so just the sample's share is left.
        phases[0] = float(double(phases[0]) * (1.0 - a));
        const double gate = std::pow(1.0 - block.Fullness, 10.0);
        const double slopePower = 10.0 * block.Slope * block.Slope;
        for (int32_t k = 1; k < kCount; ++k)
        {
            // Each pass draws the phase first and the loudness second, even where the slope
            // silences the harmonic. Another order or number of draws would give an existing seed
            // a different sound.
            phases[k] = float(double(phases[k]) * (1.0 - a) + a * random.Next());
            const double semitones = std::log(double(k + 1)) * 17.312340490667559;
            const double nearest = std::nearbyint(semitones);
            const double deviation = semitones - nearest;
            // The 3rd harmonic lies at 19.02 semitones: 19 % 12 = 7, weight 0.8, d about 0.798.
            // The 7th lies at 33.69, rounds to 34 with weight 0.45, and its detuning lowers d to
            // about 0.06.
            const double weight = kPitchClassWeights[int32_t(nearest) % 12];
            const double d = std::max(weight - 4.0 * deviation * deviation, 0.0);
            const double harmonicity = HarmonicityFactor(block.Harmonicity, d);
            // Fullness 1 gives gate 0 and passes the draw as it is. Fullness 0 gives gate 1: draws
            // below 1000 / 1201, about 0.83, become 0 and nearly all the others 1, so about one
            // harmonic in six sounds.
            const double pass = std::clamp((1.0 + 1200.0 * gate) * random.Next() - 1000.0 * gate, 0.0, 1.0);
            const double g = double(k) / 256.0;
            // Slope 0 has power 0 and leaves the harmonics level. Slope -1 has power 10, so k =
            // 128 is scaled by 0.5^10, about 0.001; positive slopes damp the low harmonics
            // instead.
            const double slope = std::pow(block.Slope < 0.0 ? 1.0 - g : g, slopePower);
            generated[k] = float(slope * pass * harmonicity);
        }
        if (std::fabs(a - 1.0) >= 1e-10)
            MixInto(magnitudes, generated, kCount, float(1.0 - a), float(a));
        else
            std::copy(generated, generated + kCount, magnitudes);
    }

    const float largest = VectorMaximum(magnitudes, kCount);
    // A silent table is left alone rather than divided by zero.
    if (largest > 1e-10f)
        VectorMultiplyConstantInPlace(magnitudes, 1.0f / largest, kCount);

    const auto& post = block.PostProcess;
    bool processed = false;
    if (std::fabs(post.Sharpen) >= 1e-10)
    {
        // The exponent runs from 0.25 at -1 to 4 at 1: a magnitude of 0.5 becomes 0.84 or 0.0625,
        // while 0 and 1 stay put.
        const double p = std::pow(2.0, 2.0 * post.Sharpen);
        for (int32_t k = 0; k < kCount; ++k)
            magnitudes[k] = float(std::pow(double(magnitudes[k]), p));
        processed = true;
    }
    if (post.Noise > 1e-5)
    {
        // Starts at 1, so noise leaves the fundamental as it is.
        for (int32_t k = 1; k < kCount; ++k)
            magnitudes[k] =
                float(std::clamp(double(magnitudes[k]) + (2.0 * random.Next() - 1.0) * post.Noise, 0.0, 1.0));
        processed = true;
    }
    if (post.Clean > 1e-5)
    {
        const float c = float(post.Clean);
        for (int32_t k = 0; k < kCount; ++k)
        {
            const float m = magnitudes[k];
            // The band from 0.9c to c is stretched to 0..c, which avoids a jump at c. With c =
            // 0.5, 0.44 becomes 0 and 0.47 becomes 0.2.
            if (m < c)
                magnitudes[k] = m < 0.9f * c ? 0.0f : (m - 0.9f * c) * 9.999998f;
        }
        processed = true;
    }
    if (post.Compress > 1e-5)
    {
        // Maps 0..r onto 0..1-r and r..1 onto 1-r..1; r stays within 0.001..0.5.
        const float r = float(0.5 - 0.499 * post.Compress);
        for (int32_t k = 0; k < kCount; ++k)
        {
            // At Compress 0.5, r is 0.2505 and a magnitude of 0.1 rises to about 0.3.
            const float m = magnitudes[k];
            magnitudes[k] = m < r ? m * (1.0f - r) / r : (m - r) * r / (1.0f - r) + (1.0f - r);
        }
        processed = true;
    }
    if (post.Harmonize > 1e-5)
    {
        const float h = float(post.Harmonize);
        // Adds each harmonic to its octaves, weaker by h each time: at h = 0.5 a fundamental of 1
        // adds 0.5 to the 2nd and 0.25 to the 4th. Running downwards means an entry is read before
        // lower harmonics add to it, so added sound is not spread again. The limits 127 and 128
        // keep target at 256 or below, the table's end.
        for (int32_t i = 127; i >= 0; --i)
        {
            float v = magnitudes[i];
            if (v < 1e-5f)
                continue;
            for (int32_t target = 2 * (i + 1);; target *= 2)
            {
                v *= h;
                magnitudes[target - 1] += v;
                if (target > 128 || v < 1e-5f)
                    break;
            }
        }
        processed = true;
    }
    if (processed)
        ClampBlock(magnitudes, magnitudes, kCount, 0.0f, 1.0f);
}

// Takes no lock although it overwrites m_scratch, so it must not overlap AnalyzeHarmonics.
void MSignalGenerator::SynthesizeHarmonics(float* out, const MGeneratorHarmonicsBlock& block)
{
    // The spectrum in the packed order of the real transform: bin k + 1 holds harmonic k.
    float* spectrum = m_scratch.GetData();
    VectorZero(spectrum, kSize);
    const int32_t count = std::clamp(Count, 1, kCount);
    for (int32_t k = 0; k < count; ++k)
    {
        const float m = std::isfinite(block.Magnitudes[k]) ? block.Magnitudes[k] : 0.0f;
        const float phase = std::isfinite(block.Phases[k]) ? block.Phases[k] : 0.0f;
        const float amplitude = m * m;
        const float angle = float(2.0 * M_PI) * phase;
        // Phase 0 puts the whole amplitude into the negative imaginary part, a sine; phase 0.25
        // gives a cosine.
        spectrum[2 * (k + 1)] = amplitude * std::sin(angle);
        spectrum[2 * (k + 1) + 1] = -amplitude * std::cos(angle);
    }
    ShapeFFTInverse(spectrum, *m_fftWork); // y / 4096
    const float peak = PeakAbs(spectrum, kSize, 0.0f);
    float gain = 1.0f;
    // Without Normalize, 4096 undoes the transform's scale unless the true peak would pass 1. A
    // peak of 0.0002 comes out as 0.82, one of 0.0005 would be 2.05 and is brought to 1.
    if (Normalize)
    {
        if (peak > 1e-10f)
            gain = 1.0f / peak;
    }
    else
        gain = peak * 4096.0f > 1.0f ? 1.0f / peak : 4096.0f;
    VectorMultiplyConstant(out, spectrum, Invert ? -gain : gain, kSize);
}

void MSignalGenerator::AnalyzeHarmonics(const float* table, float* magnitudes, float* phases)
{
    // AnalyzeSamplePitch already holds this lock when it calls here, so the lock has to admit its
    // own thread again.
    MLockGuard guard(m_lock, true, MLockGuard::Exclusive);
    float* spectrum = m_scratch.GetData();
    VectorCopy(spectrum, table, kSize);
    ShapeFFTForward(spectrum, *m_fftWork);
    float amplitude[kCount], angle[kCount];
    // The first packed pair is no harmonic, so reading starts at entry 2.
    VectorComplexMagnitude(amplitude, spectrum + 2, kCount);
    VectorComplexPhase(angle, spectrum + 2, kCount);
    for (float& v : amplitude)
        v = std::isfinite(v) ? v : 0.0f;
    if (Normalize)
    {
        // Stretches the amplitudes to 0..1; a flat spectrum is left alone, as its range would be a
        // zero divisor.
        const float low = VectorMinimum(amplitude, kCount), high = VectorMaximum(amplitude, kCount);
        if (double(high) - double(low) >= 1e-10)
            OffsetScale(amplitude, amplitude, kCount, -low, 1.0f / (high - low));
    }
    else
    {
        VectorMultiplyConstantInPlace(amplitude, 1.0f / 4096.0f, kCount);
        ClampBlock(amplitude, amplitude, kCount, 0.0f, 1.0f);
    }
    VectorSqrt(amplitude, amplitude, kCount);
    for (int32_t k = 0; k < kCount; ++k)
    {
        magnitudes[k] = amplitude[k];
        double e = 0.0;
        // Adding 2.5 pi keeps the argument of fmod positive. A sine's -pi/2 becomes 2 pi and so
        // phase 0, a cosine's 0 becomes phase 0.25. Very weak harmonics get phase 0.
        if (amplitude[k] > 0.001f && std::isfinite(angle[k]))
        {
            // The sine's phase: a sine at phase 0 has the angle -pi/2.
            e = std::fmod(double(angle[k]) + 2.5 * M_PI, 2.0 * M_PI) / (2.0 * M_PI);
            // Rounding can leave a sine just short of a full turn; it counts as 0.
            if (e >= 0.99999)
                e = 0.0;
        }
        phases[k] = float(e);
    }
    Mode = Harmonics;
    Count = kCount;
    CommitSettings();
    Render();
}

void MSignalGenerator::ConvertToHarmonics()
{
    // A second call does nothing, because AnalyzeHarmonics switches Mode to Harmonics.
    if (Mode != Normal)
        return;
    AnalyzeHarmonics(m_table, editedHarmonics.Magnitudes, editedHarmonics.Phases);
    CommitSettings();
    Mode = Harmonics;
    CommitSettings();
    Render();
}

void MSignalGenerator::Randomize(double amount)
{
    MGeneratorHarmonicsBlock& b = editedHarmonics;
    SharedRandom random;
    if (amount >= 0.9999999999)
    {
        // The root favours high values (a draw of 0.5 gives 0.41); the square used for Slope
        // favours low ones (0.5 gives -0.5).
        b.Harmonicity = 2.0 * std::sqrt(SharedRandom::Unit(random.Draw())) - 1.0;
        const double slope = SharedRandom::Unit(random.Draw());
        b.Slope = 2.0 * slope * slope - 1.0;
        b.Fullness = SharedRandom::Unit(random.Draw());
        b.FundamentalMinimum = std::sqrt(SharedRandom::Unit(random.Draw()));
        const uint32_t seed = random.Draw();
        Seed = seed == ~0u ? 0 : seed;
        b.PostProcess.Sharpen =
            SharedRandom::Unit(random.Draw()) > 0.5 ? -1.0 : SharedRandom::Signed(random.Draw());
        // Each amount is off in about half the cases, otherwise anywhere in 0..1.
        for (double* amountValue : {&b.PostProcess.Noise, &b.PostProcess.Clean, &b.PostProcess.Compress,
                                    &b.PostProcess.Harmonize, &b.SampleRatio})
            *amountValue = SharedRandom::Unit(random.Draw()) > 0.5 ? 0.0 : SharedRandom::Unit(random.Draw());
        return;
    }
    const struct
    {
        double* value;
        double low;
    } moves[] = {{&b.Harmonicity, -1.0},
                 {&b.Slope, -1.0},
                 {&b.Fullness, 0.0},
                 {&b.FundamentalMinimum, 0.0},
                 {&b.PostProcess.Sharpen, -1.0},
                 {&b.PostProcess.Noise, 0.0},
                 {&b.PostProcess.Clean, 0.0},
                 {&b.PostProcess.Compress, 0.0},
                 {&b.PostProcess.Harmonize, 0.0},
                 {&b.SampleRatio, 0.0}};
    for (const auto& move : moves)
    {
        // Seed stays as it is on a partial move. Fullness 0.9 with a draw of 0.6 and amount 0.5
        // reaches 1.2 and is held at 1.
        const double moved = *move.value + SharedRandom::Signed(random.Draw()) * amount;
        *move.value = std::isfinite(moved) ? std::clamp(moved, move.low, 1.0) : *move.value;
    }
}

void MSignalGenerator::Randomize()
{
    if (Mode != Harmonics)
        return;
    // Settings come first, since generating reads them together with the new Seed.
    Randomize(1.0);
    GenerateHarmonics(editedHarmonics);
    CommitSettings();
}

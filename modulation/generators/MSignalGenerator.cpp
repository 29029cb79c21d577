/*
 * Keeps a wavetable generator's settings and turns them into its table. Block values flow from the
 * edited copies through CommitSettings into the rendering copies, which Render and TryRender hand
 * to RenderPeriod to synthesise by mode; RenderInto feeds it the edited copies for a separate
 * buffer. Curves, step types and the custom shape exist once, so they reach the next render
 * without a commit. MarkChanged and the custom-sample methods do not render: they raise atomic
 * flags and post an event.
 */
#include "modulation/generators/MSignalGenerator.h"

#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "plugin/presets/MPresetManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A value from outside: limited to its range, or its reset value when it is not finite.
void Limit(double& value, double low, double high, double reset)
{
    // The finite test comes first because clamp returns a NaN unchanged. An infinity also takes
    // the reset value, not the nearer bound.
    value = std::isfinite(value) ? std::clamp(value, low, high) : reset;
}

void LimitTable(float* values, int32_t count, float low, float high)
{
    for (int32_t i = 0; i < count; ++i)
        values[i] = std::isfinite(values[i]) ? std::clamp(values[i], low, high) : 0.0f;
}

// The largest curves the segment lists are sized for when the generator is made.
constexpr int32_t kReservedCurvePoints = 64;
// The widest smoothing kernel (half-length) a render asks for.
constexpr double kMaxSmoothingWidth = 256.0;

// Holds the generator lock exclusively; a null lock (a generator being made) holds nothing.
class RenderLock
{
public:
    RenderLock(MReadWriteLock* lock, bool wait) : m_lock(lock)
    {
        // A null lock counts as held so that construction can render. With wait false the lock may
        // be refused, and the caller has to ask Held before touching the table.
        m_held = !lock || lock->Acquire(wait, 1, false);
    }
    ~RenderLock()
    {
        if (m_lock && m_held)
            m_lock->Release(1);
    }
    RenderLock(const RenderLock&) = delete;
    RenderLock& operator=(const RenderLock&) = delete;
    bool Held() const { return m_held; }

private:
    MReadWriteLock* m_lock;
    bool m_held;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Blocks

void MGeneratorShapeBlock::Reset()
{
    value = kShapeSelectorSine;
    EnvelopeDepth = StepDepth = Smoothness = Depth = 0.0;
    Phase = Skew = FullSkew = Halve = 0.0;
    std::fill(std::begin(HarmonicAmplitudes), std::end(HarmonicAmplitudes), 0.0);
    std::fill(std::begin(HarmonicPhases), std::end(HarmonicPhases), 0.0);
    for (int32_t i = 0; i < kGeneratorSteps; ++i)
        Steps[i] = (i & 1) ? -1.0 : 1.0;
    PostEnable = PostWrap = 0;
    PostScale = 1.0;
    PostAdd = 0.0;
}

void MGeneratorShapeBlock::Sanitize()
{
    Limit(value, 0.0, 15.0, kShapeSelectorSine);
    Limit(EnvelopeDepth, 0.0, 1.0, 0.0);
    Limit(StepDepth, 0.0, 1.0, 0.0);
    Limit(Smoothness, 0.0, 1.0, 0.0);
    Limit(Depth, 0.0, 1.0, 0.0);
    // Halve moves the split of the period by up to 4094 entries: beyond -1..1 it would write
    // past the table. Phase, skew and full skew read inside the period only within -1..1.
    Limit(Phase, -1.0, 1.0, 0.0);
    Limit(Skew, -1.0, 1.0, 0.0);
    Limit(FullSkew, -1.0, 1.0, 0.0);
    Limit(Halve, -1.0, 1.0, 0.0);
    for (int32_t h = 0; h < kGeneratorAddedHarmonics; ++h)
    {
        Limit(HarmonicAmplitudes[h], -1.0, 1.0, 0.0);
        Limit(HarmonicPhases[h], -1e6, 1e6, 0.0);
    }
    for (double& step : Steps)
        Limit(step, -1.0, 1.0, 0.0);
    PostEnable = PostEnable ? 1 : 0;
    PostWrap = PostWrap ? 1 : 0;
    Limit(PostScale, 0.0, 10.0, 1.0);
    Limit(PostAdd, -1.0, 1.0, 0.0);
}

void MGeneratorHarmonicsBlock::Reset()
{
    std::fill(std::begin(Magnitudes), std::end(Magnitudes), 0.0f);
    std::fill(std::begin(Phases), std::end(Phases), 0.0f);
    Magnitudes[0] = 1.0f;
    Harmonicity = 0.5;
    Slope = -0.5;
    Fullness = 0.5;
    FundamentalMinimum = 0.75;
    SampleRatio = 1.0;
    PostProcess.Sharpen = PostProcess.Noise = PostProcess.Clean = PostProcess.Compress =
        PostProcess.Harmonize = 0.0;
}

void MGeneratorHarmonicsBlock::Sanitize()
{
    LimitTable(Magnitudes, kGeneratorHarmonics, 0.0f, 1.0f);
    LimitTable(Phases, kGeneratorHarmonics, -1e6f, 1e6f);
    Limit(Harmonicity, -1.0, 1.0, 0.5);
    Limit(Slope, -1.0, 1.0, -0.5);
    Limit(Fullness, 0.0, 1.0, 0.5);
    Limit(FundamentalMinimum, 0.0, 1.0, 0.75);
    Limit(SampleRatio, 0.0, 1.0, 1.0);
    Limit(PostProcess.Sharpen, -1.0, 1.0, 0.0);
    Limit(PostProcess.Noise, 0.0, 1.0, 0.0);
    Limit(PostProcess.Clean, 0.0, 1.0, 0.0);
    // Above 1.002 the compression curve divides by zero or less and fills the table with
    // infinities.
    Limit(PostProcess.Compress, 0.0, 1.0, 0.0);
    Limit(PostProcess.Harmonize, 0.0, 1.0, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

MSignalGenerator::MSignalGenerator() : m_smoother(1.0), m_presets(std::make_unique<MPresetManager>())
{
    BuildShapeTables();
    // Everything a render may need, sized now: the audio thread's renders allocate nothing.
    // Storage only: every render writes A, B and C before it reads them, so the pages a render
    // never uses stay untouched.
    m_scratch.SetCapacity(3 * kSize);
    m_fftWork = AcquireFFTWorkBuffer();
    // Room is reserved while the widest kernel is set, so a later kernel up to that width needs no
    // new storage; the kernel then goes back to 1.
    m_smoother.SetGaussianKernel(kMaxSmoothingWidth, 0.0);
    m_smoother.Reserve(kSize, true);
    m_smoother.SetGaussianKernel(1.0, 0.0);
    Envelope.MinY = -1.0;
    ReserveCurves();
    // m_lock is still null here, so this first render takes no generator lock; the pointer is set
    // last, once the generator is complete.
    ResetSettings(true);
    m_presets->SetPresetDirectory(this, "MSignalGenerator", nullptr, MString());
    m_lock = &m_ownLock;
}

MSignalGenerator::~MSignalGenerator()
{
    ReleaseFFTWorkBuffer(m_fftWork);
}

void MSignalGenerator::ReserveCurves()
{
    // A curve and its segment list get the same room: 64 for a curve of 4 points, 100 for a curve
    // of 100.
    auto reserve = [](MEnvelope& curve, MEnvelopeSegments& segments) {
        const int32_t n = std::max(curve.GetPointCount(), kReservedCurvePoints);
        curve.ReservePoints(n);
        segments.Reserve(n);
    };
    reserve(Envelope, m_envelopeSegments);
    reserve(Transform, m_transformSegments);
    reserve(AmplitudeTransform, m_amplitudeSegments);
}

void MSignalGenerator::ResetEnvelope(MEnvelope& envelope)
{
    envelope.SetLine(0.0, 0.0);
    // The ends are marked while the line is all there is, so the first and last index still name
    // them. The inner points are added afterwards, which is why the sort has to follow.
    envelope.GetPoint(0).flags |= MEnvelopePoint::FixedY;
    envelope.GetPoint(envelope.GetPointCount() - 1).flags |= MEnvelopePoint::FixedY;
    envelope.MinY = -1.0;
    envelope.AddPoint(MEnvelopePoint(0.25, 1.0, 0.0));
    envelope.AddPoint(MEnvelopePoint(0.75, -1.0, 0.0));
    envelope.SortPoints();
    envelope.RefreshEvaluationCopies();
    envelope.AdvanceCounter();
}

void MSignalGenerator::ResetOnceParts()
{
    ResetEnvelope(Envelope);
    customSample = 0;
    std::fill(std::begin(customShape), std::end(customShape), 0.0f);
    StepItemCount = 8;
    StepBaseLowest = 1;
    StepQuantization = 1;
    std::fill(std::begin(StepTypes), std::end(StepTypes), 0);
    Fundamental = 1.0;
    TransformEnable = 0;
    AmplitudeTransformEnable = 0;
    // Both transforms reset to the identity, so switching one on changes nothing until its curve
    // is edited.
    Transform.SetLine(0.0, 1.0);
    AmplitudeTransform.MinX = -1.0;
    AmplitudeTransform.MinY = -1.0;
    AmplitudeTransform.SetLine(-1.0, 1.0);
}

void MSignalGenerator::ResetSettings(bool render)
{
    ResetValues();
    analysisSource.Free();
    averagedPeriod.Free();
    if (render)
    {
        CommitSettings();
        Render();
    }
}

void MSignalGenerator::ResetValues()
{
    Mode = Normal;
    ResetOnceParts();
    shape.Reset();
    edited.Reset();
    Count = 32;
    const uint32_t draw = RandomNext();
    // The seed stays within 0..4294967294: the one draw above that becomes 0.
    Seed = draw == 0xFFFFFFFFu ? 0 : draw;
    SamplePosition = 0.2;
    SampleAveraging = 1.0;
    DetectionMode = 2;
    SampleAvailable = 0;
    std::fill(std::begin(SampleMagnitudes), std::end(SampleMagnitudes), 0.0f);
    std::fill(std::begin(SamplePhases), std::end(SamplePhases), 0.0f);
    harmonics.Reset();
    editedHarmonics.Reset();
}

void MSignalGenerator::SanitizeOnceParts()
{
    StepItemCount = std::clamp(StepItemCount, 1, kGeneratorSteps);
    // A type is a choice, not an amount, so one out of range becomes 0 instead of the nearest
    // shape.
    for (int32_t& type : StepTypes)
        type = type >= 0 && type < kStepShapeCount ? type : 0;
    Limit(Fundamental, -10.0, 10.0, 1.0);
    Count = std::clamp(Count, 1, kGeneratorHarmonics);
    Limit(SamplePosition, 0.0, 1.0, 0.2);
    // Each averaged period costs a resampling of 8192 points; a few hundred are plenty.
    Limit(SampleAveraging, 0.0, 1000.0, 1.0);
}

void MSignalGenerator::SanitizeSettings()
{
    RenderLock lock(m_lock, true);
    shape.Sanitize();
    edited.Sanitize();
    harmonics.Sanitize();
    editedHarmonics.Sanitize();
    SanitizeOnceParts();
    LimitTable(customShape, kSize, -1e6f, 1e6f);
    LimitTable(SampleMagnitudes, kGeneratorHarmonics, 0.0f, 1.0f);
    LimitTable(SamplePhases, kGeneratorHarmonics, -1e6f, 1e6f);
    // Comes last, since a load may have brought curves longer than the room made at construction.
    ReserveCurves();
}

void MSignalGenerator::CommitSettings()
{
    // The edited copy is limited in place, so both copies agree afterwards: a Skew of 3 becomes 1
    // in each.
    edited.Sanitize();
    editedHarmonics.Sanitize();
    shape = edited;
    harmonics = editedHarmonics;
    // The owner's thread may have added points since: the audio thread's builds must not grow.
    if (Envelope.GetPointCount() > kReservedCurvePoints || Transform.GetPointCount() > kReservedCurvePoints ||
        AmplitudeTransform.GetPointCount() > kReservedCurvePoints)
    {
        RenderLock lock(m_lock, true);
        ReserveCurves();
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering

void MSignalGenerator::Render()
{
    RenderLock lock(m_lock, true);
    Render_Locked();
    // Posted with the generator lock still held. The order is generator lock first, event lock
    // second, and code that takes both has to keep it.
    PostOnce(renderedEvent, true);
}

bool MSignalGenerator::TryRender()
{
    RenderLock lock(m_lock, false);
    // Nothing has changed yet, flags included, so the caller can try again later.
    if (!lock.Held())
        return false;
    Render_Locked();
    // A notification the event lock refused now goes with the next render.
    if (!PostOnce(renderedEvent, false))
        m_renderedPostMissed.store(true, std::memory_order_relaxed);
    return true;
}

// Needs the generator lock. A Mode that is neither of the two values leaves out unwritten.
void MSignalGenerator::RenderPeriod(MGeneratorShapeBlock& shapeBlock,
                                    MGeneratorHarmonicsBlock& harmonicsBlock, float* out)
{
    SanitizeOnceParts();
    if (Mode == Harmonics)
    {
        // The flag is read and cleared in one step before the generation, so a request that
        // arrives meanwhile survives for the next render.
        if (regenerateHarmonics.exchange(false))
            GenerateHarmonics_Locked(harmonicsBlock);
        SynthesizeHarmonics(out, harmonicsBlock);
    }
    else if (Mode == Normal)
        RenderShape(shapeBlock, out);
}

void MSignalGenerator::Render_Locked()
{
    // Drops a request raised in this mode; otherwise a later switch to Harmonics would generate
    // new tables over the ones it has.
    if (Mode == Normal)
        regenerateHarmonics.store(false);
    RenderPeriod(shape, harmonics, m_table);
    if (Interpolate10)
    {
        // m_table starts one entry into its storage, so index -1 is valid. With these guards a
        // reader at entry 0 or 8191 can take one neighbour before and two after without wrapping
        // its index; the other branch holds the end values, so the two ends do not blend.
        m_table[-1] = m_table[kSize - 1];
        m_table[kSize] = m_table[0];
        m_table[kSize + 1] = m_table[1];
    }
    else
    {
        m_table[-1] = m_table[0];
        m_table[kSize] = m_table[kSize - 1];
        m_table[kSize + 1] = m_table[kSize - 1];
    }
    // The two scales run in opposite directions and their product is always 8192: xScale 2 and
    // yScale 1 give 0.5 and 16384. Both inputs have to be non-zero.
    valueScale = yScale / xScale;
    indexScale = double(kSize) * xScale / yScale;
}

void MSignalGenerator::RenderInto(float* buffer)
{
    RenderLock lock(m_lock, true);
    // The table and the rendering copy stay as they are, so table readers do not see this result.
    // The edited copy may come back with limited values.
    RenderPeriod(edited, editedHarmonics, buffer);
}

// ---------------------------------------------------------------------------------------------
// Events

bool MSignalGenerator::PostOnce(MBareEvent& event, bool wait)
{
    // Having nobody to tell counts as success; false means only that the event lock was busy.
    if (!event.HasHandlersHint())
        return true;
    bool entered = false;
    if (wait)
        entered = MEventLock::Enter();
    else if (!MEventLock::TryEnter(entered))
        return false;
    // The handlers are counted again under the lock, because the first look was only a hint. An
    // event still pending is not queued a second time.
    if (event.GetHandlerCount() > 0 && !event.HasPendingHint())
    {
        MEventPayload payload;
        payload.sender = this;
        event.Post(nullptr, payload);
    }
    MEventLock::Leave(entered);
    if (&event == &renderedEvent)
        m_renderedPostMissed.store(false, std::memory_order_relaxed);
    return true;
}

void MSignalGenerator::PostChangeEvent()
{
    PostOnce(changeEvent, true);
}

void MSignalGenerator::MarkChanged(bool regenerate, bool wait)
{
    // The flags are set before the post, so the change stays marked even when a post that does not
    // wait is refused.
    pendingChange.store(true);
    regenerateHarmonics.store(regenerate);
    PostOnce(changeEvent, wait);
}

// ---------------------------------------------------------------------------------------------
// Custom sample and presets

void MSignalGenerator::SetShapeFromSample(MAudioSample& sample)
{
    if (sample.GetLength() <= 0 || !sample.GetChannel(0))
        throw MException(MString(), "The specified sample is empty.");
    // Done before the lock is taken, so a render does not wait for the resampling.
    sample.Resample(kSize, true, false);
    {
        // A render on another thread reads the custom shape.
        RenderLock lock(m_lock, true);
        const float* points = sample.GetChannel(0);
        for (int32_t i = 0; i < kSize; ++i)
            customShape[i] = std::isfinite(points[i]) ? points[i] : 0.0f;
        const float peak = PeakAbs(customShape, kSize, 0.0f);
        // Only louder shapes are scaled: a peak of 4 multiplies by 0.25, a peak of 0.5 stays.
        // Points that are not finite are already 0 and cannot spoil the peak.
        if (peak > 1.0f)
            VectorMultiplyConstantInPlace(customShape, 1.0f / peak, kSize);
        customSample = 1;
    }
    pendingChange.store(true);
    regenerateHarmonics.store(false);
    PostChangeEvent();
}

void MSignalGenerator::ClearCustomSample()
{
    // The points stay in customShape; only their use is switched off.
    customSample = 0;
    pendingChange.store(true);
    regenerateHarmonics.store(false);
    PostChangeEvent();
}

void MSignalGenerator::OnPresetRandomized()
{
    pendingChange.store(true);
    // Randomised settings may include those the harmonic tables are computed from, so the tables
    // are made again; in mode Normal the next render drops the request.
    regenerateHarmonics.store(true);
    PostChangeEvent();
}

/*
 * Turns an audio block into the signal a level detector measures, running it through whichever
 * stages the settings switch on. Settings and coefficients live in the filter and are shared,
 * while a Channel carries the section memories, so several channels can pass through one filter.
 * SetSampleRate designs the fixed sections and ends in UpdateBandLimits, which decides whether the
 * two cut-off filters run; Process relies on that decision. A changed cut-off, Q or
 * EnabledSideChain therefore takes effect after another UpdateBandLimits or SetSampleRate call,
 * whereas the gain and the other switches are read on each block.
 */
#include "dsp/filters/MSideChainFilter.h"

#include "dsp/filters/MEqBandStages.h"
#include "dsp/filters/MStageList.h"
#include "dsp/store/MStoreAttributes.h"
#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kChunk = 1024;
constexpr double kMinimumQ = 0.01;
constexpr double kMinimumCutoff = 1.0;

struct PrefilterRow
{
    double q;
    int32_t type;
    double log10Frequency;
    double gainDb;
};
// Frequencies are kept as log10 of hertz: 1.973123 is about 94 Hz and 3.805944 about 6397 Hz.
constexpr PrefilterRow kPrefilter[4] = {
    {0.273167, 5, 1.973123, 0},
    {0.457839, 2, 1.347759, -17.494531},
    {2.248291, 0, 3.137128, -3.0},
    {0.41, 3, 3.805944, 13.152},
};

struct AllPassRow
{
    double frequency, q;
};
// Section order: A0 B0 A1 B1 A2 B2 A3 B3; at 44.1 kHz chain A lags chain B by 90 degrees.
constexpr AllPassRow kThreePhase[8] = {
    {11629.519168, 0.089854}, {14284.124297, 0.186869}, {13678.52373, 0.282245}, {16529.744963, 0.106929},
    {10391.091572, 0.365443}, {15265.468762, 0.432385}, {72.411621, 0.289566},   {222.787805, 0.342432},
};

// With b0 at 1 and the other coefficients at 0 the section returns its input, so it can hold a
// place in a cascade of fixed length.
void PassThrough(MBiquad& section)
{
    section.b0 = 1;
    section.c1 = section.b1 = section.c2 = section.b2 = 0;
    section.changed = true;
}

void ClearStates(MBiquadState* states, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        states[i] = MBiquadState();
}
} // namespace

MSideChainFilter::MSideChainFilter()
{
    for (MBiquad* s : {&lowPass, &highPass})
        PassThrough(*s);
    for (MBiquad& s : prefilter)
        PassThrough(s);
    for (MBiquad& s : bs1770)
        PassThrough(s);
    for (MBiquad& s : threePhase)
        PassThrough(s);
    PreparePairMerging(prefilter, 4);
    PreparePairMerging(bs1770, 2);
}

void MSideChainFilter::SetDefaultSettings()
{
    EnabledSideChain = false;
    SideChainMinF = 20;
    SideChainMaxF = 20000;
    SideChainResonance = 0.7071067811865476;
    SideChainMaxQ = 0.5;
    SideChainGain = 1.0;
    DynamicsPsychoAcousticPrefiltering = false;
    DynamicsPsychoAcousticPrefilteringITU1770 = false;
    ThreePhaseFiltering = false;
    SideChainEqEnabled = false;
}

void MSideChainFilter::InitEqBands(void* owner)
{
    SetDefaultSettings();
    eqOwner = owner;
    eqBandsInitialised = true;
    if (eq)
        InitEq(*eq);
    sampleRate = 0;
}

void MSideChainFilter::InitEq(MEqShape& shape) const
{
    // The owner is handed over even when InitEqBands has not run; the band layout below is not.
    shape.owner = eqOwner;
    if (!eqBandsInitialised)
        return;
    // Build reads the band count to decide how many parameter groups to make, so the count is set
    // first.
    shape.bandCount = kEqBands;
    shape.parallelAllowed = false;
    shape.stageList->Build(shape, MString());
    shape.SyncBandObjects(false);
    for (MEqBandSlot& slot : shape.slots)
        slot = MEqBandSlot();
    shape.ownerFlag = false;
}

void MSideChainFilter::ApplyEqRate(MEqShape& shape, double rate)
{
    shape.sampleRate = rate;
    // One channel is enough because Process filters each Channel separately, as channel 0 with
    // that Channel's own state.
    shape.channelCount = 1;
    shape.SnapAllBands();
    // Marked last, so the redesign it asks for starts from the new rate and the snapped bands.
    shape.MarkChanged();
}

MEqShape& MSideChainFilter::Eq()
{
    if (!eq)
    {
        // The shape is completed in a local pointer and moved into the member at the end, so GetEq
        // does not return one that still lacks its bands or rate.
        auto made = std::make_unique<MEqShape>();
        InitEq(*made);
        if (eqRate > 0)
            ApplyEqRate(*made, eqRate);
        eq = std::move(made);
    }
    return *eq;
}

void MSideChainFilter::SetEqOwner(void* owner)
{
    // Remembered as well as forwarded, since an equalizer made later takes its owner from here.
    eqOwner = owner;
    if (eq)
        eq->owner = owner;
}

// Answers even while no equalizer exists, so PrepareChannel can reserve room in advance. After
// InitEqBands that is six bands' worth of sections, before it one band's worth, so channels are
// best prepared after InitEqBands.
int32_t MSideChainFilter::EqSectionCapacity() const
{
    if (eq)
        return eq->GetSectionCapacity();
    return (eqBandsInitialised ? kEqBands : 1) * kMaxStagesPerBand;
}

void MSideChainFilter::StoreLoad(const MStoreContext& context, bool storeFilterValues)
{
    StoreLoadSwitch(context, "EnabledSideChain", EnabledSideChain, false);
    if (storeFilterValues)
    {
        StoreLoadReal(context, "SideChainMinF", SideChainMinF, 20);
        StoreLoadReal(context, "SideChainMaxF", SideChainMaxF, 20000);
        StoreLoadReal(context, "SideChainResonance", SideChainResonance, 0.7071067811865476);
        StoreLoadReal(context, "SideChainMaxQ", SideChainMaxQ, 0.5);
        StoreLoadReal(context, "SideChainGain", SideChainGain, 1.0);
        // Limits are applied on loading alone; saving leaves the settings as they are. A loaded
        // SideChainMinF of 0 becomes 1 and a loaded Q of 0 becomes 0.01.
        if (!context.IsSaving())
        {
            SideChainMinF = std::max(SideChainMinF, kMinimumCutoff);
            SideChainMaxF = std::max(SideChainMaxF, kMinimumCutoff);
            SideChainResonance = std::max(SideChainResonance, kMinimumQ);
            SideChainMaxQ = std::max(SideChainMaxQ, kMinimumQ);
        }
    }
    StoreLoadSwitch(context, "DynamicsPsychoAcousticPrefiltering", DynamicsPsychoAcousticPrefiltering, false);
    StoreLoadSwitch(context, "DynamicsPsychoAcousticPrefilteringITU1770",
                    DynamicsPsychoAcousticPrefilteringITU1770, false);
    StoreLoadSwitch(context, "ThreePhaseFiltering", ThreePhaseFiltering, false);
    StoreLoadSwitch(context, "SideChainEqEnabled", SideChainEqEnabled, false);
    // The switch has been loaded by now, so a stored "on" creates the equalizer here before its
    // bands are read. With the switch off, the equalizer's settings are neither written nor read.
    if (SideChainEqEnabled)
        Eq().StoreLoad(
            MStoreContext{context.Flags, context.Item->GetOrAddSubItem(MString::FromCString("SideChainEq"))});
}

void MSideChainFilter::SetSampleRate(double fs)
{
    sampleRate = fs;
    // A rate below 1 is recorded but designs nothing: the sections, the active flags and eqRate
    // keep their earlier values.
    if (fs < 1)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        const PrefilterRow& row = kPrefilter[i];
        // The factor is ln 10, so this is 10 to the power of log10Frequency.
        const double hz = std::exp(row.log10Frequency * 2.302585092994046);
        // A section above half the sample rate cannot be designed and is bypassed. At 8000 Hz the
        // limit is 4000, so the last row, near 6397 Hz, passes its input through while the other
        // three still filter.
        if (hz > fs / 2)
            PassThrough(prefilter[i]);
        else
            prefilter[i].Setup(row.type, row.gainDb, hz, fs, row.q);
    }
    bs1770[0].Setup(3, 4.0, 1501.5, fs, 0.7072);
    bs1770[1].Setup(5, 0, 38.05, fs, 0.5);
    // Scaling the three feed-forward coefficients alone raises the section's gain and leaves its
    // feedback, and so its poles, unchanged.
    for (double* b : {&bs1770[1].b0, &bs1770[1].b1, &bs1770[1].b2})
        *b *= 1.0049859725991726; // +0.0432 dB
    // The design rate here is the constant 44100, so these eight sections get the same
    // coefficients for every fs.
    for (int32_t i = 0; i < 8; ++i)
        threePhase[i].Setup(10, 0, kThreePhase[i].frequency, 44100, kThreePhase[i].q);

    eqRate = fs;
    if (eq)
        ApplyEqRate(*eq, fs);
    UpdateBandLimits(fs);
}

void MSideChainFilter::UpdateBandLimits(double fs)
{
    sampleRate = fs;
    if (!EnabledSideChain)
    {
        // The coefficients stay as they were; clearing the flags is enough to make Process skip
        // both filters.
        lowPassActive = highPassActive = false;
        return;
    }
    // Out-of-range settings set by an owner directly are kept from the design as well.
    const double maxF = std::max(SideChainMaxF, kMinimumCutoff),
                 minF = std::max(SideChainMinF, kMinimumCutoff);
    // A cut-off within 1 Hz of the default 20000 means no low-pass. One above 0.499 of the rate is
    // left out too: at 32000 Hz the limit is 15968, so a setting of 18000 gives no filter. The
    // high-pass below follows the same rule around 20 Hz.
    lowPassActive = std::fabs(SideChainMaxF - 20000) >= 1 && maxF <= 0.499 * fs;
    if (lowPassActive)
        lowPass.Setup(4, 0, maxF, fs, std::max(SideChainResonance, kMinimumQ));
    highPassActive = std::fabs(20 - SideChainMinF) >= 1 && minF <= 0.499 * fs;
    if (highPassActive)
        highPass.Setup(5, 0, minF, fs, std::max(SideChainMaxQ, kMinimumQ));
}

// Clears the memories of all sections, including those of stages now switched off, so that a stage
// enabled later does not start from old audio. Coefficients are shared and remain untouched.
void MSideChainFilter::ResetChannel(Channel& channel)
{
    channel.lowPass = channel.highPass = MBiquadState();
    ClearStates(channel.prefilter, 4);
    ClearStates(channel.bs1770, 2);
    ClearStates(channel.threePhase, 8);
    if (channel.eq)
    {
        for (MBiquadState& s : channel.eq->bandStates)
            s = MBiquadState();
        ClearStates(channel.eq->highPassStates, MEqSectionSet::kSlopeSections);
        ClearStates(channel.eq->lowPassStates, MEqSectionSet::kSlopeSections);
    }
}

void MSideChainFilter::PrepareChannel(Channel& channel)
{
    if (!channel.eq)
        channel.eq = std::make_unique<MEqShape::Channel>();
    channel.eq->Reserve(EqSectionCapacity());
}

bool MSideChainFilter::IsActive() const
{
    // An enabled equalizer counts here even if it has not been made, in which case Process skips
    // that stage.
    return DynamicsPsychoAcousticPrefiltering || DynamicsPsychoAcousticPrefilteringITU1770 ||
           ThreePhaseFiltering || SideChainEqEnabled || lowPassActive || highPassActive ||
           std::fabs(SideChainGain - 1) >= 1e-10;
}

void MSideChainFilter::Process(Channel& channel, const float* input, float* output, int32_t count,
                               bool allowThreePhase)
{
    if (count <= 0)
        return;
    // Tracks where the newest signal is. The first stage that runs reads input and writes output;
    // later ones work in place on output. The caller's input is thus left alone unless both
    // pointers are the same.
    const float* current = input;
    if (DynamicsPsychoAcousticPrefiltering)
    {
        ProcessBiquadCascade(prefilter, channel.prefilter, prefilterCount, current, output, count, 1);
        current = output;
    }
    if (DynamicsPsychoAcousticPrefilteringITU1770)
    {
        ProcessBiquadCascade(bs1770, channel.bs1770, bs1770Count, current, output, count, 1);
        current = output;
    }
    if (lowPassActive)
    {
        ProcessBiquadFloat(&lowPass, &channel.lowPass, current, output, count);
        current = output;
    }
    if (highPassActive)
    {
        ProcessBiquadFloat(&highPass, &channel.highPass, current, output, count);
        current = output;
    }
    if (SideChainEqEnabled && eq)
    {
        if (!channel.eq)
            PrepareChannel(channel);
        // The pending redesign is tried before filtering, so the block uses the new sections
        // whenever the update succeeds.
        eq->TryUpdateFilters();
        eq->Filter(0, *channel.eq, current, output, count);
        current = output;
    }
    if (allowThreePhase && ThreePhaseFiltering)
    {
        ProcessThreePhase(channel, current, output, count);
        current = output;
    }
    // A gain within 1e-10 of 1 is skipped. Then a copy is needed only if no stage ran and the
    // buffers differ, because otherwise output already holds the result.
    if (std::fabs(SideChainGain - 1) >= 1e-10)
        VectorMultiplyConstant(output, current, float(SideChainGain), count);
    else if (current != output)
        VectorCopy(output, current, count);
}

void MSideChainFilter::ProcessThreePhase(Channel& channel, const float* input, float* output, int32_t count)
{
    constexpr float h = 0.70710677f;
    alignas(32) float a[kChunk];
    alignas(32) float b[kChunk];
    alignas(32) float c[kChunk];
    for (int32_t start = 0; start < count; start += kChunk)
    {
        // Long blocks are cut to fit the stack buffers: 2500 samples run as 1024, 1024 and 452.
        // The section states carry over from one piece to the next.
        const int32_t n = std::min(kChunk, count - start);
        const float* x = input + start;
        float* out = output + start;
        // Both chains read x before anything is written to out, which is what lets input and
        // output be the same buffer.
        ProcessBiquadFloat(&threePhase[1], &channel.threePhase[1], x, b, n);
        for (int32_t s = 3; s < 8; s += 2)
            ProcessBiquadFloat(&threePhase[s], &channel.threePhase[s], b, b, n);
        ProcessBiquadFloat(&threePhase[0], &channel.threePhase[0], x, a, n);
        for (int32_t s = 2; s < 8; s += 2)
            ProcessBiquadFloat(&threePhase[s], &channel.threePhase[s], a, a, n);
        // |A| + |B| + |(A + B)/sqrt 2| + |(A - B)/sqrt 2|, over 2 sqrt 2: the pair's magnitude
        // from its projections on four directions 45 degrees apart.
        VectorMultiplyConstant(c, a, h, n);
        AddScaled(c, b, n, h);
        VectorAbs(out, c, n);
        VectorMultiplyConstant(c, a, h, n);
        AddScaled(c, b, n, -h);
        VectorAbs(c, c, n);
        VectorAddInPlace(out, c, n);
        // The plain magnitudes come last because taking them in place destroys the signs that the
        // sum and difference above need.
        VectorAbs(a, a, n);
        VectorAddInPlace(out, a, n);
        VectorAbs(b, b, n);
        VectorAddInPlace(out, b, n);
        // For a true magnitude of 1 the result lies between about 0.854 and 0.924. With A = 1 and
        // B = 0 the sum is 1 + 0.7071 + 0.7071 = 2.4142, which scales to 0.854; halfway between
        // two directions it reaches 0.924.
        VectorMultiplyConstantInPlace(out, 0.35355338f, n);
    }
}

#include "dsp/filters/MEqShape.h"

#include "core/containers/MNameTable.h"
#include "dsp/filters/MStageList.h"
#include "dsp/store/MStoreAttributes.h"
#include "kernels/iir/IirSections.h"
#include "kernels/vectorlib/VectorLib.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kChunk = 1024;

const char* const gHighPassTypes[12] = {"Off",   "HP 6",  "HP 12", "HP 24", "HP 36",  "HP 48",
                                        "HP 60", "HP 72", "HP 84", "HP 96", "HP 108", "HP 120"};
const char* const gLowPassTypes[12] = {"Off",   "LP 6",  "LP 12", "LP 24", "LP 36",  "LP 48",
                                       "LP 60", "LP 72", "LP 84", "LP 96", "LP 108", "LP 120"};
constinit MNameTable<12> gHighPassNames(gHighPassTypes);
constinit MNameTable<12> gLowPassNames(gLowPassTypes);

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

bool Finite(double v)
{
    return std::isfinite(v);
}

// A type stored as its table text, always written; a missing attribute keeps the type, an empty
// or unknown text gives the 12 dB type.
void StoreLoadSlopeType(const MStoreContext& context, const char* key, int32_t& type,
                        const MNameTable<12>& names)
{
    if (context.IsSaving())
    {
        const int32_t i = std::clamp(type, 0, 11);
        context.Item->SetAttributeText(Key(key), MString::FromCString(names.GetName(i)));
        return;
    }
    const MXMLAttribute* a = context.Item->FindAttribute(Key(key));
    if (!a)
        return;
    const int32_t found = names.Find(a->value.ToString());
    type = found >= 0 ? found : 2;
}

// Butterworth section qualities of an order-2n high- or low-pass: 1 / (2 cos((2k - 1) pi / 4n)).
double ButterworthQ(int32_t sections, int32_t k)
{
    return 1.0 / (2.0 * std::cos((2 * k + 1) * M_PI / (4.0 * sections)));
}
} // namespace

// --- bands ---

double MEqBandSet::QualityToQ(double position)
{
    return 20.0 - 19.95 * std::pow(std::clamp(position, 0.0, 1.0), 0.25);
}

void MEqBandSet::Snap()
{
    smoothedFrequency = frequency;
    smoothedGain = gain;
    smoothedQuality = quality;
    smoothedFourth = fourthTarget;
}

void MEqBandSet::StoreLoad(const MStoreContext& context)
{
    const MEqBandSet d;
    StoreLoadRealAlways(context, "X", frequency);
    StoreLoadRealAlways(context, "Y", gain);
    StoreLoadSwitchAlways(context, "Enabled", enabled);
    StoreLoadRealAlways(context, "q", quality);
    StoreLoadIntegerAlways(context, "type", type);
    if (context.IsSaving())
    {
        StoreLoadInteger(context, "Order", order, d.order);
        StoreLoadSwitch(context, "L", left, true);
        StoreLoadSwitch(context, "R", right, true);
        StoreLoadSwitch(context, "Mute", mute, false);
        StoreLoadReal(context, "Harmonics.Depth", harmonicsDepth, d.harmonicsDepth);
        StoreLoadInteger(context, "Harmonics.MaxCount", harmonicsMaxCount, d.harmonicsMaxCount);
        StoreLoadReal(context, "Harmonics.Semitones", harmonicsSemitones, d.harmonicsSemitones);
        StoreLoadSwitch(context, "Harmonics.Linear", harmonicsLinear, false);
        char text[kHarmonics + 1];
        for (int32_t i = 0; i < kHarmonics; ++i)
            text[i] = harmonicSwitches[i] ? '1' : '0';
        text[kHarmonics] = 0;
        context.Item->SetAttributeText(Key("Harmonics"), MString::FromCString(text));
        return;
    }
    // Absent keys keep the values the band was reset to before loading.
    StoreLoadIntegerAlways(context, "Order", order);
    StoreLoadSwitchAlways(context, "L", left);
    StoreLoadSwitchAlways(context, "R", right);
    StoreLoadSwitchAlways(context, "Mute", mute);
    StoreLoadRealAlways(context, "Harmonics.Depth", harmonicsDepth);
    StoreLoadIntegerAlways(context, "Harmonics.MaxCount", harmonicsMaxCount);
    StoreLoadRealAlways(context, "Harmonics.Semitones", harmonicsSemitones);
    StoreLoadSwitchAlways(context, "Harmonics.Linear", harmonicsLinear);
    if (const MXMLAttribute* a = context.Item->FindAttribute(Key("Harmonics")))
    {
        const MString text = a->value.ToString();
        for (int32_t i = 0; i < kHarmonics && i < text.Length(); ++i)
            harmonicSwitches[i] = text[i] != u'0';
    }
    // Values the design cannot take are pulled into range: the audio thread designs from them.
    type = std::clamp(type, 0, 9);
    quality = std::clamp(quality, 0.0, 1.0);
    harmonicsDepth = std::clamp(harmonicsDepth, -1.0, 1.0);
    harmonicsMaxCount = std::clamp(harmonicsMaxCount, 0, kHarmonics);
    harmonicsSemitones = std::clamp(harmonicsSemitones, 1.0, 48.0);
}

// --- section sets ---

MEqSectionSet::MEqSectionSet()
{
    PreparePairMerging(highPass, kSlopeSections);
    PreparePairMerging(lowPass, kSlopeSections);
}

void MEqSectionSet::Reserve(int32_t n)
{
    if (n <= capacity)
        return;
    auto grown = std::make_unique<MEqBandSection[]>(size_t(n));
    for (int32_t i = 0; i < count; ++i)
        grown[i] = sections[i];
    sections = std::move(grown);
    capacity = n;
}

// --- channel state ---

void MEqShape::Channel::Reserve(int32_t n)
{
    if (bandStates.GetCount() < n)
        bandStates.SetCount(n);
}

void MEqShape::Channel::Clear()
{
    for (MBiquadState& s : bandStates)
        s = MBiquadState();
    bandStates.Free();
    usedBands = 0;
    for (MBiquadState& s : highPassStates)
        s = MBiquadState();
    for (MBiquadState& s : lowPassStates)
        s = MBiquadState();
    for (auto& b : buffers)
        b.Free();
}

// --- shape ---

MEqShape::MEqShape() : stageList(std::make_unique<MStageList>())
{}

MEqShape::~MEqShape() = default;

void MEqShape::SnapAllBands()
{
    for (auto& band : bands)
        band->Snap();
}

void MEqShape::SyncBandObjects(bool force)
{
    const int32_t n = std::clamp(bandCount, 1, kMaxBands);
    if (force || int32_t(bands.size()) != n)
    {
        while (int32_t(bands.size()) < n)
        {
            auto band = std::make_unique<MEqBandSet>();
            band->slot = &slots[bands.size()];
            band->shape = this;
            bands.push_back(std::move(band));
        }
        bands.resize(size_t(n));
        if (n == 3)
        {
            MEqBandSet& b0 = *bands[0];
            MEqBandSet& b1 = *bands[1];
            MEqBandSet& b2 = *bands[2];
            b0.frequency = 2.3010299956639813;
            b0.gain = -3;
            b0.type = 2;
            b2.frequency = 4.0;
            b2.gain = -3;
            b2.type = 3;
            b1.frequency = b0.frequency * 0.5 + 2;
            b1.gain = 3;
            b1.type = 0;
            for (auto& b : bands)
            {
                b->quality = 0.9;
                b->enabled = false;
            }
        }
        else
        {
            const double low = std::log10(20.0), high = std::log10(20000.0);
            for (int32_t j = 0; j < n; ++j)
            {
                MEqBandSet& b = *bands[size_t(j)];
                MEqBandSet defaults;
                defaults.shape = b.shape;
                defaults.slot = b.slot;
                defaults.enabled = j == n / 2;
                defaults.frequency = low + (j + 1) * (high - low) / (n + 1);
                b = defaults;
            }
            bands[0]->type = 2;
            bands[size_t(n - 1)]->type = 3;
        }
        std::lock_guard<std::mutex> guard(updateLock);
        for (MEqSectionSet& set : sets)
            set.Reserve(n);
    }
    SnapAllBands();
    stageList->BindToBands();
}

void MEqShape::DesignSlopes(MEqSectionSet& set)
{
    auto design = [&](MBiquad* bank, int32_t& used, bool& active, int32_t type, double logFrequency,
                      bool highPass) {
        const double hz = std::pow(10.0, logFrequency);
        // The limits are compared as stored, in log10 Hz: 10^log10(19999) comes back a hair
        // above 19999, which would keep a low-pass set to 19999 Hz off.
        active = type >= 1 && type <= 11 && Finite(hz) && hz <= 0.499 * sampleRate &&
                 (highPass ? logFrequency >= std::log10(21.0) : logFrequency <= std::log10(19999.0));
        if (!active)
            return;
        if (type == 1)
        {
            used = 1;
            bank[0].Setup(highPass ? 7 : 6, 0, hz, sampleRate, 0.7071067811865476);
            return;
        }
        used = type - 1;
        for (int32_t k = 0; k < used; ++k)
            bank[k].Setup(highPass ? 5 : 4, 0, hz, sampleRate, ButterworthQ(used, k));
    };
    set.highPassActive = set.lowPassActive = false;
    if (highPassType && highPassFrequency)
        design(set.highPass, set.highPassCount, set.highPassActive, *highPassType, *highPassFrequency, true);
    if (lowPassType && lowPassFrequency)
        design(set.lowPass, set.lowPassCount, set.lowPassActive, *lowPassType, *lowPassFrequency, false);
}

void MEqShape::DesignSections(MEqSectionSet& set)
{
    int32_t used = 0;
    const bool soloed = (soloLeft || soloRight) && soloIndex >= 0 && !bands.empty();
    if (listen)
    {
        if (set.capacity > 0)
        {
            MEqBandSection& section = set.sections[used++];
            section.filter.Setup(8, 0, std::min(0.499 * sampleRate, listenFrequency), sampleRate,
                                 MEqBandSet::QualityToQ(std::clamp(listenWidth, 0.0, 1.0)));
            section.evenChannels = section.oddChannels = true;
        }
        set.count = used;
        set.highPassActive = set.lowPassActive = false;
        return;
    }
    bool perChannel = false;
    const size_t first = soloed ? std::min(size_t(soloIndex), bands.size() - 1) : 0;
    const size_t end = dryWetAmount > 1e-10f ? (soloed ? first + 1 : bands.size()) : first;
    for (size_t b = first; b < end; ++b)
    {
        const auto& band = bands[b];
        if (!band->enabled || band->mute || used >= set.capacity)
            continue;
        const double hz = std::pow(10.0, std::clamp(band->smoothedFrequency, rangeMinX, rangeMaxX));
        if (!(hz < 0.5 * sampleRate))
            continue;
        MEqBandSection& section = set.sections[used++];
        section.filter.Setup(std::clamp(band->type, 0, 9), std::clamp(band->smoothedGain, -96.0, 96.0), hz,
                             sampleRate, MEqBandSet::QualityToQ(band->smoothedQuality));
        section.evenChannels = band->left;
        section.oddChannels = band->right;
        perChannel = perChannel || (channelCount >= 2 && !(band->left && band->right));
    }
    if (trackPerChannel)
        perChannelNeeded.store(perChannel, std::memory_order_relaxed);
    set.count = used;
    DesignSlopes(set);
    if (soloed)
        set.highPassActive = set.lowPassActive = false;
}

void MEqShape::Publish()
{
    displayChanged.store(true, std::memory_order_release);
    back = uint8_t(middle.exchange(uint8_t(back | kFresh), std::memory_order_acq_rel) & 3);
}

MEqSectionSet& MEqShape::AcquireFront()
{
    if (middle.load(std::memory_order_acquire) & kFresh)
        front = uint8_t(middle.exchange(front, std::memory_order_acq_rel) & 3);
    return sets[front];
}

void MEqShape::UpdateFilters()
{
    if (sampleRate < 1)
        return;
    std::lock_guard<std::mutex> guard(updateLock);
    responseDirty.store(false, std::memory_order_relaxed);
    DesignSections(sets[back]);
    Publish();
}

void MEqShape::TryUpdateFilters()
{
    if (!responseDirty.exchange(false, std::memory_order_acq_rel))
        return;
    std::unique_lock<std::mutex> guard(updateLock, std::try_to_lock);
    if (!guard.owns_lock() || sampleRate < 1)
    {
        // Someone is editing or updating: try again next block.
        if (sampleRate >= 1)
            responseDirty.store(true, std::memory_order_release);
        return;
    }
    DesignSections(sets[back]);
    Publish();
}

void MEqShape::Filter(int32_t channelIndex, Channel& channel, const float* input, float* output,
                      int32_t count)
{
    if (count <= 0)
        return;
    MEqSectionSet& set = AcquireFront();
    const int32_t n = set.count;
    if (channel.bandStates.GetCount() < n)
        channel.Reserve(MArrayPreferredCapacity(n, 4)); // only when the owner did not reserve
    MBiquadState* states = channel.bandStates.GetData();
    for (int32_t i = n; i < channel.usedBands; ++i)
        states[i] = MBiquadState();
    channel.usedBands = n;

    const bool odd = (channelIndex & 1) != 0;
    auto on = [&](int32_t i) { return odd ? set.sections[i].oddChannels : set.sections[i].evenChannels; };
    const float* current = input;
    if (n >= 1 && bandProcessing)
    {
        if (parallelAllowed && parallelMode != Serial)
        {
            alignas(32) float t1[kChunk];
            alignas(32) float t2[kChunk];
            // Chunked so the scratch stays on the stack; the sections keep their state across.
            for (int32_t start = 0; start < count; start += kChunk)
            {
                const int32_t m = std::min(kChunk, count - start);
                const float* x = input + start;
                float* out = output + start;
                float* sum = input == output ? t2 : out;
                if (on(0))
                    ProcessBiquadFloat(&set.sections[0].filter, &states[0], x, sum, m);
                else
                    VectorMove(sum, x, m);
                for (int32_t i = 1; i < n; ++i)
                {
                    if (on(i))
                        ProcessBiquadFloat(&set.sections[i].filter, &states[i], x, t1, m);
                    else
                        VectorCopy(t1, x, m);
                    VectorAddInPlace(sum, t1, m);
                }
                if (sum == t2)
                    VectorCopy(out, t2, m);
                if (parallelMode == ParallelAverage)
                    VectorMultiplyConstantInPlace(out, float(1.0 / n), m);
            }
        }
        else
        {
            if (on(0))
                ProcessBiquadFloat(&set.sections[0].filter, &states[0], input, output, count);
            else if (input != output)
                VectorCopy(output, input, count);
            for (int32_t i = 1; i < n; ++i)
                if (on(i))
                    ProcessBiquadFloat(&set.sections[i].filter, &states[i], output, output, count);
        }
        current = output;
    }
    if (set.highPassActive)
    {
        ProcessBiquadCascade(set.highPass, channel.highPassStates, set.highPassCount, current, output, count,
                             1);
        current = output;
    }
    if (set.lowPassActive)
        ProcessBiquadCascade(set.lowPass, channel.lowPassStates, set.lowPassCount, current, output, count, 1);
    else if (current != output)
        VectorCopy(output, current, count);
}

void MEqShape::StoreLoad(const MStoreContext& context)
{
    const bool saving = context.IsSaving();
    if (!saving)
    {
        SyncBandObjects(true);
        for (auto& band : bands)
            band->enabled = false;
    }
    {
        MXMLItem* graph = context.Item->GetOrAddSubItem(MString::FromCString("Graph"));
        const MString point = MString::FromCString("point");
        if (saving)
        {
            graph->ClearSubItems();
            for (auto& band : bands)
                band->StoreLoad(MStoreContext{context.Flags, graph->AddSubItem(point)});
        }
        else
        {
            size_t loaded = 0;
            for (MXMLItem* sub = graph->GetFirstSubItem(); sub && loaded < bands.size(); sub = sub->GetNext())
            {
                if (sub->GetName() == point)
                    bands[loaded++]->StoreLoad(MStoreContext{context.Flags, sub});
            }
            for (size_t i = loaded; i < bands.size(); ++i)
                bands[i]->enabled = false;
            for (auto& band : bands)
            {
                band->frequency = Finite(band->frequency) ? std::clamp(band->frequency, rangeMinX, rangeMaxX)
                                                          : kMinimumFrequency;
                band->gain = Finite(band->gain) ? std::clamp(band->gain, rangeMinY, rangeMaxY) : 0.0;
            }
        }
    }
    areas.StoreLoad(
        MStoreContext{context.Flags, context.Item->GetOrAddSubItem(MString::FromCString("Areas"))});
    SyncBandObjects(false);
    StoreLoadSwitch(context, "AutoListenEnabled", AutoListenEnabled, false);
    if (highPassFrequency && highPassType)
    {
        StoreLoadReal(context, "HighPassF", *highPassFrequency, kMinimumFrequency);
        StoreLoadSlopeType(context, "HighPassType", *highPassType, gHighPassNames);
    }
    if (lowPassFrequency && lowPassType)
    {
        StoreLoadReal(context, "LowPassF", *lowPassFrequency, kMaximumFrequency);
        StoreLoadSlopeType(context, "LowPassType", *lowPassType, gLowPassNames);
    }
    if (!saving)
    {
        SnapAllBands();
        MarkChanged();
    }
}

/*
 * Designs an equaliser's filter sections from its bands and slopes and runs audio through them.
 * Edits and designs happen under updateLock: DesignSections fills the back set, Publish trades it
 * for the middle one, and AcquireFront lets the filtering side pick up the newest without a lock.
 * Each channel keeps its own filter memories, and when the serial of the set changes, FollowDesign
 * moves them to the sections they belong to before filtering. Writes that could not get the lock
 * are deferred and taken over by the next holder. Loading reads into copies and ends with a mark
 * that asks for a new design.
 */
#include "dsp/filters/MEqShape.h"

#include "core/containers/MNameLists.h"
#include "core/containers/MNameTable.h"
#include "core/threads/MNoWaitScope.h"
#include "dsp/filters/MEqBandList.h"
#include "dsp/filters/MEqBandStages.h"
#include "dsp/filters/MStageList.h"
#include "dsp/store/MStoreAttributes.h"
#include "kernels/iir/IirSections.h"
#include "kernels/vectorlib/VectorLib.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Two float scratch blocks of this length take 8 KB of stack in FilterParallel.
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

// Stored band kinds; both all-pass kinds store "AllPass".
const char* const gBandTypeNames[12] = {"Peak",     "PeakAnalog", "LowShelf", "HighShelf",
                                        "LowPass",  "HighPass",   "LowPass6", "HighPass6",
                                        "BandPass", "Notch",      "AllPass",  "AllPass"};

// A type stored as its table text, always written; a missing attribute keeps the type, an empty
// or unknown text gives the 12 dB type.
void StoreLoadSlopeType(const MStoreContext& context, const char* key, int32_t& type,
                        const MNameTable<12>& names)
{
    if (context.IsSaving())
    {
        // The clamp keeps the table lookup in range when the type holds something else.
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
    // k counts from 0 here. Two sections get 0.541 and 1.307; a single one gets 0.707.
    return 1.0 / (2.0 * std::cos((2 * k + 1) * M_PI / (4.0 * sections)));
}
} // namespace

// --- bands ---

double MEqBandSet::QualityToQ(double position)
{
    // Position 0 gives Q 20, 0.5 gives about 3.22 and 1 gives 0.05. The fourth root has to match
    // the one in the stage builder and the fourth power used on loading, or a stored Q would come
    // back changed.
    return 20.0 - 19.95 * std::pow(std::clamp(position, 0.0, 1.0), 0.25);
}

// Makes the smoothed values jump to the settings. The stage builder reads frequency, gain and
// quality from the smoothed fields, so without this a loaded band would be designed from the old
// ones.
void MEqBandSet::Snap()
{
    smoothedFrequency = frequencyTarget = frequency;
    smoothedGain = gain;
    smoothedQuality = quality;
    smoothedFourth = fourthTarget;
}

void MEqBandSet::StoreLoad(const MStoreContext& context)
{
    const MEqBandSet d;
    const bool saving = context.IsSaving();
    // Loading reads into a copy: a failing item leaves the band as it was.
    MEqBandSet b = *this;
    StoreLoadReal(context, "X", b.frequency, 0);
    StoreLoadReal(context, "Y", b.gain, 0);
    StoreLoadSwitch(context, "Enabled", b.enabled, true);
    if (saving)
    {
        // "q" holds the Q itself, written when it is not 1/sqrt(2).
        const double r = 19.95 * std::sqrt(std::sqrt(std::clamp(quality, 0.0, 1.0)));
        if (std::fabs(19.292893218813454 - r) > 1e-5)
            context.Item->SetAttributeDouble(Key("q"), 20 - r);
        // Type 0 is not written; loading gives 0 when the attribute is absent.
        if (type > 0 && type < 12)
            context.Item->SetAttributeText(Key("type"), MString::FromCString(gBandTypeNames[type]));
    }
    else
    {
        b.quality = kDefaultQuality;
        if (const MXMLAttribute* a = context.Item->FindAttribute(Key("q")))
        {
            const double q = a->value.ToDouble();
            if (Finite(q))
            {
                // Undoes Q = 20 - 19.95 * position^(1/4): y is (q - 20) / 19.95, and the fourth
                // power removes its minus sign. For q = 10, y is -0.501 and the position 0.063.
                const double y = q * 0.050125313283208024 - 1.0025062656641606;
                b.quality = std::clamp((y * y) * (y * y), 0.0, 1.0);
            }
        }
        b.type = 0;
        if (const MXMLAttribute* a = context.Item->FindAttribute(Key("type")))
        {
            const MString text = a->value.ToString();
            const int32_t found = text.Length() > 0 ? MNamesEqFilterType.Find(text) : -1;
            // Not found (-1) and the first name (0) both end as type 0.
            b.type = found >= 1 ? found : 0;
        }
    }
    StoreLoadInteger(context, "Order", b.order, 0);
    StoreLoadReal(context, "Harmonics.Depth", b.harmonicsDepth, d.harmonicsDepth);
    StoreLoadInteger(context, "Harmonics.MaxCount", b.harmonicsMaxCount, d.harmonicsMaxCount);
    StoreLoadReal(context, "Harmonics.Semitones", b.harmonicsSemitones, d.harmonicsSemitones);
    StoreLoadSwitch(context, "Harmonics.Linear", b.harmonicsLinear, false);
    StoreLoadSwitch(context, "L", b.left, true);
    StoreLoadSwitch(context, "R", b.right, true);
    StoreLoadSwitch(context, "Mute", b.mute, false);
    if (saving)
    {
        MXMLItem* flags = context.Item->GetOrAddSubItem(MString::FromCString("Harmonics"));
        StoreLoadFlagArray(MStoreContext{context.Flags, flags}, b.harmonicSwitches, "Item", 0, true);
        // StoreLoadFlagArray writes just the flags that differ from the default, so with all at
        // default the item made for them is empty and is taken out again.
        if (flags->GetAttributeCount() == 0 && flags->GetSubItemCount() == 0)
            context.Item->UnlinkSubItem(flags, false);
        return;
    }
    if (MXMLItem* flags = context.Item->FindSubItem("Harmonics"))
        StoreLoadFlagArray(MStoreContext{context.Flags, flags}, b.harmonicSwitches, "Item", 0, true);
    // The audio thread builds stages from these: an order past 15 would need more stages than
    // a band has room for, and more than 16 harmonics have no switches.
    b.order = std::clamp(b.order, 0, kMaxBandOrder);
    b.harmonicsDepth = std::clamp(b.harmonicsDepth, -1.0, 1.0);
    b.harmonicsMaxCount = std::clamp(b.harmonicsMaxCount, 0, kHarmonics);
    b.harmonicsSemitones = std::clamp(b.harmonicsSemitones, 1.0, 48.0);
    *this = b;
    Snap();
}

// --- section sets ---

MEqSectionSet::MEqSectionSet() = default;

// made, not count, says how many sections were constructed: a small design after a large one
// lowers count while the extra objects live on. Destroying count of them would leave the rest
// undestroyed.
MEqSectionSet::~MEqSectionSet()
{
    std::destroy_n(sections, made);
    std::allocator<MEqBandSection>().deallocate(sections, size_t(capacity));
}

// Moves to larger storage and carries over the count sections of the current design. Constructed
// sections beyond count are dropped, so made falls back to count. References obtained from Make
// before a growth are invalid afterwards.
void MEqSectionSet::Reserve(int32_t n)
{
    if (n <= capacity)
        return;
    std::allocator<MEqBandSection> room;
    MEqBandSection* grown = room.allocate(size_t(n));
    std::uninitialized_copy_n(sections, count, grown);
    std::destroy_n(sections, made);
    room.deallocate(sections, size_t(capacity));
    sections = grown;
    capacity = n;
    made = count;
}

// Constructs sections on first use inside room that Reserve has already allocated, so a design
// does not allocate for them. i has to be below capacity, which is not tested here. A section made
// earlier is returned with its old contents, and the caller overwrites what it needs.
MEqBandSection& MEqSectionSet::Make(int32_t i)
{
    for (; made <= i; ++made)
        new (sections + made) MEqBandSection();
    return sections[i];
}

void MEqSectionSet::MakeSlopes()
{
    if (slopeRoom)
        return;
    // One block holds both banks, high-pass first. It is made once, so the two pointers stay valid
    // for the life of the set.
    slopeRoom = std::make_unique<MBiquad[]>(2 * kSlopeSections);
    highPass = slopeRoom.get();
    lowPass = highPass + kSlopeSections;
}

// --- channel state ---

void MEqShape::Channel::Reserve(int32_t n)
{
    // Room only: filtering counts in (zeroes) the states its sections reach, so a reserve for
    // every section a design can hold costs memory only for those in use.
    const int32_t capacity = MArrayPreferredCapacity(n, decltype(bandStates)::kInlineRoom);
    if (bandStates.GetCapacity() < capacity)
        bandStates.SetCapacity(capacity);
    if (stateKeys.GetCapacity() < capacity)
        stateKeys.SetCapacity(capacity);
    if (previousStates.GetCapacity() < capacity)
        previousStates.SetCapacity(capacity);
}

// Rearranges the filter memories after a design change, matching them by band and stage instead of
// by index. If the old keys are (A,0), (A,1), (B,0) and band A is switched off, the new section 0
// is (B,0) and takes over old state 2. Without this, B would go on with A's memories.
void MEqShape::Channel::FollowDesign(const MEqSectionSet& set, bool odd, bool parallel)
{
    const int32_t n = set.count, old = usedBands;
    if (bandStates.GetCapacity() < n || previousStates.GetCapacity() < old || stateKeys.GetCapacity() < n)
        Reserve(std::max(n, old)); // only when the owner did not reserve
    // The counts only grow (within the room): a shrinking count would give room back.
    if (previousStates.GetCount() < old)
        previousStates.SetCount(old);
    // The walk below writes the state array in place, so the old states are read from this copy.
    std::copy_n(bandStates.GetData(), old, previousStates.GetData());
    const StateKey* oldKeys = stateKeys.GetData();
    if (bandStates.GetCount() < n)
        bandStates.SetCount(n); // within the room: no allocation
    MBiquadState* states = bandStates.GetData();
    const MBiquadState* before = previousStates.GetData();
    // Sections come in band order, a band's stages in a row, in every design: the match walks
    // both lists once.
    int32_t match = 0, stage = 0, lastApplied = -1;
    const MEqBandSet* band = nullptr;
    for (int32_t p = 0; p < n; ++p)
    {
        const MEqBandSection& section = set.sections[p];
        stage = p > 0 && section.band == band ? stage + 1 : 0;
        band = section.band;
        // The search starts after the last match. A section that is not found leaves match where
        // it was, so the sections after it can still find theirs.
        int32_t q = match;
        while (q < old && !(oldKeys[q].band == band && oldKeys[q].stage == stage))
            ++q;
        if (q < old)
        {
            states[p] = before[q];
            match = q + 1;
        }
        else
        {
            // What the section reads: the chain's input, or what the section before it gave.
            double newest = lastInputs[0], previous = lastInputs[1];
            if (!parallel && lastApplied >= 0)
            {
                newest = states[lastApplied].y1;
                previous = states[lastApplied].y2;
            }
            states[p] = MBiquadState();
            // A new section starts as if it had been passing its input straight through, which
            // avoids the jump that zeroed memories would cause in the middle of a signal.
            states[p].x1 = states[p].y1 = newest;
            states[p].x2 = states[p].y2 = previous;
        }
        // In a serial chain a section that is off for this channel is skipped, so it cannot be the
        // source that the next new section reads.
        if (odd ? section.oddChannels : section.evenChannels)
            lastApplied = p;
    }
    for (int32_t i = n; i < old; ++i)
        states[i] = MBiquadState();
    // The keys are written after the walk, which read the old ones; the first usedBands hold.
    if (stateKeys.GetCount() < n)
        stateKeys.SetCount(n);
    StateKey* written = stateKeys.GetData();
    band = nullptr;
    for (int32_t p = 0; p < n; ++p)
    {
        const MEqBandSection& section = set.sections[p];
        stage = p > 0 && section.band == band ? stage + 1 : 0;
        band = section.band;
        written[p] = {band, stage};
    }
    usedBands = n;
    // FilterChannels compares this serial with that of the set and calls here again when they
    // differ.
    laidOutFor = set.serial;
}

void MEqShape::Channel::Clear()
{
    for (MBiquadState& s : bandStates)
        s = MBiquadState();
    bandStates.Free();
    stateKeys.Free();
    previousStates.Free();
    usedBands = 0;
    // A design's serial is not 0, so the next block lays the channel out afresh.
    laidOutFor = 0;
    lastInputs[0] = lastInputs[1] = 0;
    for (MBiquadState& s : highPassStates)
        s = MBiquadState();
    for (MBiquadState& s : lowPassStates)
        s = MBiquadState();
    for (auto& b : buffers)
        b.Free();
}

// --- shape ---

MEqShape::MEqShape() : stageList(std::make_unique<MStageList>())
{
    owedChange.shape = this;
}

MEqShape::~MEqShape() = default;

void MEqShape::SnapAllBands()
{
    for (auto& band : bands)
        band->Snap();
}

// Three bands get a fixed layout: low shelf at 200 Hz, high shelf at 10 kHz, and a peak midway on
// the log scale at about 1414 Hz. Other counts are spread evenly in log frequency from 20 Hz to 20
// kHz, ends left out: five bands fall at about 63, 200, 632, 2000 and 6325 Hz, with the middle one
// enabled.
void MEqShape::ApplyDefaultLayout(MEqBandSet* const* layout, int32_t n)
{
    if (n == 3)
    {
        MEqBandSet& b0 = *layout[0];
        MEqBandSet& b1 = *layout[1];
        MEqBandSet& b2 = *layout[2];
        b0.frequency = 2.3010299956639813;
        b0.gain = -3;
        b0.type = 2;
        b2.frequency = 4.0;
        b2.gain = -3;
        b2.type = 3;
        b1.frequency = b0.frequency * 0.5 + 2;
        b1.gain = 3;
        b1.type = 0;
        for (int32_t j = 0; j < 3; ++j)
        {
            layout[j]->quality = 0.9;
            layout[j]->enabled = false;
        }
        return;
    }
    const double low = std::log10(20.0), high = std::log10(20000.0);
    for (int32_t j = 0; j < n; ++j)
    {
        MEqBandSet& b = *layout[j];
        // Starting from a default band resets everything but the links to the shape and the slot,
        // which have to survive the assignment.
        MEqBandSet defaults;
        defaults.shape = b.shape;
        defaults.slot = b.slot;
        defaults.enabled = j == n / 2;
        defaults.frequency = low + (j + 1) * (high - low) / (n + 1);
        b = defaults;
    }
    if (n >= 1)
    {
        // With a single band both lines hit the same object, and the high shelf remains.
        layout[0]->type = 2;
        layout[n - 1]->type = 3;
    }
}

// Brings the number of band objects to bandCount. When the count differs or force is set, the
// bands go back to the default layout and the sets get room for the largest design: 3 bands need
// 51 sections. Bands that stay keep their address. Snapping and rebinding the stage list happen on
// every call.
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
        std::vector<MEqBandSet*> layout;
        for (auto& b : bands)
            layout.push_back(b.get());
        ApplyDefaultLayout(layout.data(), n);
        std::lock_guard<std::mutex> guard(updateLock);
        for (MEqSectionSet& set : sets)
            set.Reserve(n * kMaxStagesPerBand);
    }
    SnapAllBands();
    stageList->BindToBands();
}

int32_t MEqShape::GetSectionCapacity() const
{
    return std::clamp(bandCount, 1, kMaxBands) * kMaxStagesPerBand;
}

void MEqShape::StoreLoadBands(const MStoreContext& context)
{
    const MString point = MString::FromCString("point");
    if (context.IsSaving())
    {
        context.Item->ClearSubItems();
        for (auto& band : bands)
            band->StoreLoad(MStoreContext{context.Flags, context.Item->AddSubItem(point)});
        return;
    }
    // Everything is read into copies first; the band objects stay where the audio thread and
    // the parameters know them, and take the copies over under the lock in one go.
    const int32_t n = int32_t(bands.size());
    std::vector<MEqBandSet> loaded(static_cast<size_t>(n));
    std::vector<MEqBandSet*> layout;
    for (int32_t i = 0; i < n; ++i)
    {
        // The copies are later assigned over the bands as whole objects, so the links have to be
        // in them already.
        loaded[size_t(i)].shape = bands[size_t(i)]->shape;
        loaded[size_t(i)].slot = bands[size_t(i)]->slot;
        layout.push_back(&loaded[size_t(i)]);
    }
    // A band with no stored item keeps its layout position but ends up disabled by the loop below.
    ApplyDefaultLayout(layout.data(), n);
    for (MEqBandSet& b : loaded)
        b.enabled = false;
    int32_t count = 0;
    // Items beyond the number of existing bands are ignored; a load does not add bands here.
    for (MXMLItem* sub = context.Item->GetFirstSubItem(); sub && count < n; sub = sub->GetNext())
        if (sub->GetName() == point)
            loaded[size_t(count++)].StoreLoad(MStoreContext{context.Flags, sub});
    for (MEqBandSet& b : loaded)
    {
        b.frequency = Finite(b.frequency) ? std::clamp(b.frequency, rangeMinX, rangeMaxX) : kMinimumFrequency;
        b.gain = Finite(b.gain) ? std::clamp(b.gain, rangeMinY, rangeMaxY) : 0.0;
        b.Snap();
    }
    {
        // Writes that waited are older than the stored bands: taken first, then overwritten.
        auto guard = LockBands();
        for (int32_t i = 0; i < n; ++i)
            *bands[size_t(i)] = loaded[size_t(i)];
    }
    MarkChanged();
}

void MEqShape::DesignSlopes(MEqSectionSet& set)
{
    // Fills one bank. Type 1 is a single first-order section; type t from 2 up is t - 1
    // second-order sections of 12 dB per octave each, so type 4 gives three sections and 36 dB.
    // When the slope is inactive the count keeps its earlier value, so readers have to look at the
    // active flag first.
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
    if (!set.highPass)
        return;
    if (highPassType && highPassFrequency)
        design(set.highPass, set.highPassCount, set.highPassActive, *highPassType, *highPassFrequency, true);
    if (lowPassType && lowPassFrequency)
        design(set.lowPass, set.lowPassCount, set.lowPassActive, *lowPassType, *lowPassFrequency, false);
}

// Writes a complete design into set: a listening filter alone, one soloed or auditioned band, or
// all bands followed by the slopes. The callers hold updateLock, which protects the bands and
// designSerial. Nothing is visible to the filtering side until Publish.
void MEqShape::DesignSections(MEqSectionSet& set)
{
    // 0 is no design's: a channel laid out for none follows the first.
    if (++designSerial == 0)
        designSerial = 1;
    set.serial = designSerial;
    int32_t used = 0;
    const bool soloed = (soloLeft || soloRight) && soloIndex >= 0 && !bands.empty();
    // Listening replaces the bands and slopes with one band-pass on all channels. Its frequency is
    // held just below Nyquist.
    if (listen)
    {
        if (set.capacity > 0)
        {
            MEqBandSection& section = set.Make(used++);
            section.filter.Setup(8, 0, std::min(0.499 * sampleRate, listenFrequency), sampleRate,
                                 MEqBandSet::QualityToQ(std::clamp(listenWidth, 0.0, 1.0)));
            section.evenChannels = section.oddChannels = true;
        }
        set.count = used;
        set.highPassActive = set.lowPassActive = false;
        return;
    }
    bool perChannel = false;
    MEqStageSettings settings;
    settings.sampleRate = sampleRate;
    settings.frequencyFactor = frequencyFactor;
    settings.gainCurve = gainCurve;
    settings.mix = dryWetAmount;
    settings.audition = audition && soloIndex >= 0;
    settings.foldHarmonics = parallelAllowed && parallelMode != Serial;
    const bool only = soloed || settings.audition;
    // With no bands, size() - 1 wraps to the largest value and first becomes soloIndex; end is
    // then set equal to first, so the loop does not run.
    const size_t first = only ? std::min(size_t(std::max(soloIndex, 0)), bands.size() - 1) : 0;
    // A dry/wet amount of practically zero designs no bands at all, yet the slopes are still
    // designed below.
    const size_t end = dryWetAmount > 1e-10f && !bands.empty() ? (only ? first + 1 : bands.size()) : first;
    for (size_t b = first; b < end; ++b)
    {
        const auto& band = bands[b];
        if (!band->enabled || band->mute)
            continue;
        const int32_t before = used;
        used = BuildBandStages(*band, settings, set, used);
        // True once a band that produced stages is off on the left or right while there are two or
        // more channels.
        perChannel = perChannel || (used > before && channelCount >= 2 && !(band->left && band->right));
    }
    if (trackPerChannel)
        perChannelNeeded.store(perChannel, std::memory_order_relaxed);
    set.count = used;
    DesignSlopes(set);
    // A soloed or auditioned band is heard without the slopes.
    if (only)
        set.highPassActive = set.lowPassActive = false;
}

// Hands over the finished back set and takes the middle one for the next design. With back = 0 and
// middle = 1, middle becomes 0 with the fresh flag and back becomes 1. If the reader has not
// fetched the previous design, that one comes back here and is overwritten, so the reader skips to
// the newest.
void MEqShape::Publish()
{
    displayChanged.store(true, std::memory_order_release);
    back = uint8_t(middle.exchange(uint8_t(back | kFresh), std::memory_order_acq_rel) & 3);
}

// Swaps front for middle if a design is waiting. The front index carries no flag, so the exchange
// also marks the middle as taken. Without a new design the reader stays on its set, which the
// designing side cannot reach because it writes to the back one.
MEqSectionSet& MEqShape::AcquireFront()
{
    if (middle.load(std::memory_order_acquire) & kFresh)
        front = uint8_t(middle.exchange(front, std::memory_order_acq_rel) & 3);
    return sets[front];
}

std::unique_lock<std::mutex> MEqShape::LockBands()
{
    std::unique_lock<std::mutex> guard(updateLock);
    // Deferred writes are older than what the caller is about to do, so they are applied first and
    // cannot overwrite it later.
    TakeDeferredWrites_Locked();
    return guard;
}

// Waits for the lock, except inside a no-wait scope, where it tries once. The returned guard may
// then not own the lock, so the caller has to test it before touching the bands.
std::unique_lock<std::mutex> MEqShape::LockBandsForWrite()
{
    if (!MNoWaitScope::Active())
        return LockBands();
    std::unique_lock<std::mutex> guard(updateLock, std::try_to_lock);
    if (guard.owns_lock())
        TakeDeferredWrites_Locked();
    return guard;
}

void MEqShape::DeferWrites()
{
    writesDeferred.store(true, std::memory_order_release);
    // The next block's update takes them over when nobody else holds the lock before.
    MarkChanged();
}

void MEqShape::TakeDeferredWrites_Locked()
{
    // The pointer is tested first, so the flag is not used up while there is no list to take the
    // writes from.
    if (stageList && writesDeferred.exchange(false, std::memory_order_acq_rel))
        stageList->TakeDeferredWrites_Locked();
}

void MEqShape::PostOwedChange()
{
    if (owedChange.IsOwed())
        MOwedPost::PostAll();
}

void MEqShape::PostChange_Locked(void* sender)
{
    // While one post is pending further changes add none, so a burst of edits leads to a single
    // notification.
    if (changeEvent.GetHandlerCount() > 0 && changeEvent.GetPendingCount() == 0)
    {
        MEventPayload payload;
        payload.sender = sender;
        changeEvent.Post(nullptr, payload);
    }
}

// The waiting form of the update, for threads that may block. The dirty mark is cleared under the
// lock before designing, because the design covers all edits made up to then.
void MEqShape::UpdateFilters()
{
    if (sampleRate < 1)
        return;
    auto guard = LockBands();
    responseDirty.store(false, std::memory_order_relaxed);
    DesignSections(sets[back]);
    Publish();
}

void MEqShape::DesignCopy(MEqSectionSet& out)
{
    // Room is allocated before the lock is taken, so other threads do not wait for it. The copy is
    // not published and the filtering sets stay as they are.
    out.Reserve(GetSectionCapacity());
    if (HasSlopes())
        out.MakeSlopes();
    auto guard = LockBands();
    DesignSections(out);
}

void MEqShape::TryUpdateFilters()
{
    // Clearing the mark first makes the usual case, nothing to do, a single atomic step. If the
    // lock is taken, the mark is set again below so the change is not lost.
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
    // Runs on the audio thread: the writes taken over here post nothing that could wait.
    MNoWaitScope noWait;
    TakeDeferredWrites_Locked();
    // Cleared a second time because a mark set since the exchange, for an edit finished before the
    // lock was gained, is covered by this design.
    responseDirty.store(false, std::memory_order_relaxed);
    DesignSections(sets[back]);
    Publish();
}

void MEqShape::Filter(int32_t channelIndex, Channel& channel, const float* input, float* output,
                      int32_t count)
{
    Channel* channels[1] = {&channel};
    FilterChannels(1, &channelIndex, channels, &input, &output, count);
}

void MEqShape::FilterChannels(int32_t lanes, const int32_t* channelIndexes, Channel* const* channels,
                              const float* const* inputs, float* const* outputs, int32_t count)
{
    // Lanes beyond kMaxLanes are left unprocessed, so a caller with more channels has to split
    // them into several calls.
    lanes = std::clamp(lanes, 0, int32_t(BiquadLanes::kMaxLanes));
    if (count <= 0 || lanes == 0)
        return;
    MEqSectionSet& set = AcquireFront();
    const int32_t n = set.count;
    const bool parallel = parallelAllowed && parallelMode != Serial;
    float newest[BiquadLanes::kMaxLanes], previous[BiquadLanes::kMaxLanes];
    for (int32_t l = 0; l < lanes; ++l)
    {
        Channel& channel = *channels[l];
        if (channel.laidOutFor != set.serial) [[unlikely]]
            channel.FollowDesign(set, (channelIndexes[l] & 1) != 0, parallel);
        // Read before the filtering: the output may be the input.
        newest[l] = inputs[l][count - 1];
        // A block of one sample has no second-newest input of its own and takes the newest of the
        // block before.
        previous[l] = count >= 2 ? inputs[l][count - 2] : channel.lastInputs[0];
    }
    // Stored after FollowDesign has run, which needs the last two inputs of the previous block.
    const auto keepInputs = [&] {
        for (int32_t l = 0; l < lanes; ++l)
        {
            channels[l]->lastInputs[0] = newest[l];
            channels[l]->lastInputs[1] = previous[l];
        }
    };
    // With band processing off the bands are bypassed, while the slopes still run.
    const bool bandsRun = n >= 1 && bandProcessing.load(std::memory_order_relaxed);
    if (bandsRun && parallel)
    {
        for (int32_t l = 0; l < lanes; ++l)
            FilterParallel(set, channelIndexes[l], *channels[l], inputs[l], outputs[l], count);
        keepInputs();
        return;
    }

    // Every lane's chain (its bands, then the slopes) side by side, in windows of the chain's
    // places, each filtering the output of the one before. The windows fall at the same places
    // for any lane count, so a channel gives the same bits alone and beside another.
    // The slopes run their sections one by one, not as merged fourth-order pairs: their
    // frequencies move while the audio runs, and a fourth-order direct form whose
    // coefficients change under its memories can swing by a hundred decibels.
    const int32_t bandPlaces = bandsRun ? n : 0;
    const int32_t highPlaces = set.highPassActive ? set.highPassCount : 0;
    const int32_t lowPlaces = set.lowPassActive ? set.lowPassCount : 0;
    const int32_t places = bandPlaces + highPlaces + lowPlaces;
    if (places == 0)
    {
        for (int32_t l = 0; l < lanes; ++l)
            if (inputs[l] != outputs[l])
                VectorCopy(outputs[l], inputs[l], count);
        keepInputs();
        return;
    }
    constexpr int32_t kWindow = 96;
    BiquadRecord* filters[BiquadLanes::kMaxLanes][kWindow];
    MBiquadState* states[BiquadLanes::kMaxLanes][kWindow];
    BiquadLanes run;
    run.laneCount = lanes;
    // With 200 places the windows are 0 to 95, 96 to 191 and 192 to 199. The first reads the
    // input; the later ones work in place on the output.
    for (int32_t first = 0; first < places; first += kWindow)
    {
        const int32_t end = std::min(places, first + kWindow);
        // Each lane's record filled with its window, not in loops of their own: the compiler
        // readies those short copies in vector form at a cost above the copies themselves.
        for (int32_t l = 0; l < lanes; ++l)
        {
            run.filters[l] = filters[l];
            run.states[l] = states[l];
            run.inputs[l] = first == 0 ? inputs[l] : outputs[l];
            run.outputs[l] = outputs[l];
            Channel& channel = *channels[l];
            // Even channel indexes follow a band's left switch and odd ones its right switch.
            const bool odd = (channelIndexes[l] & 1) != 0;
            int32_t used = 0;
            for (int32_t p = first; p < end; ++p)
            {
                if (p < bandPlaces)
                {
                    MEqBandSection& section = set.sections[p];
                    // A section that is off for this lane takes no entry, so used can differ
                    // between lanes, while bandStates is still indexed by p to stay in step with
                    // the design.
                    if (odd ? section.oddChannels : section.evenChannels)
                    {
                        filters[l][used] = &section.filter;
                        states[l][used++] = &channel.bandStates[p];
                    }
                }
                else if (p < bandPlaces + highPlaces)
                {
                    // With 10 band places and 3 high-pass places, p = 11 is high-pass section 1
                    // and p = 13 is low-pass section 0.
                    filters[l][used] = &set.highPass[p - bandPlaces];
                    states[l][used++] = &channel.highPassStates[p - bandPlaces];
                }
                else
                {
                    filters[l][used] = &set.lowPass[p - bandPlaces - highPlaces];
                    states[l][used++] = &channel.lowPassStates[p - bandPlaces - highPlaces];
                }
            }
            run.sectionCounts[l] = used;
        }
        ProcessBiquadLanes(&run, count);
    }
    keepInputs();
}

// Feeds the same input to every band section and adds up the results, then runs the slopes in
// series over the sum. It needs at least one section, as section 0 is used without a test; the
// caller makes sure of that.
void MEqShape::FilterParallel(MEqSectionSet& set, int32_t channelIndex, Channel& channel, const float* input,
                              float* output, int32_t count)
{
    const int32_t n = set.count;
    MBiquadState* states = channel.bandStates.GetData();
    const bool odd = (channelIndex & 1) != 0;
    auto on = [&](int32_t i) { return odd ? set.sections[i].oddChannels : set.sections[i].evenChannels; };
    alignas(32) float t1[kChunk];
    alignas(32) float t2[kChunk];
    // Chunked so the scratch stays on the stack; the sections keep their state across.
    for (int32_t start = 0; start < count; start += kChunk)
    {
        const int32_t m = std::min(kChunk, count - start);
        const float* x = input + start;
        float* out = output + start;
        // When filtering in place the sum is built in t2, because the sections after the first
        // still have to read the untouched input.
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
    if (set.highPassActive)
        ProcessBiquadCascade(set.highPass, channel.highPassStates, set.highPassCount, output, output, count,
                             0);
    if (set.lowPassActive)
        ProcessBiquadCascade(set.lowPass, channel.lowPassStates, set.lowPassCount, output, output, count, 0);
}

// Keeps the pointers, not the values: each design reads type and frequency through them, so they
// have to stay valid until others are attached. The banks are made here so that designing on the
// audio thread does not have to allocate them.
void MEqShape::AttachSlopes(int32_t* highType, double* highFrequency, int32_t* lowType, double* lowFrequency)
{
    std::lock_guard<std::mutex> guard(updateLock);
    highPassType = highType;
    highPassFrequency = highFrequency;
    lowPassType = lowType;
    lowPassFrequency = lowFrequency;
    if (HasSlopes())
        for (MEqSectionSet& set : sets)
            set.MakeSlopes();
}

void MEqShape::StoreLoad(const MStoreContext& context)
{
    const bool saving = context.IsSaving();
    if (!saving)
    {
        // Loading starts from the default layout with all bands off, so nothing of the earlier
        // state shows through where the settings have no item.
        SyncBandObjects(true);
        for (auto& band : bands)
            band->enabled = false;
    }
    StoreLoadBands(
        MStoreContext{context.Flags, context.Item->GetOrAddSubItem(MString::FromCString("Graph"))});
    areas.StoreLoad(
        MStoreContext{context.Flags, context.Item->GetOrAddSubItem(MString::FromCString("Areas"))});
    SyncBandObjects(false);
    StoreLoadSwitch(context, "AutoListenEnabled", AutoListenEnabled, false);
    // Slopes are stored just when both of their pointers are attached.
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
        // Smoothed values jump to the loaded ones, and the mark makes the next update design from
        // them.
        SnapAllBands();
        MarkChanged();
    }
}

// The multiband plug-in's construction, parameters, host parameter rows, band link and
// lifecycle. Processing is in MAudioPluginMBProcess.cpp, the crossover in
// MAudioPluginMBCrossover.cpp, the settings in MAudioPluginMBSettings.cpp.

#include "modular/multiband/MAudioPluginMB.h"

#include "core/errors/MException.h"
#include "modular/multiband/MMultibandCrossover.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

// Splits a signal chain into bands: the object owns a list of band plug-ins and an optional master
// plug-in, and keeps a gain, pan, mute and bypass per band and a split between neighbours. The
// band plug-ins must be in place before CreateParameters, which sizes the per-band lists from
// them; CreateParameterList then lays everything out as rows, and the band link and row filter
// find a row's band from its name. bandCount says how many of the bands are in use. Most crossover
// changes only raise reinitRequest, while a new type or slope rebuilds the crossover at once.
const char* const MAudioPluginMB::kCrossoverTypeNames[14] = {
    "Analog",   "Analog LP", "Linear-phase",    "Hybrid", "Level",      "Panorama",   "Mid/Side",
    "Parallel", "Spectrum",  "Tonal/Transient", "Serial", "Reserved 2", "Reserved 3", "Reserved 4"};

const char* const MAudioPluginMB::kCrossoverSlopeNames[8] = {
    "6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct"};

namespace
{
// The base brings its own space if one is wanted: ("Band gain ", 1) gives "Band gain 1", ("Gain",
// 0) gives "Gain0". Callers count from 1 in display names and from 0 in keys.
MString Numbered(const char* base, int32_t n)
{
    MString s = MString::FromCString(base);
    s.Append(MString::FromInteger(n, 10, 0, u' '));
    return s;
}

// Works for any parameter type with a real value. A null label leaves the alternate name
// untouched, and a null help becomes an empty string.
template <class P>
void SetupNumber(P& p, const char* display, const char* key, double lo, double hi, double initial,
                 const char* label = nullptr, const char* help = nullptr)
{
    p.value.SetRange(lo, hi);
    p.value.SetDefault(initial);
    p.SetupReal(nullptr, MString::FromCString(display), MString::FromCString(key),
                help ? MString::FromCString(help) : MString());
    p.SetNumber(initial);
    if (label)
        p.alternateName() = MString::FromCString(label);
}

// For values shown without a parameter around them. The initial value is written straight through
// Number() with no clamp here, so the caller must keep it within lo..hi.
void SetupDisplay(MRealValue& v, double lo, double hi, double initial, double inc, double maxinc)
{
    v.SetRange(lo, hi);
    v.SetDefault(initial);
    v.Number() = initial;
    v.inc = inc;
    v.maxinc = maxinc;
}

// "Band " at the start of a row name, without regard to case.
bool StartsWithBand(const char* name)
{
    // The trailing space is part of the test, so "Bandwidth" fails at its fifth character. Only
    // the name is folded to lower case, which means the prefix itself has to stay in lower case.
    static const char prefix[] = "band ";
    for (int32_t i = 0; i < 5; ++i)
    {
        // A name shorter than the prefix is handled without a length check: its terminating zero
        // matches no prefix character, so the loop leaves before reading past the end.
        const char c = name[i];
        if (char((c >= 'A' && c <= 'Z') ? c + 32 : c) != prefix[i])
            return false;
    }
    return true;
}

// Whether two row names of one length are the same but for the band digit at position 5.
bool SameButBandDigit(const char* a, const char* b)
{
    // The length test guarantees that position 5 exists and that n - 6 is not negative. Position 5
    // itself is skipped whatever it holds, and a name matches itself, so the caller checks the
    // digit and leaves out the edited row.
    const size_t n = std::strlen(a);
    if (n <= 5 || std::strlen(b) != n)
        return false;
    return std::memcmp(a, b, 5) == 0 && std::memcmp(a + 6, b + 6, n - 6) == 0;
}
} // namespace

MAudioPluginMB::MAudioPluginMB(const MInstanceDescriptor& descriptor)
    : MAudioPlugin(descriptor), crossover(std::make_unique<MMultibandCrossover>())
{
    SetupDisplay(levelDisplay, 0, 1, 1, 2.5e-4, 0.0025);
    SetupDisplay(fractionDisplay, 0, 1, 0, 2.5e-4, 0.0025);
    // Both increments are double those above because the range is twice as wide: 1 / 2.5e-4 and 2
    // / 5e-4 both come to 4000.
    SetupDisplay(positionDisplay, -1, 1, 0, 5e-4, 0.005);
    positionDisplay.centre = 0.5;
    for (MDecibelParameter* p : {&inputGain, &outputGain, &tempGain, &crossoverTone})
        p->value.centre = 0.5;
}

MAudioPluginMB::~MAudioPluginMB()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    // Catching here also lets the clean-up after the block run when a step inside it fails.
    try
    {
        // Parameters go first, while the master and the bands whose rows were added to the list
        // still exist.
        ClearParameters();
        masterPlugin.reset();
        // Popping from the back fixes the order, last band first; clear() would leave the order of
        // destruction open.
        while (!bandPlugins.empty())
            bandPlugins.pop_back();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::~MAudioPluginMB");
    }
    bandDryDelays.Clear();
    bandAlignmentDelays.Clear();
    parameterList.DeleteAll(true, true);
}

// The children are told to shut down after the base class but stay allocated; the destructor frees
// them.
void MAudioPluginMB::Destroy()
{
    MAudioPlugin::Destroy();
    if (masterPlugin)
        masterPlugin->Destroy();
    for (auto& band : bandPlugins)
        band->Destroy();
}

// Appends to the list without clearing it: this plug-in, then the master, then the bands in order.
// The pointers stay owned here, and the children are not asked for plug-ins of their own.
void MAudioPluginMB::CollectPlugins(std::vector<MAudioPlugin*>& list)
{
    list.push_back(this);
    if (masterPlugin)
        list.push_back(masterPlugin.get());
    for (auto& band : bandPlugins)
        list.push_back(band.get());
}

// ---------------------------------------------------------------------------------------------
// Parameters

void MAudioPluginMB::ResizeBandParameters(int32_t n)
{
    // Existing parameters are kept, and since each sits behind a unique_ptr its address survives
    // the growth of the vector. Four bands give four gains and three splits.
    while (int32_t(bandGains.size()) < n)
    {
        bandGains.push_back(std::make_unique<MDecibelParameter>());
        bandGains.back()->value.centre = 0.5;
    }
    while (int32_t(bandPans.size()) < n)
        bandPans.push_back(std::make_unique<MPanParameter>());
    while (int32_t(bandMutes.size()) < n)
        bandMutes.push_back(std::make_unique<MSwitchParameter>());
    while (int32_t(bandBypasses.size()) < n)
        bandBypasses.push_back(std::make_unique<MSwitchParameter>());
    while (int32_t(splits.size()) < std::max(n - 1, 0))
        splits.push_back(std::make_unique<MLockedSplitFrequencyParameter>());
    // After the loops every list has at least its wanted length, so these calls can only shorten.
    // Growing through resize would insert null pointers. The max for the splits keeps n = 0 from
    // turning into a huge size_t.
    bandGains.resize(size_t(n));
    bandPans.resize(size_t(n));
    bandMutes.resize(size_t(n));
    bandBypasses.resize(size_t(n));
    splits.resize(size_t(std::max(n - 1, 0)));
}

void MAudioPluginMB::CreateParameters()
{
    // Checked before the base class creates anything, so a refused call leaves no half-built
    // parameters.
    if (int32_t(bandPlugins.size()) > kMaxBands)
        throw MException("MAudioPluginMB::CreateParameters", MString("Too many bands."),
                         MException::InvalidArgument);
    MAudioPlugin::CreateParameters();

    // With a separate dry control this one is shown as "Wet", but its key stays "DryWet" in both
    // cases.
    if (featuresA & HasDryWet)
        SetupNumber(dryWet, (featuresA & HasDryWet2) ? "Wet" : "Dry/Wet", "DryWet", 0, 1, 1);
    if (featuresA & HasDryWet2)
        SetupNumber(dryWet2, "Dry", "DryWet2", 0, 1, parent ? 0 : 1);
    if (featuresA & HasInputGain)
        SetupNumber(inputGain, "Input gain", "InputGain", -24, 24, 0, "Input",
                    "<name>Input gain</name> defines the power modification applied to the incoming signal, "
                    "before it is split into bands.");
    if (featuresA & HasOutputGain)
        SetupNumber(outputGain, "Output gain", "OutputGain", -24, 24, 0, "Output",
                    "<name>Output gain</name> defines the power modification applied to the output signal, "
                    "right after it is summed from the bands.");
    if (featuresA & HasTempGain)
        SetupNumber(
            tempGain, "Temporary gain", "TempGain", -24, 24, 0, nullptr,
            "<name>Temp gain</name> defines a temporary power modification applied to the input signal "
            "and then reversed on the output. You can achieve the same effect by setting "
            "<reference>Input gain</reference> to a value <value>G</value> and <reference>Output "
            "gain</reference> to value <value>-G</value>.");

    crossoverType.value.SetItems(kCrossoverTypeNames, 14);
    crossoverType.SetupChoice(nullptr, MString("Crossover type"), MString("~"), MString(), 0);
    crossoverSlope.value.SetItems(kCrossoverSlopeNames, 8);
    crossoverSlope.SetupChoice(nullptr, MString("Crossover analog mode"), MString("~"), MString(), 3);
    for (MListParameter* p : {&crossoverType, &crossoverSlope})
    {
        p->word = 110000;
        // These two listen to hostNotifyEvent and their handler rebuilds the crossover within the
        // call. The parameters below listen to changeEvent, and their handlers raise a request
        // instead.
        p->hostNotifyEvent().Connect(this, &MAudioPluginMB::OnCrossoverTypeChanged);
    }

    SetupNumber(levelSlope, "Level crossover slope", "CrossoverLevelSlope", 0, 1, 0.5, "Level slope");
    SetupNumber(levelValue, "Level crossover value", "CrossoverLevelValue", 0, 1, 0, "Level");
    SetupNumber(crossoverTone, "Crossover tone", "CSSlope", -12, 12, 0, "Tone");
    SetupNumber(crossoverSmoothing, "Crossover smoothing", "CSSmoothing", 0, 1, 0, "Smoothing");
    SetupNumber(transientRelease, "Crossover transient release", "CSTransientRelease", 0, 1, 0.05,
                "Transient release");
    SetupNumber(transientResolution, "Crossover transient resolution", "CSTransientResolution", 0, 0.2, 0.05,
                "Transient resolution");
    SetupNumber(spectralResolution, "Crossover spectral resolution", "CSSpectralResolution", 0, 1, 0.5,
                "Spectral resolution");
    levelSlope.word = levelValue.word = 92000;
    // The casts give the braced list a single element type, which the range-for needs to deduce
    // it.
    for (MParameter* p :
         {static_cast<MParameter*>(&crossoverTone), static_cast<MParameter*>(&crossoverSmoothing),
          static_cast<MParameter*>(&transientRelease), static_cast<MParameter*>(&transientResolution),
          static_cast<MParameter*>(&spectralResolution)})
    {
        p->word = 110000;
        p->flags0 |= MParameter::F0Discrete;
    }
    levelSlope.changeEvent().Connect(this, &MAudioPluginMB::OnLevelSlopeChanged);
    crossoverTone.changeEvent().Connect(this, &MAudioPluginMB::OnCrossoverParameterChanged);
    crossoverSmoothing.changeEvent().Connect(this, &MAudioPluginMB::OnCrossoverParameterChanged);
    transientRelease.changeEvent().Connect(this, &MAudioPluginMB::OnCrossoverParameterChanged);
    transientResolution.changeEvent().Connect(this, &MAudioPluginMB::OnCrossoverParameterChanged);
    spectralResolution.changeEvent().Connect(this, &MAudioPluginMB::OnSpectralResolutionChanged);

    const int32_t n = int32_t(bandPlugins.size());
    ResizeBandParameters(n);
    const bool section = HasBandSection();
    // Sets or clears the bit explicitly, so a flag left by an earlier set-up does not survive.
    // Without a band section the gains, pans and splits cannot be automated; mutes and bypasses
    // never can.
    const auto automatable = [section](MParameter& p) {
        p.flags0 = section ? uint8_t(p.flags0 | MParameter::F0Automatable)
                           : uint8_t(p.flags0 & ~MParameter::F0Automatable);
    };
    // assign replaces every element, so smoothing restarts from a fresh state even if the band
    // number is unchanged.
    m_bandGain.assign(size_t(n), MSmoothedValue());
    m_bandPan.assign(size_t(n), MSmoothedValue());
    for (int32_t b = 0; b < n; ++b)
    {
        SetupNumber(*bandGains[size_t(b)], "", "", -24, 24, 0);
        // SetupNumber ran with empty names only to set the range and value; the numbered names
        // follow here.
        bandGains[size_t(b)]->SetNames(nullptr, Numbered("Band gain ", b + 1), Numbered("Gain", b),
                                       MString());
        automatable(*bandGains[size_t(b)]);
        SetupNumber(*bandPans[size_t(b)], "", "", -1, 1, 0);
        bandPans[size_t(b)]->SetNames(nullptr, Numbered("Band panorama ", b + 1), Numbered("Pan", b),
                                      MString());
        automatable(*bandPans[size_t(b)]);
        bandMutes[size_t(b)]->Setup(nullptr, Numbered("Band mute ", b + 1), Numbered("Mute", b), MString(),
                                    false, 0, false);
        bandBypasses[size_t(b)]->Setup(nullptr, Numbered("Band bypass ", b + 1), Numbered("Bypass", b),
                                       MString(), false, 0, false);
        bandMutes[size_t(b)]->flags0 &= uint8_t(~MParameter::F0Automatable);
        bandBypasses[size_t(b)]->flags0 &= uint8_t(~MParameter::F0Automatable);
    }
    // Split j lies between bands j and j + 1, so the last band has none.
    for (int32_t j = 0; j + 1 < n; ++j)
    {
        MLockedSplitFrequencyParameter& p = *splits[size_t(j)];
        p.SetupReal(nullptr, Numbered("Band limit ", j + 1), Numbered("Limit", j), MString());
        p.SetNumber(MSplitFrequencyParameter::kDefault);
        p.changeEvent().Connect(this, &MAudioPluginMB::OnCrossoverParameterChanged);
        automatable(p);
    }

    // Without a band section all band plug-ins are in use at once. For n = 3 the splits land one
    // decade apart, at 200 Hz and 2 kHz, since the axis holds log10 of the frequency and spans 3.
    if (!section)
    {
        bandCount = std::max(n, 1);
        // The splits divide 20 Hz .. 20 kHz into n equal parts on the logarithmic axis.
        for (int32_t j = 0; j + 1 < n; ++j)
            splits[size_t(j)]->SetNumber(std::clamp(MSplitFrequencyParameter::kMinimum + 3.0 * (j + 1) / n,
                                                    MSplitFrequencyParameter::kMinimum,
                                                    MSplitFrequencyParameter::kMaximum));
    }
    else
    {
        SetBandCount(defaultBandCount);
        SetDefaultBandLayout(defaultBandCount);
    }

    // Read before the children are attached and written back after, so nothing done to the count
    // in between survives. The first band can raise it but not lower it.
    int32_t buses = inputBusCount;
    if (n > 0)
        buses = std::max(buses, bandPlugins[0]->inputBusCount.Get());
    for (int32_t b = 0; b < n; ++b)
        AttachChild(*bandPlugins[size_t(b)]);
    if (masterPlugin)
        AttachChild(*masterPlugin);
    inputBusCount = buses;

    if (n > 0)
    {
        // Records whatever band 0 holds at this moment, so it is a default only as long as no
        // other settings have been loaded into that band first.
        bandDefaultSettings = std::make_unique<MXMLItem>(MString("band"));
        MStoreContext context{MStoreContext::Save, bandDefaultSettings.get()};
        bandPlugins[0]->Store(context);
    }
}

void MAudioPluginMB::SetBandCount(int32_t count)
{
    // The inner max keeps the upper bound at 1 or more, as std::clamp is undefined when the bounds
    // cross. With six band plug-ins 9 becomes 6 and 0 becomes 1; with none the count is 1.
    const int32_t clamped = std::clamp(count, 1, std::max(GetBandPluginCount(), 1));
    // The crossover follows at the next block.
    if (bandCount.exchange(clamped) != clamped)
        reinitRequest.store(true);
}

void MAudioPluginMB::SetDefaultBandLayout(int32_t count)
{
    // Row count - 1 holds count - 1 splits in Hz, converted by log10 below: three bands use 200
    // and 2000. The zeros that fill up a row are never read, nor is the single entry of the first
    // row.
    static const double kLayouts[6][5] = {
        {0}, {1000}, {200, 2000}, {200, 1000, 5000}, {100, 500, 2000, 8000}, {100, 300, 1000, 3000, 8000}};
    // Must precede the table lookup, which would index row -1 for a count of 0. Above six bands
    // the formula applies: with eight, the first split is 20 Hz times 10^0.375, about 47 Hz.
    count = std::clamp(count, 1, std::max(GetBandPluginCount(), 1));
    for (int32_t j = 0; j + 1 < count && j < int32_t(splits.size()); ++j)
    {
        // More bands than the table has: the splits spread evenly on the logarithmic axis.
        const double v = count <= 6 ? std::log10(kLayouts[count - 1][j])
                                    : MSplitFrequencyParameter::kMinimum + 3.0 * (j + 1) / count;
        MLockedSplitFrequencyParameter& p = *splits[size_t(j)];
        p.SetNumber(std::clamp(v, p.value.min, p.value.max));
        p.value.SetChanged(true);
    }
    // Bands from count upward keep their gain, pan, mute and bypass.
    for (int32_t b = 0; b < count && b < GetBandPluginCount(); ++b)
    {
        bandGains[size_t(b)]->SetNumber(0);
        bandGains[size_t(b)]->value.SetChanged(true);
        bandPans[size_t(b)]->SetNumber(0);
        bandPans[size_t(b)]->value.SetChanged(true);
        *bandMutes[size_t(b)]->valuePtr = 0;
        *bandBypasses[size_t(b)]->valuePtr = 0;
    }
    // Comes last, so a request for a new crossover raised by the changed count finds the new
    // splits in place.
    SetBandCount(count);
}

void MAudioPluginMB::OnCrossoverTypeChanged(MEventPayload*)
{
    // The rebuild precedes Resetup, so the set-up works with the new crossover.
    ReInitializeCrossover(false);
    Resetup();
}

void MAudioPluginMB::OnLevelSlopeChanged(MEventPayload*)
{
    if (kindInUse != KindLevel)
        reinitRequest.store(true);
}

void MAudioPluginMB::OnCrossoverParameterChanged(MEventPayload*)
{
    // Setting a flag is cheap and repeatable: several changes before the request is taken up lead
    // to a single rebuild.
    reinitRequest.store(true);
}

void MAudioPluginMB::OnSpectralResolutionChanged(MEventPayload*)
{
    reinitRequest.store(true);
    // A quarter of a second counted in samples, 12000 at 48 kHz. Every further change writes the
    // full count again, which puts the check off while the value is still moving.
    latencyCheckCountdown.store(int32_t(std::lrint(sampleRate * 0.25)), std::memory_order_relaxed);
}

void MAudioPluginMB::CancelLatencyCheck()
{
    MAudioPlugin::CancelLatencyCheck();
    for (auto& band : bandPlugins)
        band->CancelLatencyCheck();
}

// ---------------------------------------------------------------------------------------------
// Host parameter rows

void MAudioPluginMB::CreateParameterList()
{
    // A row's position is the number under which its edits arrive in OnParameterEdited, so
    // inserting or reordering rows here renumbers those that follow.
    MAudioPlugin::CreateParameterList();
    const MString none;
    if (featuresA & HasDryWet)
        AddParameter(&dryWet, none);
    if (featuresA & HasDryWet2)
        AddParameter(&dryWet2, none);
    if (featuresA & HasInputGain)
        AddParameter(&inputGain, none);
    if (featuresA & HasOutputGain)
        AddParameter(&outputGain, none);
    if (featuresA & HasTempGain)
        AddParameter(&tempGain, none);
    for (MParameter* p :
         {static_cast<MParameter*>(&crossoverType), static_cast<MParameter*>(&crossoverSlope),
          static_cast<MParameter*>(&levelSlope), static_cast<MParameter*>(&levelValue),
          static_cast<MParameter*>(&crossoverTone), static_cast<MParameter*>(&crossoverSmoothing),
          static_cast<MParameter*>(&transientRelease), static_cast<MParameter*>(&transientResolution),
          static_cast<MParameter*>(&spectralResolution)})
        AddParameter(p, none);
    const bool section = HasBandSection();
    // Moves the pans behind the children's rows; the two conditions exclude each other, so they
    // are added once either way.
    const bool pansLast = ProcessOptions().acm;
    if (section)
    {
        for (auto& p : bandGains)
            AddParameter(p.get(), none);
        for (auto& p : splits)
            AddParameter(p.get(), none);
        if (!pansLast)
            for (auto& p : bandPans)
                AddParameter(p.get(), none);
        // Mute and bypass alternate band by band. One index serves both lists because
        // ResizeBandParameters keeps them equally long.
        for (size_t b = 0; b < bandMutes.size(); ++b)
        {
            AddParameter(bandMutes[b].get(), none);
            AddParameter(bandBypasses[b].get(), none);
        }
    }
    if (masterPlugin)
        AddParameterList(masterPlugin->Parameters(), masterPrefix);
    // The prefix puts the band digit at position 5, where the band link and IsParameterRowActive
    // look for it. Changing its wording breaks both.
    if (section)
        for (size_t b = 0; b < bandPlugins.size(); ++b)
            AddParameterList(bandPlugins[b]->Parameters(), Numbered("Band ", int32_t(b) + 1));
    if (section && pansLast)
        for (auto& p : bandPans)
            AddParameter(p.get(), none);
}

// Only a row whose name carries a band number above bandCount is inactive: with three bands in
// use, "Band 4" rows are.
bool MAudioPluginMB::IsParameterRowActive(int32_t row) const
{
    const char* name = GetRowName(row);
    if (!StartsWithBand(name))
        return true;
    int32_t i = 5;
    bool negative = false;
    // A minus sign makes the number zero or less, which a count of at least 1 always reaches, so
    // such a row stays active.
    if (name[i] == '-')
    {
        negative = true;
        ++i;
    }
    int64_t number = 0;
    // The bound is tested before each digit is added, so the number ends at 9999999 at most and
    // cannot overflow however long the digits run.
    while (name[i] >= '0' && name[i] <= '9' && number < 1000000)
        number = number * 10 + (name[i++] - '0');
    // A name with no digit at position 5, such as "Band gain 3", leaves number at 0 and counts as
    // active.
    return bandCount >= (negative ? -number : number);
}

void MAudioPluginMB::OnParameterEdited(int32_t row, double value, MEditRoad road, int32_t offset)
{
    // The edited row is handled first and in every case; the returns below only end the passing on
    // to other bands.
    MAudioPlugin::OnParameterEdited(row, value, road, offset);
    // The edits passed on below come back here and stop at the guard.
    int32_t expected = 0;
    if (!linkGuard.compare_exchange_strong(expected, 1))
        return;
    // Reopens the guard on each way out, including an exception from ApplyEdit. Without it one
    // early return would leave the link blocked for good.
    struct Release
    {
        std::atomic<int32_t>& guard;
        ~Release()
        {
            // compare_exchange_strong needs a variable it can overwrite with the value found, so a
            // literal will not do.
            int32_t one = 1;
            guard.compare_exchange_strong(one, 0);
        }
    } release{linkGuard};
    // Holding Alt links the bands while the switch is off. The key state is asked for only when
    // there is an editor.
    if (!bandLink && !(HasEditor() && (GetEditorKeyState() & kAltKey)))
        return;
    const char* name = GetRowName(row);
    if (!StartsWithBand(name))
        return;
    // Read once, so the whole pass uses one count even if the number of bands changes meanwhile.
    const int32_t count = bandCount.load();
    // '1' gives 0. A letter gives a value outside 0..8, such as 54 for the 'g' of "Band gain 1",
    // so those rows are not linked.
    const int32_t edited = name[5] - '1';
    if (edited < 0 || edited > 8 || edited >= count)
        return;
    // With three bands, an edit of a "Band 2" row reaches the same row of bands 1 and 3 but not of
    // band 4. The value is passed on unchanged, not as a difference.
    for (int32_t other = 0; other < GetRowCount(); ++other)
    {
        const char* candidate = GetRowName(other);
        if (other == row || !SameButBandDigit(name, candidate))
            continue;
        // The name comparison ignores what stands at position 5, so the candidate's digit needs
        // its own check.
        const int32_t band = candidate[5] - '1';
        if (band >= 0 && band <= 8 && band < count)
            ApplyEdit(other, value, road, offset);
    }
}

// Blends each point with a dry path of gain 1: a band gain of 0.5 at half wet reads 0.5 * 0.5 +
// 0.5 = 0.75, and fully dry gives a flat 1. The curves are changed in place, and null channels
// after the first are skipped.
void MAudioPluginMB::ReportBandGainCurve(float* const* curves, int32_t channels, int32_t length) const
{
    if (!(featuresA & HasDryWet) || !curves || !curves[0])
        return;
    // The two overrides win over the parameter, and dryWet100 wins if both are set.
    const double b = dryWet100 ? 1.0 : (dryWet0 ? 0.0 : dryWet.value.GetNumber());
    for (int32_t c = 0; c < channels; ++c)
        if (curves[c])
            for (int32_t i = 0; i < length; ++i)
                curves[c][i] = float(curves[c][i] * b + (1.0 - b));
}

// Decibels to a linear factor: +6 gives about 2, -24 about 0.063. Without the feature the gain is
// exactly 1, whatever the parameter holds.
float MAudioPluginMB::GetInputGain() const
{
    return (featuresA & HasInputGain) ? float(std::pow(10.0, inputGain.value.GetNumber() / 20.0)) : 1.0f;
}

float MAudioPluginMB::GetOutputGain() const
{
    return (featuresA & HasOutputGain) ? float(std::pow(10.0, outputGain.value.GetNumber() / 20.0)) : 1.0f;
}

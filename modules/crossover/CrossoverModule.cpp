/*
 * Splits the input into bands, each written to its own group of output channels, by filters,
 * control level, stereo position or spectral content. ParametersChanged turns the parameters into
 * split points, configures the chosen engine and records it in mode along with its latency.
 * ProcessBasicPlugin then branches on mode, while band gains and mutes are read as each band is
 * finished. Reset takes over the band count, so the engines must be configured again by
 * ParametersChanged when that count has changed.
 */
#include "modules/crossover/CrossoverModule.h"

#include "core/text/MUnitText.h"
#include "dsp/crossovers/MSpatialSplit.h"
#include "modular/host/MAudioPluginModular.h"
#include "modular/host/MModuleType.h"
#include "storage/resources/MResourceRegistry.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kUnchanged = 1e-10;
constexpr double kLn10Over20 = 0.11512925464970228;
constexpr double kLog10Of20 = 1.3010299956639813;
constexpr double kLog10Of20000 = 4.301029995663981;

// The index of an item is used as the kind of split, so the order must match the enumeration.
// ParametersChanged limits the index to TonalTransient, which makes the reserved entries behave
// like that type.
const char* const kTypeItems[] = {"Analog",     "Analog LP",  "Linear-phase", "Hybrid",          "Level",
                                  "Panorama",   "Mid/Side",   "Spectrum",     "Tonal/Transient", "Reserved 1",
                                  "Reserved 2", "Reserved 3", "Reserved 4"};
const char* const kSlopeItems[] = {"6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct",
                                   "48dB/oct",  "72dB/oct",  "96dB/oct", "120dB/oct"};

MString HelpText(const char* key)
{
    const MString name = MString::FromCString(key);
    return MResourceRegistry::Get().ExpandText(name);
}

// The last step sets the number to its initial value, so running this again on an existing
// parameter discards what the user had set.
template <class P>
void SetupRange(P& p, CrossoverModule* owner, const MString& label, const MString& key, double min,
                double max, double initial, const MString& help)
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.SetupReal(owner, label, key, help);
    p.SetNumber(initial);
}

void SetupList(MListParameter& p, CrossoverModule* owner, const char* label, const char* const* items,
               int32_t count, int32_t initial, const char* helpKey)
{
    p.value.SetItems(items, count);
    p.value.defaultIndex = initial;
    p.SetupChoice(owner, MString::Literal(label), MString::Literal(label), HelpText(helpKey), initial);
    p.listOptions |= MListParameter::ListStoresNames;
}

MString Numbered(const char* prefix, int32_t k)
{
    MString text = MString::FromCString(prefix);
    text.Append(MString::FromInteger(k, 10, 0, u'0'));
    return text;
}

// (log10 f - log10 20) / 3: 0 at 20 Hz, 1 at 20 kHz.
double Normalized(double logHertz)
{
    // About 632 Hz, the middle of the range on a logarithmic scale, gives 0.5.
    return logHertz / 3 - 0.4336766652213271;
}

// 20 log10 of the square, floored at -80 dB.
double SquareDecibels(double x)
{
    // The factor is 20 / ln(10). An input of 1 gives 0 dB and 0.5 gives about -12 dB; the floor is
    // reached at 0.01 and also keeps the logarithm away from zero.
    return 8.685889638065037 * std::log(std::max(x * x, 1e-4));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Band limits

MString MBandLimitParameter::NormalizedToText(double x) const
{
    // The lock is held until the text is made, not just while the pointer is read, so SetConverter
    // cannot swap the converter in the middle of a conversion. Without a converter the number is
    // log10 of a frequency and is shown in hertz.
    m_lock.Enter();
    const MTypedValue* converter = m_converter;
    MString text = converter ? converter->NormalizedToText(x)
                             : FormatFrequency(std::pow(10.0, value.NormalizedToValue(x)));
    m_lock.Leave();
    return text;
}

double MBandLimitParameter::TextToNormalized(const MString& text) const
{
    m_lock.Enter();
    const MTypedValue* converter = m_converter;
    // The present position is the fallback for a text that names no positive frequency, whose
    // logarithm would not be finite.
    double x = GetNormalized();
    if (converter)
        x = converter->TextToNormalized(text);
    else
    {
        const double hertz = ParseFrequency(text);
        if (std::isfinite(hertz) && hertz > 0)
            x = value.ValueToNormalized(std::log10(hertz));
    }
    m_lock.Leave();
    return std::clamp(x, 0.0, 1.0);
}

// The converter is not owned: the module passes its own members, and null brings back the display
// in hertz.
void MBandLimitParameter::SetConverter(MTypedValue* converter)
{
    m_lock.Enter();
    m_converter = converter;
    m_lock.Leave();
}

MTypedValue* MBandLimitParameter::GetConverter() const
{
    m_lock.Enter();
    MTypedValue* converter = m_converter;
    m_lock.Leave();
    return converter;
}

// ---------------------------------------------------------------------------------------------
// Construction

CrossoverModule::CrossoverModule(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    SetupList(type, this, "Crossover", kTypeItems, 13, 0, "F_BandMenuCrossover");
    SetupList(slope, this, "Slope", kSlopeItems, 8, 3, "Cross_Slope");
    SetupRange(levelValue, this, MString("Level value"), MString("LevelValue"), 0, 1, 0.5,
               HelpText("Cross_Level"));
    // Read by every block: a change needs no reconfiguration.
    levelValue.flags0 &= uint8_t(~MParameter::F0MarksOwner);
    SetupRange(levelSlope, this, MString("Level slope"), MString("LevelSlope"), 0, 1, 0.5,
               HelpText("Cross_LevelSlope"));
    SetupRange(transientRelease, this, MString("Transient release"), MString("TransientRelease"), 0, 1, 0.05,
               HelpText("Cross_TransientRelease"));
    SetupRange(transientResolution, this, MString("Transient resolution"), MString("TransientResolution"), 0,
               0.2, 0.05, HelpText("Cross_TransientResolution"));
    SetupRange(smoothing, this, MString("Smoothing"), MString("Smoothing"), 0, 1, 0,
               HelpText("Cross_Smoothing"));
    SetupRange(spectralResolution, this, MString("Spectral resolution"), MString("SpectralResolution"), 0, 1,
               0.5, HelpText("Cross_SpectralResolution"));
    MRealValue::MakeDecibel(tone.value);
    SetupRange(tone, this, MString("Tone"), MString("Tone"), -12, 12, 0, HelpText("Cross_Tone"));
    // Starting from the current level keeps the first block from ramping up from an unrelated
    // value.
    previousLevel = levelValue.GetProcessingNumber();
    panoramaConverter.SetRange(-1, 1);
    panoramaConverter.inc = 5e-4;
    panoramaConverter.maxinc = 0.005;
    SetPluginName(MString("CrossoverModule"), MString("Filter"));
    multiParameterCount = 0;
    midiControllerCount = 0;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
}

CrossoverModule::~CrossoverModule()
{
    // The parameters are members or owned by the band arrays: the list only forgets them.
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* CrossoverModule::Create(const MInstanceDescriptor& descriptor)
{
    auto* module = new CrossoverModule(descriptor);
    module->options |= OptHostedMarker;
    return module;
}

void CrossoverModule::Register()
{
    MModuleType::InstallModuleCreator(MString("Crossover"), &CrossoverModule::Create);
}

// The parameter list holds plain pointers to these objects, so surplus ones must leave it before
// resize destroys them. The inner loop runs backwards because a removal shifts the entries behind
// it. Growing adds null entries, which the caller has to fill.
template <class P>
void CrossoverModule::SizeBandParameters(std::vector<std::unique_ptr<P>>& list, size_t count)
{
    for (size_t k = count; k < list.size(); ++k)
        for (int32_t i = parameterList.GetCount() - 1; i >= 0; --i)
            if (parameterList[i] == list[k].get())
                parameterList.RemoveAt(i, true, false);
    list.resize(count);
}

void CrossoverModule::CreateParameters()
{
    MAudioPlugin::CreateParameters();
    const auto* host = dynamic_cast<const MAudioPluginModular*>(GetParentPlugin());
    // Without a modular host the default count applies, and at least one output is kept so that
    // the count minus one below cannot go negative.
    outputCount = std::max(host ? host->GetLaneCount() : kDefaultOutputCount, 1);
    // Every mute is cleared here, so stored mutes have to be loaded afterwards.
    mutes.assign(size_t(outputCount), 0);

    SizeBandParameters(bandLimits, size_t(outputCount - 1));
    for (size_t k = 0; k < bandLimits.size(); ++k)
    {
        auto& p = bandLimits[k];
        // This has to be noted before the pointer is filled, because only a new parameter is set
        // up with the module as its owner.
        const bool added = !p;
        if (added)
            p = std::make_unique<MBandLimitParameter>();
        p->value.inc = 7.5e-4;
        p->value.maxinc = 0.0075;
        const int32_t number = int32_t(k + 1);
        // The limits start evenly spaced in log frequency: with four outputs they lie near 112,
        // 632 and 3557 Hz.
        SetupRange(*p, added ? this : nullptr, Numbered("Band limit ", number), Numbered("BandLimit", number),
                   kLog10Of20, kLog10Of20000, kLog10Of20 + 3.0 * number / outputCount, MString());
    }
    SizeBandParameters(bandGains, size_t(outputCount));
    for (size_t k = 0; k < bandGains.size(); ++k)
    {
        auto& p = bandGains[k];
        const bool added = !p;
        if (added)
            p = std::make_unique<MDecibelParameter>();
        const int32_t number = int32_t(k + 1);
        SetupRange(*p, added ? this : nullptr, Numbered("Band gain ", number), Numbered("BandGain", number),
                   -12, 12, 0, MString());
    }
}

// ---------------------------------------------------------------------------------------------
// Sizes

int32_t CrossoverModule::NearestPowerOfTwo(double g)
{
    // Written as a negation so that a NaN also ends here and gives 1.
    if (!(g >= 3))
        return g >= 2 ? 2 : 1;
    // After the loop g lies between P/2 and P. For 50 the distances are 14 to 64 and 18 to 32, so
    // 64 wins; 48 is a tie and gives 32. The limit of 2^30 keeps the shift from overflowing.
    int32_t p = 1;
    while (p < g && p < (1 << 30))
        p <<= 1;
    // P/2 unless g is strictly closer to P: a tie goes to the smaller size.
    return p - g < g - p / 2 ? p : p / 2;
}

int32_t CrossoverModule::SpectralFFTSize(double rate, double r)
{
    // At 48 kHz a resolution of 0 gives 512, 0.5 gives 2048 and 1 gives 8192; the inner rounding
    // leaves five steps over the knob. Other rates scale the size so that the frame's duration
    // stays about the same.
    return NearestPowerOfTwo(std::rint(rate / 48000 * std::exp2(9 + std::rint(4 * r))));
}

int32_t CrossoverModule::FilterFFTSize(double rate)
{
    // The factor is 2048 / 48000, so 48 kHz gives 2048, 96 kHz gives 4096, and 44.1 kHz, at 1882,
    // rounds to 2048 again.
    return NearestPowerOfTwo(std::rint(0.042666666666666665 * rate));
}

int32_t CrossoverModule::AnalogLPFFTSize(int32_t slopeIndex, double rate)
{
    // At 48 kHz slopes up to index 4 use 2048 and index 5 uses 4096. Index 6 asks for 6144, a tie
    // that goes down to 4096, and index 7 gets 8192.
    return NearestPowerOfTwo(std::rint((std::max(slopeIndex, 4) * 2048.0 - 6144) * rate / 48000));
}

double CrossoverModule::SplitFrequency(double logHertz, double rate)
{
    double f = std::min(std::max(std::pow(10.0, logHertz), 20.0), 20000.0);
    // A split at or above Nyquist would make the filter designs fold over.
    if (rate > 0)
        f = std::min(f, 0.45 * rate);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Reconfiguration

void CrossoverModule::ConfigureSpectral(int32_t kind, const double* normalized)
{
    MSpectralCrossoverSettings s = spectralSettings;
    const double r = spectralResolution.GetProcessingNumber();
    const double l = levelSlope.GetProcessingNumber();
    const double sm = smoothing.GetProcessingNumber();
    s.mode = kind == Spectrum ? 0 : 1;
    s.channels = std::max(channelCount, 1);
    s.maxChannels = std::max(channelStride.Get(), s.channels);
    s.bandCount = bandCount;
    s.sampleRate = Rate();
    s.fftSize = SpectralFFTSize(Rate(), r);
    s.overlap = 0.6 + 0.3 * r;
    s.splitPoints.resize(size_t(bandCount - 1));
    for (int32_t k = 0; k + 1 < bandCount; ++k)
        s.splitPoints[size_t(k)] = SquareDecibels(normalized[k]);
    // The cube gives fine control at the low end: 0 gives 0.1, 0.5 gives 1.35 and 1 gives 10.1.
    // The added 0.1 keeps the slope above zero.
    s.slope = 10 * l * l * l + 0.1;
    s.tilt = tone.GetProcessingNumber();
    // Full smoothing spans a quarter of the FFT size; a knob at 0.5 with 2048 points gives 128
    // bins.
    s.binSmoothing = int32_t(std::rint(sm * sm * 0.25 * s.fftSize));
    s.riseTime = transientResolution.GetProcessingNumber();
    s.releaseTime = transientRelease.GetProcessingNumber();
    s.maxBlockSize = std::max(maxBlockSize, kMaxProcessingFrames);
    latency = s.fftSize;
    // A reference to the stored settings, so the comparison must be finished before they are
    // overwritten below. A new setting that affects the splitter's layout has to join this
    // comparison, or changing it would not reach Configure.
    const MSpectralCrossoverSettings& was = spectralSettings;
    const bool sameLayout = spectralConfigured && s.mode == was.mode && s.channels == was.channels &&
                            s.maxChannels == was.maxChannels && s.bandCount == was.bandCount &&
                            s.sampleRate == was.sampleRate && s.fftSize == was.fftSize &&
                            s.overlap == was.overlap && s.riseTime == was.riseTime &&
                            s.releaseTime == was.releaseTime && s.maxBlockSize == was.maxBlockSize;
    spectralSettings = s;
    if (!sameLayout)
    {
        spectralSplitter.Configure(spectralSettings);
        spectralConfigured = true;
        return;
    }
    // Splits, slope, tone and smoothing move without a new layout, so the running frames (and
    // the sound) go on: a band gain or mute change costs nothing here.
    spectralSplitter.settings.tilt = s.tilt;
    spectralSplitter.settings.binSmoothing = s.binSmoothing;
    spectralSplitter.SetSplitPoints(bandCount, spectralSettings.splitPoints.data(), s.slope);
}

void CrossoverModule::ParametersChanged()
{
    // The requested type can differ from the mode that ends up running: ConfigureFilters turns
    // Analog LP into Analog for the two gentlest slopes.
    const int32_t kind = std::min(type.value.Index(), int32_t(TonalTransient));
    const int32_t b = bandCount;
    // With one band or none, no engine is configured and mode keeps its last value;
    // ProcessBasicPlugin copies the input in that case, so there is no latency.
    if (b <= 1)
        latency = 0;
    else
    {
        splits.resize(size_t(b - 1));
        const int32_t available = int32_t(bandLimits.size());
        // Splits beyond the existing limit parameters sit at 20 kHz, which keeps the list as long
        // as the band count requires.
        for (int32_t k = 0; k + 1 < b; ++k)
            splits[size_t(k)] =
                k < available ? double(bandLimits[size_t(k)]->GetProcessingNumber()) : kLog10Of20000;
        // The types from Level on read the limits as positions from 0 to 1, while the filter types
        // need them as log10 of hertz and so take the list unconverted.
        if (kind >= Level)
        {
            for (double& s : splits)
                s = Normalized(s);
            const double l = levelSlope.GetProcessingNumber();
            if (kind == Level)
            {
                // Reuses the frequency list as the split levels in dB.
                frequencies.resize(splits.size());
                for (size_t k = 0; k < splits.size(); ++k)
                    frequencies[k] = SquareDecibels(splits[k]);
                levelRouter.Set(b, frequencies.data(), 10 * l * l * l + 0.1);
                latency = 0;
            }
            else if (kind == Panorama || kind == MidSide)
            {
                stereoSplitter.Setup(b, splits.data(), kind == MidSide);
                latency = 0;
            }
            else
                ConfigureSpectral(kind, splits.data());
            // The filter branch sets mode itself, since it may replace the requested kind.
            mode = kind;
        }
        else
            ConfigureFilters(kind);
    }

    // The limits keep one stored number for all types and just change how it reads: 632 Hz in a
    // filter mode is the middle of the range in the others. Null remains for the filter modes,
    // which show hertz.
    MTypedValue* converter = nullptr;
    if (mode == Level || mode == Spectrum)
        converter = &decibelConverter;
    else if (mode == Panorama)
        converter = &panoramaConverter;
    else if (mode == MidSide || mode == TonalTransient)
        converter = &percentConverter;
    for (auto& limit : bandLimits)
        limit->SetConverter(converter);

    // Whatever moved the latency (type, slope, resolution, band count, rate), the interface
    // hears of it once here.
    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        ++latencyReports;
        FlagLatencyCheckDue();
        ResetFilterStates();
    }
}

// ---------------------------------------------------------------------------------------------
// Settings, tail, reset

int32_t CrossoverModule::Store(MStoreContext& context)
{
    const int32_t result = MAudioPlugin::Store(context);
    MXMLItem* item = context.Item;
    if (!item)
        return result;
    // Mutes are not parameters, so they are stored by hand. Their keys count from 0, unlike the
    // band limits and gains, which count from 1.
    for (size_t i = 0; i < mutes.size(); ++i)
    {
        const MString key = Numbered("Mute", int32_t(i));
        if (context.IsSaving())
        {
            // Only set mutes are written; a missing key reads back as unmuted.
            if (mutes[i])
            {
                MVariant one;
                one.SetInt8(1);
                item->SetAttribute(MXMLKey(key), one);
            }
            continue;
        }
        MString text;
        bool found = true;
        // Both forms are accepted when loading: a sub-item with a value, which takes precedence,
        // or a plain attribute as written above.
        if (const MXMLItem* sub = item->FindSubItem(key))
            text = sub->GetRequiredAttribute(MXMLKey(MString("value"))).ToString();
        else if (const MXMLAttribute* attribute = item->FindAttribute(MXMLKey(key)))
            text = attribute->value.ToString();
        else
            found = false;
        // Only the first character counts: an empty text or one starting with 0 is unmuted,
        // anything else mutes.
        mutes[i] = found && text.Length() > 0 && text[0] != u'0' ? 1 : 0;
    }
    return result;
}

int32_t CrossoverModule::GetTailSize() const
{
    switch (mode)
    {
    case Analog:
        // Recursive filters have no exact end to their ringing, so a fixed length is given.
        return 4096;
    case Level:
    case Panorama:
    case MidSide:
        // These types only scale each sample by a gain, so nothing sounds after the input stops.
        return 0;
    default:
        return 2 * latency;
    }
}

void CrossoverModule::Reset()
{
    MAudioPlugin::Reset();
    // Sizing comes before clearing, so states added for a larger channel count are covered too.
    ResizeFilterStates(std::max(channelCount, 1));
    ResetFilterStates();
    ResetSpatialSplit(stereoSplitter);
    spectralSplitter.Reset();
    bandCount = outputBusCount;
}

void CrossoverModule::Settle()
{
    MAudioPlugin::Settle();
    // Makes the next block use the current level at once instead of ramping to it.
    previousLevel = levelValue.GetProcessingNumber();
}

// ---------------------------------------------------------------------------------------------
// Processing

void CrossoverModule::ApplyBandGain(int32_t band, float** outputs, int32_t n) const
{
    const double gain = bandGains[size_t(band)]->GetProcessingNumber();
    if (std::fabs(gain) < kUnchanged)
        return;
    const float factor = float(std::exp(gain * kLn10Over20));
    float** out = BandOutputs(outputs, band);
    for (int32_t c = 0; c < channelCount; ++c)
        for (int32_t i = 0; i < n; ++i)
            out[c][i] *= factor;
}

// A muted band still has to be written, or its buffer would pass on whatever it held before.
void CrossoverModule::ZeroBand(int32_t band, float** outputs, int32_t n) const
{
    float** out = BandOutputs(outputs, band);
    for (int32_t c = 0; c < channelCount; ++c)
        std::fill(out[c], out[c] + n, 0.0f);
}

void CrossoverModule::FinishBand(int32_t band, float** outputs, int32_t n) const
{
    if (mutes[size_t(band)])
        ZeroBand(band, outputs, n);
    else
        ApplyBandGain(band, outputs, n);
}

void CrossoverModule::ProcessLevel(float** inputs, float** outputs, int32_t n)
{
    const double now = levelValue.GetProcessingNumber();
    const double before = previousLevel;
    const bool ramps = std::fabs(now - before) >= kUnchanged;
    alignas(16) float control[kMaxProcessingFrames];
    const int32_t rampLength = std::min(n, kMaxProcessingFrames);
    if (ramps)
    {
        // One control curve serves all bands, so they stay in step. From 0.2 to 0.6 over four
        // samples the knob values are 0.2, 0.3, 0.4 and 0.5; the next block starts at 0.6. The
        // interpolation is on the knob value, and the conversion to decibels follows.
        for (int32_t i = 0; i < rampLength; ++i)
            control[i] = float(SquareDecibels(before + i * (now - before) / n));
        // Moved on once per block and outside the band loop, as the bands all use the ramp
        // computed above.
        previousLevel = now;
    }
    const double fixed = SquareDecibels(now);
    for (int32_t band = 0; band < bandCount; ++band)
    {
        float** out = BandOutputs(outputs, band);
        if (mutes[size_t(band)])
        {
            ZeroBand(band, outputs, n);
            continue;
        }
        if (ramps)
            for (int32_t c = 0; c < channelCount; ++c)
                for (int32_t i = 0; i < n; ++i)
                {
                    // Samples beyond the control buffer use the target level.
                    const double d = i < rampLength ? double(control[i]) : fixed;
                    out[c][i] =
                        inputs[c][i] * float(std::exp(levelRouter.Attenuation(band, d) * kLn10Over20));
                }
        else
        {
            // With a steady level one factor holds for the whole band, which saves an exponential
            // for each sample.
            const float factor = float(std::exp(levelRouter.Attenuation(band, fixed) * kLn10Over20));
            for (int32_t c = 0; c < channelCount; ++c)
                for (int32_t i = 0; i < n; ++i)
                    out[c][i] = inputs[c][i] * factor;
        }
        ApplyBandGain(band, outputs, n);
    }
}

void CrossoverModule::ProcessStereo(float** inputs, float** outputs, int32_t n)
{
    // Channels beyond the first pair have no stereo position, so each band gets an equal share:
    // with four bands 0.25 each, which adds up to the input when no band is muted or has a gain.
    const float share = 1.0f / float(bandCount);
    for (int32_t band = 0; band < bandCount; ++band)
    {
        if (mutes[size_t(band)])
        {
            ZeroBand(band, outputs, n);
            continue;
        }
        float** out = BandOutputs(outputs, band);
        // Reads two input channels, which the check in ProcessBasicPlugin ensures.
        ProcessSpatialBand(stereoSplitter, band, inputs[0], inputs[1], out[0], out[1], n);
        for (int32_t c = 2; c < channelCount; ++c)
            for (int32_t i = 0; i < n; ++i)
                out[c][i] = inputs[c][i] * share;
        ApplyBandGain(band, outputs, n);
    }
}

void CrossoverModule::ProcessSpectral(float** inputs, float** outputs, int32_t n)
{
    for (int32_t band = 0; band < bandCount; ++band)
    {
        // Band 0 always runs: it moves the splitter's frames on for every band.
        if (band == 0 || !mutes[size_t(band)])
            spectralSplitter.Process(band, inputs, BandOutputs(outputs, band), n);
        // Also silences band 0 when it is muted, since it was processed regardless.
        FinishBand(band, outputs, n);
    }
}

void CrossoverModule::ProcessBasicPlugin(float** inputs, float** outputs, int32_t n)
{
    if (n <= 0)
        return;
    const bool stereo = channelCount >= 2;
    // Whenever the bands cannot be made, the input is passed to the first outputs unchanged. The
    // size checks protect the unchecked indexing of mutes and gains in the band loops, and the
    // stereo types need a second channel.
    if (bandCount < 2 || int32_t(mutes.size()) < bandCount || int32_t(bandGains.size()) < bandCount ||
        ((mode == Panorama || mode == MidSide) && !stereo))
    {
        for (int32_t c = 0; c < channelCount; ++c)
            if (inputs[c] != outputs[c])
                std::copy(inputs[c], inputs[c] + n, outputs[c]);
        return;
    }
    // The bands are made from the input one after the other: an input that is also an output
    // buffer is copied first, or the later bands would be made from an earlier band.
    float* sources[kMaxChannelSlots];
    const int32_t copies = inputCopyChannels;
    for (int32_t c = 0; c < channelCount && c < kMaxChannelSlots; ++c)
    {
        sources[c] = inputs[c];
        // Without room for a copy the input is read directly; the buffer holds
        // kMaxProcessingFrames samples for each channel.
        if (c >= copies || n > kMaxProcessingFrames)
            continue;
        // All channels of all bands are searched, because an input may share its buffer with any
        // band's output, not just the first one.
        for (int32_t slot = 0; slot < bandCount * channelStride; ++slot)
            if (outputs[slot] == inputs[c])
            {
                sources[c] = static_cast<float*>(inputCopy.Data()) + c * kMaxProcessingFrames;
                std::copy(inputs[c], inputs[c] + n, sources[c]);
                break;
            }
    }
    inputs = sources;
    // Branches on the configured mode rather than the type parameter, so processing always matches
    // the engine that was set up last.
    switch (mode)
    {
    case Level:
        ProcessLevel(inputs, outputs, n);
        return;
    case Panorama:
    case MidSide:
        ProcessStereo(inputs, outputs, n);
        return;
    case Spectrum:
    case TonalTransient:
        ProcessSpectral(inputs, outputs, n);
        return;
    default:
        ProcessFilters(inputs, outputs, n);
        return;
    }
}

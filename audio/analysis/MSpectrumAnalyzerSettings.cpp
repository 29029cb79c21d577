/*
 * Saves and loads the analyzer's settings as attributes and sub-items of a settings item, mostly
 * through calls that serve both directions. Store holds the analyzer lock while it handles the
 * plain keys and, through StoreSubItems, the curves, zoom, layers, comparison and sonogram. After
 * a load it pulls sizes and other values into range, releases the lock and has UpdateBandRange
 * derive the smoothing widths. Nothing here resizes the analysis, so SetSampleRate or
 * ApplySettings has to follow a load.
 */
#include "audio/analysis/MSpectrumAnalyzer.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// The position in the list is the ChannelMode value, so the order has to match that enumeration.
const char* const kChannelModeList[4] = {"Left", "Right", "Mix", "Left and right"};
constinit MNameTable<4> kChannelModes(kChannelModeList);
// The position is the window type handed to the window generator; index 2, Hann, is what Store
// falls back to.
const char* const kWindowList[9] = {"Rectangular", "Hamming", "Hann",   "Blackman", "Cosine",
                                    "Lanczos",     "Bartlett", "Gauss", "Kaiser"};
constinit MNameTable<9> kWindows(kWindowList);

// Alpha is the top byte: the first colour is fully transparent, the other four are opaque.
// Changing an entry also changes settings that were saved without a Colors item.
constexpr uint32_t kSonogramColors[5] = {0x00000000, 0xff143c78, 0xffbe6e00, 0xffffbe00, 0xffffffff};

MString Text(const char* text)
{
    return MString::FromCString(text);
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

void StoreLoadFloat(const MStoreContext& context, MStoreKey key, float& value, float defaultValue)
{
    // StoreLoadReal works on a double, so the float passes through a local copy in both
    // directions.
    double v = value;
    StoreLoadReal(context, key, v, defaultValue);
    value = float(v);
}

bool SameColor(const MAnalyzerColor& a, const MAnalyzerColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

MAnalyzerColor SonogramColor(int32_t i)
{
    const uint32_t v = kSonogramColors[i];
    return MAnalyzerColor{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Always written; absent loads as 0.
void StoreLoadColorAlways(const MStoreContext& context, const char* key, MAnalyzerColor& color)
{
    if (context.IsSaving())
    {
        context.Item->SetAttributeText(Key(key), color.ToHex(true));
        return;
    }
    const MXMLAttribute* a = context.Item->FindAttribute(Key(key));
    color = a ? MAnalyzerColor::FromHex(a->value.ToString()) : MAnalyzerColor{0, 0, 0, 0};
}

// Runs store on the named sub-item: saving creates it (and drops it again when it stays empty
// and dropEmpty is set); loading runs on the stored item, or on an empty stand-in when there
// is none, so every key takes its absent value.
template <class Store>
void WithSubItem(const MStoreContext& context, const char* name, bool dropEmpty, Store&& store)
{
    if (context.IsSaving())
    {
        MXMLItem* item = context.Item->GetOrAddSubItem(Text(name));
        store(MStoreContext{context.Flags, item}, true);
        if (dropEmpty && item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
            item->Delete();
        return;
    }
    if (MXMLItem* item = context.Item->FindSubItem(Text(name)))
    {
        store(MStoreContext{context.Flags, item}, true);
        return;
    }
    MXMLItem empty;
    // The false tells the callback that nothing was stored, so it can set a default curve instead
    // of loading one from the empty item.
    store(MStoreContext{context.Flags, &empty}, false);
}

// floor(log2 v): the number of halvings of v down to 1; 0 for v below 2.
int32_t Halvings(int32_t v)
{
    // 4096 takes 12 halvings and 1000 takes 9, as the integer division drops the remainders.
    int32_t n = 0;
    for (; v >= 2; v /= 2)
        ++n;
    return n;
}

// The older form of a power-of-two setting, read when present: the value itself.
void LoadOldPower(const MStoreContext& context, MStoreKey key, int32_t& power)
{
    // Store calls this after reading the power itself, so the old key wins when both are present:
    // FFTSize 4096 sets the power to 12.
    if (context.IsSaving() || !context.Item->FindAttribute(key.Lookup()))
        return;
    int32_t value = 0;
    StoreLoadIntegerAlways(context, key, value);
    power = Halvings(value);
}

template <class T> void Clamp(T& value, T low, T high)
{
    value = std::clamp(value, low, high);
}
} // namespace

void MSpectrumAnalyzer::Store(const MStoreContext& context)
{
    const bool saving = context.IsSaving();
    {
        // The scope ends before UpdateBandRange, which takes the owner's lock. ApplySettings takes
        // the owner's lock before this one, so still holding this one there would reverse the
        // order.
        MLockGuard analyzer(AnalyzerLock());
        StoreLoadSwitch(context, "Enabled", enabled, true);
        // The defaults in these calls belong to the stored form and differ in places from the
        // member initialisers: Source is 3 here and 1 there, Smoothness 0.01 and 0.05. Changing
        // one here changes what a missing key means.
        StoreLoadInteger(context, "Source", source, 3);
        StoreLoadReal(context, "Slope", slope, 3.0);
        StoreLoadReal(context, "Gain", gain, 0.0);
        StoreLoadReal(context, "Deharmonize", deharmonize, 0.0);
        StoreLoadReal(context, "Decay", decay, 0.0);
        StoreLoadChoice(context, "AnalyzerChannelMode", channelMode, int32_t(Mix), kChannelModes);
        StoreLoadSwitch(context, "Normalize", normalize, true);
        StoreLoadSwitch(context, "NormalizeAbove0", normalizeAbove0, true);
        StoreLoadSwitch(context, "Freeze", freeze, false);
        StoreLoadSwitch(context, "SuperResolution", superResolution, false);
        StoreLoadInteger(context, "ViewType", viewType, 0);
        StoreLoadFloat(context, "Alpha", alpha, defaultAlpha);
        StoreLoadReal(context, "AverageLength", averageLength, 0.3);
        StoreLoadReal(context, "Smoothness", smoothness, 0.01);
        StoreLoadReal(context, "MinSmoothness", minSmoothness, 1.0);
        StoreLoadReal(context, "TimeResolution", timeResolution, 0.0);
        StoreLoadReal(context, "PeakDetection", peakDetection, 0.0);
        StoreLoadReal(context, "PeakDetectionThreshold", peakDetectionThreshold, -40.0);
        StoreLoadSwitch(context, "MaximizedSmoothing", maximizedSmoothing, false);
        StoreLoadSwitch(context, "LogAveraging", logAveraging, true);
        StoreLoadSwitch(context, "EnableWhenHidden", enableWhenHidden, false);
        StoreLoadSwitch(context, "UsePeakMax", usePeakMax, true);
        StoreLoadSwitch(context, "RainbowEnabled", rainbowEnabled, false);
        StoreLoadFloat(context, "RainbowAlpha", rainbowAlpha, 0.6f);
        // Has to run before the range checks below, which also bound the depth and sonogramAlpha
        // read in it.
        StoreSubItems(context);
        StoreLoadInteger(context, "ResolutiondB", resolutiondB, -60);
        StoreLoadInteger(context, "FFTSizePow", fftSizePow, 12);
        LoadOldPower(context, "FFTSize", fftSizePow);
        StoreLoadInteger(context, "OverlapPow", overlapPow, 2);
        LoadOldPower(context, "Overlap", overlapPow);
        MString windowName;
        // windowType indexes the table here, so it is clamped first; a value of 12 is saved as
        // Kaiser.
        const char* windowText = kWindowList[std::clamp(windowType, 0, 8)];
        if (StoreLoadChoiceText(context, "WindowType", windowText, windowName))
        {
            // A name that is not in the table becomes Hann, as does a load that yields no name.
            const int32_t found = kWindows.Find(windowName);
            windowType = found >= 0 ? found : 2;
        }
        else if (!saving)
            windowType = 2;
        StoreLoadColorAlways(context, "AxisColor", axisColor);
        StoreLoadColorAlways(context, "GridColor", gridColor);

        if (!saving)
        {
            // Loaded values are pulled into what the analysis can size safely: an FFT of
            // 256 to 65536 points, at most 31/32 overlap and 30 s of averaging (the ring
            // itself is bounded again by the core), a source of the table, a display floor
            // below 0 dB (it divides), and the view and smoothing values into their ranges.
            Clamp(fftSizePow, kMinimumFFTSizePow, kMaximumFFTSizePow);
            Clamp(overlapPow, 0, kMaximumOverlapPow);
            Clamp(averageLength, 0.0, kMaximumAverageLength);
            Clamp(source, 0, 5);
            // A floor of 0 or above goes back to -60 instead of to the nearest limit, -1; a floor
            // of -500 is cut to -240.
            if (resolutiondB >= 0)
                resolutiondB = -60;
            Clamp(resolutiondB, kLowestResolutiondB, -1);
            Clamp(viewType, 0, 255);
            Clamp(deharmonize, 0.0, 1.0);
            Clamp(timeResolution, 0.0, 1.0);
            Clamp(smoothness, 0.0, 2.0);
            Clamp(minSmoothness, 0.0, 1.0);
            Clamp(peakDetection, 0.0, 10.0);
            Clamp(peakDetectionThreshold, -400.0, 0.0);
            Clamp(alpha, 0.0f, 1.0f);
            Clamp(rainbowAlpha, 0.0f, 1.0f);
            Clamp(sonogramAlpha, 0.0f, 1.0f);
            Clamp(depth, -kMaximumDepth, kMaximumDepth);
        }
        if ((capabilities & (kInputSource | kSideChainSource)) == 0)
            source = 0;
    }
    // Uses smoothness and minSmoothness, so it has to follow their clamping.
    if (!saving)
        UpdateBandRange();
}

void MSpectrumAnalyzer::StoreSubItems(const MStoreContext& context)
{
    const bool saving = context.IsSaving();
    WithSubItem(context, "SmoothnessEnv", false, [&](const MStoreContext& c, bool present) {
        if (present)
            smoothing.smoothness.StoreLoad(c, true);
        // The constant 1 replaces a missing curve, and also one whose item was there but held no
        // points.
        if (!saving && (!present || smoothing.smoothness.GetPointCount() == 0))
            smoothing.smoothness.SetLine(1.0, 0.0);
    });
    if (saving)
    {
        // The zoom is written in full, without defaults. A load that finds no such item leaves the
        // present zoom as it is.
        MXMLItem* item = context.Item->GetOrAddSubItem(Text("Zoom"));
        item->SetAttributeDouble(Key("MinX"), zoom.minX);
        item->SetAttributeDouble(Key("MinY"), zoom.minY);
        item->SetAttributeDouble(Key("MaxX"), zoom.maxX);
        item->SetAttributeDouble(Key("MaxY"), zoom.maxY);
    }
    else if (MXMLItem* item = context.Item->FindSubItem(Text("Zoom")))
    {
        const MStoreContext c{context.Flags, item};
        StoreLoadRealAlways(c, "MinX", zoom.minX);
        StoreLoadRealAlways(c, "MinY", zoom.minY);
        StoreLoadRealAlways(c, "MaxX", zoom.maxX);
        StoreLoadRealAlways(c, "MaxY", zoom.maxY);
    }
    WithSubItem(context, "Prefiltering", false, [&](const MStoreContext& c, bool present) {
        if (present)
            prefilter.StoreLoad(c, true);
        if (!saving && (!present || prefilter.GetPointCount() == 0))
            prefilter.SetLine(0.0, 0.0);
        StoreLoadReal(c, "Depth", depth, 1.0);
    });
    bool anyOn = false;
    for (int32_t k = 0; k < 4; ++k)
    {
        // Gives AP0 to AP3, one item for each accumulator kind; the single digit limits this
        // scheme to ten.
        const char name[] = {'A', 'P', char('0' + k), 0};
        WithSubItem(context, name, true, [&](const MStoreContext& c, bool) {
            StoreLoadSwitch(c, "Enabled", layerSwitches[k], false);
            looks[k].Store(c);
        });
        anyOn = anyOn || layerSwitches[k];
    }
    // A load that leaves all four layers off turns on the first one; saving keeps the switches as
    // they are.
    if (!saving && !anyOn)
        layerSwitches[0] = true;
    StoreLoadSwitch(context, "ComparisonEnable", comparisonEnable, false);
    if (saving)
    {
        // The curve and its look are written only while the comparison is on.
        if (comparisonEnable)
        {
            MXMLItem* item = context.Item->GetOrAddSubItem(Text("Comparison"));
            MCurve1024::StoreLoad(comparison, MStoreContext{context.Flags, item});
            comparisonLook.Store(MStoreContext{context.Flags, item});
        }
    }
    else
    {
        // ShowComparison, when present, has the last word over ComparisonEnable, and so decides
        // whether the curve below is read.
        if (context.Item->FindAttribute(Key("ShowComparison")))
            StoreLoadSwitchAlways(context, "ShowComparison", comparisonEnable);
        // With the comparison off or its item absent, the curve and its look keep what they held.
        if (comparisonEnable)
            if (MXMLItem* item = context.Item->FindSubItem(Text("Comparison")))
            {
                MCurve1024::StoreLoad(comparison, MStoreContext{context.Flags, item});
                comparisonLook.Store(MStoreContext{context.Flags, item});
            }
    }
    WithSubItem(context, "Sonogram", true, [&](const MStoreContext& c, bool) {
        StoreLoadSwitch(c, "Enabled", sonogramEnabled, false);
        StoreLoadFloat(c, "Alpha", sonogramAlpha, 1.0f);
    });
    // Saving leaves out a palette that equals the default one; a load without the Colors item then
    // restores those same five colours.
    bool defaults = true;
    for (int32_t i = 0; i < 5; ++i)
        defaults = defaults && SameColor(sonogramColors[i], SonogramColor(i));
    if (saving)
    {
        if (!defaults)
            StoreColorTable(sonogramColors, MStoreContext{context.Flags, context.Item->GetOrAddSubItem(Text("Colors"))});
    }
    else if (MXMLItem* item = context.Item->FindSubItem(Text("Colors")))
        StoreColorTable(sonogramColors, MStoreContext{context.Flags, item});
    else
        for (int32_t i = 0; i < 5; ++i)
            sonogramColors[i] = SonogramColor(i);
}

/*
 * Turns audio blocks into peak levels and time-graph histories, stores the view's settings for
 * them, and decides when they need feeding at all. Samples enter a meter through Input or
 * InputBlock, update its per-channel peaks or its envelope, and then advance a history ring by one
 * point per samplesPerPixel samples. The set owns its meters and display items, hands down channel
 * count and rate, and lends meters its pixel width, decibel range and lock through their set
 * pointer. ProcessUpdate refreshes the visibility flag that the feed tests read.
 */
#include "modulation/modulators/MLevelMeterSet.h"

#include "core/text/MUnitText.h"
#include "core/threads/MLock.h"
#include "dsp/spectral/MFFTFrame.h"
#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Peak ballistics of the meters: the level falls by 20 dB in 1.5 s and a peak is held 1 s.
constexpr double kReleaseSeconds = 1.5, kHoldSeconds = 1.0;

// Keeps only ASCII letters and digits, so "In L" with 'M' becomes "InLM". Names that differ only
// in other characters share one child.
MString ChildName(const MString& name, char suffix)
{
    std::string out;
    for (int32_t i = 0; i <= name.Length(); ++i)
    {
        const char16_t c = i < name.Length() ? name[i] : char16_t(suffix);
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out += char(c);
    }
    return MString::FromCString(out.c_str());
}

} // namespace

// For 3763 the loop ends at 4096, 333 away against 1715 for 2048, so 4096 is returned. Values
// below 3, negatives included, come back unchanged.
int32_t NearestPowerOfTwo(int32_t g)
{
    if (g < 3)
        return g;
    int32_t p = 1;
    // The cap keeps the shift inside int32_t; a larger g yields 2^30.
    while (p < g && p < (1 << 30))
        p <<= 1;
    return (p - g) < (g - p / 2) ? p : p / 2;
}

// ---------------------------------------------------------------------------------------------
// Meters

void MMeterLevel::Setup(int32_t channels, double rate)
{
    sampleRate = rate;
    peaks.resize(size_t(std::max(channels, 1)));
    const double fs = std::max(rate, 1.0);
    // The decay is per sample: at 48000 Hz, 72000 samples multiply the squared level by 0.01, and
    // a hold lasts 48000.
    for (Peak& p : peaks)
    {
        // 20 dB in kReleaseSeconds on the squared level: a factor 100.
        p.coefficient = std::exp(std::log(0.01) / (kReleaseSeconds * fs));
        p.holdLength = int64_t(kHoldSeconds * fs);
    }
    Reset();
}

// Setup's two derived values survive; with a coefficient of 0 the level would collapse at the next
// block. The history rings are left alone.
void MMeterLevel::Reset()
{
    for (Peak& p : peaks)
    {
        const double c = p.coefficient;
        const int64_t h = p.holdLength;
        p = Peak();
        p.coefficient = c;
        p.holdLength = h;
    }
}

void MMeterLevel::TakePeak(int32_t channel, double x, int32_t n)
{
    // An infinite peak would stay in maximum until the next reset.
    if (channel < 0 || channel >= int32_t(peaks.size()) || !std::isfinite(x))
        return;
    Peak& p = peaks[size_t(channel)];
    p.maximum = std::max(p.maximum, x);
    // Decays over n samples in one step, so the block size does not change the rate of fall.
    p.squared = std::max(x * x, p.squared * std::pow(p.coefficient, double(n)));
    p.sinceHold += n;
    // A louder block takes over at once. Otherwise the held value stands for holdLength samples,
    // then falls to this block's peak, not to the decaying level.
    if (x > p.held || p.sinceHold >= p.holdLength)
    {
        p.held = x;
        p.sinceHold = 0;
    }
}

// The last channel of a block must come last, because it closes the block and may add history
// points.
void MMeterLevel::Input(int32_t channel, const float* samples, int32_t count)
{
    if (!samples || count < 1)
        return;
    float peak = 0;
    // With this argument order a NaN sample loses the comparison and is passed over.
    for (int32_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    TakePeak(channel, peak, count);
    // The block's point once its last channel is in.
    if (channel == int32_t(peaks.size()) - 1)
        AdvanceHistory(count);
}

// Channels beyond those set up are dropped in TakePeak and add no points.
void MMeterLevel::InputBlock(const float* const* buffers, int32_t count, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
        Input(c, buffers ? buffers[c] : nullptr, count);
    // Fewer channels than set up: the last one, which closes a point, did not come.
    if (channels < int32_t(peaks.size()))
        AdvanceHistory(count);
}

double MMeterLevel::GetLevel(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(peaks.size()) ? std::sqrt(peaks[size_t(channel)].squared) : 0.0;
}

double MMeterLevel::GetMaximum(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(peaks.size()) ? peaks[size_t(channel)].maximum : 0.0;
}

double MMeterLevel::GetHeld(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(peaks.size()) ? peaks[size_t(channel)].held : 0.0;
}

double MMeterLevel::TraceLevel(int32_t trace) const
{
    (void)trace;
    double level = 0;
    for (int32_t c = 0; c < int32_t(peaks.size()); ++c)
        level = std::max(level, GetLevel(c));
    return level;
}

// With 240 samples per pixel, a 512-sample block gives 2 points and carries 32 samples into the
// next call.
void MMeterLevel::AdvanceHistory(int32_t count)
{
    if (count < 1)
        return;
    const int32_t step = set ? std::max(set->samplesPerPixel, 1) : 1;
    sinceHistoryPoint += count;
    if (sinceHistoryPoint < step)
        return;
    // A block longer than a pixel shows its level once per pixel it covers.
    const int32_t points = sinceHistoryPoint / step;
    // Settled before the lock is tried, so points lost to a busy lock are not made up later.
    sinceHistoryPoint -= points * step;
    MLock* guard = set ? set->lock : nullptr;
    if (guard && !guard->Acquire(false, MLockGuard::Exclusive, false))
        return;
    // The rings' sizes are the GUI's to change: read only inside the lock.
    if (!rings[0].values.empty())
        for (int32_t i = 0; i < points; ++i)
            PushHistory();
    if (guard)
        guard->Release(MLockGuard::Exclusive);
}

// The caller holds the set's lock, if there is one. Points are stored as positions on the meter's
// own scale, so a later change of decibelRange does not move old ones.
void MMeterLevel::PushHistory()
{
    for (int32_t t = 0; t < TraceCount(); ++t)
    {
        Ring& ring = rings[t];
        const int32_t n = int32_t(ring.values.size());
        if (n < 1)
            continue;
        const int32_t p = std::clamp(ring.position, 0, n - 1);
        ring.values[size_t(p)] = float(GraphPosition(TraceLevel(t)));
        ring.position = (p + 1) % n;
    }
}

void MMeterLevel::ResizeHistory(int32_t length)
{
    length = std::max(length, 0);
    const bool quick = set && set->TimeGraphStatic;
    MLockGuard guard(set ? set->lock : nullptr, true, MLockGuard::Exclusive);
    for (int32_t t = 0; t < TraceCount(); ++t)
    {
        Ring& ring = rings[t];
        const int32_t n = int32_t(ring.values.size());
        if (n == length)
            continue;
        // A write position past the new end wraps: 7 in a ring cut to 5 becomes 2.
        if (quick)
        {
            ring.values.resize(size_t(length), 0.0f);
            ring.position = length > 0 ? ring.position % length : 0;
            continue;
        }
        // Time order first, then the oldest points go or zeros come before them.
        if (n > 0)
            std::rotate(ring.values.begin(), ring.values.begin() + std::clamp(ring.position, 0, n - 1),
                        ring.values.end());
        // {5,6,3,4} with position 2 is now {3,4,5,6}; length 3 leaves {4,5,6}, length 6 gives
        // {0,0,3,4,5,6}.
        if (length < n)
            ring.values.erase(ring.values.begin(), ring.values.begin() + (n - length));
        else
            ring.values.insert(ring.values.begin(), size_t(length - n), 0.0f);
        // Index 0 now holds the oldest point, the next to be overwritten.
        ring.position = 0;
    }
}

void MMeterLevel::CopyHistory(int32_t trace, std::vector<float>& out, int32_t& position)
{
    const Ring& ring = rings[std::clamp(trace, 0, 1)];
    MLockGuard guard(set ? set->lock : nullptr, true, MLockGuard::Exclusive);
    out.assign(ring.values.begin(), ring.values.end());
    position = ring.position;
    if (set && set->TimeGraphStatic)
    {
        set->staticWritePosition = position;
        position = 0;
    }
}

MString MMeterLevel::ValueText(double x, bool) const
{
    return MString::FromDouble(x, 2);
}

MString MDecibelPeakMeter::ValueText(double x, bool compact) const
{
    MString text = FormatDecibelOrMinusInfinity(x);
    if (!compact)
        text.Append(MTextRef(" dB"));
    return text;
}

double MDecibelPeakMeter::BarPosition(double x) const
{
    const double db = std::log(std::max(x, 1e-20)) * 8.685889638065037;
    return 1 + db / 80;
}

// With the range at -40, 0 dB gives 1, -20 dB gives 0.5 and -40 dB gives 0; the range must be
// negative.
double MDecibelPeakMeter::GraphPosition(double x) const
{
    const double db = std::log(std::max(x, 1e-20)) * 8.685889638065037;
    const double range = set ? double(set->decibelRange) : -40.0;
    return (range - db) / range;
}

void MRangeLevelMeter::Reset()
{
    MMeterLevel::Reset();
    lowerSquared = upperSquared = 0;
}

// One channel counts as a whole block: each call replaces the envelope and advances the history.
void MRangeLevelMeter::Input(int32_t channel, const float* samples, int32_t count)
{
    const float* buffers[1] = {samples};
    (void)channel;
    InputBlock(buffers, count, 1);
}

// The envelope is that of the latest block alone, without decay; a block with no samples sets it
// to zero.
void MRangeLevelMeter::InputBlock(const float* const* buffers, int32_t count, int32_t channels)
{
    double m = 0, M = 0;
    bool any = false;
    if (buffers && count >= 1)
        for (int32_t c = 0; c < channels; ++c)
        {
            if (!buffers[c])
                continue;
            for (int32_t i = 0; i < count; ++i)
            {
                const double x = buffers[c][i];
                if (!any)
                {
                    m = M = x;
                    any = true;
                }
                m = std::min(m, x);
                M = std::max(M, x);
            }
        }
    double lower, upper;
    // The range is folded to magnitudes: -0.5 to 0.2 crosses zero and gives 0 and 0.5, -0.8 to
    // -0.3 gives 0.3 and 0.8.
    if (M >= 0)
    {
        lower = std::max(m, 0.0);
        upper = std::max(M, -m);
    }
    else
    {
        lower = -M;
        upper = -m;
    }
    lowerSquared = lower * lower;
    upperSquared = upper * upper;
    AdvanceHistory(count);
}

double MRangeLevelMeter::TraceLevel(int32_t trace) const
{
    return std::sqrt(trace == 0 ? lowerSquared : upperSquared);
}

// ---------------------------------------------------------------------------------------------
// Display items

void MMeterDisplay::Store(const MStoreContext& context, bool trace)
{
    if (!trace)
    {
        StoreLoadInteger(context, "Source", source, 0);
        StoreLoadSwitch(context, "DisplayMaximum", displayMaximum, false);
        return;
    }
    bool shown = visible;
    StoreLoadSwitch(context, "Visible", shown, defaultVisible);
    StoreLoadReal(context, "Alpha", alpha, defaultAlpha);
    // The 32 bits travel as a signed integer: 0xFFFFFFFF becomes -1.
    int32_t stored = int32_t(colour);
    StoreLoadInteger(context, "Color", stored, int32_t(defaultColour));
    if (!context.IsSaving())
    {
        visible = shown;
        alpha = std::clamp(alpha, 0.0, 1.0);
        colour = uint32_t(stored);
    }
}

void MMeterDisplay::RestoreDefaults()
{
    visible = defaultVisible;
    alpha = defaultAlpha;
    colour = defaultColour;
}

// ---------------------------------------------------------------------------------------------
// The set

class MLevelMeterSet::Pending
{
public:
    MXMLItem item{MString("Meters2")};
    bool received = false;
};

MLevelMeterSet::MLevelMeterSet() : pending(new Pending)
{}

// Display items only borrow their meter, so meters are freed through sources alone.
MLevelMeterSet::~MLevelMeterSet()
{
    for (MMeterLevel* m : sources)
        delete m;
    for (MMeterDisplay* d : layers)
        delete d;
    for (MMeterDisplay* d : traces)
        delete d;
    delete pending;
}

void MLevelMeterSet::AddSource(MMeterLevel* meter)
{
    meter->set = this;
    sources.push_back(meter);
}

void MLevelMeterSet::AddLayer(MMeterDisplay* item)
{
    item->set = this;
    layers.push_back(item);
    // A meter that joins late gets the present channels and rate at once; this also clears its
    // levels.
    if (item->meter)
        item->meter->Setup(shownChannels, sampleRate);
}

void MLevelMeterSet::AddTrace(MMeterDisplay* item)
{
    item->set = this;
    traces.push_back(item);
}

// With 12 channels, a maximum of 8 and a first of 6, the first becomes 4 and channels 4 to 11 are
// shown.
void MLevelMeterSet::SetChannels(int32_t channels, double rate)
{
    const int32_t m = std::max(channelMaximum, 1);
    // Fewer channels than the maximum: every channel is shown from the first.
    firstShownChannel = std::clamp(firstShownChannel, 0, std::max(0, channels - m));
    shownChannels = std::min(channels, m);
    // Must follow shownChannels, which it passes to each meter's Setup.
    SetSampleRate(rate);
}

void MLevelMeterSet::SetSampleRate(double rate)
{
    sampleRate = rate;
    // 0.005 s at 48000 Hz gives 240 samples per pixel.
    const double spp = std::isfinite(SecondsPerPixel) ? std::nearbyint(SecondsPerPixel * rate) : 1.0;
    samplesPerPixel = int32_t(std::clamp(spp, 1.0, 1e9));
    if (rate >= 1)
    {
        for (MMeterLevel* m : sources)
            m->Setup(shownChannels, rate);
        SetupAnalyzer();
    }
    if (view)
        view->Invalidate();
    if (secondView)
        secondView->Invalidate();
}

void MLevelMeterSet::SetupAnalyzer()
{
    if (!analysis || !analyzer)
        return;
    MFFTFrame& frame = analyzer->frame;
    frame.threshold = 0.001;
    if (std::fabs(frame.confirmTime - 0.001) >= 1e-10)
    {
        frame.confirmTime = 0.001;
        frame.GetFrameRate();
    }
    // Compared before the assignment, since a new overlap also calls for SetBlockSize below.
    const bool overlapChanged = std::fabs(analyzer->overlap - 0.8) >= 1e-10;
    analyzer->overlap = 0.8;
    if (std::fabs(frame.smoothing - 0.75) >= 1e-10)
    {
        frame.smoothing = 0.75;
        frame.GetSmoothing();
    }
    frame.lowFrequency = 20.0;
    if (sampleRate >= 1)
    {
        // 4096 samples at 48000 Hz; at 44100 Hz 3763 is rounded to 4096 as well.
        const int32_t size = NearestPowerOfTwo(int32_t(std::nearbyint(0.08533333333333333 * sampleRate)));
        analyzer->sampleRate = sampleRate;
        if (size != analyzer->blockSize || overlapChanged)
        {
            analyzer->blockSize = size;
            analyzer->SetBlockSize();
        }
        analyzer->Reset();
    }
}

// A meter found through both lists is reset twice to the same state. The lock is released before
// the views are called.
void MLevelMeterSet::ResetSources()
{
    {
        MLockGuard guard(lock, true, MLockGuard::Exclusive);
        for (MMeterLevel* m : sources)
            m->Reset();
        for (MMeterDisplay* d : layers)
            if (d->meter)
                d->meter->Reset();
    }
    if (view)
        view->Invalidate();
    if (secondView)
        secondView->Invalidate();
}

void MLevelMeterSet::Store(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    const bool saving = context.IsSaving();
    // A load is parked and a save returns the parked item, so settings pass through unchanged
    // while the set is not live.
    if (!live)
    {
        if (saving)
            item.Assign(pending->item);
        else
        {
            pending->item.Assign(item);
            pending->received = true;
        }
        return;
    }
    StoreLoadReal(context, "SecondsPerPixel", SecondsPerPixel, 0.005);
    // The negated test also catches NaN.
    if (!saving && !(SecondsPerPixel >= 0 && std::isfinite(SecondsPerPixel)))
        SecondsPerPixel = 0.005;
    if (capabilities & CapabilityDetectSecondsPerPixel)
    {
        int32_t v = DetectSecondsPerPixel;
        StoreLoadInteger(context, "DetectSecondsPerPixel", v, 0);
        DetectSecondsPerPixel = uint8_t(v);
    }
    if (capabilities & CapabilityTempoSync)
        StoreLoadInteger(context, "TempoSyncValue", TempoSyncValue, 0);
    if (view && (options & OptionStoreMode))
    {
        int32_t v = *mode;
        StoreLoadInteger(context, "Mode", v, 0);
        *mode = uint8_t(v);
    }
    StoreLoadSwitch(context, "Enabled", Enabled, true);
    if (timeGraphStaticAvailable)
        StoreLoadSwitch(context, "TimeGraphStatic", TimeGraphStatic, true);
    StoreLoadSwitch(context, "ProcessHiddenGraphs", ProcessHiddenGraphs, false);
    for (int32_t i = 0; i < 4; ++i)
    {
        const std::string name = "Guide" + std::to_string(i);
        const MString text = MString::FromCString(name.c_str());
        const MXMLKey key(text);
        if (saving)
        {
            // 1.0 is left out because a missing guide loads as 1.0.
            if (std::fabs(guides[i] - 1.0) >= 1e-10)
                item.SetAttributeDouble(key, guides[i]);
            continue;
        }
        // A child item of the name takes precedence; its "value" is required.
        if (const MXMLItem* child = item.FindSubItem(MTextRef(text)))
            guides[i] = child->GetRequiredAttribute(MXMLKey(MString("value"))).ToString().ToDouble();
        else if (const MXMLAttribute* a = item.FindAttribute(key))
            guides[i] = a->value.ToString().ToDouble();
        else
            guides[i] = 1.0;
        if (!std::isfinite(guides[i]))
            guides[i] = 1.0;
    }
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const bool trace = pass == 1;
        for (MMeterDisplay* d : trace ? traces : layers)
        {
            // The suffix keeps a bar and a trace of one name in separate children. Without a
            // child, a loaded trace returns to its defaults while a bar keeps its values.
            const MString childName = ChildName(d->name, trace ? 'T' : 'M');
            if (saving)
            {
                MXMLItem* child = item.GetOrAddSubItem(childName);
                d->Store(MStoreContext{context.Flags, child}, trace);
                if (child->GetAttributeCount() == 0 && child->GetSubItemCount() == 0)
                    child->Delete();
            }
            else if (MXMLItem* child = item.FindSubItem(MTextRef(childName)))
                d->Store(MStoreContext{context.Flags, child}, trace);
            else if (trace)
                d->RestoreDefaults();
        }
    }
}

// viewVisible is as fresh as the last ProcessUpdate; a second view counts as visible whenever it
// exists.
bool MLevelMeterSet::Feeding() const
{
    return live && !suspended && Enabled && (viewVisible || secondView != nullptr);
}

bool MLevelMeterSet::WantsValues(const MMeterDisplay& item) const
{
    if (!Feeding())
        return false;
    // Without a view the mode is ignored, so bars and graphs both count.
    if (*mode != 0 && view)
        return false;
    return item.enabled;
}

bool MLevelMeterSet::WantsSamples(const MMeterDisplay& item) const
{
    if (!Feeding())
        return false;
    // Overrides mode, enabled and visible, but not Feeding.
    if (ProcessHiddenGraphs)
        return true;
    if (*mode == 0 && view)
        return false;
    return item.enabled && item.visible;
}

void MLevelMeterSet::ProcessUpdate()
{
    if (!(sampleRate >= 1.0))
        return;
    // Has to precede Feeding, or a view shown again would wait for the next update.
    if (view)
        viewVisible = view->IsShownInTree();
    if (!Feeding())
        return;
    if (!view || *mode != 0)
        for (MMeterDisplay* d : traces)
            ++d->ticks;
    if (!view || *mode == 0)
        for (MMeterDisplay* d : layers)
            ++d->updates;
    if (view)
        view->Invalidate();
    if (secondView)
        secondView->Invalidate();
}

/*
 * Creates one meter with the display items that show it, hands them to a set and forwards samples
 * while the set wants them. Create comes first, then Attach, which passes ownership to the set;
 * from then on setters and feeds take effect, until Detach drops the pointers. The derived sources
 * choose the meter type and the test behind IsLive.
 */
#include "modulation/modulators/MMeterSource.h"

#include <algorithm>

// Objects created but not attached still belong to this source; after Attach the set deletes them.
MMeterSource::~MMeterSource()
{
    if (handedOver)
        return;
    delete meter;
    delete item1;
    delete item2;
}

// handedOver stays set, so the destructor still leaves the objects to the set.
void MMeterSource::Detach()
{
    attached = false;
    meter = nullptr;
    item1 = item2 = nullptr;
    set = nullptr;
}

void MMeterSource::SetVisible(bool flag)
{
    if (!attached)
        return;
    // The default moves with the value, so RestoreDefaults returns to this flag.
    for (MMeterDisplay* d : {item1, item2})
        if (d)
            d->visible = d->defaultVisible = flag;
}

void MMeterSource::SetColor(uint32_t colour)
{
    if (attached && ColourItem())
        ColourItem()->colour = ColourItem()->defaultColour = colour;
}

void MMeterSource::SetColorStored(bool value)
{
    if (attached && ColourItem())
        ColourItem()->colourStored = value;
}

void MMeterSource::SetText1(const MString& text)
{
    if (!attached)
        return;
    for (MMeterDisplay* d : {item1, item2})
        if (d)
            d->text1 = text;
}

void MMeterSource::SetText2(const MString& text)
{
    if (!attached)
        return;
    for (MMeterDisplay* d : {item1, item2})
        if (d)
            d->text2 = text;
}

void MMeterSource::SetEnabled(bool value)
{
    if (!attached)
        return;
    for (MMeterDisplay* d : {item1, item2})
        if (d)
            d->enabled = value;
}

void MMeterSource::FeedSamples(int32_t channel, const float* samples, int32_t count)
{
    if (IsLive())
        meter->Input(channel, samples, count);
}

// 150 samples go in as 64, 64 and 22, so a fixed buffer serves every length. On the meter's last
// channel each chunk also advances the history.
void MMeterSource::FeedConstant(int32_t channel, float value, int32_t count)
{
    if (count <= 0 || !IsLive())
        return;
    float chunk[64];
    std::fill(chunk, chunk + std::min(count, 64), value);
    for (int32_t done = 0; done < count;)
    {
        const int32_t n = std::min(64, count - done);
        meter->Input(channel, chunk, n);
        done += n;
    }
}

void MMeterSource::FeedBlock(const float* const* buffers, int32_t count, int32_t channels)
{
    // IsLive is false while detached, so it guards the use of set as well.
    if (IsLive())
        meter->InputBlock(buffers, count, std::min(channels, set->channelMaximum));
}

bool MMeterSource::ExecuteMenuCommand(int32_t command)
{
    if (!attached || !item2 || command != 1000 || !item1)
        return false;
    item1->displayMaximum = !item1->displayMaximum;
    return true;
}

// ---------------------------------------------------------------------------------------------

template <class Meter> void MPeakMeterSource::CreateWith(const MString& first, const MString& second)
{
    // Both items share one meter, so a single feed serves bar and graph.
    meter = new Meter;
    item1 = new MMeterDisplay;
    item1->name = first;
    item1->meter = meter;
    item2 = new MMeterDisplay;
    item2->name = second;
    item2->meter = meter;
}

void MDecibelMeterSource::Create(const MString& first, const MString& second)
{
    CreateWith<MDecibelPeakMeter>(first, second);
}

void MLinearMeterSource::Create(const MString& first, const MString& second)
{
    CreateWith<MLinearPeakMeter>(first, second);
}

void MPeakMeterSource::Attach(MLevelMeterSet& target)
{
    if (!meter)
        return;
    set = &target;
    target.AddSource(meter);
    // Also sets up the meter with the set's present channels and rate.
    target.AddLayer(item1);
    target.AddTrace(item2);
    handedOver = attached = true;
}

bool MPeakMeterSource::IsLive() const
{
    // Either item is enough, as they share the meter. attached is tested first because Detach
    // clears set.
    return attached && ((item1 && set->WantsValues(*item1)) || (item2 && set->WantsSamples(*item2)));
}

// There is no bar here: the one item is registered as a trace and takes the second name.
void MRangeMeterSource::Create(const MString& first, const MString& second)
{
    (void)first;
    meter = new MRangeLevelMeter;
    item1 = new MMeterDisplay;
    item1->name = second;
    item1->meter = meter;
    item1->twoTraces = true;
    item1->settings[0] = 0.8f;
    item1->settings[1] = 1.0f;
    item1->settings[2] = 1.0f;
}

void MRangeMeterSource::Attach(MLevelMeterSet& target)
{
    if (!meter)
        return;
    set = &target;
    target.AddSource(meter);
    target.AddTrace(item1);
    handedOver = attached = true;
}

bool MRangeMeterSource::IsLive() const
{
    return attached && item1 && set->WantsSamples(*item1);
}

// The multiband plug-in's audio side: set-up of the children and the work buffers, the block
// (gains, band inputs, band plug-ins, dry/wet, mute, bypass, sum, output gain, master), the
// band latency compensation and the answers folded over the children (latency, tail, sleep,
// block size). Audio thread: every buffer was sized by Setup_Locked; nothing here allocates
// or waits for a lock.

#include "core/errors/MException.h"
#include "kernels/vectorlib/VectorLib.h"
#include "modular/multiband/MMultibandCrossover.h"
#include "modular/multiband/MAudioPluginMB.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gains, steps and mixes closer than this count as equal; it matches the threshold in
// MSmoothedValue::Next.
constexpr double kTiny = 1e-10;

// 0 dB gives 1, -20 dB gives 0.1 and +6 dB about 1.995.
double DecibelToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// destination = source x (start + i step), or x start, or a copy; in place when they match.
void GainBlock(const float* source, float* destination, int32_t n, float start, float step)
{
    // The ramp reaches start + n * step one sample past the block, which is where the next block
    // begins, so no value is played twice. Each factor is computed from i rather than accumulated,
    // which keeps rounding errors from growing.
    if (std::fabs(step) >= kTiny)
    {
        for (int32_t i = 0; i < n; ++i)
            destination[i] = source[i] * (start + float(i) * step);
    }
    else if (std::fabs(start - 1.0f) >= kTiny)
    {
        for (int32_t i = 0; i < n; ++i)
            destination[i] = source[i] * start;
    }
    else if (source != destination)
        VectorCopy(destination, source, n);
}

// Slots are numbered bus * stride + channel, so with stride 2 the second channel of bus 1 is slot
// 3. A slot that is null on either side, or the same buffer on both, is skipped; a null source
// leaves its destination as it was.
void CopyBuses(float* const* from, float* const* to, int32_t buses, int32_t stride, int32_t channels,
               int32_t n)
{
    for (int32_t b = 0; b < buses; ++b)
        for (int32_t c = 0; c < channels; ++c)
        {
            const int32_t s = b * stride + c;
            if (from[s] && to[s] && from[s] != to[s])
                VectorCopy(to[s], from[s], n);
        }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void MAudioPluginMB::SizeWorkBuffers()
{
    const int32_t frames = std::max(GetChunkFrames(), 1);
    const int32_t stride = std::max(channelStride.Get(), 1);
    const int32_t in = std::max(inputBusCount.Get(), 1);
    const int32_t out = std::max(GetOutputBusCount(), 1);
    // One block of memory holds the band input, band output, sum, level curve and dry scratch in
    // that order. With 2 input buses, 1 output bus, stride 2 and 512 frames that is (2 + 2) * 2 *
    // 512 + 1024 = 5120 floats. The product is formed in 64 bits before it is narrowed.
    const int64_t total = int64_t(in + 2 * out) * stride * frames + 2 * int64_t(frames);
    m_work.SetCount(int32_t(total));
    std::fill(m_work.begin(), m_work.end(), 0.0f);
    // ProcessBasicPlugin takes these as the proof that set-up has run, and as the longest chunk it
    // may hand on.
    m_workFrames = frames;
    m_workStride = stride;
    m_workInputs = in;
    m_workOutputs = out;
    // The pointers below lead into m_work, so whatever resizes m_work has to set them again.
    float* p = m_work.GetData();
    m_bandInput = p;
    p += int64_t(in) * stride * frames;
    m_bandOutput = p;
    p += int64_t(out) * stride * frames;
    m_sum = p;
    p += int64_t(out) * stride * frames;
    m_levelCurve = p;
    m_dryScratch = p + frames;
}

// The order matters: the base class settles the layout, the children are set up so that their
// latencies can be asked for, then the crossover is built, and only then are the ramps and the
// latency taken from the finished state.
void MAudioPluginMB::Setup_Locked()
{
    MAudioPlugin::Setup_Locked();
    sideChainNeeded = false;
    for (auto& band : bandPlugins)
        SetupChild(*band, true);
    if (masterPlugin)
        SetupChild(*masterPlugin, true);
    // A full reset, so that no filter carries audio over from before the set-up.
    ReInitializeCrossover(true);
    bandAlignmentDelays.ClearSamples();
    bandDryDelays.ClearSamples();
    SizeWorkBuffers();
    // No block has run since: every ramp starts from the values as they are now. (From 0 the
    // first block would ramp the dry/wet up and let the dry signal through.)
    for (auto [smoothed, parameter] :
         {std::pair{&m_inputGain, static_cast<MValueParameter*>(&inputGain)}, {&m_outputGain, &outputGain},
          {&m_tempGain, &tempGain}, {&m_dryWet, &dryWet}, {&m_dryWet2, &dryWet2}, {&m_levelValue, &levelValue}})
        smoothed->last = parameter->ProcessingValue();
    for (size_t b = 0; b < m_bandGain.size() && b < bandGains.size(); ++b)
        m_bandGain[b].last = bandGains[b]->ProcessingValue();
    for (size_t b = 0; b < m_bandPan.size() && b < bandPans.size(); ++b)
        m_bandPan[b].last = bandPans[b]->ProcessingValue();
    // The crossover and the children changed after the frame measured the latency.
    ResetLatencyCompensation();
    // Remembered so that PrepareBlock does not report a change on the first block when nothing has
    // moved since set-up.
    m_reportedLatency = GetLatency();
}

// ---------------------------------------------------------------------------------------------
// Answers folded over the children

int32_t MAudioPluginMB::GetBandLatency() const
{
    // Only the bands in use count, and a bypassed band passes its input at once: these are
    // the bands the compensation aligns, so the host is told where the signal really comes out.
    const bool serial = kindInUse == KindSerial;
    // The count is read once and limited to the plug-ins that exist, which keeps the indices below
    // in range even if the editor changes it meanwhile.
    const int32_t k = std::min(bandCount.load(), GetBandPluginCount());
    int32_t bands = 0;
    for (int32_t i = 0; i < k; ++i)
    {
        if (bandBypasses[size_t(i)]->GetState())
            continue;
        const int32_t latency = bandPlugins[size_t(i)]->GetTotalLatency();
        // Bands side by side are aligned to the slowest, bands in a chain add up. Latencies of 100
        // and 300 with a bypassed third band give 300 in parallel and 400 with KindSerial.
        bands = serial ? bands + latency : std::max(bands, latency);
    }
    return bands;
}

// Crossover, bands and master follow one another in the signal path, so their latencies add. A
// master that is switched off does not run and counts as 0.
int32_t MAudioPluginMB::GetLatency() const
{
    const int32_t bands = GetBandLatency();
    int32_t master = 0;
    if (IsMasterOn())
        master = masterPlugin->GetTotalLatency();
    return bands + master + crossoverLatency;
}

int32_t MAudioPluginMB::GetTailSize() const
{
    const bool serial = kindInUse == KindSerial;
    int32_t tail = 0;
    // Unlike the latency, this counts every band plug-in, including bypassed ones and those beyond
    // the band count, so switching a band does not shorten the answer. One negative tail makes the
    // whole answer -1.
    for (const auto& band : bandPlugins)
    {
        const int32_t t = band->GetTailSize();
        if (t < 0)
            return -1;
        tail = serial ? tail + t : std::max(tail, t);
    }
    if (masterPlugin)
    {
        const int32_t t = masterPlugin->GetTailSize();
        if (t < 0)
            return -1;
        tail += t;
    }
    // With two or more bands the crossover rings on after the input stops. Block-based filters are
    // given twice their latency, the recursive ones a fixed 4096 samples; the other kinds add
    // nothing.
    if (bandCount >= 2)
    {
        switch (kindInUse)
        {
        case KindAnalogLP:
        case KindLinearPhase:
        case KindHybrid:
        case KindSpectrum:
        case KindTonalTransient:
            tail += 2 * crossoverLatency;
            break;
        case KindAnalog:
            tail += 4096;
            break;
        default:
            break;
        }
    }
    return tail;
}

int32_t MAudioPluginMB::GetSleepTail() const
{
    const bool serial = kindInUse == KindSerial;
    int32_t tail = 0;
    // Bands in parallel fade at the same time, so the longest decides; in a chain each one starts
    // from the tail of the band before, so they add.
    for (const auto& band : bandPlugins)
        tail = serial ? tail + band->GetSleepTail() : std::max(tail, band->GetSleepTail());
    if (IsMasterOn())
        tail += masterPlugin->GetSleepTail();
    return tail + crossoverLatency;
}

// A single child that is still busy keeps the whole plug-in awake, and that includes band plug-ins
// beyond the current count. The master has a say only while it is on.
bool MAudioPluginMB::CanSleep()
{
    if (!MAudioPlugin::CanSleep())
        return false;
    for (auto& band : bandPlugins)
        if (!band->CanSleep())
            return false;
    return !IsMasterOn() || masterPlugin->CanSleep();
}

void MAudioPluginMB::UpdateMaxBlockSize()
{
    try
    {
        MAudioPlugin::UpdateMaxBlockSize();
        // The block has to suit every child, so the smallest request wins: 512 here with children
        // asking for 256 and 128 gives 128. The floor of 1 keeps a request of 0 from stopping the
        // processing.
        int32_t limit = GetProcessingBlockLimit();
        if (masterPlugin)
            limit = std::min(limit, masterPlugin->requestedMaxBlockSize);
        for (auto& band : bandPlugins)
            limit = std::min(limit, band->requestedMaxBlockSize);
        SetProcessingBlockLimit(std::max(limit, 1));
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::UpdateMaxBlockSize");
    }
}

void MAudioPluginMB::ProcessBypassed(float* channel, int32_t frames, bool dry)
{
    (void)dry;
    // A channel the frame leaves unprocessed takes the phase of the summed analog bands.
    try
    {
        MMultibandCrossover& x = *crossover;
        // Without this the untouched channel would be out of phase with the split and summed one.
        // State 1 belongs to slot 1, which with a stride of 2 or more is the second channel of the
        // main bus; when one channel is processed, PrepareBandInput leaves that state alone. For
        // the other kinds the channel stays as it is.
        if (m_builtBands >= 2 && kindInUse == KindAnalog && x.iirStates.GetCount() > 1)
            x.iir.ProcessAllPass(*x.iirStates[1], 1, channel, channel, frames);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::ProcessBypassed");
    }
}

void MAudioPluginMB::ProcessMIDIEvent(const MMIDIMessage& message)
{
    // Sub-blocks start at MIDI times: the event is due at the start of the bands' next block.
    const uint8_t status = message.bytes[0];
    // Channel messages carry their channel in the low four bits: status 0x92 gives bit 2, channel
    // 3. Anything else, such as system messages from 0xF0 up, sets all 16 bits and reaches every
    // band with a mask that is not empty.
    const uint32_t bit = status >= 0x80 && status < 0xF0 ? 1u << (status & 15) : 0xFFFFu;
    // The masks were written for the built band count, so that count is used rather than
    // bandCount, which may already be newer.
    const int32_t k = std::min(m_builtBands, GetBandPluginCount());
    for (int32_t b = 0; b < k; ++b)
        if (m_midiMasks[b].load(std::memory_order_relaxed) & bit)
            bandPlugins[size_t(b)]->ScheduleMIDIEvent(0, message.bytes);
}

// ---------------------------------------------------------------------------------------------
// Per-block preparation

void MAudioPluginMB::PreProcess(float**, float**, int32_t)
{
    PrepareBlock();
}

void MAudioPluginMB::PrepareBlock()
{
    InitMultiBandLatencyCompensation();
    // A band switched to bypass, a band count or a band's own latency moved the output: the
    // host hears of it from the interface's timer (only flags here, on the audio thread).
    const int32_t latency = GetLatency();
    // The new value is stored first, so one change raises the flags once and not on every block.
    if (latency != m_reportedLatency)
    {
        m_reportedLatency = latency;
        // A nested plug-in's latency is part of its parents' latency, so every plug-in up the
        // chain has to check again.
        for (MAudioPlugin* p = this; p; p = p->parent)
            p->FlagLatencyCheckDue();
    }
    // The side-chain matters only if this plug-in has a second input bus and either a band or the
    // active master takes one too. PrepareBandInput reads the flag to avoid splitting a bus that
    // no one listens to.
    bool needed = false;
    if (inputBusCount >= 2)
    {
        needed = IsMasterOn() && masterPlugin->inputBusCount > 1;
        for (auto& band : bandPlugins)
            needed = needed || band->inputBusCount >= 2;
    }
    sideChainNeeded = needed;
}

// Runs before every block, because a bypass switch, the band count or a band's own latency may
// change at any time. Two sets of delays come out of it: one lines the bands up with each other,
// the other lines each band's dry signal up with its wet signal.
void MAudioPluginMB::InitMultiBandLatencyCompensation()
{
    if (!(featuresB & BandLatencyCompensation))
        return;
    try
    {
        const int32_t k = std::min(bandCount.load(), GetBandPluginCount());
        int32_t latency[kMaxBands] = {};
        for (int32_t i = 0; i < k; ++i)
            latency[i] = bandBypasses[size_t(i)]->GetState() ? 0 : bandPlugins[size_t(i)]->GetTotalLatency();
        // The delay lines are packed by processed channels, not by stride. PrepareBandInput and
        // ProcessBandOutput number them bus * channels + c and must keep to the same rule.
        const int32_t m =
            std::max(inputBusCount.Get(), 1) * std::clamp(processingChannelCount, 1, kMaxChannelSlots);
        const bool dryWetInBands = (featuresA & HasDryWet) != 0;
        // A lone band has nothing to be aligned with; it needs only its dry signal delayed, and
        // only if it has latency and a dry/wet mix.
        if (k < 2)
        {
            bandAlignmentDelays.Clear();
            if (dryWetInBands && k == 1 && latency[0] != 0)
            {
                bandDryDelays.Resize(1, m);
                for (int32_t j = 0; j < m; ++j)
                    bandDryDelays.Line(0, j).SetLength(latency[0]);
            }
            else
                bandDryDelays.Clear();
            return;
        }
        const int32_t lo = *std::min_element(latency, latency + k);
        const int32_t hi = *std::max_element(latency, latency + k);
        // Equal latencies need no alignment between bands, but if they are not 0 the dry signals
        // still lag behind and need their own delays.
        if (hi == lo)
            bandAlignmentDelays.Clear();
        else
            bandAlignmentDelays.Resize(k, m);
        const bool dryNeeded = dryWetInBands && (hi != 0 || lo != 0);
        if (dryNeeded)
            bandDryDelays.Resize(k, m);
        else
        {
            bandDryDelays.Clear();
            if (hi == lo)
                return;
        }
        // With latencies of 0, 64 and 256 the alignment delays are 256, 192 and 0, so every band
        // comes out after 256 samples. The dry signal is tapped behind the alignment delay and
        // therefore needs only the band's own latency: 0, 64 and 256. A bypassed band counts as 0
        // and waits the full 256.
        for (int32_t i = 0; i < k; ++i)
            for (int32_t j = 0; j < m; ++j)
            {
                if (hi != lo)
                    bandAlignmentDelays.Line(i, j).SetLength(hi - latency[i]);
                if (dryNeeded)
                    bandDryDelays.Line(i, j).SetLength(latency[i]);
            }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::InitMultiBandLatencyCompensation");
    }
}

// ---------------------------------------------------------------------------------------------
// The block

MBandBlockGains MAudioPluginMB::PrepareBlockGains(int32_t n)
{
    // Must run exactly once per chunk: each Next call uses up the movement of its parameter, and a
    // second call would see a steady value and lose the ramp. Features that are off keep the
    // neutral defaults of MBandBlockGains.
    MBandBlockGains g;
    double a, b;
    double outStart = 1, outEnd = 1;
    if (featuresA & HasInputGain)
    {
        m_inputGain.Next(inputGain.ProcessingValue(), a, b);
        // The two ends are converted to gains and the ramp between them is linear in gain, not in
        // decibels.
        g.inputStart = DecibelToGain(a);
        g.inputEnd = DecibelToGain(b);
    }
    if (featuresA & HasOutputGain)
    {
        m_outputGain.Next(outputGain.ProcessingValue(), a, b);
        outStart = DecibelToGain(a);
        outEnd = DecibelToGain(b);
    }
    if (featuresA & HasTempGain)
    {
        // The temporary gain raises the input and takes back tempGainReversal of it at the output.
        // At +6 dB a reversal of 1 multiplies by 1.995 and then 0.501, so the level returns to
        // where it was; a reversal of 0.5 takes back only 3 dB.
        m_tempGain.Next(tempGain.ProcessingValue(), a, b);
        g.inputStart *= DecibelToGain(a);
        g.inputEnd *= DecibelToGain(b);
        outStart *= DecibelToGain(-tempGainReversal * a);
        outEnd *= DecibelToGain(-tempGainReversal * b);
    }
    m_outputStart = outStart;
    m_outputEnd = outEnd;
    const auto mix = [n](MSmoothedValue& smoothed, double current, bool full, bool none, float& start,
                         float& step, bool& changing) {
        // At the ends of the range the mix is set to exactly 1 or 0 without a ramp; if both flags
        // are set, full wins.
        if (full || none)
        {
            start = full ? 1.0f : 0.0f;
            step = 0;
            changing = false;
            return;
        }
        double from, to;
        changing = smoothed.Next(current, from, to);
        start = float(from);
        // Going from 0 to 0.5 over 100 samples gives 0.005 per sample: the last sample gets 0.495
        // and the next block starts at 0.5.
        step = float((to - from) / n);
    };
    if (featuresA & HasDryWet)
    {
        mix(m_dryWet, dryWet.ProcessingValue(), dryWet100, dryWet0, g.wetStart, g.wetStep, g.wetChanging);
        // The wet share at the end of the chunk, needed where the mix scales another gain, as in
        // ApplyOutputGain and PrepareBandInput.
        g.wetEnd = g.wetStart + float(n) * g.wetStep;
        if (featuresA & HasDryWet2)
            mix(m_dryWet2, dryWet2.ProcessingValue(), dryWet2100, dryWet20, g.dryStart, g.dryStep,
                g.dryChanging);
    }
    return g;
}

void MAudioPluginMB::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    try
    {
        // Before the first set-up m_workFrames is 0, and after a layout change the buffers are cut
        // for the wrong stride; splitting into them would write to wrong slots.
        if (m_workFrames <= 0 || m_workStride != channelStride)
        {
            // Not set up for this layout: pass the input through.
            const int32_t c = std::clamp(processingChannelCount, 1, std::max(channelStride.Get(), 1));
            if (inputs)
                CopyBuses(inputs, outputs, std::min(inputBusCount.Get(), GetOutputBusCount()), channelStride.Get(), c,
                          frames);
            return;
        }
        float* in[kMaxChannelSlots];
        float* out[kMaxChannelSlots];
        const int32_t inSlots = inputs ? std::min(inputBusCount * channelStride, kMaxChannelSlots) : 0;
        const int32_t outSlots = std::min(GetOutputBusCount() * channelStride, kMaxChannelSlots);
        // The work buffers hold m_workFrames samples per channel, so a longer block is cut up:
        // 1000 frames with room for 512 run as 512 and 488. Gains are prepared for each chunk, so
        // a parameter change ramps within the first one and is steady in the second.
        for (int32_t done = 0; done < frames; done += m_workFrames)
        {
            const int32_t n = std::min(m_workFrames, frames - done);
            if (inputs)
                OffsetChannels(inputs, in, inSlots, done);
            OffsetChannels(outputs, out, outSlots, done);
            ProcessChunk(inputs ? in : nullptr, out, n);
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginMB::ProcessBasicPlugin");
    }
}

// Order of a chunk: bring the crossover up to date, fix the band count and kind, prepare the
// gains, run the bands, apply the output gain, then the master. The steps called from here share
// m_blockBands, m_hostInputs and the work buffers, which hold good for this chunk only.
void MAudioPluginMB::ProcessChunk(float** inputs, float** outputs, int32_t n)
{
    // Does not wait for the lock. If it is busy the old crossover goes on for this chunk and the
    // request is tried again with the next.
    if (reinitRequest.load(std::memory_order_relaxed))
        ReInitializeCrossover(false, false);
    const int32_t stride = m_workStride;
    const int32_t channels = std::clamp(processingChannelCount, 1, stride);
    const int32_t inBuses = std::min(inputBusCount.Get(), m_workInputs);
    const int32_t outBuses = std::min(GetOutputBusCount(), m_workOutputs);
    int32_t k = std::min(bandCount.load(), GetBandPluginCount());
    // Catches a band count that changed without a request being raised.
    if (k != m_builtBands)
        ReInitializeCrossover(false, false);
    // A crossover not yet rebuilt for a new band count keeps its own for this block.
    k = std::min(m_builtBands, GetBandPluginCount());
    // The band steps read this copy, so all bands of a chunk agree on the count whatever the
    // editor does. The kind is read after the rebuilds above for the same reason.
    m_blockBands = k;
    const int32_t kind = kindInUse;
    if (n <= 0 || k < 1)
        return;

    float* zeros[kMaxChannelSlots] = {};
    if (!inputs)
    {
        // No input buses from the host: the bands take silence.
        for (int32_t s = 0; s < inBuses * stride && s < kMaxChannelSlots; ++s)
            zeros[s] = m_dryScratch;
        VectorZero(m_dryScratch, n);
        inputs = zeros;
    }

    m_hostInputs = inputs;
    const MBandBlockGains gains = PrepareBlockGains(n);

    // Slots of channels beyond the processed ones stay null in all three tables.
    float* bandIn[kMaxChannelSlots] = {};
    float* bandOut[kMaxChannelSlots] = {};
    float* sum[kMaxChannelSlots] = {};
    const int32_t frames = m_workFrames;
    for (int32_t b = 0; b < inBuses; ++b)
        for (int32_t c = 0; c < channels; ++c)
            bandIn[b * stride + c] = m_bandInput + int64_t(b * stride + c) * frames;
    for (int32_t b = 0; b < outBuses; ++b)
        for (int32_t c = 0; c < channels; ++c)
        {
            const int32_t s = b * stride + c;
            sum[s] = m_sum + int64_t(s) * frames;
            // The parallel bands add into the sum, so it has to start at zero for each chunk.
            VectorZero(sum[s], n);
        }

    const float* curve = nullptr;
    if (kind == KindLevel)
    {
        // The split points follow the split and slope parameters every block.
        double levels[kMaxBands] = {};
        for (int32_t j = 0; j + 1 < k; ++j)
            levels[j] =
                std::log(std::max(std::pow(GetSplitPosition(j), 2.0), double(1e-4f))) * 8.685889638065037;
        // Same formula as in SetupCrossover.
        const double s = levelSlope.value.GetNumber();
        m_levelSplit.Set(k, levels, 10.0 * s * s * s + 0.1);
        double p0, p1;
        const bool moved = m_levelValue.Next(levelValue.ProcessingValue(), p0, p1);
        // The parameter runs through the same squared law as the split positions, so both are
        // compared on one decibel scale: 0.5 gives about -12 dB.
        const auto level = [](float p) {
            return float(std::log(std::max(double(p) * double(p), 1e-4)) * 8.685889638065037);
        };
        // While the parameter moves, it is interpolated first and then converted for each sample;
        // at rest a single conversion fills the whole curve.
        if (moved)
            for (int32_t i = 0; i < n; ++i)
                m_levelCurve[i] = level(float(p0 + i * (p1 - p0) / n));
        else
            std::fill(m_levelCurve, m_levelCurve + n, level(float(p1)));
        curve = m_levelCurve;
    }

    float** result;
    if (k == 1)
    {
        // A single band writes straight to its destination, so the same table serves as band
        // output and sum. With a master plug-in it goes to the sum, which the master then reads
        // while writing the outputs.
        float** target = masterPlugin ? sum : outputs;
        PrepareBandInput(gains, 0, inputs, bandIn, n, curve);
        ProcessBandOutput(gains, 0, bandIn, target, target, n);
        result = target;
    }
    else if (kind == KindSerial)
    {
        // Each band after the first reads what the one before left in the outputs.
        // PrepareBandInput moves it into bandIn first, so a band never reads the buffer it is
        // writing.
        for (int32_t b = 0; b < k; ++b)
        {
            PrepareBandInput(gains, b, b == 0 ? inputs : outputs, bandIn, n, curve);
            ProcessBandOutput(gains, b, bandIn, outputs, outputs, n);
        }
        result = outputs;
    }
    else
    {
        for (int32_t b = 0; b < outBuses; ++b)
            for (int32_t c = 0; c < channels; ++c)
                bandOut[b * stride + c] = m_bandOutput + int64_t(b * stride + c) * frames;
        // Every band starts from the same inputs. bandIn and bandOut are reused, so a band has to
        // be added to the sum before the next one begins.
        for (int32_t b = 0; b < k; ++b)
        {
            PrepareBandInput(gains, b, inputs, bandIn, n, curve);
            ProcessBandOutput(gains, b, bandIn, bandOut, sum, n);
        }
        result = sum;
    }

    // Comes before the master, which therefore works on the signal with the output gain already in
    // it.
    ApplyOutputGain(gains, result, n);

    // With KindSerial the result is already in the outputs: the master then runs in place, and
    // without a master there is nothing left to copy.
    if (masterPlugin && IsMasterOn())
        masterPlugin->ProcessBlock(result, outputs, n, transport);
    else if (result != outputs)
        CopyBuses(result, outputs, outBuses, stride, channels, n);
}

// Applies the output and temporary gains that PrepareBlockGains left in m_outputStart and
// m_outputEnd, in place.
void MAudioPluginMB::ApplyOutputGain(const MBandBlockGains& gains, float** buffers, int32_t n)
{
    double g0 = m_outputStart, g1 = m_outputEnd;
    if (std::fabs(g0 - 1) < kTiny && std::fabs(g1 - 1) < kTiny)
        return;
    if ((featuresA & HasDryWet) && mbDryWetAffectsOutputGain)
    {
        // Only the wet share takes the gain; the dry share counts as gain 1. A gain of 2 at half
        // wet becomes 0.5 + 0.5 * 2 = 1.5.
        g0 = 1 - gains.wetStart + gains.wetStart * g0;
        g1 = 1 - gains.wetEnd + gains.wetEnd * g1;
    }
    const float start = float(g0);
    const float step = std::fabs(g1 - g0) < kTiny ? 0.0f : float((g1 - g0) / n);
    const int32_t stride = m_workStride;
    const int32_t channels = std::clamp(processingChannelCount, 1, stride);
    const int32_t outBuses = std::min(GetOutputBusCount(), m_workOutputs);
    for (int32_t b = 0; b < outBuses; ++b)
        for (int32_t c = 0; c < channels; ++c)
            if (float* x = buffers[b * stride + c])
                GainBlock(x, x, n, start, step);
}

// ---------------------------------------------------------------------------------------------
// Band input

void MAudioPluginMB::PrepareBandInput(const MBandBlockGains& gains, int32_t band, float** source,
                                      float** bandInput, int32_t n, const float* levelCurve)
{
    const int32_t stride = m_workStride;
    const int32_t channels = std::clamp(processingChannelCount, 1, stride);
    const int32_t inBuses = std::min(inputBusCount.Get(), m_workInputs);
    const int32_t outBuses = std::min(GetOutputBusCount(), m_workOutputs);
    const int32_t k = m_blockBands;
    const int32_t kind = kindInUse;

    double g0, g1;
    // Uses up this band's gain movement, so this method may run only once per band and chunk.
    m_bandGain[size_t(band)].Next(bandGains[size_t(band)]->ProcessingValue(), g0, g1);
    g0 = DecibelToGain(g0);
    g1 = DecibelToGain(g1);
    float in0 = float(gains.inputStart), in1 = float(gains.inputEnd);
    // In a chain the signal has already had the input gain in band 0; applying it again would
    // multiply it in once per band.
    if (kind == KindSerial && band >= 1)
        in0 = in1 = 1.0f;
    double s, e;
    const double w0 = gains.wetStart, wE = gains.wetEnd;
    // Three ways to combine input gain and band gain with the mix. With both gains 2 and half wet:
    // ignoring the mix gives 4, scaling only the band gain gives 2 * (0.5 + 1) = 3, and scaling
    // both gives 0.5 + 0.5 * 4 = 2.5.
    if (!(featuresA & HasDryWet) || !dryWetAffectsInputGain)
    {
        s = g0 * in0;
        e = g1 * in1;
    }
    else if (!mbDryWetAffectsInputGain)
    {
        s = in0 * (1 - w0 + g0 * w0);
        e = in1 * (1 - wE + g1 * wE);
    }
    else
    {
        s = 1 - w0 + g0 * w0 * in0;
        e = 1 - wE + g1 * wE * in1;
    }
    const float start = float(s);
    const float step = float((e - s) / n);

    // Writes one bus of the source into the band input with the gain ramp applied; the source
    // stays untouched for the bands that follow.
    const auto gainBus = [&](int32_t bus, float** from) {
        for (int32_t c = 0; c < channels; ++c)
        {
            const int32_t slot = bus * stride + c;
            // A channel the host left out (a side-chain it does not feed) is silence.
            if (!from[slot])
                VectorZero(bandInput[slot], n);
            else
                GainBlock(from[slot], bandInput[slot], n, start, step);
        }
    };
    // The main bus is always split; the side-chain buses only when the option asks for it.
    // Unfiltered buses reach every band at full width.
    const auto filtered = [&](int32_t bus) { return bus == 0 || filterSideChain; };

    if (kind == KindSerial && k > 1)
    {
        // Only buses that exist on both sides can be handed from band to band through the outputs.
        const int32_t shared = std::min(inBuses, outBuses);
        for (int32_t bus = 0; bus < shared; ++bus)
            gainBus(bus, source);
        // Buses the outputs lack (a side-chain) come from the host inputs to every band.
        for (int32_t bus = shared; bus < inBuses; ++bus)
            CopyBuses(m_hostInputs + bus * stride, bandInput + bus * stride, 1, stride, channels, n);
    }
    else if (kind == KindLevel && k > 1)
    {
        for (int32_t bus = 0; bus < inBuses; ++bus)
        {
            gainBus(bus, source);
            if (!filtered(bus))
                continue;
            const bool constant = n == 1 || levelCurve[0] == levelCurve[1];
            // A steady level needs just one attenuation, turned from decibels into a factor for
            // the whole chunk; a moving level goes through the curve sample by sample.
            const float factor =
                float(std::pow(10.0, double(float(m_levelSplit.Attenuation(band, levelCurve[0]))) / 20.0));
            for (int32_t c = 0; c < channels; ++c)
            {
                float* x = bandInput[bus * stride + c];
                if (!constant)
                    m_levelSplit.ApplyBandGainCurve(band, x, x, n, levelCurve);
                else if (factor != 1.0f)
                    GainBlock(x, x, n, factor, 0.0f);
            }
        }
    }
    else if ((kind == KindSpectrum || kind == KindTonalTransient) && k > 1 && !crossover->spectral.empty())
    {
        // One engine serves all bands of a bus, so it has to be given the same plain input for
        // every band. The band's own gain therefore follows the split instead of preceding it.
        for (int32_t bus = 0; bus < inBuses; ++bus)
        {
            float* const* from = source + bus * stride;
            float* const* to = bandInput + bus * stride;
            if (filtered(bus) && size_t(bus) < crossover->spectral.size())
                crossover->spectral[size_t(bus)]->Process(band, from, to, n);
            else
                CopyBuses(source + bus * stride, bandInput + bus * stride, 1, stride, channels, n);
            for (int32_t c = 0; c < channels; ++c)
                GainBlock(to[c], to[c], n, start, step);
        }
    }
    else if (kind == KindAnalog && k > 1 && crossover->iirStates.GetCount() >= inBuses * stride)
    {
        MMultibandCrossover& x = *crossover;
        const int32_t split = sideChainNeeded ? inBuses : 1;
        for (int32_t bus = 0; bus < split; ++bus)
            for (int32_t c = 0; c < channels; ++c)
            {
                // The filter state belongs to the channel and is shared by all bands, so here too
                // the gain comes after the split.
                const int32_t slot = bus * stride + c;
                if (filtered(bus))
                    x.iir.ProcessBandCascade(*x.iirStates[slot], band, source[slot], bandInput[slot], n);
                else
                    VectorCopy(bandInput[slot], source[slot], n);
                GainBlock(bandInput[slot], bandInput[slot], n, start, step);
            }
        // The bands do not listen to the other buses: they get the main bus's band signal.
        for (int32_t bus = split; bus < inBuses; ++bus)
            CopyBuses(bandInput, bandInput + bus * stride, 1, stride, channels, n);
    }
    else if ((kind == KindAnalogLP || kind == KindLinearPhase || kind == KindHybrid) && k > 1 &&
             crossover->fir && crossover->bandBuffers.GetCount() >= inBuses * stride &&
             band < crossover->fir->filters.GetCount())
    {
        MMultibandCrossover& x = *crossover;
        // Filtering is the costly part, so a side-chain that nobody reads is not filtered.
        const int32_t split = sideChainNeeded ? inBuses : 1;
        for (int32_t bus = 0; bus < split; ++bus)
        {
            // The gain may come first here, because every band filters with a buffer of its own
            // and another band's gain cannot leak into its history.
            gainBus(bus, source);
            if (!filtered(bus))
                continue;
            for (int32_t c = 0; c < channels; ++c)
            {
                const int32_t slot = bus * stride + c;
                MBandBufferList& list = *x.bandBuffers[slot];
                if (list.GetCount() != x.fir->bandCount)
                    list.SetCount(x.fir->bandCount, true);
                x.fir->filters[band]->Process(*list[band], bandInput[slot], bandInput[slot], n);
            }
        }
        for (int32_t bus = split; bus < inBuses; ++bus)
            CopyBuses(bandInput, bandInput + bus * stride, 1, stride, channels, n);
    }
    else if ((kind == KindPanorama || kind == KindMidSide) && k > 1)
    {
        MSpatialSplit& spatial = crossover->spatial;
        // The split works on the left/right pair, so it needs at least two channels, and it runs
        // in place on the signal that already has its gain.
        for (int32_t bus = 0; bus < inBuses; ++bus)
        {
            gainBus(bus, source);
            if (!filtered(bus) || channels < 2)
                continue;
            float* const* x = bandInput + bus * stride;
            ProcessSpatialBand(spatial, band, x[0], x[1], x[0], x[1], n);
            // Channels beyond the pair are shared equally among the bands.
            for (int32_t c = 2; c < channels; ++c)
                GainBlock(x[c], x[c], n, 1.0f / float(k), 0.0f);
        }
    }
    else
    {
        // "Parallel" and one band: the whole signal.
        for (int32_t bus = 0; bus < inBuses; ++bus)
            gainBus(bus, source);
    }

    // The delay sits in front of the band plug-in, so its wet, dry and bypassed signals are all
    // shifted alike. A chain has no parallel paths to line up and is left out.
    if (kind != KindSerial && (featuresB & BandLatencyCompensation) &&
        bandAlignmentDelays.GetBandCount() > band)
        for (int32_t bus = 0; bus < inBuses; ++bus)
            for (int32_t c = 0; c < channels; ++c)
            {
                const int32_t line = bus * channels + c;
                if (line < bandAlignmentDelays.GetLineCount(band))
                    bandAlignmentDelays.Line(band, line).ProcessInPlace(bandInput[bus * stride + c], n);
            }

    // The panorama moves signal between left and right and has a meaning only for exactly two
    // channels.
    if (channels == 2)
        ApplyBandPanorama(gains, band, bandInput, n);
}

void MAudioPluginMB::ApplyBandPanorama(const MBandBlockGains& gains, int32_t band, float** bandInput,
                                       int32_t n)
{
    double q0, q1;
    m_bandPan[size_t(band)].Next(bandPans[size_t(band)]->ProcessingValue(), q0, q1);
    double start, step;
    if ((featuresA & HasDryWet) && dryWetAffectsInputPan)
    {
        // With the option on, the position is scaled by the wet share: fully right at half wet
        // becomes 0.5, and a fully dry mix leaves the image alone.
        start = q0 * gains.wetStart;
        step = (q1 - q0) * double(gains.wetStart / float(n));
    }
    else
    {
        start = q0;
        step = (q1 - q0) / n;
    }
    // A centred band at rest passes unchanged and costs nothing.
    if (std::fabs(start) < kTiny && std::fabs(step) < kTiny)
        return;
    if (std::fabs(step) < kTiny)
        step = 0;
    const int32_t stride = m_workStride;
    const int32_t inBuses = std::min(inputBusCount.Get(), m_workInputs);
    for (int32_t bus = 0; bus < inBuses; ++bus)
    {
        float* left = bandInput[bus * stride];
        float* right = bandInput[bus * stride + 1];
        // The opposite channel's share moves across instead of only being attenuated.
        for (int32_t i = 0; i < n; ++i)
        {
            // Negative positions move signal to the left, positive ones to the right. At x = 0.25
            // a left sample of 1 becomes 0.75 left and 0.25 right, so the sum of both channels is
            // kept; at x = 1 everything is on the right.
            const double x = start + i * step;
            const float l = left[i], r = right[i];
            if (x >= 0)
            {
                left[i] = float((1 - x) * l);
                right[i] = float(r + x * l);
            }
            else
            {
                left[i] = float(l - x * r);
                right[i] = float((1 + x) * r);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Band output

void MAudioPluginMB::ProcessBandOutput(const MBandBlockGains& gains, int32_t band, float** bandInput,
                                       float** bandOutput, float** sum, int32_t n)
{
    const int32_t stride = m_workStride;
    const int32_t channels = std::clamp(processingChannelCount, 1, stride);
    const int32_t inBuses = std::min(inputBusCount.Get(), m_workInputs);
    const int32_t outBuses = std::min(GetOutputBusCount(), m_workOutputs);
    const int32_t shared = std::min(inBuses, outBuses);
    const int32_t k = m_blockBands;
    const bool serial = kindInUse == KindSerial && k > 1;
    const bool bypassed = bandBypasses[size_t(band)]->GetState() != 0;
    const bool muted = bandMutes[size_t(band)]->GetState() != 0;

    // A bypassed band's plug-in does not run at all. A muted one still does, so its delays and
    // envelopes are up to date when the mute is lifted.
    if (!bypassed)
    {
        bandPlugins[size_t(band)]->ProcessBlock(bandInput, bandOutput, n, transport);
        if (featuresA & HasDryWet)
        {
            const bool two = (featuresA & HasDryWet2) != 0;
            const float w0 = gains.wetStart, ws = gains.wetStep, d0 = gains.dryStart, ds = gains.dryStep;
            const bool delayed =
                !serial && (featuresB & BandLatencyCompensation) && bandDryDelays.GetBandCount() > band;
            const bool still = std::fabs(ws) < kTiny && (!two || std::fabs(ds) < kTiny);
            // The mixing can be skipped only for a steady, fully wet band. With a dry delay it
            // runs even then, because the lines must be fed on every block; otherwise they would
            // play old audio once the mix is turned down.
            if (two || !still || std::fabs(w0 - 1.0f) >= kTiny || delayed)
            {
                for (int32_t bus = 0; bus < outBuses; ++bus)
                    for (int32_t c = 0; c < channels; ++c)
                    {
                        float* out = bandOutput[bus * stride + c];
                        if (bus >= shared)
                        {
                            // An output bus without a dry input keeps only the wet share.
                            for (int32_t i = 0; i < n; ++i)
                                out[i] *= w0 + float(i) * ws;
                            continue;
                        }
                        // The dry signal is read after the plug-in has run, so a band plug-in must
                        // not write into its inputs. It already has the band split, gain,
                        // alignment and panorama in it.
                        const float* dry = bandInput[bus * stride + c];
                        const int32_t line = bus * channels + c;
                        if (delayed && line < bandDryDelays.GetLineCount(band))
                        {
                            bandDryDelays.Line(band, line).Process(dry, m_dryScratch, n);
                            dry = m_dryScratch;
                        }
                        // With the second control the shares are independent, and both at 1 add
                        // the full dry signal to the full wet one. With one control they
                        // complement each other: w = 0.25 takes a quarter wet and three quarters
                        // dry.
                        if (two)
                            for (int32_t i = 0; i < n; ++i)
                                out[i] = out[i] * (w0 + float(i) * ws) + dry[i] * (d0 + float(i) * ds);
                        else
                            for (int32_t i = 0; i < n; ++i)
                            {
                                const float w = w0 + float(i) * ws;
                                out[i] = out[i] * w + dry[i] * (1.0f - w);
                            }
                    }
            }
        }
        // The output is already where the next band reads it. The mute switch is not consulted in
        // a chain.
        if (serial)
            return;
    }
    else if (serial)
    {
        // The signal still has to move on to the outputs, or the chain would break here. It
        // carries the band's gain and panorama even though the plug-in is bypassed.
        CopyBuses(bandInput, bandOutput, shared, stride, channels, n);
        return;
    }

    // Parallel bands are added to the sum; a muted one is simply left out.
    if (k >= 2)
    {
        if (muted)
            return;
        // A bypassed band contributes its prepared input, which the alignment delay has already
        // lined up with the other bands. Only buses present on both sides have such an input.
        float** from = bypassed ? bandInput : bandOutput;
        const int32_t buses = bypassed ? shared : outBuses;
        for (int32_t bus = 0; bus < buses; ++bus)
            for (int32_t c = 0; c < channels; ++c)
            {
                const int32_t s = bus * stride + c;
                VectorAddInPlace(sum[s], from[s], n);
            }
        return;
    }
    // A single band has written directly into the destination, so muting has to erase the signal
    // and bypassing has to copy the input there, since no summing follows.
    if (muted)
    {
        for (int32_t bus = 0; bus < shared; ++bus)
            for (int32_t c = 0; c < channels; ++c)
                VectorZero(bandOutput[bus * stride + c], n);
    }
    else if (bypassed)
        CopyBuses(bandInput, bandOutput, shared, stride, channels, n);
}

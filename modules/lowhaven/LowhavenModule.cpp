/*
 * Bass enhancer: splits each channel at one frequency, averages the lower bands to mono,
 * synthesises up to three voices from that and adds their sum to the channels. Reset sizes the
 * channels and buffers, ParametersChanged redesigns the filters, and ProcessBasicPlugin cuts
 * blocks into chunks that read the other parameters themselves. The mono buffers bassSum, work and
 * synthesis are shared by the stages of a chunk and change meaning on the way, so the split must
 * come before the synthesis and that before the mix. Linear-phase filters that need new memory are
 * left to CanUpdateLatency when the audio thread asks for them.
 */
#include "modules/lowhaven/LowhavenModule.h"

#include "core/threads/MNoWaitScope.h"
#include "core/threads/MTryLock.h"
#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "modular/host/MModuleType.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Tolerance of the ramp and gain tests: below it a step counts as constant, a gain as zero, and a
// gain's distance from one as unity.
constexpr double kUnchanged = 1e-10;
// A tone of -1 to 1 times ln 2 is the natural logarithm of a shift by one octave down or up, as e
// to the 0.693 is 2.
constexpr double kLn2 = 0.6931471805599453;
constexpr int32_t kLowPassType = 4, kHighPassType = 5;
// A fourth-order Butterworth low-pass as two sections.
constexpr double kBankQ[2] = {1.3065629649, 0.5411961001};

// An item's index goes to the crossover's design as the slope number, and UpdateLinearPhase
// compares it with 2, so the order of this list is part of the filter logic.
const char* const kSeparationItems[] = {"6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct",
                                        "48dB/oct",  "72dB/oct",  "96dB/oct", "120dB/oct"};

const char* const kHelpGainIn =
    "<name>Input gain</name> defines the power modification applied to the input signal.";
const char* const kHelpGainOut =
    "<name>Output gain</name> defines the power modification applied to the output signal.";
const char* const kHelpHighBand =
    "<name>High band</name> controls the volume of the high band, the frequencies above the "
    "<reference>Range</reference>. You can lower the level of these frequencies to give more emphasis on the "
    "bass, whether it is the dry input or synthesized bass.";
const char* const kHelpDry =
    "<name>Dry bass</name> defines the amount of bass dry signal allowed to go through.";
const char* const kHelpWet =
    "<name>Wet</name> defines the amount of synthesized signal allowed to go through. This essentially "
    "controls "
    "all of the <reference>Level</reference> values for each synthesized signals at once.";
const char* const kHelpWetHP =
    "<name>Wet HP</name> controls a high-pass filter processing the synthesized signal. It may be useful "
    "when "
    "the generator creates too much ultra-low-frequency content caused by transients for example.";
const char* const kHelpCrossover =
    "<name>Crossover panel</name> contains parameters of the 2 band crossover, "
    "which extracts the bass frequencies from the signal.";
const char* const kHelpRange =
    "<name>Range</name> controls the crossover split frequency, hence the maximum frequency being processed."
    "Ideally only one voice should remain in the bass band, so keep the range as low as possible, yet high "
    "enough to leave some signal to process. If the range is too low, there may be no output at all, or just "
    "rumble generated from noise. If it is too high, the bass gets too complex and the output is likely to "
    "be "
    "severely disharmonic.";
const char* const kHelpSeparation =
    "<name>Separation</name> controls the slope of the crossover. Higher separation provides a cleaner bass, "
    "but without the <reference>Linear-phase</reference> option it causes a severe phase shift, which may "
    "sound "
    "like smearing in time. Linear-phase filtering induces latency and may not be suitable for real-time "
    "use, "
    "in which case keep the separation lower. Also note that a high separation requires a very precise "
    "<reference>Range</reference>.";
// At the two 6 dB/oct items the switch leaves the recursive crossover running, because
// UpdateLinearPhase asks for slope index 2 or more.
const char* const kHelpLinearPhase = "<name>Linear-phase</name> option enables the linear-phase crossover, "
                                     "meaning that the plugin will not cause "
                                     "any phase shift to the original signal, however it will induce "
                                     "latency, which is usually unacceptable for "
                                     "live use.";
const char* const kHelpSoloBass =
    "<name>Solo bass</name> switch lets you audition just the lower band of the "
    "crossover - the bass being processed.";
const char* const kHelpRange20kHz =
    "<name>Range to 20kHz</name> extends the range to 20Hz..20kHz, hence full audible range. This makes the "
    "plugin a creative tool for signals which are not bassy, but should get some sub content. For good "
    "results "
    "everything above the fundamental should be filtered out, for example by a modulator in pitch detection "
    "mode controlling the actual range.";
const char* const kHelpBass =
    "<name>Bass panel</name> contains parameters of the bass enhancer. It essentially resynthesizes the "
    "original "
    "bass signal improving its clarity and providing higher harmonics, that are useful for playback on "
    "low-end "
    "user monitors and headphones, which are unable to translate the lowest frequencies.";
const char* const kHelpLevel =
    "<name>Level</name> controls the level of synthesized bass signal added to the output.";
const char* const kHelpBassTone =
    "<name>Tone</name> controls the tone of the synthesized bass signal. It sets the frequency of the "
    "low-pass "
    "filter of the algorithm: -100% places it one octave below the crossover point (the "
    "<reference>Range</reference>) for a cleaner sound, +100% one octave above it for more higher harmonics.";
const char* const kHelpSaturation =
    "<name>Saturation</name> controls the amount of saturation/distortion produced by the integrated amp. At "
    "-100% the amp is bypassed and the output is clean, but quiet, so the level needs to be raised "
    "considerably, which gives high peaks. At 0% the amp is fully working, lowering the output peaks and "
    "generating stronger harmonics, which make the output easy to hear. Above 0% an additional harmonics "
    "generator enriches the output even further, usually raising the peak level again.";
const char* const kHelpSub =
    "<name>Sub panel</name> contains parameters of the subbass generator, traditionally called \"octaver\". "
    "It "
    "synthesizes a signal an octave below its input, adding low-frequency content and, through its "
    "harmonics, "
    "clarity. For harmonic signals such as bass the input must be made as clean as possible using the "
    "<reference>Crossover</reference> parameters.";
const char* const kHelpSubTone =
    "<name>Tone</name> controls the tone of the synthesized subbass signal. It sets the frequency of the "
    "low-pass filter of the algorithm: -100% places it one octave below the crossover point (the "
    "<reference>Range</reference>) for a cleaner sound, +100% one octave above it for more higher harmonics.";
const char* const kHelpSub2 =
    "<name>Sub2 panel</name> contains parameters of the subbass-2 generator. It synthesizes a signal 2 "
    "octaves "
    "below its input for extremely low content, as wanted in modern dance styles. The input must be made as "
    "clean as possible using the <reference>Crossover</reference> parameters.";
const char* const kHelpSub2Tone =
    "<name>Tone</name> controls the tone of the synthesized subbass-2 signal. -100% places the low-pass one "
    "octave below the predefined frequency for a cleaner sound, +100% one octave above it for more "
    "harmonics.";

// The module's own texts, all of static storage: borrowed, never copied.
MString Text(const char* s)
{
    return MString::Literal(s);
}

// A real parameter over min..max starting at its default; marks: whether a change runs
// ParametersChanged (the rest are read by every block).
template <class P>
void DefineReal(P& p, LowhavenModule* owner, const char* label, const char* key, const char* help, double min,
                double max, double initial, bool marks)
{
    p.value.SetRange(min, max);
    p.value.UpdateRange();
    p.value.SetDefault(initial);
    p.SetupReal(owner, Text(label), Text(key), Text(help));
    p.SetNumber(initial);
    if (!marks)
        p.flags0 &= uint8_t(~MParameter::F0MarksOwner);
}

void DefineBipolar(MPercentParameter& p, LowhavenModule* owner, const char* label, const char* key,
                   const char* help)
{
    DefineReal(p, owner, label, key, help, -1, 1, 0, false);
    // Halfway along -1 to 1, where the value is 0.
    p.value.centre = 0.5;
}

void DefineSwitch(MSwitchParameter& p, LowhavenModule* owner, const char* label, const char* key,
                  const char* help, bool option)
{
    p.Setup(owner, Text(label), Text(key), Text(help), false, 0, option);
}

// A voice panel's switch (read every block); the voices that start off carry the option.
void DefinePanel(MBoolParameter& p, LowhavenModule* owner, const char* label, const char* key,
                 const char* help, bool on)
{
    p.SetupSwitch(owner, Text(label), Text(key), Text(help), !on, on);
    p.flags0 &= uint8_t(~MParameter::F0MarksOwner);
}

// start + i step with both rounded as the kernels take them; false: a constant start.
bool FloatRamp(double& start, double& step)
{
    // Both are rounded before the test, so it judges the step the kernel would really add. They
    // are written back even when the result is false, which leaves the caller a float-exact
    // constant.
    start = float(start);
    step = float(step);
    return std::fabs(step) >= kUnchanged;
}
} // namespace

// Of the real parameters just Wet HP and Range pass true for marks, since they shape filters
// designed outside the chunk loop. Gains, levels, tones and saturations are picked up chunk by
// chunk, so changing them doesn't run ParametersChanged.
LowhavenModule::LowhavenModule(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    DefineReal(gainIn, this, "Gain In", "GainIn", kHelpGainIn, -24, 24, 0, false);
    DefineReal(gainOut, this, "Gain Out", "GainOut", kHelpGainOut, -24, 24, 0, false);
    DefineReal(highBand, this, "High band", "HighBand", kHelpHighBand, 0, 1, 1, false);
    DefineReal(dry, this, "Dry bass", "Dry", kHelpDry, 0, 1, 1, false);
    DefineReal(wet, this, "Wet", "Wet", kHelpWet, 0, 1, 1, false);
    // The bottom of the range, 20 Hz, reads as off, and ParametersChanged does leave the high-pass
    // out at that value.
    wetHighPass.value.minText.text = "Off";
    DefineReal(wetHighPass, this, "Wet HP", "WetHP", kHelpWetHP, 20, 200, 20, true);
    crossoverPanel.SetupSwitch(this, Text("Crossover"), Text("Crossover"), Text(kHelpCrossover), false,
                               false);
    crossoverPanel.flags0 |= MParameter::F0StartsOff;
    DefineReal(range, this, "Range", "Range", kHelpRange, 20, 200, 100, true);
    separation.value.SetItems(kSeparationItems, 8);
    // Index 3 is 24dB/oct; the default and the starting choice passed to SetupChoice have to
    // agree.
    separation.value.defaultIndex = 3;
    separation.SetupChoice(this, Text("Separation"), Text("Separation"), Text(kHelpSeparation), 3);
    DefineSwitch(linearPhase, this, "Linear-phase", "LinearPhase", kHelpLinearPhase, false);
    DefineSwitch(soloBass, this, "Solo bass", "SoloBass", kHelpSoloBass, true);
    DefineSwitch(range20kHz, this, "Range to 20kHz", "Range20kHz", kHelpRange20kHz, true);
    range.SetExpansionSwitch(range20kHz.valuePtr);
    DefinePanel(bassEnabled, this, "Bass", "BassEnabled", kHelpBass, true);
    DefineReal(bassLevel, this, "Level", "BassLevel", kHelpLevel, 0, 1, 0.5, false);
    DefineBipolar(bassTone, this, "Tone", "BassTone", kHelpBassTone);
    DefineBipolar(bassSaturation, this, "Saturation", "BassSaturation", kHelpSaturation);
    DefinePanel(subEnabled, this, "Sub", "SubEnabled", kHelpSub, false);
    DefineReal(subLevel, this, "Level", "SubLevel", kHelpLevel, 0, 1, 0.5, false);
    DefineBipolar(subTone, this, "Tone", "SubTone", kHelpSubTone);
    DefineBipolar(subSaturation, this, "Saturation", "SubSaturation", kHelpSaturation);
    DefinePanel(sub2Enabled, this, "Sub2", "Sub2Enabled", kHelpSub2, false);
    DefineReal(sub2Level, this, "Level", "Sub2Level", kHelpLevel, 0, 1, 0.5, false);
    DefineBipolar(sub2Tone, this, "Tone", "Sub2Tone", kHelpSub2Tone);
    DefineBipolar(sub2Saturation, this, "Saturation", "Sub2Saturation", kHelpSaturation);

    SetPluginName(MString("MLowhaven"), MString());
    multiParameterCount = 4;
    multiParameterCountOverride = 32;
    modulatorCount = 4;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
}

LowhavenModule::~LowhavenModule()
{
    // The parameters are members: the list only forgets them.
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* LowhavenModule::Create(const MInstanceDescriptor& descriptor)
{
    return new LowhavenModule(descriptor);
}

void LowhavenModule::Register()
{
    // The module is installed under a name that differs from the plug-in name set in the
    // constructor, so the two strings are not interchangeable.
    MModuleType::InstallModuleCreator(MString("Lowhaven"), &LowhavenModule::Create);
}

// Prefers the processing rate when it is positive. The result can still be zero before a rate is
// known, which is why the design code tests it before use.
double LowhavenModule::Rate() const
{
    return processingRate > 0 ? processingRate : sampleRate;
}

double LowhavenModule::SplitFrequency() const
{
    // The control itself runs from 20 to 200 in both modes; with the switch on, its value is
    // stretched afterwards.
    const double f = range.GetProcessingNumber();
    return range20kHz.GetState() ? ExpandRangeFrequency(f) : f;
}

int32_t LowhavenModule::LinearPhaseLength(double rate)
{
    const int32_t m = int32_t(std::rint(rate * 0.17066666666666666));
    if (m < 3)
        return m;
    // p ends as the first power of two not below m, so the nearest one is p or p / 2. At 36000 Hz
    // m is 6144, exactly midway between 4096 and 8192; the strict comparison then takes the lower
    // one.
    int32_t p = 1;
    while (p < m)
        p <<= 1;
    return std::abs(p - m) < std::abs(p / 2 - m) ? p : p / 2;
}

void LowhavenModule::ResetLinear(Channel& channel)
{
    // With no filters in the list the loop doesn't run, so callers needn't check whether a build
    // has happened.
    for (int32_t band = 0; band < linearCrossover.filters.GetCount() && band < 2; ++band)
        if (linearCrossover.filters[band]->fftSize >= 2)
            linearCrossover.filters[band]->ResetChannel(channel.fir[band]);
}

// Goes by usedLinear, which ProcessChunk sets once at its start, so that all bands and channels of
// a chunk pass through the same engine.
void LowhavenModule::FilterBand(int32_t band, Channel& channel, const float* input, float* output, int32_t n)
{
    if (usedLinear)
        linearCrossover.filters[band]->Process(channel.fir[band], input, output, n);
    else
        crossover.ProcessBand(channel.iir, band, input, output, n);
}

void LowhavenModule::SplitPair(float** x, int32_t first, int32_t pair, float* const* lows, int32_t n,
                               bool solo)
{
    if (usedLinear)
    {
        // The lower band has to be taken first: the upper one is written over x[i], which is the
        // input of both.
        for (int32_t i = 0; i < pair; ++i)
        {
            Channel& channel = *channels[size_t(first + i)];
            FilterBand(0, channel, x[i], lows[i], n);
            if (!solo)
                FilterBand(1, channel, x[i], x[i], n);
        }
        return;
    }
    // Both bands of both channels side by side: all four read their channel before the upper
    // band is written over it.
    MBandSplitState* states[4];
    int32_t bands[4];
    const float* inputs[4];
    float* targets[4];
    int32_t lanes = 0;
    // A stereo pair fills lanes 0 and 1 with the lower bands and 2 and 3 with the upper ones;
    // lanes 0 and 2 point to the same channel state and differ by band number. In solo the upper
    // lanes are left out, so x keeps the unsplit input and SplitChannels has to overwrite it.
    for (int32_t band = 0; band < (solo ? 1 : 2); ++band)
        for (int32_t i = 0; i < pair; ++i, ++lanes)
        {
            states[lanes] = &channels[size_t(first + i)]->iir;
            bands[lanes] = band;
            inputs[lanes] = x[i];
            targets[lanes] = band == 0 ? lows[i] : x[i];
        }
    crossover.ProcessBands(lanes, states, bands, inputs, targets, n);
}

// Clears signal memory only; filter coefficients and the recorded designs stay valid.
void LowhavenModule::ClearStates()
{
    for (auto& channel : channels)
    {
        channel->iir.Reset();
        ResetLinear(*channel);
    }
    highPassState = MBiquadState();
    ResetVoices();
}

// Called on a full clear, on Settle, and by ProcessChunk when the wet leaves zero. The last case
// lies on the processing path, so keep allocations and slow work out of it.
void LowhavenModule::ResetVoices()
{
    subOffset.SetRate(Rate());
    subOffset.Reset();
    subDivider.Reset();
    sub2Divider.Reset();
    for (int32_t i = 0; i < 2; ++i)
        subBankState[i] = sub2BankState[i] = MBiquadState();
    for (LowhavenVoice* voice : {&bassVoice, &subVoice, &sub2Voice})
        voice->Reset();
    // The levels start where they stand: the wet's ramp from zero is the only fade.
    for (MPercentParameter* level : {&bassLevel, &subLevel, &sub2Level})
        level->rampStart = level->GetProcessingNumber();
    // Marks the fresh start as done; otherwise ProcessChunk would restart the voices on every
    // following chunk.
    voicesIdle = false;
}

// Must run before anything that compares designSplit, designSlope or designRate. It also refreshes
// split, from which SynthesizeVoices derives the voices' tone frequencies.
void LowhavenModule::DesignCrossover()
{
    const double fs = Rate();
    // As the tone filters: a split at or above Nyquist has no stable design.
    split = fs > 0 ? std::min(SplitFrequency(), 0.499 * fs) : SplitFrequency();
    const int32_t slope = separation.value.GetIndex();
    // The limited split is compared, so moving Range about above the limit redesigns nothing.
    if (split == designSplit && slope == designSlope && fs == designRate)
        return;
    // Recorded even without a rate: once a real one arrives it differs from designRate, and the
    // design is made then.
    designSplit = split;
    designSlope = slope;
    designRate = fs;
    if (fs > 0)
        crossover.Design(2, &split, fs, slope);
}

// Derives the kernels from the recursive crossover as it stands, so DesignCrossover must have run.
// The fir fields record which design the filters came from; callers compare them with the design
// fields to tell whether a rebuild is due.
void LowhavenModule::BuildLinearPhase()
{
    linearCrossover.BuildFromIIR(2, crossover, LinearPhaseLength(Rate()));
    firSplit = designSplit;
    firSlope = designSlope;
    firRate = designRate;
    ++firBuilds;
}

void LowhavenModule::Settle()
{
    MAudioPlugin::Settle();
    wetGlide.Settle();
    // What plays first starts the dividers and voices afresh: a phase left from audio before a
    // sleep would make two renders of one range differ to their end.
    ResetVoices();
}

void LowhavenModule::Reset()
{
    MAudioPlugin::Reset();
    // Everything that may allocate happens here: the linear-phase filters for this rate while
    // "Linear-phase" is on, and the per-channel states. The filters of an unchanged design are
    // kept: hosts reset on every state load and set-up, and building them is most of that time.
    DesignCrossover();
    // The slope isn't tested here, unlike in UpdateLinearPhase. Filters are thus made even at 6
    // dB/oct, and a later move to a steeper slope finds filters of the right rate that can be
    // rebuilt in place.
    if (Rate() > 0 && linearPhase.GetState() &&
        (firBuilds == 0 || firSplit != designSplit || firSlope != designSlope || firRate != designRate))
        BuildLinearPhase();
    const size_t count = size_t(std::max(channelCount, 1));
    // Channels that remain keep their allocation; growing adds null pointers, which the loop below
    // fills.
    channels.resize(count);
    for (auto& channel : channels)
    {
        // Left default-initialised: the split state's inline room for six bands (29 KB) is
        // written only as far as the two bands here use it.
        if (!channel)
            channel = std::make_unique_for_overwrite<Channel>();
        channel->iir.SetBandCount(2);
    }
    // The buffers have a fixed size and are made once. They start uninitialised, so each stage
    // must write a buffer before reading it.
    for (std::unique_ptr<float[]>* buffer : {&bassSum, &work, &synthesis})
        if (!*buffer)
            *buffer = std::make_unique_for_overwrite<float[]>(size_t(kChunk));
    // Comes last because it dereferences every channel and sizes their linear-phase memory for the
    // filters as they now stand.
    ClearStates();
}

void LowhavenModule::UpdateLinearPhase()
{
    // Only from slope index 2 up do the two bands' magnitudes add up to one, which filters without
    // phase need to sum to a plain delay.
    const bool wanted = linearPhase.GetState() && designSlope >= 2 && Rate() > 0;
    const bool wasLinear = linearActive;
    // The filters are rebuilt only for what shapes them: neither a level nor a switch does.
    // Filters of this rate are rebuilt in place; the first ones take memory, which the audio
    // thread leaves to the timer.
    const bool sized = firBuilds > 0 && firRate == designRate;
    if (wanted && (!sized || firSplit != designSplit || firSlope != designSlope))
    {
        // Filters of another rate count as not sized even if the length would match: 44100 and
        // 48000 Hz both give 8192, yet the change still goes the slower way. Inside a no-wait
        // scope that means setting firDue, and the exchange makes sure the latency check is
        // flagged once per request, not on every call.
        if (sized || !MNoWaitScope::Active())
        {
            // The latency stands for the kernel and FFT sizes. While it is unchanged the channels
            // keep their memory, so the sound runs on through a redesign instead of dropping to
            // silence.
            const int32_t before = linearCrossover.GetLatency();
            BuildLinearPhase();
            if (linearCrossover.GetLatency() != before)
                for (auto& channel : channels)
                    ResetLinear(*channel);
        }
        else if (!firDue.exchange(true))
            FlagLatencyCheck();
    }
    // While a first build is still waiting this is false, so the recursive crossover plays
    // meanwhile and GetLatency reports zero.
    linearActive = wanted && firBuilds > 0 && firRate == designRate;
    // The engine taking over starts from silence, not from what it held when it last ran.
    if (linearActive != wasLinear)
        for (auto& channel : channels)
        {
            if (linearActive)
                ResetLinear(*channel);
            else
                channel->iir.Reset();
        }
}

bool LowhavenModule::CanUpdateLatency()
{
    if (firDue.load())
    {
        // Blocks of the whole chain are held off while the filters and the channels' memories
        // are made; a busy lock gives up at once and the check comes again later.
        MAudioPlugin* top = GetTopPlugin();
        MTryLock chain(top->GetProcessingLock(), MLockGuard::Exclusive);
        if (!chain.Held())
            return false;
        // The optional keeps the second lock held until the end of this block. It stays empty when
        // this module is itself the top plug-in, whose lock is already taken above.
        std::optional<MTryLock> own;
        if (top != this && !own.emplace(GetProcessingLock(), MLockGuard::Exclusive).Held())
            return false;
        // Lowered before the update, so that a request raised during it is not lost.
        firDue.store(false);
        UpdateLinearPhase();
        // Noted here so that the next ReportLatencyChange doesn't flag the same value again.
        reportedLatency = GetLatency();
    }
    return MAudioPlugin::CanUpdateLatency();
}

void LowhavenModule::ParametersChanged()
{
    const double fs = Rate();
    // The order matters: UpdateLinearPhase decides on a rebuild by comparing the filters with the
    // design made here.
    DesignCrossover();
    UpdateLinearPhase();

    const double hp = wetHighPass.GetProcessingNumber();
    // The tiny margin keeps rounding at the bottom of the control from switching the filter on: 20
    // is off, 20.5 is on.
    highPassActive = hp - 1e-10 > 20.0 && fs > 0;
    if (highPassActive)
        highPass.Setup(kHighPassType, 0, std::min(hp, 0.499 * fs), fs, 0.7071067811865476);
    ReportLatencyChange();
}

// Compares with the last value reported, so a latency that stays the same raises no further
// checks.
void LowhavenModule::ReportLatencyChange()
{
    const int32_t latency = GetLatency();
    if (latency == reportedLatency)
        return;
    reportedLatency = latency;
    FlagLatencyCheck();
}

void LowhavenModule::FlagLatencyCheck()
{
    // Only flags: the interface's timer reports the new latency off the audio thread.
    for (MAudioPlugin* p = this; p; p = p->parent)
        p->FlagLatencyCheckDue();
}

// Follows the engine that is running, not the switch: with Linear-phase on but its filters not
// ready, or at a 6 dB/oct slope, the result is zero.
int32_t LowhavenModule::GetLatency() const
{
    return linearActive ? linearCrossover.GetLatency() : 0;
}

// Works before the first Reset and after a channel count has grown, by passing the input through.
// Testing bassSum alone is enough for the three buffers, as Reset makes them together.
void LowhavenModule::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    if (frames <= 0)
        return;
    // Not reset for this channel count yet: the input passes unchanged.
    if (channels.size() < size_t(std::max(channelCount, 1)) || !bassSum)
    {
        CopyChannels(inputs, outputs, frames);
        return;
    }
    if (frames <= kChunk)
    {
        // One chunk (every block but the longest): the host's channel lists as they are.
        ProcessChunk(inputs, outputs, frames);
        return;
    }
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    const int32_t count = std::min(channelCount, kMaxChannelSlots);
    // The mono buffers hold kChunk samples, so a block of two and a half chunks runs as two full
    // ones and a half. Filter and voice states are members and carry over the borders.
    for (int32_t done = 0; done < frames;)
    {
        const int32_t n = std::min(frames - done, kChunk);
        for (int32_t c = 0; c < count; ++c)
        {
            in[c] = inputs[c] + done;
            out[c] = outputs[c] + done;
        }
        ProcessChunk(in, out, n);
        done += n;
    }
}

// Turns outputs from the full signal into the upper band plus the dry lower band, or into the
// lower band alone in solo, and leaves the mono lower band in bassSum. With silent voices bassSum
// is not touched and holds old data.
void LowhavenModule::SplitChannels(float** outputs, int32_t n, bool voicesSilent)
{
    double dryStart, dryStep;
    const bool dryRamps = dry.GetRamp(n, dryStart, dryStep, 1.0) && FloatRamp(dryStart, dryStep);
    // Repeated because FloatRamp isn't reached when GetRamp returns false, and the constant
    // branches below need the rounded value as well.
    dryStart = float(dryStart);
    const bool solo = soloBass.GetState();
    // Two channels at a time; the synthesis sum is written only after the split, so it holds
    // the second channel's lower band meanwhile.
    float* lows[2] = {work.get(), synthesis.get()};
    if (!voicesSilent)
        VectorZero(bassSum.get(), n);
    // Five channels go as 0 and 1, 2 and 3, then 4 alone. The lows buffers are reused by each
    // pair, so a lower band must be mixed and summed before the next pass.
    for (int32_t first = 0; first < channelCount; first += 2)
    {
        const int32_t pair = std::min(channelCount - first, int32_t(2));
        SplitPair(outputs + first, first, pair, lows, n, solo);
        for (int32_t i = 0; i < pair; ++i)
        {
            float* x = outputs[first + i];
            const float* low = lows[i];
            // Outside solo x holds the upper band, so the lower one is added, and a dry gain of
            // zero needs no work. In solo x still holds the unsplit input, so each branch
            // overwrites it; at zero gain the multiply writes silence.
            if (!solo)
            {
                if (dryRamps)
                    AddScaledGainRamp(x, low, n, dryStart, dryStep);
                else if (std::fabs(dryStart) >= kUnchanged)
                    AddScaled(x, low, n, float(dryStart));
            }
            else if (dryRamps)
                MultiplyGainRamp(x, low, n, dryStart, dryStep);
            else if (std::fabs(dryStart - 1.0) >= kUnchanged)
                VectorMultiplyConstant(x, low, float(dryStart), n);
            else
                VectorCopy(x, low, n);
            // Taken before the dry gain, so the voices get their full input even with Dry bass at
            // zero.
            if (!voicesSilent)
                VectorAddInPlace(bassSum.get(), low, n);
        }
    }
    // The voices' input, the mono lower band.
    if (!voicesSilent)
        VectorMultiplyConstantInPlace(bassSum.get(), float(1.0 / channelCount), n);
}

// Runs on every chunk that uses the bank, so a section is set up again only when the limited
// frequency or the rate has changed. The sections' memory is kept apart and survives a retune.
void LowhavenModule::SetupBank(MBiquad* bank, double frequency)
{
    const double fs = Rate();
    frequency = std::min(frequency, 0.499 * fs);
    for (int32_t i = 0; i < 2; ++i)
        if (bank[i].frequency != frequency || bank[i].sampleRate != fs)
            bank[i].Setup(kLowPassType, 0, frequency, fs, kBankQ[i]);
}

void LowhavenModule::SynthesizeVoices(int32_t n)
{
    const double fs = Rate();
    const double f = split;
    float* mono = bassSum.get();
    float* w = work.get();
    float* sum = synthesis.get();
    // The buffer still holds the second channel's lower band from the split.
    VectorZero(sum, n);
    // Collects what one voice needs for this chunk. wetScale multiplies both the start and the
    // change of the wet, so the ramp keeps its shape; the two sub voices pass 2 and the bass voice
    // 1. appliedLevel points at the parameter's own rampStart, so the struct must not outlive the
    // parameter.
    const auto input = [&](MPercentParameter& level, MPercentParameter& saturation, double wetScale,
                           double tone) {
        LowhavenVoiceInput v;
        v.level = level.GetProcessingNumber();
        v.appliedLevel = &level.rampStart;
        v.wetChanged = wetChanged;
        v.wetStart = wetScale * wetStart;
        v.wetDelta = wetScale * wetDelta;
        v.saturation = saturation.GetProcessingNumber();
        v.sampleRate = fs;
        v.toneFrequency = tone;
        return v;
    };
    if (bassEnabled.GetState())
    {
        // The voice works in place, so it gets a copy: the sub path below still needs the
        // untouched mono signal.
        VectorCopy(w, mono, n);
        SynthesizeVoice(
            bassVoice, w, n,
            input(bassLevel, bassSaturation, 1.0, bassToneFactor(bassTone.GetProcessingNumber() * kLn2) * f));
        VectorAddInPlace(sum, w, n);
    }
    // Sub2 is fed from the filtered sub signal, so the first divider and its filter run when
    // either voice is on, even if Sub itself is off.
    const bool sub = subEnabled.GetState(), sub2 = sub2Enabled.GetState();
    if (!sub && !sub2)
        return;
    VectorCopy(w, mono, n);
    subOffset.Process(w, n);
    subDivider.Process(w, n);
    const double subFrequency = subToneFactor(subTone.GetProcessingNumber() * kLn2) * f;
    SetupBank(subBank, subFrequency);
    ProcessBiquadCascade(subBank, subBankState, 2, w, w, n, 0);
    if (sub)
    {
        // The bass sum is free by now: the sub voice runs there, the filtered sub stays in w.
        VectorCopy(mono, w, n);
        SynthesizeVoice(subVoice, mono, n, input(subLevel, subSaturation, 2.0, subFrequency));
        VectorAddInPlace(sum, mono, n);
    }
    if (sub2)
    {
        // Divides the filtered sub a second time: a note of 80 Hz has become 40 Hz in w and leaves
        // here as 20 Hz. The sub voice must therefore have run on its copy in mono and not in w.
        sub2Divider.Process(w, n);
        // The filter sits an octave lower than the sub's for the same tone factor: with a split of
        // 100 Hz and a factor of 1 it is at 50 Hz.
        const double sub2Frequency = 0.5 * sub2ToneFactor(sub2Tone.GetProcessingNumber() * kLn2) * f;
        SetupBank(sub2Bank, sub2Frequency);
        ProcessBiquadCascade(sub2Bank, sub2BankState, 2, w, w, n, 0);
        SynthesizeVoice(sub2Voice, w, n, input(sub2Level, sub2Saturation, 2.0, sub2Frequency));
        VectorAddInPlace(sum, w, n);
    }
}

// Needs n no larger than kChunk, the size of the mono buffers. The gained input is written to
// outputs first and everything after that works in place there, without reading inputs again.
void LowhavenModule::ProcessChunk(float** inputs, float** outputs, int32_t n)
{
    ApplyGainRamp(gainIn, inputs, outputs, n, 1.0, false);
    usedLinear = linearActive;

    // The wet's square (what the voices take) glides over a fixed time, whatever the blocks.
    const double w = wet.GetProcessingNumber();
    double step;
    // The glide's target is w * w, so a wet of 0.5 gives the voices a gain of 0.25.
    wetChanged = NextParameterGlide(wetGlide, wet.rampStart, w, w * w, n, GlideSamples(Rate()), wetStart, step);
    // The change over the whole chunk, n steps, which is the form the voices take.
    wetDelta = step * n;

    // A wet of zero through the whole block multiplies every voice by zero: they are skipped,
    // and start afresh when the wet leaves zero, faded in by its ramp from zero.
    const bool voicesSilent = !wetChanged && wetStart == 0.0;
    SplitChannels(outputs, n, voicesSilent);
    if (!voicesSilent)
    {
        // Set while the wet rested at zero. The dividers and voices stood still then, so their old
        // phase is dropped before they play again.
        if (voicesIdle)
            ResetVoices();
        SynthesizeVoices(n);
    }
    else
    {
        voicesIdle = true;
        // With the voices skipped, synthesis still holds leftovers such as the second channel's
        // lower band; the high-pass must be fed silence instead.
        if (highPassActive)
            VectorZero(synthesis.get(), n);
    }
    // Silent voices add nothing, but the high-pass may still ring out what came before.
    const bool addSynthesis = !voicesSilent || highPassActive;
    if (highPassActive)
        ProcessBiquadFloat(&highPass, &highPassState, synthesis.get(), synthesis.get(), n);
    ApplyGainRampInPlace(highBand, outputs, n, 1.0);
    // The same mono signal goes to every channel, in solo as well. It has to be in place before
    // the output gain, which then scales the complete mix.
    for (int32_t c = 0; c < channelCount && addSynthesis; ++c)
        VectorAddInPlace(outputs[c], synthesis.get(), n);
    ApplyGainRampInPlace(gainOut, outputs, n, 1.0);
}

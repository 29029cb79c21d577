/*
 * Runs a fixed chain of small tools over each block: panorama and volume factors first, then
 * filtering, polarity, delay, level detection, arithmetic, a user formula and a stereo coder.
 * Set-up builds one state per channel and compiles the formula; ParametersChanged turns parameters
 * into cached coefficients and on flags, which the audio path reads. The early stages read the
 * input directly until one of them has to write, and from then on everything works in place on the
 * output. Level and mix amounts move through glides that keep their position between blocks.
 */
#include "modules/utility/UtilityModule.h"

#include "core/containers/MPointerTable.h"
#include "core/errors/MException.h"
#include "kernels/small/SmallVectorOps.h"
#include "modular/host/MModuleType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Serves as the distance from a neutral value within which a resting stage is skipped, and as the
// number of samples below which a time counts as zero.
constexpr double kUnchanged = 1e-10;
// exp(d * this) equals 10^(d / 20), so 6 dB gives about 1.995.
constexpr double kLn10Over20 = 0.11512925464970228;

// The position in this list sets the number of filter stages: index 0 runs one, index 5 runs six.
const char* const kAttenuationItems[] = {"-6dB / octave",  "-12dB / octave", "-18dB / octave",
                                         "-24dB / octave", "-30dB / octave", "-36dB / octave"};
const char* const kBaseItems[] = {"2", "e", "10"};
const char* const kCoderItems[] = {"Left+Right -> Mono+Stereo", "Mono+Stereo -> Left+Right",
                                   "Left+Right -> Mono",        "Left+Right -> Stereo",
                                   "Left+Right -> Left",        "Left+Right -> Right"};
// The order must match the cell indices, because the constructor pairs name i with cell i and the
// audio loop then addresses cells by index alone.
const char* const kVariableNames[ExpressionChannelState::CellCount] = {
    "x", "x1", "x2", "x3", "x4", "y1", "y2", "y3", "y4", "p1", "p2", "SR", "N"};

template <class P>
void SetupRange(P& p, UtilityModule* owner, const char* label, const char* key, double min, double max,
                double initial)
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.SetupReal(owner, MString::Literal(label), MString::Literal(key), MString());
    p.SetNumber(initial);
}

void SetupList(MListParameter& p, UtilityModule* owner, const char* label, const char* key,
               const char* const* items, int32_t count)
{
    p.value.SetItems(items, count);
    p.SetupChoice(owner, MString::Literal(label), MString::Literal(key), MString(), 0);
    p.listOptions |= MListParameter::ListStoresNames;
}

void SetupOff(MSwitchParameter& p, UtilityModule* owner, const char* label, const char* key)
{
    p.Setup(owner, MString::Literal(label), MString::Literal(key), MString(), false, 0, false);
}

void SetupPanel(MBoolParameter& p, UtilityModule* owner, const char* label, const char* key)
{
    p.SetupSwitch(owner, MString::Literal(label), MString::Literal(key), MString(), false, false);
    p.onOffCode |= MBoolParameter::CodeCollapsible | MBoolParameter::CodeCollapsedByDefault;
}
} // namespace

ExpressionChannelState::ExpressionChannelState(double sampleRate)
{
    // Every channel adds the same names in the same order, which lets one compiled tree serve all
    // the tables. Only SR starts with a value other than 0.
    for (int32_t i = 0; i < CellCount; ++i)
        cells[i] = variables.Add(MString::FromCString(kVariableNames[i]), i == SR ? sampleRate : 0.0);
}

void ExpressionChannelState::ClearHistory()
{
    // This relies on the cells from X to Y4 being contiguous. Parameters, sample rate and the
    // running count N lie outside the range and keep their values.
    for (int32_t i = X; i <= Y4; ++i)
        *cells[i] = 0;
}

UtilityModule::UtilityModule(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    // With the defaults below a block passes unchanged: the factors are 1, the gain is 0 dB, the
    // panoramas are neutral and the optional stages are off.
    maxChannelCount = 8;
    basic.SetupSwitchOff(this, MString("Basic"), MString("Basic"), MString(), false);
    SetupRange(volume, this, "Volume", "Volume", 0, 1, 1);
    SetupRange(gain, this, "Gain", "Gain", -24, 24, 0);
    SetupRange(panorama, this, "Panorama", "panorama", -1, 1, 0);
    SetupRange(panoramaLaw, this, "Panorama law", "panlaw2", -12, 12, 6);
    SetupRange(panoramaLeft, this, "Panorama left", "panoramaleft", -1, 1, -1);
    SetupRange(panoramaRight, this, "Panorama right", "panoramaright", -1, 1, 1);
    SetupRange(volumeLeft, this, "Volume left", "VolumeLeft", 0, 2, 1);
    SetupRange(volumeRight, this, "Volume right", "VolumeRight", 0, 2, 1);
    SetupOff(invertLeft, this, "Invert left channel", "InvertLeft");
    SetupOff(invertRight, this, "Invert right channel", "InvertRight");
    SetupOff(swapLeftRight, this, "Swap left and right", "SwapLeftRight");
    SetupOff(silencePlaybackOn, this, "Silence when playback is ON", "SilencePlaybackOn");
    SetupOff(silencePlaybackOff, this, "Silence when playback is OFF", "SilencePlaybackOff");
    SetupOff(silenceOnline, this, "Silence when REALTIME", "SilenceOnline");
    SetupOff(silenceOffline, this, "Silence when OFFLINE", "SilenceOffline");
    SetupPanel(dcBlocker, this, "DC blocker", "DCBlocker");
    SetupRange(dcBlockerQuality, this, "Quality", "DCBlockerQuality", 0, 1, 0.5);
    SetupList(dcBlockerAttenuation, this, "Attenuation", "DCBlockerAttenuation", kAttenuationItems, 6);
    SetupPanel(delayEnabled, this, "Delay", "DelayEnabled");
    delaySamples.value.min = 0;
    // This limit also sizes memory, since MaxDelayTotal adds it to the room reserved in every
    // delay line.
    delaySamples.value.max = 10000;
    delaySamples.Setup(this, MString("Samples"), MString("DelaySamples"), MString(), 0);
    SetupRange(delayMilliseconds, this, "Milliseconds", "DelayMilliseconds", 0, 10, 0);
    SetupOff(delayReportLatency, this, "Report as latency", "DelayReportLatency");
    SetupPanel(rmsEnabled, this, "RMS", "RMSEnabled");
    SetupRange(rmsLength, this, "Length", "RMSLength", 0, 1, 0.01);
    SetupRange(rmsHold, this, "Hold", "RMSHold", 0, 1, 0);
    SetupPanel(envelopeEnabled, this, "Envelope", "EnvelopeEnabled");
    SetupRange(attack, this, "Attack", "Attack", 0, 1, 0.01);
    SetupRange(release, this, "Release", "Release", 0, 1, 0.1);
    SetupPanel(mathEnabled, this, "Math", "MathEnabled");
    SetupRange(add, this, "Add", "Add", -1, 1, 0);
    SetupRange(exponent, this, "Exp", "Exp", 0, 1, 0);
    SetupRange(logarithm, this, "Log", "Log", 0, 1, 0);
    SetupList(base, this, "Base", "Base", kBaseItems, 3);
    SetupPanel(expressionEnabled, this, "Expression", "ExpressionEnabled");
    expressionText.Setup(this, MString("Expression"), MString("Expression"), MString(), MString("x"), 0,
                         MString());
    // A state without the formula loads "x", as any other parameter loads its default: an
    // empty text would not compile and switch the stage off.
    expressionText.defaultPath = MString("x");
    SetupRange(parameter1, this, "Parameter 1", "Param1", 0, 1, 0);
    SetupRange(parameter2, this, "Parameter 2", "Param2", 0, 1, 0);
    SetupPanel(coder, this, "Coder", "Coder");
    SetupList(coderMode, this, "Mode", "CoderMode", kCoderItems, 6);
    SetPluginName(MString("UtilityModule"), MString("Tools"));
    // A module inside the chain: no macro parameters, controller links or oversampling of its own.
    multiParameterCount = 0;
    midiControllerCount = 0;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
}

UtilityModule::~UtilityModule()
{
    delayLines.Destroy();
    // The parameters are members: the list only forgets them.
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* UtilityModule::Create(const MInstanceDescriptor& descriptor)
{
    return new UtilityModule(descriptor);
}

void UtilityModule::Register()
{
    // The type is installed as "Utility", while the plug-in name set in the constructor is
    // "UtilityModule"; the two are separate strings.
    MModuleType::InstallModuleCreator(MString("Utility"), &UtilityModule::Create);
}

double UtilityModule::Rate() const
{
    return processingRate > 0 ? processingRate : sampleRate;
}

double UtilityModule::Coefficient(double seconds) const
{
    // The result is the share of the old state kept per sample, so a step has decayed to about 37%
    // after the given time. At 48000 Hz, 0.01 s is 480 samples and gives about 0.99792. A time of
    // zero gives 0, which follows the input at once and avoids the division.
    const double samples = seconds * Rate();
    return std::fabs(samples) >= kUnchanged ? std::exp(-1.0 / samples) : 0.0;
}

int32_t UtilityModule::DelayTotal() const
{
    return int32_t(std::lround(Rate() * delayMilliseconds.GetProcessingNumber())) +
           delaySamples.value.GetNumber();
}

int32_t UtilityModule::MaxDelayTotal() const
{
    // This must mirror the sum in DelayTotal term by term, because it sets the room that the lines
    // have when the delay changes on the audio thread.
    return int32_t(std::lround(Rate() * delayMilliseconds.value.max)) + delaySamples.value.max;
}

void UtilityModule::Setup_Locked()
{
    // The order matters: compiling needs the variable table of the first channel, which
    // SetupChannelBuffers creates, and ParametersChanged switches the formula stage off when it
    // finds no compiled tree.
    MAudioPlugin::Setup_Locked();
    SetupChannelBuffers();
    CompileExpression();
    ParametersChanged();
}

void UtilityModule::Settle()
{
    MAudioPlugin::Settle();
    // All glides used by the block are listed here; a new gliding stage has to join them, or it
    // would keep its old position when the others settle.
    for (MBlockGlide* ramp : {&volumeRamp, &gainRamp, &volumeLeftRamp, &volumeRightRamp, &panLeftRamp,
                             &panRightRamp, &panRamp, &addRamp, &expRamp, &logRamp})
        ramp->Settle();
}

// The tree addresses variables by index, and every channel's table has the same layout.
void UtilityModule::CompileExpression()
{
    // Dropping the tree first means that both a missing variable table and a failed compilation
    // leave a null pointer, which the audio path tests.
    expression.reset();
    if (expressionStates.empty())
        return;
    try
    {
        expression.reset(MExpression::Compile(expressionText.path, expressionStates[0]->variables));
    }
    catch (const MException&)
    {} // stays null: the stage is off until a text compiles
}

void UtilityModule::SetExpressionText(const MString& text)
{
    std::unique_ptr<MExpression> previous;
    {
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        expressionText.path = text;
        // Taking the old tree out before compiling matters: CompileExpression starts with a reset,
        // which would otherwise destroy it while the lock is held. The on flag is not recomputed
        // here, only in ParametersChanged, hence the change mark.
        previous = std::move(expression);
        CompileExpression();
        parametersChanged.store(true, std::memory_order_relaxed);
    }
    // The old tree goes here, off the audio thread and outside the lock.
}

void UtilityModule::ClearExpressionStates()
{
    expressionStates.clear();
}

void UtilityModule::SetupChannelBuffers()
{
    glideSamples = GlideSamples(Rate());
    // At least one entry is made even without channels, so there is a variable table to compile
    // the formula against.
    const size_t channels = size_t(std::max(channelCount, 1));
    delayLines.Resize(int32_t(channels));
    // The delay follows its parameters on the audio thread, so each line has room for the
    // longest one now: Samples and Milliseconds both at their maximum.
    for (int32_t c = 0; c < delayLines.GetCount(); ++c)
        delayLines[c].Reserve(MaxDelayTotal());
    // The states are replaced, not resized, so filter memories and detector levels start from zero
    // after each set-up.
    dcBlockerStates.assign(channels, DCBlockerChannelState());
    rmsStates.assign(channels, 0.0);
    envelopeStates.assign(channels, 0.0);
    ClearExpressionStates();
    for (size_t c = 0; c < channels; ++c)
        expressionStates.push_back(std::make_unique<ExpressionChannelState>(Rate()));
}

void UtilityModule::ParametersChanged()
{
    rmsOn = rmsEnabled.GetState();
    if (rmsOn)
    {
        const double a = Coefficient(rmsLength.GetProcessingNumber());
        // The two weights add up to 1, so a constant input settles at exactly its own square.
        rmsCoefficients[0] = 1 - a;
        rmsCoefficients[1] = a;
        rmsCoefficients[2] = Coefficient(rmsHold.GetProcessingNumber());
    }
    envelopeOn = envelopeEnabled.GetState();
    if (envelopeOn)
    {
        // The coefficients are refreshed only while the stage is on, so switching it on has to
        // lead back through this method before they are used.
        envelopeCoefficients[0] = Coefficient(attack.GetProcessingNumber());
        envelopeCoefficients[1] = Coefficient(release.GetProcessingNumber());
    }
    expressionOn = expressionEnabled.GetState();
    if (expressionStates.empty())
        expressionOn = 0;
    // A formula that does not compile switches the stage off until the next good one.
    if (!expression)
        expressionOn = 0;
}

// Inline in the block, as are the panorama tests below: at rest each finds nothing to do.
[[gnu::always_inline]] inline bool UtilityModule::Silenced() const
{
    // The switches come in opposite pairs, so turning on both of one pair silences every block,
    // whatever the transport or the render mode.
    const bool playing = (transport.flags & MPlaybackInfo::Playing) != 0;
    return (playing && silencePlaybackOn.GetState()) || (!playing && silencePlaybackOff.GetState()) ||
           (IsOffline() && silenceOffline.GetState()) || (!IsOffline() && silenceOnline.GetState());
}

[[gnu::always_inline]] inline bool UtilityModule::ApplyInputPanorama(float** inputs, float** outputs,
                                                                     int32_t n)
{
    double leftStart, leftStep, rightStart, rightStep;
    // Both glides advance before the channel test, and each result is stored separately: joining
    // the calls with || would skip the second one whenever the first is moving.
    const bool leftMoves = panLeftRamp.Next(panoramaLeft.GetProcessingNumber(), n, glideSamples, leftStart, leftStep);
    const bool rightMoves = panRightRamp.Next(panoramaRight.GetProcessingNumber(), n, glideSamples, rightStart, rightStep);
    // The neutral positions are the left input fully left and the right input fully right. False
    // tells the caller that the outputs have not been written and the samples are still in the
    // inputs.
    if (channelCount != 2 || (!leftMoves && !rightMoves && leftStart == -1.0 && rightStart == 1.0)) [[likely]]
        return false;
    PanInputs(inputs, outputs, n, leftStart, leftStep, rightStart, rightStep);
    return true;
}

void UtilityModule::PanInputs(float** inputs, float** outputs, int32_t n, double leftStart, double leftStep,
                              double rightStart, double rightStep)
{
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (int32_t i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written: the buffers may be shared.
        const double l = inL[i], r = inR[i];
        // Positions are computed from the sample index, not summed up, so rounding does not build
        // up over the block.
        const double bl = leftStart + leftStep * i, br = rightStart + rightStep * i;
        // An input at position b sends (1 - b) / 2 to the left and (1 + b) / 2 to the right. At b
        // = -1 that is 1 and 0, at b = 0 it is half to each side.
        outL[i] = float(l * (1 - bl) * 0.5 + r * (1 - br) * 0.5);
        outR[i] = float(l * (1 + bl) * 0.5 + r * (1 + br) * 0.5);
    }
}

// Inline in the block: most factors stand at unity, and the call would cost more than the test.
[[gnu::always_inline]] inline void UtilityModule::ApplyFactor(MBlockGlide& ramp, double target,
                                                              const float** from, float* const* channels,
                                                              int32_t count, int32_t n)
{
    // At exactly unity where it stood (the usual block) one test answers for both below.
    if (target == 1.0 && ramp.StandsAt(1.0)) [[likely]]
        return;
    double start, step;
    // Next runs first, so the glide advances even when the target is unity. A factor still on its
    // way to 1 has to be applied, which is why being close to 1 is not enough to leave.
    if (!ramp.Next(target, n, glideSamples, start, step) && std::fabs(target - 1.0) < kUnchanged)
        return;
    // The first stage that changes a channel reads it from the input: no copy before it.
    for (int32_t c = 0; c < count; ++c)
    {
        // Once a channel has been written, source and destination are the same pointer and later
        // factors work in place.
        MultiplyByDoubleRamp(channels[c], from[c], n, start, step);
        from[c] = channels[c];
    }
}

[[gnu::always_inline]] inline void UtilityModule::ApplyStereoPanorama(float* left, float* right, int32_t n)
{
    const double target = std::clamp(double(panorama.GetProcessingNumber()), -1.0, 1.0);
    double start, step;
    const bool moves = panRamp.Next(target, n, glideSamples, start, step);
    // The target alone does not decide: a glide returning to the centre must run to its end, or
    // the balance would jump.
    if (!moves && std::fabs(target) < kUnchanged) [[likely]]
        return;
    PanStereo(left, right, n, start, step);
}

void UtilityModule::PanStereo(float* left, float* right, int32_t n, double start, double step)
{
    // The law sets the level at the extremes: 0 dB gives c = 0.5 and 6 dB about 0.998. The default
    // therefore folds the channels almost without attenuation.
    const double c = std::exp(panoramaLaw.GetProcessingNumber() * kLn10Over20) * 0.5;
    const bool law = std::fabs(c - 1) >= 1e-5;
    for (int32_t i = 0; i < n; ++i)
    {
        const double b = std::clamp(start + step * i, -1.0, 1.0);
        const double a = std::fabs(b);
        // The correction runs linearly from 1 in the centre to c at either end, so with c = 0.5
        // and b = -0.5 it is 0.75.
        const double m = law ? 1 + (c - 1) * a : 1.0;
        const double l = left[i], r = right[i];
        if (b < 0)
        {
            // The channel being turned away from is moved across, not just lowered. At b = -0.5,
            // before the law, the left becomes l + 0.5 r and the right keeps 0.5 r.
            left[i] = float(m * (l + a * r));
            right[i] = float(m * (1 - a) * r);
        }
        else
        {
            left[i] = float(m * (1 - b) * l);
            right[i] = float(m * (r + b * l));
        }
    }
}

void UtilityModule::ApplyDCBlocker(float** channels, int32_t n)
{
    // The pole lies between 0.995 and 0.999. Closer to 1 it removes less of the low end but takes
    // longer to lose an offset.
    const double r0 = 0.995 + 0.004 * dcBlockerQuality.GetProcessingNumber();
    const int32_t stages = std::clamp(dcBlockerAttenuation.value.Index() + 1, 1, 6);
    for (int32_t c = 0; c < channelCount; ++c)
    {
        DCBlockerChannelState& s = dcBlockerStates[size_t(c)];
        float* x = channels[c];
        // Each stage filters the whole block before the next one starts, so stage k reads what
        // stage k - 1 left in the buffer.
        for (int32_t k = 0; k < stages; ++k)
        {
            double px = s.x[k], py = s.y[k];
            for (int32_t i = 0; i < n; ++i)
            {
                const double in = x[i];
                // For a constant input the difference is 0 and the output shrinks by r0 per
                // sample, which is how an offset fades away.
                py = in - px + r0 * py;
                px = in;
                x[i] = float(py);
            }
            s.x[k] = px;
            s.y[k] = py;
        }
    }
}

void UtilityModule::ApplyRMS(float** channels, int32_t n)
{
    const double oneMinusA = rmsCoefficients[0], a = rmsCoefficients[1], h = rmsCoefficients[2];
    for (int32_t c = 0; c < channelCount; ++c)
    {
        double s = rmsStates[size_t(c)];
        float* x = channels[c];
        for (int32_t i = 0; i < n; ++i)
        {
            const float p = x[i] * x[i];
            // The state is a running mean square, and the first term limits how fast it may fall.
            // With s = 1, a = 0.9, h = 0.95 and a silent sample, the average alone gives 0.9 but
            // the hold keeps 0.95, so about 0.975 is written. A hold of 0 leaves the plain
            // average.
            s = std::max(s * h, oneMinusA * p + a * s);
            x[i] = float(std::sqrt(s));
        }
        rmsStates[size_t(c)] = s;
    }
}

void UtilityModule::ApplyEnvelope(float** channels, int32_t n)
{
    for (int32_t c = 0; c < channelCount; ++c)
    {
        double e = envelopeStates[size_t(c)];
        float* x = channels[c];
        for (int32_t i = 0; i < n; ++i)
        {
            // Samples are not rectified: zero and negative ones count as this tiny level. The
            // floor also keeps the state from going negative before the square root.
            const double v = std::max(double(x[i]), 1e-15);
            // A rising input uses the attack coefficient, a falling or equal one the release. From
            // e = 0.5 towards v = 1 with k = 0.9 the next state is 0.55.
            const double k = e < v ? envelopeCoefficients[0] : envelopeCoefficients[1];
            e = v + (e - v) * k;
            x[i] = float(std::sqrt(e));
        }
        envelopeStates[size_t(c)] = e;
    }
}

void UtilityModule::ApplyMath(float** channels, int32_t n)
{
    // These are the natural logarithms of the bases, in the order of kBaseItems; changing one list
    // means changing the other.
    static const double kLogBases[] = {std::log(2.0), 1.0, std::log(10.0)};
    const double logBase = kLogBases[std::clamp(base.value.Index(), 0, 2)];
    double start, step;
    // Add, exponential and logarithm run in this order, each on the result of the one before.
    // Every glide advances, even when its amount is zero and the loops are skipped.
    bool moves = addRamp.Next(add.GetProcessingNumber(), n, glideSamples, start, step);
    if (moves || std::fabs(start) >= kUnchanged)
        for (int32_t c = 0; c < channelCount; ++c)
            for (int32_t i = 0; i < n; ++i)
                channels[c][i] = float(channels[c][i] + (start + step * i));
    moves = expRamp.Next(exponent.GetProcessingNumber(), n, glideSamples, start, step);
    if (moves || std::fabs(start) >= kUnchanged)
        for (int32_t c = 0; c < channelCount; ++c)
            for (int32_t i = 0; i < n; ++i)
            {
                const double x = channels[c][i];
                // The amount blends between x and base^x. With base 2, x = 1 and an amount of 0.5
                // the result is 1.5.
                channels[c][i] = float(x + (std::exp(x * logBase) - x) * (start + step * i));
            }
    moves = logRamp.Next(logarithm.GetProcessingNumber(), n, glideSamples, start, step);
    if (moves || std::fabs(start) >= kUnchanged)
        for (int32_t c = 0; c < channelCount; ++c)
            for (int32_t i = 0; i < n; ++i)
            {
                const double x = channels[c][i];
                // The lower bound keeps zero and negative samples out of the logarithm; in base 10
                // they become -20 before blending.
                channels[c][i] = float(x + (std::log(std::max(x, 1e-20)) / logBase - x) * (start + step * i));
            }
}

void UtilityModule::ApplyExpression(float** channels, int32_t n)
{
    using S = ExpressionChannelState;
    const int32_t count = std::min(channelCount, int32_t(expressionStates.size()));
    for (int32_t c = 0; c < count; ++c)
    {
        S& state = *expressionStates[size_t(c)];
        // The two parameters are written once per block for each channel, so the formula sees them
        // as steps, without a glide.
        double** v = state.cells;
        *v[S::P1] = parameter1.GetProcessingNumber();
        *v[S::P2] = parameter2.GetProcessingNumber();
        float* x = channels[c];
        for (int32_t i = 0; i < n; ++i)
        {
            *v[S::X] = x[i];
            const double y = expression->Evaluate(state.variables);
            if (!std::isfinite(y))
            {
                // A formula that blew up gives silence and starts again from clean histories,
                // instead of latching a full-scale output through "y1".
                x[i] = 0.0f;
                state.ClearHistory();
            }
            else
            {
                // Only the written sample is limited. The history below keeps the raw result, so a
                // y of 3 is heard as 1 but is read back as 3 through y1.
                x[i] = std::clamp(float(y), -1.0f, 1.0f);
                // Shifting starts at the oldest cell so that no value is overwritten before it has
                // moved. The last pass copies the current x into x1 for the next sample.
                for (int32_t k = S::X4; k > S::X; --k)
                    *v[k] = *v[k - 1];
                // This loop stops before Y1, which has no newer cell to copy from and takes the
                // fresh result directly.
                for (int32_t k = S::Y4; k > S::Y1; --k)
                    *v[k] = *v[k - 1];
                *v[S::Y1] = y;
            }
            *v[S::N] += 1;
        }
    }
}

void UtilityModule::ApplyCoder(float* left, float* right, int32_t n)
{
    const int32_t mode = coderMode.value.Index();
    for (int32_t i = 0; i < n; ++i)
    {
        // Both samples are taken first, because most modes write one channel before they have
        // finished with the other.
        const float l = left[i], r = right[i];
        switch (mode)
        {
        // Modes 0 and 1 undo each other: 0.6 and 0.2 become 0.4 and 0.2, and their sum and
        // difference restore 0.6 and 0.2.
        case 0:
            left[i] = (l + r) * 0.5f;
            right[i] = (l - r) * 0.5f;
            break;
        case 1:
            left[i] = l + r;
            right[i] = l - r;
            break;
        case 2:
            left[i] = right[i] = (l + r) * 0.5f;
            break;
        case 3:
            left[i] = right[i] = (l - r) * 0.5f;
            break;
        case 4:
            right[i] = l;
            break;
        // Besides mode 5, any index outside the list ends up here.
        default:
            left[i] = r;
            break;
        }
    }
}

void UtilityModule::ProcessBasicPlugin(float** inputs, float** outputs, int32_t n)
{
    if (n <= 0)
        return;
    // Leaving here skips all stages, so glides, filter states and delay lines stand still during
    // silence and resume where they were.
    if (Silenced())
    {
        ClearChannels(outputs, n);
        return;
    }
    // Where each channel's samples are now: the input until a stage has written the output.
    const float* from[kMaxChannelSlots];
    const int32_t channels = std::min(channelCount, kMaxChannelSlots);
    const bool panned = ApplyInputPanorama(inputs, outputs, n);
    // When the input panorama ran, its result is already in the outputs, and reading the inputs
    // again would discard it.
    MPointerTable::Copy(panned ? outputs : inputs, channels, from);
    const double v = volume.GetProcessingNumber();
    // Volumes are squared, so a setting of 0.5 gives a factor of 0.25, about -12 dB.
    ApplyFactor(volumeRamp, v * v, from, outputs, channels, n);
    const double g = gainFactor.Of(gain.GetProcessingNumber(),
                                   [](double decibels) { return std::exp(decibels * kLn10Over20); });
    ApplyFactor(gainRamp, g, from, outputs, channels, n);
    const double vl = volumeLeft.GetProcessingNumber();
    // A count of 1 restricts the factor to the first channel; the right one gets the same by
    // offsetting both tables.
    ApplyFactor(volumeLeftRamp, vl * vl, from, outputs, 1, n);
    if (channels >= 2)
    {
        const double vr = volumeRight.GetProcessingNumber();
        ApplyFactor(volumeRightRamp, vr * vr, from + 1, outputs + 1, 1, n);
    }
    // Channels that no factor has touched are copied only now. The move tolerates overlapping
    // buffers, and from here on the outputs hold the signal in every case.
    for (int32_t c = 0; c < channels; ++c)
        if (from[c] != outputs[c])
            std::memmove(outputs[c], from[c], sizeof(float) * size_t(n));
    if (channels >= 2)
        ApplyStereoPanorama(outputs[0], outputs[1], n);

    // The length is settled here, but the lines run only after the swap, so the delay carries the
    // channels in their final order. With latency reporting on the signal is not delayed;
    // GetLatency gives the number instead.
    bool delayActive = false;
    // The stages below mostly stand off: their loops go out of the block's line.
    if (delayEnabled.GetState() && !delayReportLatency.GetState()) [[unlikely]]
    {
        // Never past the room reserved at set-up, whatever the parameters hold.
        const int32_t d = std::min(DelayTotal(), MaxDelayTotal());
        if (d > 0 && delayLines.GetCount() >= channelCount)
        {
            for (int32_t c = 0; c < channelCount; ++c)
                delayLines[c].SetLength(d);
            delayActive = true;
        }
    }
    // The size test here, and the similar ones further down, skip a stage whose states do not
    // cover all channels instead of indexing past them.
    if (dcBlocker.GetState() && int32_t(dcBlockerStates.size()) >= channelCount) [[unlikely]]
        ApplyDCBlocker(outputs, n);

    // Inversion precedes the swap, so "left" means the channel as it arrives: with both on, the
    // inverted signal leaves on the right.
    if (invertLeft.GetState()) [[unlikely]]
        for (int32_t i = 0; i < n; ++i)
            outputs[0][i] = -outputs[0][i];
    if (channelCount >= 2)
    {
        if (invertRight.GetState()) [[unlikely]]
            for (int32_t i = 0; i < n; ++i)
                outputs[1][i] = -outputs[1][i];
        if (swapLeftRight.GetState()) [[unlikely]]
            std::swap_ranges(outputs[0], outputs[0] + n, outputs[1]);
    }
    if (delayActive) [[unlikely]]
        for (int32_t c = 0; c < channelCount; ++c)
            delayLines[c].ProcessInPlace(outputs[c], n);
    // RMS output is never negative, so an envelope that follows it loses nothing to its lower
    // bound.
    if (rmsOn && int32_t(rmsStates.size()) >= channelCount) [[unlikely]]
        ApplyRMS(outputs, n);
    if (envelopeOn && int32_t(envelopeStates.size()) >= channelCount) [[unlikely]]
        ApplyEnvelope(outputs, n);
    if (mathEnabled.GetState()) [[unlikely]]
        ApplyMath(outputs, n);
    // Both tests are needed: after SetExpressionText the flag may still be on from the old formula
    // while the new one has not compiled.
    if (expressionOn && expression) [[unlikely]]
        ApplyExpression(outputs, n);
    if (channelCount == 2 && coder.GetState()) [[unlikely]]
        ApplyCoder(outputs[0], outputs[1], n);
}

int32_t UtilityModule::GetLatency() const
{
    if (delayEnabled.GetState() && delayReportLatency.GetState())
        return std::max(0, DelayTotal());
    return 0;
}

int32_t UtilityModule::GetTailSize() const
{
    // A formula can feed itself through y1 to y4, so no finite tail can be worked out for it.
    if (expressionOn)
        return -1;
    int64_t tail = 0;
    // This takes the length last set on the line, which changes only when a block is processed,
    // not the current parameter values.
    if (delayEnabled.GetState() && delayLines.GetCount() > 0)
        tail += delayLines[0].GetLength();
    if (dcBlocker.GetState())
        tail += 1024;
    // Four time constants let the mean square fall to about 2%. A length of 0.01 s without hold
    // gives about 1920 samples at 48000 Hz.
    if (rmsEnabled.GetState())
        tail += int64_t(4 * Rate() * (rmsLength.GetProcessingNumber() + rmsHold.GetProcessingNumber()));
    if (envelopeOn)
        tail += int64_t(4 * Rate() * (attack.GetProcessingNumber() + release.GetProcessingNumber()));
    // The parts are summed in 64 bits and limited once here, so a long tail cannot wrap into a
    // negative number.
    return int32_t(std::min<int64_t>(tail, INT32_MAX));
}

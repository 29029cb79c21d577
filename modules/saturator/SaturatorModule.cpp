/*
 * Runs the saturation chain over audio blocks and computes the same shaper's curve for a graph.
 * Both processing entries go through ProcessCore, which forms the block's ramps and then takes the
 * block piece by piece through compander, shaper and harmonics generator. Signal history sits in a
 * SaturatorState; parameters, ramp positions, detector settings, the harmonics generator and the
 * work buffer belong to the module and are shared by its states. SetupChannelBuffers has to run
 * before processing, because ProcessCore returns at once while the work channel count is zero.
 * ParametersChanged raises a generation number that tells a state its detector records are out of
 * date.
 */
#include "modules/saturator/SaturatorModule.h"

#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "modular/host/MModuleType.h"
#include "modules/shared/ModuleParameterSetup.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Tolerance for treating a mix or gain as 1, a gain step as 0 and the compander's ratio as its top
// value.
constexpr double kUnchanged = 1e-10;
// ln(10) / 20, so that exp(dB x this) equals 10^(dB / 20).
constexpr double kLn10Over20 = 0.11512925464970228;
constexpr double kGainRange = 48; // the modular host's modules get the wide gain range
// Close to the largest double: above the threshold the compander's output level then practically
// stops rising.
constexpr double kInfiniteRatio = 1.7e308;

// The order is the mode index handed to the shaper, and "Disabled" must stay at index 9 to match
// kModeDisabled. A new entry also changes the count of 10 given to DefineListParameter.
const char* const kModeList[] = {"Soft 1", "Soft 2", "Soft 3",   "Soft 4",   "Clip 1",
                                 "Clip 2", "Clip 3", "Folder 1", "Folder 2", "Disabled"};

// Decibels to a linear amplitude factor: 20 dB gives 10, -20 dB gives 0.1, and 0 dB gives exactly
// 1, which ProcessWithState relies on to skip its multiplication.
double Factor(double decibels)
{
    return std::exp(decibels * kLn10Over20);
}

// Turns an amplitude into a power: thresholds are set as amplitudes, while the compander's
// detector is fed squared samples.
double Squared(double v)
{
    return v * v;
}
} // namespace

// --- state ---

SaturatorState::SaturatorState()
{
    shaper.Setup(0, 0, true, false);
}

// Also the way to clear a state: assign overwrites existing entries, so all histories restart even
// when the channel count stays the same. The detector passed in supplies the settings for the new
// records, so it has to be the one that later processes them.
void SaturatorState::Resize(int32_t channels, MGainDetector& detector)
{
    channels = std::clamp(channels, 0, MGainDetector::kMaxChannels);
    antiAliasing.assign(size_t(channels), MSaturationShaper::State());
    harmonics.assign(size_t(channels), MChebyshevShaper::State());
    detectors.Resize(channels);
    for (int32_t c = 0; c < channels; ++c)
    {
        // Reset first, then configure, so that the settings land in a cleared record.
        detector.ResetChannel(detectors[c]);
        detector.ConfigureChannel(detectors[c]);
    }
}

// --- module ---

SaturatorModule::SaturatorModule(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    maxChannelCount = MGainDetector::kMaxChannels;
    SetPluginName(MString("Saturator"), MString("Distortion"));
    multiParameterCount = 0;
    midiControllerCount = 0;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
    // The compander measures every channel on its own and never listens to a side chain.
    detector.LinkChannels = 0;
    detector.owner = this;
    DefineParameters();
}

SaturatorModule::~SaturatorModule()
{
    // This runs in the destructor's body because the parameters are members of this class: they
    // would already be gone by the time the base class's destructor ran.
    state.detectors.Clear(false, true);
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* SaturatorModule::Create(const MInstanceDescriptor& descriptor)
{
    return new SaturatorModule(descriptor);
}

void SaturatorModule::Register()
{
    MModuleType::InstallModuleCreator(MString("Saturator"), &SaturatorModule::Create);
}

bool SaturatorModule::HasInternalName(const char* name) const
{
    return CompareNoCase(GetClassName(), MString::FromCString(name)) == 0;
}

void SaturatorModule::DefineParameters()
{
    DefineRealParameter(inputGain, this, "Gain", "Gain", -kGainRange, kGainRange, 0,
                        "<name>Input gain</name> defines the input gain.");
    DefineRealParameter(outputGain, this, "Output gain", "OutputGain", -kGainRange, kGainRange, 0,
                        "<name>Output gain</name> defines the gain applied to the output.");
    DefineRealParameter(dryWet, this, "Dry/Wet", "depth", 0, 1, 1,
                        "<name>Dry/Wet</name> defines ratio between dry and wet signals. 100% means fully "
                        "processed, 0% means no processing at all.");
    // The lowest value is tiny but above zero, and it is also the default. Its square, 1e-80,
    // still fits a double.
    DefineRealParameter(
        threshold, this, "Threshold", "threshold", 1e-40, 1, 1e-40,
        "<name>Threshold</name> determines the minimal signal level above which the effect "
        "starts to apply. By lowering the threshold you increase loudness and also distortion.");
    DefineRealParameter(evenHarmonics, this, "Even harmonics", "evenharmonics", 0, 5, 0.5,
                        "<name>Analog</name> determines the amount of even harmonics added to the signal in "
                        "addition to the main "
                        "saturation, which is typical for analogue saturation. The amount of the harmonics "
                        "is dependent on the "
                        "saturation signal, unlike the full harmonic control in the "
                        "<reference>Harmonics</reference> panel, which "
                        "is completely independent of the actual saturation processing.");
    SetShortLabel(inputGain, "Input");
    SetShortLabel(outputGain, "Output");
    SetShortLabel(evenHarmonics, "Analog");
    DefineListParameter(
        mode, this, "Mode", "mode", kModeList, 10, 0,
        "<name>Mode</name> defines the limiting shape. When disabled the whole saturation unit is "
        "disabled leaving only the harmonics processor.");
    DefineSwitchParameter(
        enableClipping, this, "Enable clipping", "Clip", true,
        "<name>Enable clipping</name> activates the clipper performed after the saturation and "
        "before the harmonics generator.");
    // Its own key: under the shared "Clip" one of the two switches was lost on a reload.
    DefineSwitchParameter(
        clipAtEnd, this, "Clipping at the end", "ClipAtEnd", false,
        "<name>Clipping at the end</name> makes the optional clipping performed at the end of "
        "the signal chain as opposed to after saturation.");
    // Takes effect only while the even harmonics are below 1e-5. At their default of 0.5 the
    // shaper is set up without antialiasing even though this switch is on.
    DefineSwitchParameter(
        antialiasing, this, "Antialiasing", "Antialiasing", true,
        "<name>Antialiasing</name> activates the integrated antialiasing system which lowers "
        "the level of aliasing without the need for oversampling.");
    DefinePanelParameter(
        harmonics, this, "Harmonics", "Harmonics", false,
        "<name>Harmonics panel</name> provides a generator of additional harmonics. This processing is "
        "applied "
        "after the saturation. It is well-known phenomenon, that transistors and digital shaping devices "
        "generate "
        "only odd harmonics (3rd, 5th), while tubes, tapes and other nonlinear analog devices create even "
        "harmonics (2nd, 4th) too.");
    DefineRealParameter(
        harmonicsGain, this, "Gain", "HGain", -kGainRange, kGainRange, 0,
        "<name>Gain</name> defines the input gain when the harmonics control is enabled. It may "
        "come in handy as the character of each harmonic depends on the input level and also the "
        "clipper being the last module in the plugin could cause hard digital distortion if "
        "overdriven by generated harmonics.");
    static const char* const kHarmonicTexts[4][3] = {
        {"2nd", "H2", "<name>2nd</name> controls the amount of 2nd harmonic typical for tubes."},
        {"3rd", "H3", "<name>3rd</name> controls the amount of 3rd harmonic typical for transistors."},
        {"4th", "H4", "<name>4th</name> controls the amount of 4th harmonic typical for tubes."},
        {"5th", "H5", "<name>5th</name> controls the amount of 5th harmonic typical for transistors."}};
    // Entry i feeds weight i + 1 of the generator, as weight 0 is the signal itself. Amounts may
    // be negative, which turns the harmonic's sign.
    for (int32_t i = 0; i < 4; ++i)
        DefineRealParameter(harmonic[i], this, kHarmonicTexts[i][0], kHarmonicTexts[i][1], -1, 1, 0,
                            kHarmonicTexts[i][2]);
    DefinePanelParameter(
        compander, this, "Compander", "EnableCompander", false,
        "<name>Compander panel</name> controls the integrated compander dynamics section, which works like "
        "this: "
        "a compressor processes the input so that the levels are more stable for the saturation section and "
        "afterwards the compressor effect is undone. This feature greatly improves the saturation stability "
        "and "
        "produces sort of analogue behaviour, which is generally dynamic.");
    // The shared texts of the compander's controls come from the resource registry's table.
    DefineRealParameter(companderDryWet, this, "Dry/Wet", "CompanderDryWet", 0, 1, 1);
    DefineRealParameter(companderOutput, this, "Output", "CompanderOutput", -20, 20, 0,
                        "<name>Output gain</name> defines the power modification applied to the output "
                        "signal. The compressor "
                        "generally lowers the level, it is reasonable to amplify the output, so that the "
                        "saturator can produce "
                        "the desired effect. Since the gain is undone by the compander output, it mostly "
                        "controls the amount of "
                        "saturation actually.");
    // The lower bound is the float 0.01 widened to double, about 0.0099999998, and not the double
    // 0.01.
    DefineRealParameter(companderThreshold, this, "Threshold", "CompanderThreshold", double(0.01f), 1, 0.1);
    // The top of the range, also the default, does not mean 20:1: ParametersChanged replaces it
    // with an infinite ratio.
    DefineRealParameter(companderRatio, this, "Ratio", "CompanderRatio", 1, 20, 20);
    DefineRealParameter(companderAttack, this, "Attack", "CompanderAttack", 0, 1, 0.01);
    DefineRealParameter(companderRelease, this, "Release", "CompanderRelease", 0.001, 10, 0.1);
    // Output gain and dry/wet ramp per block and need no new settings.
    outputGain.flags0 &= uint8_t(~MParameter::F0MarksOwner);
    dryWet.flags0 &= uint8_t(~MParameter::F0MarksOwner);
    curveDisplayEnabled = true;
    saturationEnabled = true;
}

// Inside the multiband form the display is switched off, which also spares ProcessCore the peak
// search for its marker.
void SaturatorModule::CreateParameters()
{
    MAudioPlugin::CreateParameters();
    curveDisplayEnabled = !IsHostedBy(*this, kMultibandName);
}

// The order matters: the buffers come first, with records configured from the detector's former
// settings. ParametersChanged then sets the detector up, and with an active compander the raised
// generation makes ProcessCore configure those records again.
void SaturatorModule::Setup_Locked()
{
    MAudioPlugin::Setup_Locked();
    SetupChannelBuffers();
    ParametersChanged();
}

// At least one channel is assumed, even when the module has none yet. The work buffer only grows:
// two channels need 2048 floats, and going back to one keeps them.
void SaturatorModule::SetupChannelBuffers()
{
    workChannels = std::clamp(channelCount, 1, MGainDetector::kMaxChannels);
    // Written before it is read: room only, not cleared ahead, which costs memory once the
    // compander runs.
    if (work.GetCapacity() < workChannels * kPieceFrames)
        work.SetCapacity(workChannels * kPieceFrames);
    detector.levelHistoryOn = detector.gainHistoryOn = false;
    // Without level and gain histories the detector keeps no buffers of its own.
    state.Resize(workChannels, detector);
}

// Meant for two calls: with null it only reports the size, with memory it constructs the state
// there. The memory must have that size and the type's alignment. The new state has no channels
// until InitProcessingState runs.
size_t SaturatorModule::CreateProcessingState(void* memory)
{
    if (memory)
        new (memory) SaturatorState();
    return sizeof(SaturatorState);
}

// Uses the channel count from SetupChannelBuffers, so that has to come first. A fresh state
// carries generation 0 while the module starts at 1, so its records are configured in its first
// block with an active compander.
bool SaturatorModule::InitProcessingState(SaturatorState& s)
{
    s.Resize(workChannels, detector);
    return true;
}

void SaturatorModule::PrepareBlock(int32_t)
{
    // The flag is taken down before the work, not after it: a change that arrives while
    // ParametersChanged runs raises it again and is picked up by the next block instead of being
    // lost.
    if (parametersChanged.exchange(false))
        ParametersChanged();
}

// Derives the settings that stay fixed between changes. Only the module's own shaper is set here;
// a host's states get the same set-up in ShapeBlock. With the compander off, the detector keeps
// its former settings until it is switched on, which brings control back here.
void SaturatorModule::ParametersChanged()
{
    const int32_t modeIndex = mode.value.GetIndex();
    saturationEnabled = modeIndex < kModeDisabled;
    const bool antiAlias = evenHarmonics.GetProcessingNumber() < 1e-5 && antialiasing.GetState();
    state.shaper.Setup(modeIndex, Squared(threshold.GetProcessingNumber()), true, antiAlias);

    companderActive = compander.GetState() != 0;
    if (companderActive)
    {
        MGainDetector::Settings& s = settings;
        // Defaults go in first, so every field not named below has a known value.
        MLevelDetector::SetDefaultSettings(s);
        s.Mix = companderDryWet.GetProcessingNumber();
        s.InputGain = s.GainScale = 1;
        s.OutputGain = Factor(companderOutput.GetProcessingNumber());
        s.AutoGain = 0.5;
        s.InvertGain = false;
        s.CurveDomain = MGainDetector::SquareRootDomain;
        s.UseSecondCurve = false;
        s.SampleRate = processingRate > 0 ? processingRate : sampleRate;
        s.Attack = companderAttack.GetProcessingNumber();
        s.Release = companderRelease.GetProcessingNumber();
        // The detector compares squared samples, so the threshold is squared as well: a setting of
        // 0.1 becomes a level of 0.01.
        const double level = Squared(companderThreshold.GetProcessingNumber());
        s.Threshold = level;
        TransferThreshold stage;
        stage.level = level;
        const double r = companderRatio.GetProcessingNumber();
        // A ratio of 4 passes as it is; 20 becomes the infinite one.
        stage.ratio = std::fabs(r - 20) < kUnchanged ? kInfiniteRatio : r;
        stage.knee = 0;
        stage.range = 96;
        stage.ratioAbove = 1;
        // The settings object is reused, so leftover points are taken off from the end until the
        // curve is empty, before the new one is built.
        while (s.Curve.GetPointCount() > 0)
            s.Curve.RemovePoint(s.Curve.GetPointCount() - 1, false, false);
        // Room above full scale: the curve reaches 20 dB.
        s.Curve.MaxX = s.Curve.MaxY = 100;
        MGainDetector::BuildTransferCurve(&stage, 1, nullptr, s.Curve, 20, false);
        detector.Setup(s);
        // Raised after the detector's set-up: states compare it with their own number and
        // configure their records again when it differs.
        ++settingsGeneration;
    }
}

// Shapes one piece with the part of the block's ramps that belongs to it. ProcessCore calls it
// only while the mode is not "Disabled", so input gain, bias, mix and clipper are all passed over
// in that mode.
void SaturatorModule::ShapeBlock(SaturatorState& s, const float* const* inputs, float* const* outputs,
                                 int32_t n, int32_t channels, const BlockRamps& r, double offset)
{
    // Moves the ramps to the start of this piece. With a gain going from 1 to 2 over 2048 samples
    // the step is 1/2048, so the second piece, at offset 1024, starts at 1.5 and joins the first
    // without a jump.
    const double mixStart = r.mixStart + r.mixStep * offset, biasStart = r.biasStart + r.biasStep * offset;
    const double gainStart = r.gainStart + r.gainStep * offset;
    MSaturationShaper& shaper = s.shaper;
    // Repeated for each piece because the state may be a host's, which ParametersChanged never
    // touches, and because antialiasing depends on whether the bias moves in this block.
    shaper.Setup(mode.value.GetIndex(), Squared(threshold.GetProcessingNumber()), true, r.antiAlias);
    // With a full mix and no bias the shaper's own output stays unclipped.
    const bool clip = !clipAtEnd.GetState() && enableClipping.GetState() &&
                      (std::fabs(r.mixStart - 1) >= kUnchanged || r.biasStart > 1e-5);
    // A steady mix of zero at unity input gain: the plain kernel's output is x + 0, which the
    // clipper takes as it is, so one pass forms both (the same bits, -0 and NaN as well).
    if (clip && !r.interpolate && float(mixStart) == 0.0f && shaper.plainKernel &&
        std::fabs(r.gainStep) < kUnchanged && std::fabs(gainStart - 1.0) < kUnchanged)
    {
        // The record keeps the values used, as the shaper's own road leaves them.
        shaper.mix = 0.0f;
        shaper.bias = float(biasStart);
        for (int32_t c = 0; c < channels; ++c)
            OffsetScaleClamp(outputs[c], inputs[c], n, 0.0f, 1.0f, -1.0f, 1.0f);
        return;
    }
    shaper.ProcessChannels(s.antiAliasing.data(), inputs, outputs, n, channels, r.interpolate, mixStart,
                           r.mixStep, gainStart, r.gainStep, biasStart, r.biasStep);
    if (clip)
        for (int32_t c = 0; c < channels; ++c)
            ClampBlock(outputs[c], outputs[c], n, -1.0f, 1.0f);
}

void SaturatorModule::ProcessCore(SaturatorState& s, float** inputs, float** outputs, int32_t n)
{
    // The smallest of the four counts wins, so a state sized for fewer channels than the module
    // has now is never read past its end.
    const int32_t channels =
        std::min({channelCount, workChannels, int32_t(s.antiAliasing.size()), s.detectors.GetCount()});
    if (n <= 0 || channels <= 0)
        return;
    // Every state's detector records follow the settings, a host's states as well as our own.
    if (companderActive && s.configuredGeneration != settingsGeneration) [[unlikely]]
    {
        // All records are configured, not just the channels in use, since the generation noted
        // afterwards stands for the whole state.
        for (int32_t c = 0; c < s.detectors.GetCount(); ++c)
            detector.ConfigureChannel(s.detectors[c]);
        s.configuredGeneration = settingsGeneration;
    }
    // Ramps over the whole block, whatever pieces it is worked in, from each parameter's last
    // applied value: a set-up or a macro's first block starts them where they stand.
    BlockRamps r;
    // The mix glides over a fixed time: across one short block it would click. A value put
    // where its ramp starts (a set-up's, SetNumber) stands at once.
    r.interpolate = NextParameterGlide(mixGlide, dryWet.rampStart, dryWet.GetProcessingNumber(), n,
                                       GlideSamples(processingRate > 0 ? processingRate : sampleRate),
                                       r.mixStart, r.mixStep);
    double gainDbStart, gainDbStep;
    const double gainDb = inputGain.GetProcessingNumber();
    const double gainFactor = inputFactor.Of(gainDb, Factor);
    r.gainStart = gainFactor;
    // While the gain moves, its start is converted from decibels and the ramp runs straight
    // between the two factors, not in decibels. From 0 to 20 dB over 900 samples it starts at 1
    // and rises by 0.01 a sample to 10. Otherwise the step keeps its initial 0.
    if (NextBlockRamp(inputGain.rampStart, gainDb, n, gainDbStart, gainDbStep)) [[unlikely]]
    {
        r.gainStart = Factor(gainDbStart);
        r.gainStep = (gainFactor - r.gainStart) / n;
    }
    // With saturation disabled the second condition is not evaluated: the bias ramp stays where it
    // was and is taken up when the shaper runs again.
    const double bias = evenHarmonics.GetProcessingNumber();
    if (saturationEnabled && NextBlockRamp(evenHarmonics.rampStart, bias, n, r.biasStart, r.biasStep))
        r.interpolate = true;
    else
        r.antiAlias = bias < 1e-5 && antialiasing.GetState(); // a moving bias goes sample by sample
    const double mixStart = r.mixStart, gainStart = r.gainStart;
    // At a mix of zero only the first harmonic is left, mostly at unity: then nothing to run.
    bool shapeHarmonics = false;
    if (harmonics.GetState())
    {
        // The generator is shared by all states, which hold only its per-channel history, so rate,
        // drive and weights are set anew for each call.
        MChebyshevShaper& h = harmonicsGenerator;
        h.SetSampleRate(processingRate > 0 ? processingRate : sampleRate);
        h.drive = harmonicsFactor.Of(harmonicsGain.GetProcessingNumber(), Factor);
        // Both ends of the block are tested. A mix gliding from 0 to 1 leaves the signal unchanged
        // at its start but not at its end, so a test of the start alone would drop the harmonics
        // for this block.
        SetHarmonicWeights(mixStart + r.mixStep * n);
        shapeHarmonics = !h.LeavesUnchanged();
        SetHarmonicWeights(mixStart);
        shapeHarmonics = shapeHarmonics || !h.LeavesUnchanged();
    }

    // The channel count never exceeds workChannels, which is clamped to this size.
    float* in[MGainDetector::kMaxChannels];
    float* out[MGainDetector::kMaxChannels];
    // The curve display's marker: the block's peak before the shaper, smoothed over blocks.
    const bool followLevel = curveDisplayEnabled && editorOpen.load(std::memory_order_relaxed);
    float peak = 0;
    // A block of 2500 samples runs as pieces of 1024, 1024 and 452. Histories carry over from
    // piece to piece.
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(n - done, kPieceFrames);
        // A block of one piece works on the caller's tables.
        float* const* pieceIn = inputs;
        float* const* pieceOut = outputs;
        if (n > kPieceFrames) [[unlikely]]
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                in[c] = inputs[c] + done;
                out[c] = outputs[c] + done;
            }
            pieceIn = in;
            pieceOut = out;
        }
        if (companderActive)
            for (int32_t c = 0; c < channels; ++c)
            {
                // The channel's own slot in the work buffer. It holds first the squared input,
                // then the gains computed in place, and must stay untouched until the division at
                // the end of this piece.
                float* w = work.GetData() + size_t(c) * kPieceFrames;
                VectorSquare(w, pieceIn[c], piece);
                detector.ComputeChannelGain(s.detectors[c], w, piece);
                VectorMultiply(pieceOut[c], pieceIn[c], w, piece);
            }
        else if (!saturationEnabled)
            for (int32_t c = 0; c < channels; ++c)
                if (pieceIn[c] != pieceOut[c])
                    VectorCopy(pieceOut[c], pieceIn[c], piece);
        // Without the compander the shaper reads the input where it lies: no copy before it.
        float* const* shaped = companderActive ? pieceOut : pieceIn;

        // Has to come before the shaper: with the compander on, or when input and output share a
        // buffer, the shaper overwrites these samples.
        if (followLevel) [[unlikely]]
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < piece; ++i)
                    peak = std::max(peak, std::fabs(shaped[c][i]));
        if (saturationEnabled)
            ShapeBlock(s, shaped, pieceOut, piece, channels, r, double(done));
        if (shapeHarmonics && r.mixStep == 0) [[likely]]
            for (int32_t c = 0; c < channels; ++c)
                harmonicsGenerator.Process(s.harmonics[size_t(c)], pieceOut[c], piece);
        else if (shapeHarmonics)
            // The harmonics follow the gliding mix in short steps, each at its middle's mix.
            for (int32_t at = 0; at < piece; at += kHarmonicsStep)
            {
                const int32_t length = std::min(kHarmonicsStep, piece - at);
                // Counted from the start of the block: in the second piece (done 1024) the step at
                // 32 with 16 samples takes the mix at sample 1024 + 32 + 8 = 1064.
                SetHarmonicWeights(mixStart + r.mixStep * (done + at + 0.5 * length));
                for (int32_t c = 0; c < channels; ++c)
                    harmonicsGenerator.Process(s.harmonics[size_t(c)], pieceOut[c] + at, length);
            }
        // Undoes the compander with the very gains it applied: a sample halved before the shaper
        // is doubled after it.
        if (companderActive)
            for (int32_t c = 0; c < channels; ++c)
                VectorDivide(pieceOut[c], pieceOut[c], work.GetData() + size_t(c) * kPieceFrames, piece);
        done += piece;
    }
    // One fifth of the old value plus four fifths of the new one. The peak was taken before the
    // input gain, so the gain is applied here: from 0, a peak of 0.25 at a gain of 2 gives 0.4.
    // Relaxed order is enough because no other data is handed over with this number.
    if (followLevel) [[unlikely]]
        inputLevel.store(0.19999999999999996 * inputLevel.load(std::memory_order_relaxed) +
                             0.8 * double(float(gainStart) * peak),
                         std::memory_order_relaxed);
}

void SaturatorModule::SetHarmonicWeights(double mix)
{
    MChebyshevShaper& h = harmonicsGenerator;
    h.weights[0] = 1;
    for (int32_t i = 0; i < 4; ++i)
        h.weights[i + 1] = harmonic[i].GetProcessingNumber() * mix;
}

void SaturatorModule::Settle()
{
    MAudioPlugin::Settle();
    mixGlide.Settle();
}

// Processes with the module's own state and, unlike ProcessWithState, ramps the output gain.
void SaturatorModule::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    if (frames <= 0)
        return;
    ProcessCore(state, inputs, outputs, frames);
    ApplyGainRampInPlace(outputGain, outputs, frames, 1.0);
}

int32_t SaturatorModule::ProcessWithState(SaturatorState& s, float** inputs, float** outputs, int32_t frames)
{
    if (frames <= 0)
        return 0;
    // ProcessCore applies the input gain and the dry/wet mix itself: only the output gain is left.
    ProcessCore(s, inputs, outputs, frames);
    // One constant for the whole block, without a ramp.
    const float g = float(Factor(outputGain.GetProcessingNumber()));
    if (g != 1.0f)
        for (int32_t c = 0; c < std::min(channelCount, workChannels); ++c)
            VectorMultiplyConstantInPlace(outputs[c], g, frames);
    return 0;
}

// Saves and loads through the base class, then on loading translates states that lack the newer
// clipping key. The returned count is the base class's and does not include that step.
int32_t SaturatorModule::Store(MStoreContext& context)
{
    // Runs first, so that the switch set further down is not overwritten by the base class's
    // loading.
    const int32_t count = MAudioPlugin::Store(context);
    const bool shortNames = MParameter::UsesShortNames(context);
    if (!context.IsSaving() &&
        !context.Item->FindAttribute(MXMLKey(clipAtEnd.GetReferenceName(shortNames, false))))
    {
        // Older states kept both clipping switches under "Clip". Each was written only away from
        // its default, so an old "Clip" of 1 can only be "Clipping at the end" switched on.
        if (const MXMLAttribute* old =
                context.Item->FindAttribute(MXMLKey(enableClipping.GetReferenceName(shortNames, false))))
            if (old->value.ToInt() != 0)
                *clipAtEnd.valuePtr = 1;
        // The switch was written directly through its value pointer, so the change is announced
        // here. This happens on every load without the newer key, whether or not the old one was
        // found.
        parametersChanged.store(true, std::memory_order_relaxed);
    }
    return count;
}

// --- curve display ---

SaturationCurve::SaturationCurve()
{
    shaper.Setup(0, 0, true, false);
}

// Sets up pixel = (value + offset) x pixels per unit + origin for both axes. With left 100 and
// right 300, level 0.5 falls on column 200. The vertical scale is negative when top is the smaller
// number: with top 10 and bottom 110, an output of 1 lands on 10. Neither range nor the rectangle
// may be empty, because the scales and their inverses are formed by division.
void SaturationCurve::UpdateView(double l, double top, double r, double bottom, double xMin, double xMax,
                                 double yMin, double yMax)
{
    left = l;
    right = r;
    xOffset = -xMin;
    xOrigin = l;
    xPixelsPerUnit = (r - l) / (xMax - xMin);
    xUnitsPerPixel = 1 / xPixelsPerUnit;
    yOffset = -yMin;
    yOrigin = bottom;
    yPixelsPerUnit = (top - bottom) / (yMax - yMin);
    yUnitsPerPixel = 1 / yPixelsPerUnit;
}

void SaturationCurve::RefreshShape(const SaturatorModule& module)
{
    // Squared just as in ParametersChanged, so that the graph and the audio use the same
    // threshold.
    const double t = module.threshold.value.GetNumber();
    shaper.Setup(module.mode.value.GetIndex(), t * t, true, false);
    shaper.mix = 1.0f;
    shaper.bias = 0.0f;
}

// Walks whole pixel steps including the right edge: 100 to 300 gives 201 points, and a right edge
// left of the left one gives none. The returned reference is to a member that the next call
// refills.
const std::vector<SaturationCurve::Point>& SaturationCurve::BuildPoints()
{
    points.clear();
    // A fresh history for each call, so a curve does not depend on the one drawn before.
    MSaturationShaper::State history;
    for (double p = left; p <= right; p += 1)
    {
        // The inverse of MarkerColumn: with left 100 and 200 pixels per unit, column 200 gives
        // back level 0.5. The marker therefore stands on the curve's own scale.
        const double x = (p - xOrigin) * xUnitsPerPixel - xOffset;
        const double y = std::clamp(double(shaper.sampleFunction(shaper, history, float(x))), 0.0, 1.0);
        points.push_back({p, (y + yOffset) * yPixelsPerUnit + yOrigin});
    }
    return points;
}
